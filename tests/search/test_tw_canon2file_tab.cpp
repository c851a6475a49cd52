// The canonical-to-file editor on the offscreen platform: canonical names from a
// fixture SQLite database, a music folder tree of PDFs the test writes, a map file
// in the configuration folder; its buttons pressed and its tables clicked with the
// mouse, its boxes and questions answered by recorders, the map and its backup
// read back byte for byte.

#include "search/tw_canon2file_tab.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_services.h"
#include "search/search_signals.h"
#include "tests/search/search_fixture.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using tw_test::MessageBox;
using tw_test::MessageRecorder;
using tw_test::read_bytes;
using tw_test::write_bytes;

namespace {

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The names the fixture database holds, as the database orders them.
const QStringList fixture_names = {
    u"Binder Book"_s, u"Fake Book"_s, u"Nine Book"_s, u"No File Book"_s,
    u"Other Book"_s,  u"Real Book"_s, u"Ten Book"_s,  u"Two Files Book"_s,
};

// A bus of the test's own in the Store while it lives, wired as the application
// wires the editor: a click in the name or file table reaches the editor's follow.
struct TestBus {
    SigMan bus;
    SigMan *before = Store().sigman();
    TestBus() { Store().set_service(u"sigman"_s, &bus); }
    ~TestBus() { Store().set_service(u"sigman"_s, before); }
    TestBus(const TestBus &) = delete;
    TestBus &operator=(const TestBus &) = delete;
    void wire()
    {
        namespace ss = search_signals;
        bus.connect(text(ss::sig_canon_name_table_cell_clicked),
                    text(ss::slot_canon_name_table_cell_clicked));
        bus.connect(text(ss::sig_canon_file_table_cell_clicked),
                    text(ss::slot_canon_file_table_cell_clicked));
    }
};

// Answers msgQuestion with a fixed answer while it lives and keeps the texts asked.
struct QuestionRecorder {
    QStringList texts;
    bool answer;
    explicit QuestionRecorder(bool yes) : answer(yes)
    {
        store_hooks::set_question([this](const QString &question) {
            texts << question;
            return answer;
        });
    }
    ~QuestionRecorder() { store_hooks::set_question({}); }
    QuestionRecorder(const QuestionRecorder &) = delete;
    QuestionRecorder &operator=(const QuestionRecorder &) = delete;
};

QStringList column_texts(const MyTable &table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.row_count(); ++row)
        texts << table.getItem(row, column).value_or(u"~"_s);
    return texts;
}

// The link table as "name | file" per model row.
QStringList link_rows(const MyTable &table)
{
    QStringList rows;
    for (int row = 0; row < table.row_count(); ++row)
        rows << table.getItem(row, 0).value_or(u"~"_s) % u" | "_s %
                    table.getItem(row, 1).value_or(u"~"_s);
    return rows;
}

// The selected row of the table as a model row, -1 for none.
int selected(const MyTable &table)
{
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : table.model_row(rows.first().row());
}

