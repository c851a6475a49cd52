// The settings dialog, its path choosers and the settings cycle, on the offscreen
// platform, with a real configuration file written from the template.

#include "core/fb_config_dialog.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/tw_constants.h"
#include "core/tw_path_pickers_ui.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/modal_answer.h"
#include "tests/support/template_config.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;
using tw_test::read_bytes;

namespace {

using Changes = QMap<QString, QString>;

// What one grid of the dialog holds: its headings and the titles of its value rows.
struct GridRows {
    QStringList headings;
    QStringList titles;
};

// Tells the two kinds of row apart by column 0. A filled column 0 makes a value row, titled by
// that label; column 1 is looked at only when column 0 is empty, and counts as a heading only
// under the object name configureLabel. Rows with neither are skipped. The label casts are used
// unchecked, so a widget in column 0 has to be a QLabel.
GridRows rows_of(const QGridLayout *grid)
{
    GridRows out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (QLayoutItem *name = grid->itemAtPosition(r, 0)) {
            out.titles << qobject_cast<QLabel *>(name->widget())->text();
        } else if (QLayoutItem *value = grid->itemAtPosition(r, 1)) {
            // widget() is null when the cell holds a layout instead of a widget, so it is tested
            // before its name is read.
            if (value->widget() && value->widget()->objectName() == u"configureLabel")
                out.headings << qobject_cast<QLabel *>(value->widget())->text();
        }
    }
    return out;
}

// The icon beside an input widget: the other widget of the box that holds the
// field in its grid cell, or nothing when the field stands alone there.
QLabel *neighbour_icon(const ConfigPopup &dlg, QWidget *field)
{
    // Both columns of the dialog are searched, so a caller need not know on which side its field
    // stands.
    for (const QGridLayout *grid : {dlg.left_grid(), dlg.right_grid()}) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem *cell = grid->itemAtPosition(r, 1);
            QLayout *box = cell ? cell->layout() : nullptr;
            // A field that stands alone is the cell's widget, so that cell has no layout;
            // indexOf() gives -1 when the box belongs to another field. Both cases move on to the
            // next row.
            if (!box || box->indexOf(field) < 0)
                continue;
            for (int i = 0; i < box->count(); ++i) {
                auto *label = qobject_cast<QLabel *>(box->itemAt(i)->widget());
                // The pixmap test picks the icon out from labels that carry text. Items that are
                // no widget, such as spacers, give a null pointer from widget(), which the cast
                // passes on as null.
                if (label && !label->pixmap().isNull())
                    return label;
            }
        }
    }
    return nullptr;
}

// Finds a push button by its visible text, at whatever depth below the window. Gives null when
// there is none; the callers click the result directly, so a wrong text ends the run instead of
// failing a check.
QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text().remove(u'&') == text)
            return b;
    return nullptr;
}

// The window-modal dialog of the given type that is open now: it is not
// application-modal, so activeModalWidget() may not name it.
template <class T> T *open_window()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The visibility test matters because a chooser that was just closed is still a top-level
        // widget until the event loop deletes it; without the test a later look-up could return
        // the old one.
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

QString file_name_text(QFileDialog *dialog)
{
    // This is the object name Qt gives the name field of its own file dialog. A native dialog has
    // no such child, so the helper depends on the choosers being opened with DontUseNativeDialog.
    auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    return edit ? edit->text() : u"<no name field>"_s;
}

} // namespace

// Qt Test runs the private slots in their order of declaration, each with the rows of its "_data"
// twin where it has one. The tests share the two temporary folders, one configuration folder and
// the global Store, so a test that needs a configuration starts with fresh(), and one that turns
// the driver to mysql has to turn it back.
class TestFbConfigDialog : public QObject {
    Q_OBJECT

    Const m_const;
    // Holds the configuration folder and the data folder, and serves as the place outside the home
    // folder: the rows that expect an uncollapsed path need it to lie there. Deleted with the test
    // object.
    QTemporaryDir m_tmp;
    // A folder inside the home folder, for the paths that collapse to "~/".
    std::unique_ptr<QTemporaryDir> m_home_tmp;
    // Set once in initTestCase(). fresh() deletes and remakes the folder, so files put there by
    // one test are gone after the next fresh().
    QString m_confdir;
    std::unique_ptr<Config> m_conf;

    // A fresh configuration object on a fresh file, the template with `changes`.
    Config &fresh(const Changes &changes = {}, bool mysql = false)
    {
        // Clearing the whole folder also removes the ".bak" file of an earlier save; the tests
        // that check that no backup was made depend on that.
        QDir(m_confdir).removeRecursively();
        QDir().mkpath(m_confdir);
        // Replacing the pointer destroys the previous object, so a reference from an earlier
        // fresh() must not be used after this call, nor a dialog built on it.
        m_conf = std::make_unique<Config>(m_const, m_confdir, m_tmp.filePath(u"data"_s));
        if (mysql) {
            // The driver is mysql only while update_dict() runs. That gives the table its two
            // database rows, while the code that asks the Store later sees sqlite again and
            // attempts no login.
            Store().set(
                u"driver"_s,
                QVariantMap{{u"mysql"_s, true}, {u"sqlite"_s, false}, {u"fullword"_s, false}});
            m_conf->update_dict();
            Store().set(
                u"driver"_s,
                QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}, {u"fullword"_s, false}});
        }
        tw_test::write_template_config(*m_conf, changes);
        return *m_conf;
    }

    // Builds the dialog on the table of the configuration itself. The tests that need altered rows
    // call the constructor directly with a fourth argument.
    std::unique_ptr<ConfigPopup> popup(Config &conf)
    {
        return std::make_unique<ConfigPopup>(conf, conf.config, conf.hostname);
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        // Fills m_const.system_styles, which the style choice box is compared with later; it has
        // to come before the first Config is made on m_const.
        tw_constants::fill_system_styles(m_const);
        QVERIFY(m_tmp.isValid());
        // The X's are replaced by random characters, and the folder is deleted with its owner. The
        // home folder has to be writable for this test program to start.
        m_home_tmp = std::make_unique<QTemporaryDir>(QDir::homePath() + u"/pickers-XXXXXX"_s);
        QVERIFY(m_home_tmp->isValid());
        m_confdir = m_tmp.filePath(u"conf"_s);
        // Sqlite is the base state for the whole run: it leaves the database rows out of the
        // table, which the row counts of the first test depend on.
        Store().set(u"driver"_s,
                    QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}, {u"fullword"_s, false}});
    }

    // ---- the rows of the shipped table

    void shipped_table_rows()
    {
        Config &conf = fresh();
        auto dlg = popup(conf);
        QCOMPARE(dlg->objectName(), u"configureDialog"_s);
        QCOMPARE(dlg->windowTitle(), u"Configuration Options"_s);
        QCOMPARE(dlg->minimumSize(), QSize(1000, 600));

        const GridRows left = rows_of(dlg->left_grid());
        QCOMPARE(left.headings, QStringList{u"Media Locations"_s});
        // These 13 rows and the 21 of the right column add up to the 34 inputs checked below, so a
        // new row in the shipped table changes two of the three numbers.
        QCOMPARE(left.titles.size(), 13);
        QCOMPARE(left.titles.first(), u"Root of music files:"_s);
        QCOMPARE(left.titles.last(), u"SoundFont file:"_s);
        // A title with a line break keeps it, the colon ending the second line.
        QCOMPARE(left.titles.at(2),
                 u"Folders containing music files\npermitting Canon->File editing:"_s);
        const GridRows right = rows_of(dlg->right_grid());
        QCOMPARE(right.headings,
                 (QStringList{u"Names of Files in the Configuration Folder"_s, u"Random Options"_s,
                              u"Appearance"_s, u"External Applications"_s}));
        QCOMPARE(right.titles.size(), 21);
        QCOMPARE(right.titles.last(), u"ChordPro Executable:"_s);

        // inputs: every shown value row of the table, in its order; the hidden
        // source_priority is not among them.
        QStringList expected;
        // The expected keys come from the table and not from a written list, so this checks the
        // order and the filter, while the fixed count of 34 guards against the table itself losing
        // rows.
        for (const SettingEntry &e : conf.table().settings())
            if (e.show && !e.is_label())
                expected << e.key;
        QCOMPARE(dlg->input_keys(), expected);
        QCOMPARE(dlg->inputs().size(), 34);
        QVERIFY(!dlg->inputs().contains(u"source_priority"_s));
        // The database rows belong to the table only under the mysql driver;
        // mysql_rows_end_the_right_column() covers that case.
        QVERIFY(!dlg->inputs().contains(u"database_user"_s));
    }

    void row_kinds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("icon");
        // The expected height in text lines; 0 means that the height of this kind of input is not
        // checked.
        QTest::addColumn<int>("lines");
        QTest::newRow("folder root")
            << u"music_file_root"_s << u"myQLineEdit"_s << ConfigPopup::tip_folder << true << 1;
        QTest::newRow("list of folders")
            << u"music_file_folders"_s << u"myTextEdit"_s << ConfigPopup::tip_list << false << 5;
        // The same widget class as the row before with another line count, which shows that the
        // height comes from the table row and not from the class.
        QTest::newRow("two-line list") << u"c2f_editable_music_folders"_s << u"myTextEdit"_s
                                       << ConfigPopup::tip_list << false << 2;
        QTest::newRow("file") << u"soundfont_file"_s << u"myQLineEdit"_s << ConfigPopup::tip_file
                              << true << 1;
        QTest::newRow("map list to confdir")
            << u"canonical2file"_s << u"myTextEdit"_s << ConfigPopup::tip_list << false << 3;
        QTest::newRow("program") << u"raw_index_editor"_s << u"myQLineEdit"_s
                                 << ConfigPopup::tip_file << true << 1;
        // A plain value gets an ordinary QLineEdit: there is no path to choose, so it needs
        // neither the right-click signal nor an icon.
        QTest::newRow("plain text")
            << u"select_limit"_s << u"QLineEdit"_s << ConfigPopup::tip_direct << false << 1;
        QTest::newRow("check box")
            << u"show_canon2file_tab"_s << u"QCheckBox"_s << QString() << false << 0;
        QTest::newRow("style") << u"style"_s << u"QComboBox"_s << QString() << false << 0;
    }
    void row_kinds()
    {
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, tooltip);
        QFETCH(bool, icon);
        QFETCH(int, lines);
        // The dialog is built on the object that m_conf owns, which lives on until the next
        // fresh(), so the dialog may safely outlast this line.
        auto dlg = popup(fresh());
        // Showing the dialog makes the layout run, which gives the inputs their final heights for
        // the check below.
        dlg->show();
        QWidget *w = dlg->inputs().value(key);
        QVERIFY(w);
        // The class name is compared because a cast could not tell the kinds apart: a myQLineEdit
        // also casts to QLineEdit.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        QCOMPARE(w->toolTip(), tooltip);
        QLabel *beside = neighbour_icon(*dlg, w);
        QCOMPARE(beside != nullptr, icon);
        if (beside)
            QCOMPARE(beside->pixmap().size(), QSize(16, 16));
        // The height is the line spacing times the lines, plus 4 pixels. With a spacing of 15, a
        // one-line field is 19 high and a five-line box 79.
        if (lines > 0)
            QCOMPARE(w->height(), w->fontMetrics().lineSpacing() * lines + 4);
        // With this policy the box leaves context menu events alone, so a right click opens the
        // folder picker without a text menu on top of it.
        if (kind == u"myTextEdit")
            QCOMPARE(w->contextMenuPolicy(), Qt::NoContextMenu);
        // A box that took free text could give a value that is not in its list.
        if (kind == u"QComboBox")
            QVERIFY(!qobject_cast<QComboBox *>(w)->isEditable());
    }

    void mysql_rows_end_the_right_column()
    {
        // The second argument turns the database rows on; the two changes put values in the file
        // for them to show.
        Config &conf = fresh(
            {{u"database_user"_s, u"someone"_s}, {u"database_password"_s, u"s3cret"_s}}, true);
        auto dlg = popup(conf);
        const GridRows right = rows_of(dlg->right_grid());
        QCOMPARE(right.titles.size(), 23);
        // The 21 rows known from sqlite come first, so the entries from index 21 on are the added
        // ones, in this order.
        QCOMPARE(right.titles.mid(21), (QStringList{u"Database User:"_s, u"Database Password:"_s}));
        auto *user = qobject_cast<QLineEdit *>(dlg->inputs().value(u"database_user"_s));
        auto *password = qobject_cast<QLineEdit *>(dlg->inputs().value(u"database_password"_s));
        QVERIFY(user && password);
        QCOMPARE(QString::fromLatin1(password->metaObject()->className()), u"QLineEdit"_s);
        QCOMPARE(user->toolTip(), ConfigPopup::tip_direct);
        QCOMPARE(password->toolTip(), ConfigPopup::tip_direct);
        QCOMPARE(user->echoMode(), QLineEdit::Normal);
        // The password is masked on the screen only. The checks below show that the displayed text
        // differs from the stored one, while get_values() still gives the real text to be saved.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->displayText() == u"s3cret"_s, false);
        QCOMPARE(dlg->get_values().value(u"database_password"_s).toString(), u"s3cret"_s);
    }

    // ---- the choice boxes

    void choice_preselection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("theme known") << u"theme"_s << u"Light-Blue"_s << u"Light-Blue"_s;
        QTest::newRow("theme ready-made") << u"theme"_s << u"QLight"_s << u"QLight"_s;
        // An unknown name falls back to a fixed default, Dark, and not to the entry that comes
        // first in the list by chance.
        QTest::newRow("theme unknown") << u"theme"_s << u"Nope"_s << u"Dark"_s;
        // The match is case-sensitive, so "light-blue" counts as unknown although "Light-Blue" is
        // in the list.
        QTest::newRow("theme other case") << u"theme"_s << u"light-blue"_s << u"Dark"_s;
        QTest::newRow("midi known") << u"midi_playback"_s << u"Ext Timidity"_s << u"Ext Timidity"_s;
        // The comma is part of one entry. If the stored text were split at commas, neither half
        // would match and the fallback would show.
        QTest::newRow("midi with comma")
            << u"midi_playback"_s << u"Ext FluidSynth Conversion, Built-in Player"_s
            << u"Ext FluidSynth Conversion, Built-in Player"_s;
        // "Ext" begins several entries but equals none, so a match by prefix would fail here.
        QTest::newRow("midi unknown") << u"midi_playback"_s << u"Ext"_s << u"Built-in Player"_s;
        // Fusion comes with Qt on every platform, so this row does not depend on where the test
        // runs.
        QTest::newRow("style known") << u"style"_s << u"Fusion"_s << u"Fusion"_s;
    }
    void choice_preselection()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto dlg = popup(fresh({{key, stored}}));
        auto *box = qobject_cast<QComboBox *>(dlg->inputs().value(key));
        QVERIFY(box);
        QCOMPARE(box->currentText(), shown);
        // What is shown is also what a save would store: opening the dialog on an unknown value
        // and pressing Save replaces it with the fallback.
        QCOMPARE(dlg->get_values().value(key).toString(), shown);
    }

    void choice_lists()
    {
        auto dlg = popup(fresh({{u"style"_s, u"NoSuchStyle"_s}}));
        // Reads the entries in their shown order, so the compares below check the order as well as
        // the contents.
        auto items = [&dlg](const QString &key) {
            auto *box = qobject_cast<QComboBox *>(dlg->inputs().value(key));
            QStringList out;
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        QCOMPARE(
            items(u"theme"_s),
            (QStringList{u"Dark"_s, u"Dark-Amber"_s, u"Dark-Blue"_s, u"Dark-Red"_s, u"Exp"_s,
                         u"Light"_s, u"Light-Blue"_s, u"ROZ-Ozora"_s, u"QDark"_s, u"QLight"_s}));
        QCOMPARE(items(u"midi_playback"_s), m_conf->table().midi_playback_select);
        QCOMPARE(items(u"style"_s), m_const.system_styles);
        // first() needs a list that is not empty, so this check has to stay ahead of the next
        // compare.
        QVERIFY(!m_const.system_styles.isEmpty());
        // A style the platform lacks shows the first it has.
        QCOMPARE(dlg->get_values().value(u"style"_s).toString(), m_const.system_styles.first());
    }

    // ---- what get_values gives, and what Save stores from it

    void value_forms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // A QVariant, because get_values() gives a bool for a check box and text for the other
        // inputs; the expected type is part of the compare.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty list")
            << u"music_file_folders"_s << QString() << QVariant(QString()) << QString();
        QTest::newRow("two lines") << u"music_file_folders"_s << u"Books\nSheets"_s
                                   << QVariant(u"Books\nSheets"_s) << u"Books\nSheets"_s;
        QTest::newRow("empty line kept")
            << u"audio_folders"_s << u"A\n\nB"_s << QVariant(u"A\n\nB"_s) << u"A\n\nB"_s;
        // The dialog does not trim: the blanks travel through get_values() into the file and back.
        QTest::newRow("blanks around text")
            << u"select_limit"_s << u"  50 "_s << QVariant(u"  50 "_s) << u"  50 "_s;
        // The "~" is kept as typed. Expanding it in the field would write the full home path into
        // the file on the next save.
        QTest::newRow("path shown as stored")
            << u"music_file_root"_s << u"~/Music/"_s << QVariant(u"~/Music/"_s) << u"~/Music/"_s;
        // The tick becomes a bool in get_values() and turns back into the word "True" when it is
        // stored.
        QTest::newRow("True ticked")
            << u"show_canon2file_tab"_s << u"True"_s << QVariant(true) << u"True"_s;
        // Only the exact word "True" ticks the box, so a stored "true" is shown unticked and
        // becomes "False" at the next save.
        QTest::newRow("lower-case true unticked")
            << u"show_canon2file_tab"_s << u"true"_s << QVariant(false) << u"False"_s;
        QTest::newRow("unknown theme stored as Dark")
            << u"theme"_s << u"Nope"_s << QVariant(u"Dark"_s) << u"Dark"_s;
    }
    void value_forms()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, value);
        QFETCH(QString, saved);
        Config &conf = fresh({{key, stored}});
        auto dlg = popup(conf);
        const QMap<QString, QVariant> values = dlg->get_values();
        // One value for each input: a row that built an input but gave no value would be lost on
        // Save.
        QCOMPARE(values.size(), dlg->inputs().size());
        QCOMPARE(values.value(key), value);

        // Writes the file and returns the new document. Both are checked: the returned one first,
        // then conf.config after get_config() has read the file again.
        const fb_ini::Document data = conf.do_configure_save(conf.config, values);
        const SettingEntry *e = conf.table().find(key);
        // Settings of the Host section lie one level deeper, in a subsection named after the host,
        // so that machines can differ; the other sections hold their keys directly.
        const fb_ini::Section *holder = e->section == u"Host"
                                            ? data.section(u"Host"_s)->section(conf.hostname)
                                            : data.section(e->section);
        QCOMPARE(holder->value(key), saved);
        // Read back from the file, the same text.
        conf.get_config();
        // The section is looked up anew, because the first pointer belongs to the returned
        // document and not to the one just read from the file.
        const fb_ini::Section *read = e->section == u"Host"
                                          ? conf.config.section(u"Host"_s)->section(conf.hostname)
                                          : conf.config.section(e->section);
        QCOMPARE(read->value(key), saved);
    }

    // ---- the click-aware edits

    void right_click_is_reported()
    {
        myQLineEdit line;
        myTextEdit box;
        line.show();
        box.show();
        QSignalSpy line_spy(&line, &myQLineEdit::rightClicked);
        QSignalSpy box_spy(&box, &myTextEdit::rightClicked);
        QTest::mouseClick(&line, Qt::LeftButton);
        // A text edit is a scroll area and gets its mouse events through its viewport; a click
        // sent to the box itself would not take the path a real one takes.
        QTest::mouseClick(box.viewport(), Qt::LeftButton);
        // The left clicks come before the right ones, so a signal for just any button would
        // already be counted here.
        QCOMPARE(line_spy.size(), 0);
        QCOMPARE(box_spy.size(), 0);
        QTest::mouseClick(&line, Qt::RightButton);
        QTest::mouseClick(box.viewport(), Qt::RightButton);
        QCOMPARE(line_spy.size(), 1);
        // The signal carries the widget that was clicked, so a receiver connected to several
        // fields can tell which one to work on.
        QCOMPARE(line_spy.at(0).at(0).value<myQLineEdit *>(), &line);
        QCOMPARE(box_spy.size(), 1);
        QCOMPARE(box_spy.at(0).at(0).value<myTextEdit *>(), &box);
        // No context menu comes up over the edit.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2),
                               line.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&line, &menu);
        // A Qt event starts out accepted, so finding it unaccepted means that the edit ignored it.
        QVERIFY(!menu.isAccepted());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // ---- collapse_home and collapse_config

    void collapse_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The paths are made canonical first, because the home or temporary folder may itself be
        // reached through a link, and the collapsed results are based on resolved paths.
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        const QString in_home = QFileInfo(m_home_tmp->path()).canonicalFilePath();
        const QString outside = QFileInfo(m_tmp.path()).canonicalFilePath();
        // The part below home, without the slash: with home "/home/u" (7 characters) and
        // "/home/u/pickers-ab", mid(8) gives "pickers-ab".
        const QString below_home = in_home.mid(home.size() + 1);
        // Only the folders are made. Map.txt and Setlist.json, named in the rows below, do not
        // exist, so collapse_config() has to cope with files that are not there.
        QDir().mkpath(in_home + u"/conf/sub"_s);
        tw_test::write_bytes(outside + u"/far.sf2"_s);
        tw_test::write_bytes(in_home + u"/near.sf2"_s);
        // The two links cross the border in opposite directions: this one lies in home and leads
        // out, the next lies outside and leads to the configuration folder in home.
        QFile::link(outside + u"/far.sf2"_s, in_home + u"/link.sf2"_s);
        QFile::link(in_home + u"/conf"_s, outside + u"/conf-link"_s);

        // The home folder gives "~/." and not "~", since its path relative to itself is ".".
        QTest::newRow("home itself") << u"home"_s << QDir::homePath() << u"~/."_s;
        QTest::newRow("file in home")
            << u"home"_s << in_home + u"/near.sf2"_s << u"~/"_s + below_home + u"/near.sf2"_s;
        QTest::newRow("dotted path in home") << u"home"_s << in_home + u"/./conf/../near.sf2"_s
                                             << u"~/"_s + below_home + u"/near.sf2"_s;
        // The link is followed before the test for home, so a file that only seems to lie in home
        // keeps its full path.
        QTest::newRow("link out of home")
            << u"home"_s << in_home + u"/link.sf2"_s << outside + u"/far.sf2"_s;
        QTest::newRow("outside home")
            << u"home"_s << outside + u"/far.sf2"_s << outside + u"/far.sf2"_s;
        // Neither the file nor its folder "new" exists, and the path is collapsed all the same.
        QTest::newRow("not yet there")
            << u"home"_s << in_home + u"/new/x.txt"_s << u"~/"_s + below_home + u"/new/x.txt"_s;
        QTest::newRow("confdir itself") << u"config"_s << in_home + u"/conf"_s << u"."_s;
        QTest::newRow("file in confdir")
            << u"config"_s << in_home + u"/conf/sub/Map.txt"_s << u"sub/Map.txt"_s;
        QTest::newRow("confdir through a link")
            << u"config"_s << outside + u"/conf-link/Setlist.json"_s << u"Setlist.json"_s;
        // collapse_config() shortens against the configuration folder alone; a path elsewhere
        // stays absolute even when it lies in home.
        QTest::newRow("outside confdir, in home: no ~")
            << u"config"_s << in_home + u"/near.sf2"_s << in_home + u"/near.sf2"_s;
    }
    void collapse()
    {
        QFETCH(QString, which);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The same folder that the data function made and linked to, so the "config" rows refer to
        // it.
        const QString confdir = m_home_tmp->filePath(u"conf"_s);
        QCOMPARE(which == u"home" ? collapse_home(path) : collapse_config(path, confdir), expected);
    }

    void collapse_relative_path()
    {
        const QString before = QDir::currentPath();
        // The current folder belongs to the whole process. It is changed only while the two
        // functions run.
        QDir::setCurrent(m_home_tmp->path());
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        const QString here = QFileInfo(m_home_tmp->path()).canonicalFilePath();
        // A relative path counts from the current folder: "x/y.txt" becomes "~/pickers-ab/x/y.txt"
        // when that folder is "pickers-ab" in home.
        const QString collapsed = collapse_home(u"x/y.txt"_s);
        const QString confdir_form = collapse_config(u"x/y.txt"_s, m_home_tmp->path());
        // Put back before the compares, because a failing QCOMPARE returns at once and would leave
        // the later tests in the wrong folder.
        QDir::setCurrent(before);
        QCOMPARE(collapsed, u"~/"_s + here.mid(home.size() + 1) + u"/x/y.txt"_s);
        QCOMPARE(confdir_form, u"x/y.txt"_s);
    }

    // ---- the single path chooser

    void picker_start_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("preselect");
        const QString in_home = m_home_tmp->path();
        QDir().mkpath(in_home + u"/fonts"_s);
        QDir().mkpath(in_home + u"/bin"_s);
        QVERIFY(tw_test::try_write_script(in_home + u"/bin/tw-picker-tool"_s, "exit 0\n"));
        // The new folder goes in front, so the look-up finds this script first. The change holds
        // for the rest of the process, not just for these rows.
        qputenv("PATH", (in_home + u"/bin:"_s + qEnvironmentVariable("PATH")).toUtf8());
        const QString below_home = in_home.mid(QDir::homePath().size() + 1);

        // With nothing in the field the location code decides the start: "c" opens the
        // configuration folder, while "a" and "-" open the home folder.
        QTest::newRow("empty, confdir code") << QString() << u"c"_s << m_confdir << QString();
        QTest::newRow("blank, home code") << u"  "_s << u"a"_s << QDir::homePath() << QString();
        QTest::newRow("empty, program code")
            << QString() << u"-"_s << QDir::homePath() << QString();
        // A bare program name is looked up on PATH, and the chooser opens where it was found with
        // the name filled in.
        QTest::newRow("program on PATH")
            << u"tw-picker-tool"_s << u"-"_s << in_home + u"/bin"_s << u"tw-picker-tool"_s;
        // The blank at the end of the text is deliberate: the path is trimmed before it is looked
        // up, or the program would not be found.
        QTest::newRow("program by path") << in_home + u"/bin/tw-picker-tool "_s << u"-"_s
                                         << in_home + u"/bin"_s << u"tw-picker-tool"_s;
        // An existing folder is opened itself, with no name filled in; its parent is not shown
        // with the folder selected.
        QTest::newRow("existing folder")
            << in_home + u"/fonts"_s << u"a"_s << in_home + u"/fonts"_s << QString();
        // Under code "c" a name without a folder is taken relative to the configuration folder.
        QTest::newRow("confdir name")
            << u"Setlist.json"_s << u"c"_s << m_confdir << u"Setlist.json"_s;
        // Two steps at once: "~" is expanded, and a file that does not exist still opens its
        // folder and fills in its name.
        QTest::newRow("missing file under ~")
            << u"~/"_s + below_home + u"/fonts/missing.sf2"_s << u"a"_s << in_home + u"/fonts"_s
            << u"missing.sf2"_s;
    }
    void picker_start()
    {
        QFETCH(QString, text);
        QFETCH(QString, loc);
        QFETCH(QString, folder);
        QFETCH(QString, preselect);
        QWidget owner;
        owner.show();
        QLineEdit field;
        field.setText(text);
        // The chooser deletes itself after closing; the QPointer turns null at that moment, where
        // a plain pointer would dangle.
        QPointer<QFileDialog> chooser = myPicker(&owner, &field, loc, m_confdir);
        QVERIFY(chooser);
        QCOMPARE(open_window<QFileDialog>(), chooser.data());
        QCOMPARE(chooser->parentWidget(), &owner);
        // Window-modal means that myPicker() returns while the chooser is still open, so the
        // result reaches the field later, through the dialog's signals, and not as a return value.
        QCOMPARE(chooser->windowModality(), Qt::WindowModal);
        // Both sides are resolved, so a temporary folder reached through a link does not count as
        // a difference.
        QCOMPARE(QFileInfo(chooser->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
        QCOMPARE(file_name_text(chooser), preselect);
        chooser->reject();
        // Giving up leaves the field exactly as it was, blanks at the ends included.
        QCOMPARE(field.text(), text);
        // The deletion is deferred and needs the event loop, which QTRY_VERIFY keeps running until
        // the pointer is null or the time is up.
        QTRY_VERIFY(!chooser);
    }

    void picker_dialog_kinds()
    {
        QWidget owner;
        owner.show();
        QLineEdit field;
        // The last argument of myPicker() chooses between a file and a folder; one field serves
        // both passes, so the first chooser must be gone before the second opens.
        for (const bool dirs : {false, true}) {
            QPointer<QFileDialog> chooser = myPicker(&owner, &field, u"a"_s, m_confdir, dirs);
            QCOMPARE(chooser->windowTitle(), u"Select File or Folder"_s);
            QCOMPARE(chooser->labelText(QFileDialog::Accept), u"Select"_s);
            QVERIFY(chooser->testOption(QFileDialog::DontUseNativeDialog));
            // Hidden entries can be chosen here, unlike in the folder selection dialog, whose
            // model leaves them out.
            QVERIFY(chooser->filter().testFlag(QDir::Hidden));
            QCOMPARE(chooser->fileMode(),
                     dirs ? QFileDialog::Directory : QFileDialog::ExistingFile);
            QCOMPARE(chooser->testOption(QFileDialog::ShowDirsOnly), dirs);
            if (!dirs)
                QCOMPARE(chooser->nameFilters(), QStringList{u"All Files (*)"_s});
            chooser->reject();
            QTRY_VERIFY(!chooser);
        }
    }

    void picker_writes_back_data()
    {
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        const QString in_home = QFileInfo(m_home_tmp->path()).canonicalFilePath();
        const QString below_home =
            in_home.mid(QFileInfo(QDir::homePath()).canonicalFilePath().size() + 1);
        const QString outside = QFileInfo(m_tmp.path()).canonicalFilePath();
        tw_test::write_bytes(in_home + u"/pick.sf2"_s);
        tw_test::write_bytes(outside + u"/out.sf2"_s);
        QFile::link(outside + u"/out.sf2"_s, in_home + u"/pick-link.sf2"_s);
        // This test calls no fresh(), so the folder has to be made here for the case that the test
        // is run on its own.
        QDir().mkpath(m_confdir);
        tw_test::write_bytes(m_confdir + u"/Mine.json"_s);
        QVERIFY(tw_test::try_write_script(in_home + u"/prog"_s, "exit 0\n"));

        // Code "a" writes the path through collapse_home(), with the home folder shortened to
        // "~/".
        QTest::newRow("a, in home")
            << u"a"_s << in_home + u"/pick.sf2"_s << u"~/"_s + below_home + u"/pick.sf2"_s;
        // The link is resolved on the way back, so the field gets the target outside home and not
        // the link that was picked.
        QTest::newRow("a, link out of home")
            << u"a"_s << in_home + u"/pick-link.sf2"_s << outside + u"/out.sf2"_s;
        QTest::newRow("c, in confdir") << u"c"_s << m_confdir + u"/Mine.json"_s << u"Mine.json"_s;
        // Under code "c" a file outside the configuration folder is written in full, without "~",
        // although it lies in home.
        QTest::newRow("c, outside confdir")
            << u"c"_s << in_home + u"/pick.sf2"_s << in_home + u"/pick.sf2"_s;
        // A program is started through the look-up, which expands no "~".
        QTest::newRow("-, program in home")
            << u"-"_s << in_home + u"/prog"_s << in_home + u"/prog"_s;
    }
    void picker_writes_back()
    {
        QFETCH(QString, loc);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QWidget owner;
        owner.show();
        QLineEdit field;
        // A text that is surely replaced, so a chooser that wrote nothing would not pass
        // unnoticed.
        field.setText(u"before"_s);
        QPointer<QFileDialog> chooser = myPicker(&owner, &field, loc, m_confdir);
        chooser->selectFile(chosen);
        // The button is found by the label "Select" that myPicker() sets. The click is handled at
        // once, so the field can be compared on the next line without waiting.
        button(chooser, u"Select"_s)->click();
        QCOMPARE(field.text(), written);
        QTRY_VERIFY(!chooser);
    }

    void field_right_click_opens_chooser()
    {
        // The stored value is a folder that exists, which the chooser then opens; this shows that
        // it starts from the text of the field.
        auto dlg = popup(fresh({{u"soundfont_file"_s, m_home_tmp->path()}}));
        dlg->show();
        auto *field = qobject_cast<myQLineEdit *>(dlg->inputs().value(u"soundfont_file"_s));
        QTest::mouseClick(field, Qt::RightButton);
        QPointer<QFileDialog> chooser = open_window<QFileDialog>();
        QVERIFY(chooser);
        QCOMPARE(chooser->parentWidget(), dlg.get());
        // A setting for a file gets a chooser for existing files, while the root folder setting
        // below gets one for folders; the kind follows from the table row.
        QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(chooser->directory().absolutePath(), m_home_tmp->path());
        chooser->reject();
        // The first chooser has to be gone before the pointer is used again for the second one.
        QTRY_VERIFY(!chooser);

        auto *root = qobject_cast<myQLineEdit *>(dlg->inputs().value(u"midi_file_root"_s));
        QTest::mouseClick(root, Qt::RightButton);
        chooser = open_window<QFileDialog>();
        QVERIFY(chooser);
        QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
        chooser->reject();
        QTRY_VERIFY(!chooser);
    }

    // ---- the Folder Selection dialog

    void folder_selection_add_and_del()
    {
        const QString root = m_home_tmp->filePath(u"media"_s);
        QDir().mkpath(root + u"/Jazz/Ballads"_s);
        QDir().mkpath(root + u"/Rock"_s);
        tw_test::write_bytes(root + u"/notes.txt"_s);
        tw_test::write_bytes(root + u"/.hidden"_s);
        // The entries are shown as given: the empty one stays, and so does "Old", which has no
        // folder below the root.
        myMultiFilePicker_C picker(u"Folders containing audio files"_s, root,
                                   {u"Rock"_s, QString(), u"Old"_s});
        picker.show();
        QCOMPARE(picker.windowTitle(), u"Folder Selection"_s);
        QCOMPARE(picker.minimumSize(), QSize(700, 400));
        QVERIFY(picker.findChild<QLabel *>() != nullptr);
        QStringList labels;
        for (QLabel *l : picker.findChildren<QLabel *>())
            labels << l->text();
        QVERIFY(labels.contains(u"Item: Folders containing audio files"_s));
        QVERIFY(labels.contains(u"Root Folder: "_s + root));
        // The initial entries, the empty one included, with nothing current.
        QCOMPARE(picker.get_selected_dirs(), (QStringList{u"Rock"_s, QString(), u"Old"_s}));
        // With no current row and no selection at the start, a Del pressed by mistake removes
        // nothing.
        QCOMPARE(picker.dir_list()->currentRow(), -1);
        QVERIFY(picker.dir_list()->selectedItems().isEmpty());
        QVERIFY(!picker.dir_list()->hasFocus());
        // Column 1 of a QFileSystemModel is the size, which does not help in choosing folders;
        // column 0, the name, has to stay.
        QVERIFY(picker.dir_view()->isColumnHidden(1));
        QVERIFY(!picker.dir_view()->isColumnHidden(0));
        QVERIFY(!picker.model()->filter().testFlag(QDir::Hidden));

        const QStringList before = picker.get_selected_dirs();
        // Nothing current in the tree: Add does nothing.
        picker.dir_view()->setCurrentIndex({});
        picker.add_button()->click();
        QCOMPARE(picker.get_selected_dirs(), before);
        // An entry already listed is not added twice.
        picker.dir_view()->setCurrentIndex(picker.model()->index(root + u"/Rock"_s));
        picker.add_button()->click();
        QCOMPARE(picker.get_selected_dirs(), before);
        // A folder two levels down adds its own name; a file adds its name.
        picker.dir_view()->setCurrentIndex(picker.model()->index(root + u"/Jazz/Ballads"_s));
        // Only the last part of the path is added, "Ballads" and not "Jazz/Ballads", so the place
        // below the root is not kept.
        picker.add_button()->click();
        picker.dir_view()->setCurrentIndex(picker.model()->index(root + u"/notes.txt"_s));
        picker.add_button()->click();
        QCOMPARE(picker.get_selected_dirs(),
                 (QStringList{u"Rock"_s, QString(), u"Old"_s, u"Ballads"_s, u"notes.txt"_s}));

        // Del removes the selected entries only.
        picker.dir_list()->item(0)->setSelected(true);
        // Rows 0 and 2 are "Rock" and "Old". The empty entry between them stays, so removing the
        // first must not shift which row goes second.
        picker.dir_list()->item(2)->setSelected(true);
        picker.del_button()->click();
        QCOMPARE(picker.get_selected_dirs(),
                 (QStringList{QString(), u"Ballads"_s, u"notes.txt"_s}));
        picker.dir_list()->clearSelection();
        // Without a selection Del does nothing, so the three entries left above are still there.
        picker.del_button()->click();
        QCOMPARE(picker.get_selected_dirs().size(), 3);
    }

    void list_box_right_click_data()
    {
        QTest::addColumn<QString>("list_key");
        QTest::addColumn<QString>("root_key");
        QTest::addColumn<QString>("typed_root");
        QTest::addColumn<QString>("expected_root");
        const QString in_home = m_home_tmp->path();
        const QString below_home = in_home.mid(QDir::homePath().size() + 1);
        // The root is typed into the open dialog and never saved, so the picker has to read the
        // field and not the configuration.
        QTest::newRow("edited root, unsaved")
            << u"music_file_folders"_s << u"music_file_root"_s << in_home << in_home;
        // The field keeps its "~", but the picker gets the expanded path, since a file system
        // model cannot open "~".
        QTest::newRow("root with ~")
            << u"midi_folders"_s << u"midi_file_root"_s << u"~/"_s + below_home
            << QDir::homePath() + u'/' + below_home;
        // This list is linked to the configuration folder and not to another input, so there is no
        // root field to type into; the empty root key skips that step.
        QTest::newRow("link to confdir")
            << u"canonical2file"_s << QString() << QString() << m_confdir;
    }
    void list_box_right_click()
    {
        QFETCH(QString, list_key);
        QFETCH(QString, root_key);
        QFETCH(QString, typed_root);
        QFETCH(QString, expected_root);
        auto dlg = popup(fresh({{list_key, u"One\n\nTwo\n"_s}}));
        dlg->show();
        if (!root_key.isEmpty())
            qobject_cast<QLineEdit *>(dlg->inputs().value(root_key))->setText(typed_root);
        auto *box = qobject_cast<myTextEdit *>(dlg->inputs().value(list_key));
        QTest::mouseClick(box->viewport(), Qt::RightButton);
        // dialog() gives the picker opened last. It is held in a QPointer, so its deletion can be
        // seen at the end of the test.
        QPointer<myMultiFilePicker_C> picker = dlg->dialog();
        QVERIFY(picker);
        QCOMPARE(open_window<myMultiFilePicker_C>(), picker.data());
        QCOMPARE(picker->parentWidget(), dlg.get());
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        QCOMPARE(picker->base_dir(), expected_root);
        // The final line feed adds no entry; the empty line is one.
        QCOMPARE(picker->selected_dirs(), (QStringList{u"One"_s, QString(), u"Two"_s}));

        // Cancel leaves the box as it was, even after edits in the picker.
        qDeleteAll(picker->dir_list()->findItems(u"One"_s, Qt::MatchExactly));
        // Deleting a list item also takes it out of its list, so the picker really differs from
        // the box when Cancel throws the change away.
        picker->button_box()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(box->toPlainText(), u"One\n\nTwo\n"_s);

        // Save rebuilds the text even with nothing changed: the final line feed goes.
        QTest::mouseClick(box->viewport(), Qt::RightButton);
        // The second right click has to build a new picker from the text of the box; showing the
        // old one again would bring back its edited list, without "One".
        QVERIFY(dlg->dialog() && dlg->dialog() != picker.data());
        dlg->dialog()->button_box()->button(QDialogButtonBox::Save)->click();
        // The three entries "One", "" and "Two" are joined by line feeds, which leaves none at the
        // end.
        QCOMPARE(box->toPlainText(), u"One\n\nTwo"_s);
        QTRY_VERIFY(!picker); // the earlier picker is let go
    }

    void list_box_without_usable_link()
    {
        Config &conf = fresh();
        // A copy of the rows, so the table inside the configuration keeps its links; only the
        // dialog built below sees the changes.
        std::vector<SettingEntry> rows = conf.table().settings();
        // Three ways for a link to fail: a key that does not exist, no link at all, and a link to
        // a row that is not built yet when the list row is.
        for (SettingEntry &e : rows) {
            if (e.key == u"audio_folders")
                e.link = u"no_such_key"_s;
            if (e.key == u"midi_folders")
                e.link.clear();
            // A link to a row that comes later is not found either.
            if (e.key == u"music_file_folders")
                e.link = u"jjazz_file_root"_s;
        }
        // The rows are given as the fourth argument, in place of the table of the configuration.
        ConfigPopup dlg(conf, conf.config, conf.hostname, rows);
        dlg.show();
        for (const QString &key :
             {u"audio_folders"_s, u"midi_folders"_s, u"music_file_folders"_s}) {
            auto *box = qobject_cast<myTextEdit *>(dlg.inputs().value(key));
            QTest::mouseClick(box->viewport(), Qt::RightButton);
            // Such a box simply opens nothing. The key is printed on a failure, because the loop
            // checks three boxes on the same line.
            QVERIFY2(!dlg.dialog(), qPrintable(key));
        }
    }

    // ---- faults of the table

    void table_faults_data()
    {
        QTest::addColumn<QString>("ptype");
        QTest::addColumn<QString>("type");
        // The exit status of a table fault that ends the program; -1 stands for a constructor that
        // returned as usual.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("no ptype")
            << QString() << u"V"_s << 1 << QString()
            << u"ERROR-DEV: No ptype given where expected for 'select_limit'\n"_s;
        // The compare is on the exact text, spelling and final line feed included, so a change to
        // the message has to be made here too.
        QTest::newRow("unknown ptype")
            << u"text"_s << u"V"_s << 1 << QString()
            << u"ERROR-DEV: Unexpectd ptype 'text' for 'select_limit'\n"_s;
        // A wrong type is not fatal: the message goes to the standard output instead of the error
        // stream, and the dialog is still built.
        QTest::newRow("unknown type")
            << u"none"_s << u"X"_s << -1 << u"ERROR-DEV: Unexpected type: X in ConfigPopup()\n"_s
            << QString();
    }
    void table_faults()
    {
        QFETCH(QString, ptype);
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Config &conf = fresh();
        std::vector<SettingEntry> rows = conf.table().settings();
        for (SettingEntry &e : rows) {
            // The fault is put into one known row of the copy, so the messages can name
            // select_limit and the other rows stay valid.
            if (e.key == u"select_limit") {
                e.ptype = ptype;
                e.type = type;
            }
        }
        std::unique_ptr<ConfigPopup> dlg;
        // The constructor runs under capture because two of the faults end the program; for those,
        // dlg is not used afterwards.
        const tw_test::Outcome outcome = tw_test::run_captured(
            [&] { dlg = std::make_unique<ConfigPopup>(conf, conf.config, conf.hostname, rows); });
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.err, err);
        // The row with the unknown type keeps its title in the grid but gets no input, so
        // get_values() has nothing to store for it.
        if (status < 0) {
            QVERIFY(!dlg->inputs().contains(u"select_limit"_s));
            QVERIFY(rows_of(dlg->right_grid()).titles.contains(u"Max number of search results:"_s));
        }
    }

    // ---- the cycle

    void cancel_saves_nothing()
    {
        Config &conf = fresh();
        // Comparing the raw bytes also catches a rewrite that keeps the values but changes
        // comments or spacing.
        const QByteArray before = read_bytes(conf.config_file_path());
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        for (const QString &how : {u"Cancel"_s, u"Close"_s}) {
            // The answer has to be in place before do_configure(), which does not return until the
            // dialog has been closed.
            ModalAnswer answer(how);
            QVERIFY(!conf.do_configure());
            // value(0) gives an empty record when no dialog appeared, so that case fails the
            // compare instead of reading past the end.
            QCOMPARE(answer.seen().value(0).title, u"Configuration Options"_s);
            QVERIFY(answer.seen().value(0).application_modal);
        }
        QCOMPARE(read_bytes(conf.config_file_path()), before);
        QVERIFY(!QFileInfo::exists(conf.config_file_path() + u".bak"_s));
        QVERIFY(warnings.texts.isEmpty());
    }

    void valid_save_writes_and_rereads()
    {
        Config &conf = fresh({{u"select_limit"_s, u"50"_s}});
        const QString path = conf.config_file_path();
        const QByteArray before = read_bytes(path);
        const QString fonts = m_home_tmp->filePath(u"sf"_s);
        tw_test::write_bytes(fonts + u"/piano.sf2"_s);
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        // Counts how often the dialog comes up; the lambda takes it by reference, so it lives
        // outside the call.
        int shown = 0;
        ModalAnswer answer(
            [&](QWidget *window) {
                // A Save refused by mistake would bring the dialog back for ever.
                if (++shown > 1) {
                    button(window, u"Cancel"_s)->click();
                    return;
                }
                auto *dlg = qobject_cast<ConfigPopup *>(window);
                // The three changes cover a value of the System section, one that is stored per
                // host, and a check box.
                qobject_cast<QLineEdit *>(dlg->inputs().value(u"select_limit"_s))->setText(u"75"_s);
                qobject_cast<QLineEdit *>(dlg->inputs().value(u"soundfont_file"_s))
                    ->setText(fonts + u"/piano.sf2"_s);
                qobject_cast<QCheckBox *>(dlg->inputs().value(u"show_index_mgmt_tabs"_s))
                    ->setChecked(true);
                button(window, u"Save"_s)->click();
            },
            1);
        QVERIFY(conf.do_configure());
        QVERIFY(warnings.texts.isEmpty());
        // The backup holds the file as it was before the save, byte for byte.
        QCOMPARE(read_bytes(path + u".bak"_s), before);
        // Only the owner may read or write either file: the configuration can hold the database
        // password, and the backup is a copy of it.
        QCOMPARE(tw_test::mode_of(path), 0600);
        QCOMPARE(tw_test::mode_of(path + u".bak"_s), 0600);
        const QString text = tw_test::read_text(path);
        QVERIFY(text.contains(u"select_limit = 75\n"_s));
        QVERIFY(text.contains(u"show_index_mgmt_tabs = True\n"_s));
        // The data are what the file holds now; the current values wait for
        // set_class_variables.
        QCOMPARE(conf.config.section(u"System"_s)->value(u"select_limit"_s), u"75"_s);
        QCOMPARE(conf.config.section(u"Host"_s)->section(conf.hostname)->value(u"soundfont_file"_s),
                 fonts + u"/piano.sf2"_s);
        // The save has changed conf.config but not yet the values in use: val_text() still gives
        // 50 until set_class_variables() takes over the 75.
        QCOMPARE(conf.val_text(u"select_limit"_s), u"50"_s);
        conf.set_class_variables();
        QCOMPARE(conf.val_text(u"select_limit"_s), u"75"_s);
        // The comments of the template survive the rewrite.
        QVERIFY(text.startsWith(tw_test::read_text(path + u".bak"_s).section(u'\n', 0, 0)));
    }

    void invalid_save_comes_back_marked()
    {
        Config &conf = fresh();
        const QString path = conf.config_file_path();
        const QByteArray before = read_bytes(path);
        // The characters "&", "<" and ">" are there to show the escaping: the name has to appear
        // as "R&amp;B &lt;new&gt;" in the HTML message but unchanged in the field.
        const QString missing = m_home_tmp->filePath(u"R&B <new>"_s);
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        int shown = 0;
        QString second_root;
        QString second_limit;
        QString root_error;
        QString root_tip;
        // Starts as true, so the test fails if the second dialog never appears to set it.
        bool list_marked = true;
        ModalAnswer answer(
            [&](QWidget *window) {
                auto *dlg = qobject_cast<ConfigPopup *>(window);
                auto field = [dlg](const QString &key) {
                    return qobject_cast<QLineEdit *>(dlg->inputs().value(key));
                };
                // The first dialog gets one faulty root and one valid limit; the second is only
                // read and then cancelled. The valid 99 shows that a refused save keeps all the
                // typed values, not just the faulty one.
                if (++shown == 1) {
                    field(u"audio_file_root"_s)->setText(missing);
                    field(u"select_limit"_s)->setText(u"99"_s);
                    button(window, u"Save"_s)->click();
                    return;
                }
                // The values are copied out here because the dialog is gone once do_configure()
                // returns; a QCOMPARE inside the lambda would only leave the lambda, not the test.
                second_root = field(u"audio_file_root"_s)->text();
                second_limit = field(u"select_limit"_s)->text();
                root_error = field(u"audio_file_root"_s)->property("validation_error").toString();
                root_tip = field(u"audio_file_root"_s)->toolTip();
                list_marked =
                    dlg->inputs().value(u"audio_folders"_s)->property("validation_error").isValid();
                // Cancel is what ends the cycle, since a Save with the root still missing would
                // bring the dialog back again.
                button(window, u"Cancel"_s)->click();
            },
            2);
        QVERIFY(!conf.do_configure());
        const QString error = u"Audio folder '"_s + missing + u"' not found."_s;
        // The warning is HTML, with the escaped error between "<br>" marks, while the property
        // compared below holds the plain text.
        QCOMPARE(warnings.texts, QStringList{u"One or more settings are not valid:<br>"_s +
                                             error.toHtmlEscaped() + u"<br>"_s});
        // The second dialog shows what was typed, the faulty root marked.
        QCOMPARE(second_root, missing);
        QCOMPARE(second_limit, u"99"_s);
        QCOMPARE(root_error, error);
        // The error is put in front of the usual tip, which stays readable at the end.
        QVERIFY(root_tip.startsWith(error));
        QVERIFY(root_tip.endsWith(ConfigPopup::tip_folder));
        // Only the input at fault is marked; the list that belongs to the same root has no such
        // property.
        QVERIFY(!list_marked);
        QCOMPARE(read_bytes(path), before);
        QVERIFY(!QFileInfo::exists(path + u".bak"_s));
    }

    void user_and_password_always_asks()
    {
        // The table gets its database rows, but the driver in the Store is sqlite again after
        // fresh(), so the first part of the test runs without a login test.
        Config &conf =
            fresh({{u"database_user"_s, u"someone"_s}, {u"database_password"_s, u"wrong"_s}}, true);
        tw_test::MessageRecorder infos(tw_test::MessageBox::info);
        {
            // Stored credentials that failed the check still open the dialog.
            ModalAnswer answer(u"Cancel"_s);
            // Cancel gives false, and the information box is shown once, ahead of the dialog.
            QVERIFY(!conf.get_user_and_password());
        }
        QCOMPARE(infos.texts.size(), 1);
        // The pieces checked below cover the start, the middle and the end of the text, so the
        // wording between them may change without breaking the test.
        const QString &info = infos.texts.first();
        QVERIFY(info.startsWith(u"You have launched Tarnwick with the <i>-d mysql</i> option"_s));
        QVERIFY(info.contains(u"please create the Tarnwick database and a user,"_s));
        QVERIFY(info.contains(u"when you created the Tarnwick database. You can change"_s));
        QVERIFY(info.endsWith(u"the <i>File->Settings</i> menu.<br><br>Click OK to continue."_s));

        // A Save with an empty password skips the login test (with "-d mysql" it
        // would otherwise run); the current values then hold what was saved.
        Store().set(u"driver"_s,
                    QVariantMap{{u"mysql"_s, true}, {u"sqlite"_s, false}, {u"fullword"_s, false}});
        int shown = 0;
        ModalAnswer answer(
            [&shown](QWidget *window) {
                // The same guard as in the save test: a refused Save would show the dialog again
                // without end, so a second showing is cancelled and the call then gives false.
                if (++shown > 1) {
                    button(window, u"Cancel"_s)->click();
                    return;
                }
                auto *dlg = qobject_cast<ConfigPopup *>(window);
                qobject_cast<QLineEdit *>(dlg->inputs().value(u"database_password"_s))->clear();
                button(window, u"Save"_s)->click();
            },
            1);
        QVERIFY(conf.get_user_and_password());
        // Unlike do_configure(), this call also brings the values in use up to date: val_text()
        // gives the saved ones without set_class_variables() being called here.
        QCOMPARE(conf.val_text(u"database_password"_s), QString());
        QCOMPARE(conf.val_text(u"database_user"_s), u"someone"_s);
        // Back to the base state set in initTestCase(), since the Store outlives this test.
        Store().set(u"driver"_s,
                    QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}, {u"fullword"_s, false}});
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFbConfigDialog)
#include "test_fb_config_dialog.moc"