void click_model_row(MyTable &table, int model_row)
{
    const int shown = table.view_row(model_row);
    QVERIFY(shown >= 0);
    table.scrollTo(table.proxy_model()->index(shown, 0));
    const QRect rect = table.visualRect(table.proxy_model()->index(shown, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rect.center());
}

// A click on the header section, as the user sorts.
void click_header(MyTable &table, int column)
{
    QHeaderView *header = table.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

int row_of(const MyTable &table, int column, const QString &value)
{
    return static_cast<int>(column_texts(table, column).indexOf(value));
}

} // namespace

class TestCanon2FileTab : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Services m_services;
    std::unique_ptr<TestBus> m_bus;
    std::unique_ptr<Canon2FileTab> m_tab;

    QString music() const { return m_dir.filePath(u"music"_s); }
    QString conf_dir() const { return m_dir.filePath(u"conf"_s); }
    QString map_path() const { return conf_dir() % u"/Edit-Map.txt"_s; }
    void setting(const QString &key, const QVariant &value)
    {
        m_services.conf().v.insert(key, value);
    }
    Canon2FileTab &tab() { return *m_tab; }

    void write_pdf(const QString &relative)
    {
        const QString path = music() % u'/' % relative;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(tw_test::marked_pdf(path, {QSizeF(100, 100)}));
    }

    // Clicks a name and a file (by their texts) and then Link.
    void link(const QString &name, const QString &file)
    {
        click_model_row(*tab().name_table(), row_of(*tab().name_table(), 0, name));
        click_model_row(*tab().file_table(), row_of(*tab().file_table(), 0, file));
        QTest::mouseClick(tab().link_button(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(conf_dir(), m_dir.filePath(u"data"_s));
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        auto conn = DbConnection::open_sqlite(m_dir.filePath(u"Tarnwick.db"_s));
        QVERIFY(conn);
        search_fixture::create(*conn);
        Store().fb()->set_database(std::move(conn));
        QDir().mkpath(conf_dir());

        // The music tree: what is offered and what is not.
        for (const QString &pdf :
             {u"Scores/Autumn.pdf"_s, u"Scores/BLUES.PDF"_s, u"Scores/Sub/Deeper/caravan.pdf"_s,
              u"Scores/.hidden.pdf"_s, u"Scores/folder.pdf/Inside.pdf"_s, u"Other/zeta.pdf"_s,
              u"Scores/bar|name.pdf"_s, u"outside.pdf"_s})
            write_pdf(pdf);
        write_bytes(music() % u"/Scores/notes.txt"_s, "not a score");
        write_bytes(music() % u"/Scores/.pdf"_s, "only an extension");
        write_bytes(music() % u"/Scores/score.pdf.txt"_s, "wrong ending");
        // A link back to a folder above: not walked, or the tree would never end.
        QVERIFY(QFile::link(music() % u"/Scores"_s, music() % u"/Scores/Sub/loop"_s));
    }

    void init()
    {
        setting(u"music_file_root"_s, music());
        setting(u"c2f_editable_music_folders"_s, u"Scores"_s);
        setting(u"c2f_editable_map"_s, u"Edit-Map.txt"_s);
        QFile::remove(map_path());
        QFile::remove(map_path() % u".bak"_s);
        m_bus = std::make_unique<TestBus>();
        m_tab = std::make_unique<Canon2FileTab>();
        m_bus->wire();
        m_tab->resize(1200, 500);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    void cleanup()
    {
        m_tab.reset();
        m_bus.reset();
    }

    // The editor's bus names, in the order the wiring and the stand-in table knew.
    void registers_its_slots_then_each_tables_signal_and_data_slot()
    {
        m_tab.reset();
        m_bus.reset();
        m_bus = std::make_unique<TestBus>();
        QStringList registered;
        m_bus->bus.set_verbose(true);
        m_bus->bus.set_output([&registered](const QString &line) {
            if (line.startsWith(u"Register"_s))
                registered << line.section(u':', 1).trimmed().section(u' ', 0, 0);
        });
        m_tab = std::make_unique<Canon2FileTab>();
        m_bus->bus.set_verbose(false);
        namespace ss = search_signals;
        QStringList expected;
        for (const char16_t *name :
             {ss::slot_canon_name_table_cell_clicked, ss::slot_canon_file_table_cell_clicked,
              ss::sig_canon_name_table_cell_clicked, ss::slot_canon_name_table_data,
              ss::sig_canon_file_table_cell_clicked, ss::slot_canon_file_table_data,
              ss::sig_canon_name_file_table_cell_clicked, ss::slot_canon_name_file_table_data})
            expected << text(name);
        QCOMPARE(registered, expected);
    }

    // Which files the file table offers for a folder setting.
    void file_table_lists_pdf_files_data()
    {
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QStringList>("files");
        const QStringList scores = {u"Scores/.hidden.pdf"_s, u"Scores/Autumn.pdf"_s,
                                    u"Scores/BLUES.PDF"_s, u"Scores/Sub/Deeper/caravan.pdf"_s,
                                    u"Scores/folder.pdf/Inside.pdf"_s};
        // Capitals before small letters; the folder "folder.pdf" itself, the text
        // files, the bare ".pdf", the name with "|" and the looped link are not
        // offered.
        QTest::newRow("one folder") << u"Scores"_s << scores;
        QTest::newRow("empty setting") << QString() << QStringList();
        QTest::newRow("missing folder") << u"Nope"_s << QStringList();
        QTest::newRow("two folders merge in order")
            << u"Scores\nOther"_s << (QStringList{u"Other/zeta.pdf"_s} + scores);
        QTest::newRow("a folder and its sub-folder list twice")
            << u"Scores/Sub\nScores"_s
            << QStringList{u"Scores/.hidden.pdf"_s,
                           u"Scores/Autumn.pdf"_s,
                           u"Scores/BLUES.PDF"_s,
                           u"Scores/Sub/Deeper/caravan.pdf"_s,
                           u"Scores/Sub/Deeper/caravan.pdf"_s,
                           u"Scores/folder.pdf/Inside.pdf"_s};
        QTest::newRow("a blank line is no folder")
            << u"\nOther"_s << QStringList{u"Other/zeta.pdf"_s};
        QTest::newRow("out of the root") << u"../music/Other"_s << QStringList{u"Other/zeta.pdf"_s};
        QTest::newRow("leads out of the root") << u".."_s << QStringList();
    }
    void file_table_lists_pdf_files()
    {
        QFETCH(QString, folders);
        QFETCH(QStringList, files);
        setting(u"c2f_editable_music_folders"_s, folders);
        MessageRecorder warn(MessageBox::warn);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QCOMPARE(column_texts(*tab().file_table(), 0), files);
        QCOMPARE(column_texts(*tab().name_table(), 0), fixture_names);
    }

    // Map lines as they load (sorted by file), and which lines are left out.
    void map_lines_load_trimmed_and_sorted_by_file_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("warning");
        QTest::newRow("blank forms, each trimmed")
            << QByteArray("Real Book | b.pdf\nFake Book|a.pdf\n  Ten Book  |  c.pdf  \n")
            << QStringList{u"Fake Book | a.pdf"_s, u"Real Book | b.pdf"_s, u"Ten Book | c.pdf"_s}
            << QString();
        QTest::newRow("empty name or path, CR LF")
            << QByteArray("| z.pdf\r\nNine Book |\r\n")
            << QStringList{u"Nine Book | "_s, u" | z.pdf"_s} << QString();
        QTest::newRow("equal paths keep file order, blank lines vanish")
            << QByteArray("Two Files Book | x.pdf\n\n   \nReal Book | x.pdf\nFake Book | a.pdf")
            << QStringList{u"Fake Book | a.pdf"_s, u"Two Files Book | x.pdf"_s,
                           u"Real Book | x.pdf"_s}
            << QString();
        QTest::newRow("not one pair: left out and named")
            << QByteArray("Real Book | b.pdf\nno bar here\nA | b | c\nFake Book | a.pdf\n")
            << QStringList{u"Fake Book | a.pdf"_s, u"Real Book | b.pdf"_s} << u": 2, 3."_s;
        QTest::newRow("UTF-8 names, code-point order")
            << QByteArray("Caf\xc3\xa9 | \xf0\x9f\x8e\xb5.pdf\nB | \xef\xbc\xa1.pdf\nA | z.pdf\n")
            << QStringList{u"A | z.pdf"_s, u"B | \uff21.pdf"_s,
                           u"Caf\u00e9 | "_s % QString::fromUtf8("\xf0\x9f\x8e\xb5") % u".pdf"_s}
            << QString();
    }
    void map_lines_load_trimmed_and_sorted_by_file()
    {
        QFETCH(QByteArray, map);
        QFETCH(QStringList, rows);
        QFETCH(QString, warning);
        write_bytes(map_path(), map);
        MessageRecorder warn(MessageBox::warn);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QCOMPARE(link_rows(*tab().link_table()), rows);
        QCOMPARE(tab().canon2file_path(), map_path());
        if (warning.isEmpty()) {
            QCOMPARE(warn.texts, QStringList());
        } else {
            QCOMPARE(warn.texts.size(), 1);
            QVERIFY2(warn.texts[0].contains(warning), qPrintable(warn.texts[0]));
        }
        // A row's tooltips are its cells' texts.
        for (int row = 0; row < tab().link_table()->row_count(); ++row)
            QCOMPARE(tab().link_table()->model()->item(row, 1)->toolTip(),
                     *tab().link_table()->getItem(row, 1));
    }

    // Link appends a new file and renames an existing one in place; Save writes
    // the rows in model order, whatever the view's sort, with the old map in .bak.
    void link_and_save_write_model_order_with_backup()
    {
        const QByteArray original = "Real Book | Scores/BLUES.PDF\n"
                                    "Fake Book | Scores/Autumn.pdf\n";
        write_bytes(map_path(), original);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        MyTable &links = *tab().link_table();
        QCOMPARE(link_rows(links), (QStringList{u"Fake Book | Scores/Autumn.pdf"_s,
                                                u"Real Book | Scores/BLUES.PDF"_s}));

        // A header click sorts the view by name, descending after the second.
        click_header(links, 0);
        click_header(links, 0);

        link(u"Ten Book"_s, u"Scores/Sub/Deeper/caravan.pdf"_s);
        QVERIFY(tab().dirty());
        link(u"Binder Book"_s, u"Scores/Autumn.pdf"_s);
        QCOMPARE(link_rows(links), (QStringList{u"Binder Book | Scores/Autumn.pdf"_s,
                                                u"Real Book | Scores/BLUES.PDF"_s,
                                                u"Ten Book | Scores/Sub/Deeper/caravan.pdf"_s}));
        QCOMPARE(links.model()->item(0, 0)->toolTip(), u"Binder Book"_s);
        // The changed row is the one selected, where the sorted view shows it.
        QCOMPARE(selected(links), 0);

        MessageRecorder info(MessageBox::info);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path()), QByteArray("Binder Book | Scores/Autumn.pdf\n"
                                                    "Real Book | Scores/BLUES.PDF\n"
                                                    "Ten Book | Scores/Sub/Deeper/caravan.pdf\n"));
        QCOMPARE(read_bytes(map_path() % u".bak"_s), original);
        QCOMPARE(info.texts, QStringList{u"Saved to: "_s % map_path() % u"<br>Saved backup to "_s %
                                         map_path() % u".bak"_s});
        QVERIFY(!tab().dirty());

        // The next load sorts the appended row into place.
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QCOMPARE(column_texts(links, 1), (QStringList{u"Scores/Autumn.pdf"_s, u"Scores/BLUES.PDF"_s,
                                                      u"Scores/Sub/Deeper/caravan.pdf"_s}));
    }

    // Two saves: the backup keeps the map from before the first, never the map the
    // first save wrote; a save without a change since writes nothing.
    void a_second_save_keeps_the_first_backup()
    {
        const QByteArray original = "Real Book | Scores/BLUES.PDF\n";
        write_bytes(map_path(), original);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        MessageRecorder info(MessageBox::info);

        link(u"Fake Book"_s, u"Scores/Autumn.pdf"_s);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        const QByteArray first = read_bytes(map_path());
        link(u"Ten Book"_s, u"Scores/Autumn.pdf"_s);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path()),
                 QByteArray("Real Book | Scores/BLUES.PDF\nTen Book | Scores/Autumn.pdf\n"));
        QVERIFY(first != read_bytes(map_path()));
        QCOMPARE(read_bytes(map_path() % u".bak"_s), original);
        QCOMPARE(info.texts.size(), 2);
        QVERIFY2(info.texts[1].contains(u"before the first save"_s), qPrintable(info.texts[1]));

        // Nothing changed since: nothing to save, and the files stay.
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(info.texts.last(), u"You have not made any changes, nothing to save."_s);
        QCOMPARE(read_bytes(map_path() % u".bak"_s), original);
        // Linking a name to its own file still counts as a change.
        link(u"Ten Book"_s, u"Scores/Autumn.pdf"_s);
        QVERIFY(tab().dirty());
    }

    // A map ordered by name goes back ordered by file, each line "name | path", a
    // line without a name as " | path"; linking a name to the file it already has
    // changes no row but makes Save write.
    void an_unchanged_link_writes_the_map_back_ordered_by_file()
    {
        write_bytes(map_path(), "Fake Book|Scores/BLUES.PDF\n|Scores/.hidden.pdf\n"
                                "   Real Book   |Scores/Autumn.pdf\n");
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        link(u"Real Book"_s, u"Scores/Autumn.pdf"_s);
        QCOMPARE(tab().link_table()->row_count(), 3);
        MessageRecorder info(MessageBox::info);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path()), QByteArray(" | Scores/.hidden.pdf\n"
                                                    "Real Book | Scores/Autumn.pdf\n"
                                                    "Fake Book | Scores/BLUES.PDF\n"));
    }

    void clear_one_link_removes_the_selected_model_row()
    {
        write_bytes(map_path(), "A | a.pdf\nB | b.pdf\nC | c.pdf\n");
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        MyTable &links = *tab().link_table();
        click_header(links, 1);
        click_header(links, 1); // shown c, b, a
        QTest::mouseClick(links.viewport(), Qt::LeftButton, {},
                          links.visualRect(links.proxy_model()->index(0, 0)).center());
        QTest::mouseClick(tab().clear_button(), Qt::LeftButton);
        QCOMPARE(link_rows(links), (QStringList{u"A | a.pdf"_s, u"B | b.pdf"_s}));
        QVERIFY(tab().dirty());
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path()), QByteArray("A | a.pdf\nB | b.pdf\n"));
    }

    // What each button says when it has nothing to act on.
    void buttons_without_selections_warn_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("infos");
        const QString link_warning =
            u"Please select a row in the <i>Canonical Name</i> table and a<br>"
            u"            row in the <i>File Name</i> table"_s;
        QTest::newRow("Link before loading")
            << false << u"link"_s << QStringList{link_warning} << QStringList();
        QTest::newRow("Clear before loading: silent")
            << false << u"clear"_s << QStringList() << QStringList();
        QTest::newRow("Save before loading")
            << false << u"save"_s << QStringList()
            << QStringList{u"You have not made any changes, nothing to save."_s};
        QTest::newRow("Link with only a name")
            << true << u"link"_s << QStringList{link_warning} << QStringList();
        QTest::newRow("Clear with rows and no selection")
            << true << u"clear"_s
            << QStringList{u"Please select a row in the 'Canonical Name / File Name' table."_s}
            << QStringList();
    }
    void buttons_without_selections_warn()
    {
        QFETCH(bool, loaded);
        QFETCH(QString, button);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, infos);
        if (loaded) {
            write_bytes(map_path(), "A | a.pdf\n");
            QTest::mouseClick(tab().load_button(), Qt::LeftButton);
            click_model_row(*tab().name_table(), 0);
        }
        MessageRecorder warn(MessageBox::warn);
        MessageRecorder info(MessageBox::info);
        QPushButton *pressed = button == u"link"_s    ? tab().link_button()
                               : button == u"clear"_s ? tab().clear_button()
                                                      : tab().save_button();
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(warn.texts, warnings);
        QCOMPARE(info.texts, infos);
        QVERIFY(!tab().dirty());
        QCOMPARE(tab().link_table()->row_count(), loaded ? 1 : 0);
    }

    // The find boxes walk the load order, lower-cased on both sides, without
    // wrapping, each with its own position.
    void find_walks_model_order_without_wrapping()
    {
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        MyTable &names = *tab().name_table();
        // Sorted descending: the find must still go Binder (0) before Other (4).
        click_header(names, 0);
        click_header(names, 0);
        QLineEdit &canon = *tab().canon_find();

        // Return before any text or match starts at the first row.
        canon.setText(u"ER"_s);
        QCOMPARE(selected(names), 0);
        QTest::keyClick(&canon, Qt::Key_Return);
        QCOMPARE(selected(names), 4);
        // The selected row is where the view scrolled to.
        QVERIFY(names.viewport()->rect().intersects(
            names.visualRect(names.proxy_model()->index(names.view_row(4), 0))));
        // A find in the other box moves nothing here.
        tab().file_find()->setText(u"pdf"_s);
        QCOMPARE(selected(*tab().file_table()), 0);
        QTest::keyClick(&canon, Qt::Key_Return);
        QCOMPARE(selected(names), -1);
        QTest::keyClick(&canon, Qt::Key_Return);
        QCOMPARE(selected(names), -1);
        // A new text starts from the top again.
        canon.setText(u"ERR"_s);
        QCOMPARE(selected(names), -1);
        canon.setText(u"er"_s);
        QCOMPARE(selected(names), 0);
        // Emptying the box keeps the selection and forgets the position.
        canon.clear();
        QCOMPARE(selected(names), 0);
        QTest::keyClicks(&canon, u"b"_s); // Binder Book (0)
        QTest::keyClick(&canon, Qt::Key_Return);
        QCOMPARE(selected(names), 1); // "Fake Book"
    }

    void find_matches_letters_beyond_ascii()
    {
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        tab().name_table()->update(
            QList<my_table::Row>{my_table::Row{u"Caf\u00c9 Songs"_s}, my_table::Row{u"Cafe"_s}});
        tab().canon_find()->setText(u"caf\u00e9"_s);
        QCOMPARE(selected(*tab().name_table()), 0);
    }

    // A click on a name or a file selects the first link row of it; a click on a
    // name without a link selects none.
    void clicks_follow_into_the_link_table()
    {
        write_bytes(map_path(), "Real Book | Scores/BLUES.PDF\nReal Book | Scores/Autumn.pdf\n"
                                "Fake Book | Scores/.hidden.pdf\n");
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        MyTable &links = *tab().link_table();
        // Model rows: .hidden (Fake), Autumn (Real), BLUES (Real).
        click_model_row(*tab().name_table(), row_of(*tab().name_table(), 0, u"Real Book"_s));
        QCOMPARE(selected(links), 1);
        click_model_row(*tab().file_table(), row_of(*tab().file_table(), 0, u"Scores/BLUES.PDF"_s));
        QCOMPARE(selected(links), 2);
        click_model_row(*tab().name_table(), row_of(*tab().name_table(), 0, u"Nine Book"_s));
        QCOMPARE(selected(links), -1);
        // Find selects without following.
        tab().canon_find()->setText(u"fake"_s);
        QCOMPARE(selected(links), -1);
    }

    // No map file: the setting's warning, the link table untouched; Link and Save
    // then create the file without a backup.
    void a_missing_map_is_created_without_backup()
    {
        MessageRecorder warn(MessageBox::warn);
        MessageRecorder info(MessageBox::info);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QCOMPARE(warn.texts.size(), 1);
        QVERIFY(warn.texts[0].contains(u"Editable Canonical-&gt;File map file"_s));
        QVERIFY(warn.texts[0].contains(map_path()));
        QCOMPARE(column_texts(*tab().name_table(), 0), fixture_names);
        QCOMPARE(tab().file_table()->row_count(), 5);
        link(u"Nine Book"_s, u"Scores/Autumn.pdf"_s);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path()), QByteArray("Nine Book | Scores/Autumn.pdf\n"));
        QVERIFY(!QFile::exists(map_path() % u".bak"_s));
        QCOMPARE(info.texts.size(), 1);
        QVERIFY2(info.texts[0].contains(u"no backup"_s), qPrintable(info.texts[0]));
    }

    // Unsaved links are never dropped unasked: No keeps every table as it was, Yes
    // reloads and leaves nothing unsaved.
    void load_tables_with_unsaved_links_asks_first_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the links") << false;
        QTest::newRow("Yes reloads") << true;
    }
    void load_tables_with_unsaved_links_asks_first()
    {
        QFETCH(bool, yes);
        write_bytes(map_path(), "Real Book | Scores/BLUES.PDF\n");
        {
            QuestionRecorder none(false);
            QTest::mouseClick(tab().load_button(), Qt::LeftButton);
            QCOMPARE(none.texts, QStringList()); // nothing unsaved yet
        }
        link(u"Fake Book"_s, u"Scores/Autumn.pdf"_s);
        const QStringList linked = link_rows(*tab().link_table());
        write_pdf(u"Scores/New Arrival.pdf"_s);

        QuestionRecorder question(yes);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QFile::remove(music() % u"/Scores/New Arrival.pdf"_s);
        QCOMPARE(question.texts.size(), 1);
        QVERIFY(question.texts[0].contains(map_path()));
        QCOMPARE(tab().dirty(), !yes);
        QCOMPARE(link_rows(*tab().link_table()),
                 yes ? QStringList{u"Real Book | Scores/BLUES.PDF"_s} : linked);
        QCOMPARE(row_of(*tab().file_table(), 0, u"Scores/New Arrival.pdf"_s) >= 0, yes);
        QCOMPARE(tab().confirm_discard(), yes);
        QCOMPARE(question.texts.size(), yes ? 1 : 2);
    }

    // The application's close and quit ask through confirm_discard: nothing asked
    // while nothing is unsaved; No keeps the links; Yes gives them up for good.
    void confirm_discard_asks_only_with_unsaved_links()
    {
        QuestionRecorder question(false);
        QVERIFY(tab().confirm_discard());
        QCOMPARE(question.texts, QStringList());
        write_bytes(map_path(), "Real Book | Scores/BLUES.PDF\n");
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        link(u"Fake Book"_s, u"Scores/Autumn.pdf"_s);
        QVERIFY(!tab().confirm_discard());
        QVERIFY(tab().dirty());
        question.answer = true;
        QVERIFY(tab().confirm_discard());
        QVERIFY(tab().confirm_discard());
        QCOMPARE(question.texts.size(), 2);
        QVERIFY(question.texts[0].contains(u"not saved"_s));
    }

    // A save that fails says why and keeps the links unsaved, the old map intact.
    void a_failed_save_keeps_the_links_unsaved()
    {
        const QByteArray original = "Real Book | Scores/BLUES.PDF\n";
        write_bytes(map_path(), original);
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        link(u"Fake Book"_s, u"Scores/Autumn.pdf"_s);
        // A folder where the backup must go: the backup, and so the save, fails.
        QVERIFY(QDir().mkpath(map_path() % u".bak"_s));
        MessageRecorder warn(MessageBox::warn);
        MessageRecorder info(MessageBox::info);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QVERIFY(QDir().rmdir(map_path() % u".bak"_s));
        QCOMPARE(warn.texts.size(), 1);
        QVERIFY2(warn.texts[0].contains(u"unsaved"_s), qPrintable(warn.texts[0]));
        QCOMPARE(info.texts, QStringList());
        QVERIFY(tab().dirty());
        QCOMPARE(read_bytes(map_path()), original);
        // Once the way is clear the same save goes through with its backup.
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(read_bytes(map_path() % u".bak"_s), original);
        QVERIFY(!tab().dirty());
    }

    // A map that is not UTF-8 is not loaded and not overwritten.
    void a_map_that_is_not_utf8_is_left_alone()
    {
        const QByteArray latin1 = "Caf\xe9 | Scores/Autumn.pdf\n";
        write_bytes(map_path(), latin1);
        MessageRecorder warn(MessageBox::warn);
        tab().link_table()->update(QList<my_table::Row>{my_table::Row{u"Kept"_s, u"k.pdf"_s}});
        QTest::mouseClick(tab().load_button(), Qt::LeftButton);
        QCOMPARE(warn.texts.size(), 1);
        QVERIFY2(warn.texts[0].contains(u"not UTF-8"_s), qPrintable(warn.texts[0]));
        QCOMPARE(link_rows(*tab().link_table()), QStringList{u"Kept | k.pdf"_s});
        link(u"Fake Book"_s, u"Scores/Autumn.pdf"_s);
        QTest::mouseClick(tab().save_button(), Qt::LeftButton);
        QCOMPARE(warn.texts.size(), 2);
        QCOMPARE(read_bytes(map_path()), latin1);
        QVERIFY(tab().dirty());
    }
};

QTEST_MAIN(TestCanon2FileTab)
#include "test_tw_canon2file_tab.moc"
