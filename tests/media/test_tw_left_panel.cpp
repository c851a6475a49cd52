// The left panel on the offscreen platform, on a bus of the test's own, over five
// folder trees that the test writes: what a mouse click on each tree sends (the MIDI
// tree's text files to the Command Output), the title-media tab markers, the
// section tab that the status bar's buttons bring forward, the Media Info view and
// the re-rooting from the settings.

#include "media/tw_left_panel.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "search/tw_tables.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/message_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

#include <array>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;

namespace {

namespace ms = media_signals;

// Without a length, fromUtf16 reads up to the terminating zero, so the argument must be a
// zero-terminated UTF-16 string, as the signal and slot constants are.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The five trees in tab order, each with the folder the test gives it, the root
// setting and the signal of a file click.
struct Tree {
    // Also used as a position: trees.at(id), trees[id] and tree_names.at(id) index with it
    // directly, so the ids have to run from 0 to 4 in the order of the table.
    int id;
    QString folder;
    QString setting;
    QString signal;
};
// The entry for an id must stand at that index. If the Audio and MIDI rows were swapped,
// trees.at(LT::Browse_Midi) would give the audio signal and the click cases would expect the wrong
// sender.
const std::array<Tree, 5> trees = {{
    {LT::Browse_Music, u"music"_s, u"music_file_root"_s, text(ms::sig_music_browser_clicked)},
    {LT::Browse_Audio, u"audio"_s, u"audio_file_root"_s, text(ms::sig_audio_browser_clicked)},
    {LT::Browse_Midi, u"midi"_s, u"midi_file_root"_s, text(ms::sig_midi_browser_clicked)},
    {LT::Browse_Chord, u"chordpro"_s, u"chordpro_file_root"_s,
     text(ms::sig_chordpro_browser_clicked)},
    {LT::Browse_JJazz, u"jjazz"_s, u"jjazz_file_root"_s, text(ms::sig_jjazz_browser_clicked)},
}};

// One line end of each kind: CR LF after "Solar", a lone CR after "Davis", a lone LF at the end.
// The shown text has three LFs, so CR LF has to become one line end and not two; the accented
// letter checks that the bytes are read as UTF-8.
const QString notes_bytes_text = u"Solar\r\nMiles Davis\rIn C minor, caf\u00e9 tempo\n"_s;
const QString notes_shown_text = u"Solar\nMiles Davis\nIn C minor, caf\u00e9 tempo\n"_s;

// The folder trees: in each root a folder (with a file of its own) and the files
// the click cases use.
void write_trees(const QString &base)
{
    // Gives each root a folder to click on. The file inside lets the re-rooting case use "Sub
    // Folder" as a root with an entry of its own.
    for (const Tree &tree : trees)
        tw_test::write_bytes(base % u'/' % tree.folder % u"/Sub Folder/inner.txt"_s, "inner");
    // With "Sub Folder" this makes exactly two entries in the music root, the row count that
    // the_panel_at_start expects. Another file here changes that number.
    tw_test::write_bytes(base % u"/music/Real Book.pdf"_s, "%PDF-1.4");
    tw_test::write_bytes(base % u"/audio/Take Five.mp3"_s, "ID3");
    tw_test::write_text(base % u"/audio/liner notes.txt"_s, u"notes"_s);
    tw_test::write_bytes(base % u"/midi/tune.mid"_s, "MThd");
    tw_test::write_bytes(base % u"/midi/NOTES.TXT"_s, notes_bytes_text.toUtf8());
    tw_test::write_bytes(base % u"/midi/tune.mid.text"_s, notes_bytes_text.toUtf8());
    // The bytes FF and FE never occur in UTF-8, so each decodes to one U+FFFD and the expected
    // text has two of them. The space after \xfe also ends the hex escape; a hex digit there would
    // be read as part of it.
    tw_test::write_bytes(base % u"/midi/broken.txt"_s, "half \xff\xfe done\n");
    // One case removes this file and writes it back with the same bytes, because the trees are
    // written once and shared by the cases.
    tw_test::write_bytes(base % u"/midi/gone.txt"_s, "soon gone");
    tw_test::write_bytes(base % u"/chordpro/Solar.cho"_s, "{title: Solar}");
    tw_test::write_bytes(base % u"/jjazz/Solar.sng"_s, "sng");
}

// A panel as the Library page makes it (fixed width, roots from the setters) in a
// window of its own on a bus of its own, which also carries the two Command Output
// signals. Everything the panel sends, and the two tab functions it calls, go into
// one log in order: "<signal>:<argument>", "visible:<tab>:<flag>", "select:<tab>".
class PanelOnBus {
public:
    // Declared before the window and the spies, so it is destroyed after them; both use it while
    // they exist.
    SigMan bus;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its child, so it is gone once the window is reset.
    TW_Left_Panel *panel = nullptr;
    QStringList log;

    // The bus goes into the Store and gets the two Command Output signals before the panel is
    // built, so that the panel finds both in place. The spies and hooks follow, then the roots,
    // and the window is shown last, when the folders are listed.
    PanelOnBus(Services &services, const QString &base) : m_services(services)
    {
        Store().set_service(u"sigman"_s, &bus);
        bus.register_signal(text(core_signals::sig_clear_results), PayloadKinds{});
        bus.register_signal(text(core_signals::sig_addto_results), PayloadKinds{PayloadKind::Text});
        panel = new TW_Left_Panel(window.get());
        panel->setObjectName(u"leftPanel"_s);
        panel->setFixedWidth(335);
        window->resize(335, 600);
        // The window has no layout, so resizing it does not resize the panel; the panel gets its
        // height of 600 here.
        panel->resize(335, 600);

        // A file click carries one argument, the path. Clearing the results carries none and
        // adding to them carries one, the text; the arity given to each spy has to agree.
        for (const Tree &tree : trees)
            listen(tree.signal, 1);
        listen(text(core_signals::sig_clear_results), 0);
        listen(text(core_signals::sig_addto_results), 1);
        // Both hooks capture this and write to the same log as the spies, which is what lets a
        // case compare the order of tab calls and signals. They must not outlive the object, so
        // the destructor replaces them with empty ones.
        store_hooks::set_tab_visible([this](int tab, bool visible) {
            log << u"visible:"_s % QString::number(tab) % u':' % (visible ? u"on"_s : u"off"_s);
        });
        store_hooks::set_select_tab(
            [this](int tab) { log << u"select:"_s % QString::number(tab); });

        // The trees list their folders from a thread of the models; each is waited
        // for from before its root is set.
        std::vector<std::unique_ptr<QSignalSpy>> loaded;
        for (const Tree &tree : trees)
            loaded.push_back(std::make_unique<QSignalSpy>(panel->model(tree.id),
                                                          &QFileSystemModel::directoryLoaded));
        // The folder names repeat those in the trees table. The wait below looks for the table's
        // names, so a root that differs from its row is never seen as loaded and ready() gives
        // false.
        panel->set_music_root(base % u"/music"_s);
        panel->set_audio_root(base % u"/audio"_s);
        panel->set_midi_root(base % u"/midi"_s);
        panel->set_chordpro_root(base % u"/chordpro"_s);
        panel->set_jjazz_root(base % u"/jjazz"_s);
        // loaded[i] belongs to trees[i], as both were filled in table order. The && stops at the
        // first failure, so one folder that never loads does not cost a further wait for each tree
        // after it.
        for (size_t i = 0; i < trees.size(); ++i)
            m_all_loaded = m_all_loaded && wait_for(*loaded[i], base % u'/' % trees[i].folder);
        window->show();
        m_all_loaded = m_all_loaded && QTest::qWaitForWindowExposed(window.get());
    }
    // The window goes first, while the bus that the panel uses is still there, then the spies. The
    // shared bus is put back in the Store last, as the Store would otherwise keep a pointer to a
    // member that is about to be destroyed.
    ~PanelOnBus()
    {
        store_hooks::set_tab_visible({});
        store_hooks::set_select_tab({});
        window.reset();
        m_spies.clear();
        Store().set_service(u"sigman"_s, &m_services.sigman());
    }
    // The Store holds the address of the bus, and the hooks and spies hold this, so a copy would
    // share callbacks that still point to the first object. Declaring these also leaves the class
    // without a move.
    PanelOnBus(const PanelOnBus &) = delete;
    PanelOnBus &operator=(const PanelOnBus &) = delete;

    // A constructor has no result to give, so a failed wait is kept in the flag. Cases that click
    // or count rows check it first; those that only send signals to the panel can do without.
    bool ready() const { return m_all_loaded; }

    // Until the model has reported the folder listed; false after 5 s without it.
    static bool wait_for(QSignalSpy &spy, const QString &folder)
    {
        // Goes through the reports already recorded before any waiting, so a folder listed earlier
        // is found at once. Comparing as QDir and not as text lets two spellings of the same path
        // match.
        const auto seen = [&] {
            for (const QList<QVariant> &call : spy)
                if (QDir(call.value(0).toString()) == QDir(folder))
                    return true;
            return false;
        };
        // wait() returns at the next report, whichever folder it names. A report for another
        // folder leads to a new look and a fresh wait of up to 5 s; a wait that ends without a
        // report gives false.
        while (!seen())
            if (!spy.wait(5000))
                return false;
        return true;
    }

    // A left click with the mouse on the entry of that name in the tree's root
    // folder, with its tab shown; false when the tree does not list it.
    bool click(int tree_id, const QString &name)
    {
        panel->sections()->setCurrentIndex(0);
        // The tab position is the id's distance from the first browser: for LT::Browse_Midi, the
        // third row of the table, it is 2. The tab has to be in front, since the click goes to a
        // place in the visible view.
        panel->browser_tabs()->setCurrentIndex(tree_id - LT::Browse_Music);
        QTreeView *view = panel->tree(tree_id);
        const QModelIndex index = panel->model(tree_id)->index(panel->root(tree_id) % u'/' % name);
        // The model can know a path that the view does not show as a direct entry. Comparing the
        // parent with the view's root refuses such an index and also catches a view that is rooted
        // elsewhere.
        if (!index.isValid() || index.parent() != view->rootIndex())
            return false;
        // Scrolling comes before visualRect, which gives viewport coordinates; an entry out of
        // sight would otherwise yield a point that the click cannot hit.
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        if (rect.isEmpty())
            return false;
        // Near the start of the name, which a narrow column always shows.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 8, rect.center().y()));
        return true;
    }

private:
    void listen(const QString &signal, int arity)
    {
        // The callback writes to the log while the signal is being sent, so entries keep the order
        // of sending across the separate spies. Without arguments the entry is the bare signal
        // name, with no colon.
        m_spies.push_back(
            std::make_unique<BusSpy>(bus, signal, arity, [this, signal](const QVariantList &args) {
                log << (args.isEmpty() ? signal : signal % u':' % args.value(0).toString());
            }));
    }

    // Kept to give the Store its shared bus back in the destructor; it must outlive this object.
    Services &m_services;
    std::vector<std::unique_ptr<BusSpy>> m_spies;
    bool m_all_loaded = true;
};

// The four entries that one notes click leaves, in order: tab made visible, tab selected, old
// results cleared, text added. Clearing after adding would have the same entries but fail the
// comparison.
QStringList command_output(const QString &shown)
{
    return {u"visible:"_s % QString::number(MT::Results) % u":on"_s,
            u"select:"_s % QString::number(MT::Results), text(core_signals::sig_clear_results),
            text(core_signals::sig_addto_results) % u':' % shown};
}

} // namespace

class TestLeftPanel : public QObject {
    Q_OBJECT

private:
    // Declared before the services, so it is destroyed after them: their configuration and data
    // folders lie inside it.
    QTemporaryDir m_dir;
    Services m_services;
    QString m_base;

private slots:
    // The configuration and data folders are prepared before the services start on them, and the
    // settings are loaded before a case reads or changes them. The trees are written once, so a
    // case that alters a file has to restore it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString confdir = m_dir.filePath(u"conf"_s);
        const QString datadir = m_dir.filePath(u"data"_s);
        tw_test::make_first_start(confdir, datadir);
        m_services.start(confdir, datadir);
        m_services.conf().get_config();
        m_services.conf().set_class_variables();
        m_base = m_dir.filePath(u"media"_s);
        write_trees(m_base);
    }

    void the_panel_at_start()
    {
        PanelOnBus on(m_services, m_base);
        QVERIFY(on.ready());
        TW_Left_Panel &panel = *on.panel;
        // Reads the labels in tab order, so one comparison checks number, order and wording. The
        // line breaks in the title tabs' labels are part of the text.
        const auto labels = [](const QTabWidget *tabs) {
            QStringList out;
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
            return out;
        };
        // The style sheet finds the three tab widgets by these names.
        QCOMPARE(panel.findChild<QTabWidget *>(u"topTabBar"_s), panel.sections());
        QCOMPARE(panel.findChild<QTabWidget *>(u"leftTabBar"_s), panel.browser_tabs());
        QCOMPARE(panel.findChild<QTabWidget *>(u"rightTabBar"_s), panel.title_tabs());
        QCOMPARE(labels(panel.sections()),
                 (QStringList{u"Media Browsers"_s, u"TOC / Media Data"_s}));
        QCOMPARE(labels(panel.browser_tabs()),
                 (QStringList{u"Music"_s, u"Audio"_s, u"MIDI"_s, u"ChordPro"_s, u"JJazzLab"_s}));
        QCOMPARE(labels(panel.title_tabs()),
                 (QStringList{u"Table of\nContents"_s, u"Audio of\nTitle"_s, u"Midi of\nTitle"_s,
                              u"Media\nInfo"_s}));
        QCOMPARE(panel.sections()->currentIndex(), 0);
        QCOMPARE(panel.browser_tabs()->currentIndex(), 0);
        QCOMPARE(panel.title_tabs()->currentIndex(), 0);

        const QStringList tree_names = {u"musicBrowser"_s, u"audioBrowser"_s, u"midiBrowser"_s,
                                        u"chordproBrowser"_s, u"jjazzBrowser"_s};
        for (const Tree &tree : trees) {
            QTreeView *view = panel.tree(tree.id);
            QCOMPARE(view->objectName(), tree_names.at(tree.id));
            QCOMPARE(view->parentWidget(), panel.getTabWidgetFromId(tree.id));
            // Only the name column; the header stays.
            QVERIFY(!view->isColumnHidden(0));
            // Starts at 1 because column 0 is the name, and asks the model for the count instead
            // of relying on a fixed number of columns.
            for (int column = 1; column < panel.model(tree.id)->columnCount(); ++column)
                QVERIFY(view->isColumnHidden(column));
            QVERIFY(!view->header()->isHidden());
            // The root folder's entries, not the root itself, without hidden ones.
            QCOMPARE(panel.root(tree.id), m_base % u'/' % tree.folder);
            QCOMPARE(view->rootIndex(), panel.model(tree.id)->index(panel.root(tree.id)));
        }
        // "Sub Folder" and "Real Book.pdf". The model fills in a folder from its thread, so the
        // count can be relied on only after ready().
        QCOMPARE(panel.model(LT::Browse_Music)->rowCount(panel.tree(LT::Browse_Music)->rootIndex()),
                 2);

        QCOMPARE(panel.toc()->objectName(), u"musicToc"_s);
        QCOMPARE(panel.toc()->parentWidget(), panel.getTabWidgetFromId(LT::TOC));
        QCOMPARE(panel.audio_of_title()->parentWidget(),
                 panel.getTabWidgetFromId(LT::Audio_of_Title));
        QCOMPARE(panel.midi_of_title()->parentWidget(),
                 panel.getTabWidgetFromId(LT::Midi_of_Title));
        QCOMPARE(panel.file_info()->objectName(), u"musicFileInfo"_s);
        QCOMPARE(panel.file_info()->parentWidget(), panel.getTabWidgetFromId(LT::File_Info));
        QVERIFY(panel.file_info()->isReadOnly());
        QVERIFY(panel.file_info()->toPlainText().isEmpty());
        QCOMPARE(panel.toc()->row_count(), 0);
    }

    void notes_file_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("notes");
        QTest::newRow("notes of a MIDI file") << u"tune.mid.txt"_s << true;
        QTest::newRow("upper case") << u"NOTES.TXT"_s << true;
        QTest::newRow(".text") << u"song.mid.text"_s << true;
        QTest::newRow("mixed case .Text") << u"a.Text"_s << true;
        QTest::newRow("MIDI file") << u"tune.mid"_s << false;
        QTest::newRow("txt inside the name") << u"tune.txt.mid"_s << false;
        QTest::newRow("no suffix") << u"README"_s << false;
        // The dot alone does not make a suffix: a name that starts with it and has nothing before
        // it is not taken for notes.
        QTest::newRow("the whole name is .txt") << u".txt"_s << false;
        QTest::newRow("ends in txt without the dot") << u"mytxt"_s << false;
    }
    // Works on the name alone; none of these files needs to exist.
    void notes_file_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, notes);
        QCOMPARE(tw_left_panel::is_notes_file(name), notes);
    }

    void clicks_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("name");
        // What the panel sent, "@" for the tree's root folder.
        QTest::addColumn<QStringList>("log");
        // The row name is formatted per tree, for example "midi: a folder sends nothing". An empty
        // list means that not even a tab call may be logged.
        for (const Tree &tree : trees)
            QTest::addRow("%s: a folder sends nothing", qPrintable(tree.folder))
                << tree.id << u"Sub Folder"_s << QStringList();
        // The panel does not exist yet when rows are made, so "@" stands for its root. For
        // "tune.mid" in the MIDI tree the entry is the signal name followed by ":@/tune.mid",
        // which clicks() completes.
        const auto sent = [](int tree, const QString &name) {
            return QStringList{trees.at(tree).signal % u":@/"_s % name};
        };
        QTest::newRow("music: a file") << int(LT::Browse_Music) << u"Real Book.pdf"_s
                                       << sent(LT::Browse_Music, u"Real Book.pdf"_s);
        QTest::newRow("audio: a file") << int(LT::Browse_Audio) << u"Take Five.mp3"_s
                                       << sent(LT::Browse_Audio, u"Take Five.mp3"_s);
        // Pairs with the .TXT row of the MIDI tree: the same kind of file sends its path here and
        // is not opened as text.
        QTest::newRow("audio: a text file is a file like another")
            << int(LT::Browse_Audio) << u"liner notes.txt"_s
            << sent(LT::Browse_Audio, u"liner notes.txt"_s);
        QTest::newRow("midi: a MIDI file")
            << int(LT::Browse_Midi) << u"tune.mid"_s << sent(LT::Browse_Midi, u"tune.mid"_s);
        QTest::newRow("chordpro: a file")
            << int(LT::Browse_Chord) << u"Solar.cho"_s << sent(LT::Browse_Chord, u"Solar.cho"_s);
        QTest::newRow("jjazz: a file")
            << int(LT::Browse_JJazz) << u"Solar.sng"_s << sent(LT::Browse_JJazz, u"Solar.sng"_s);
        // Cleared first, then the whole text once, its line ends made LF.
        QTest::newRow("midi: .TXT to the Command Output")
            << int(LT::Browse_Midi) << u"NOTES.TXT"_s << command_output(notes_shown_text);
        QTest::newRow("midi: .mid.text to the Command Output")
            << int(LT::Browse_Midi) << u"tune.mid.text"_s << command_output(notes_shown_text);
        QTest::newRow("midi: bytes that are no UTF-8 become replacement characters")
            << int(LT::Browse_Midi) << u"broken.txt"_s
            << command_output(u"half \ufffd\ufffd done\n"_s);
    }
    void clicks()
    {
        QFETCH(int, tree);
        QFETCH(QString, name);
        QFETCH(QStringList, log);
        PanelOnBus on(m_services, m_base);
        QVERIFY(on.ready());
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        QVERIFY2(on.click(tree, name), qPrintable(name));
        QStringList expected;
        // QString(line) makes a copy because replace() changes the string in place. It replaces
        // each "@", so an expected text must not contain that character itself.
        for (const QString &line : log)
            expected << QString(line).replace(u'@', on.panel->root(tree));
        QCOMPARE(on.log, expected);
        // Holds for broken.txt too: bytes that cannot be decoded are replaced without a warning.
        QVERIFY(warnings.texts.isEmpty());
        // The path is absolute and written with forward slashes only.
        for (const QString &line : on.log)
            if (line.startsWith(trees.at(tree).signal)) {
                // Takes what follows the first colon, not just the second field, so a path with a
                // colon of its own, such as one with a drive letter, stays whole.
                const QString path = line.section(u':', 1);
                QVERIFY(QDir::isAbsolutePath(path));
                QVERIFY(!path.contains(u'\\'));
                QVERIFY(QFile::exists(path));
            }
    }

    void a_vanished_text_file_is_a_warning_and_the_panel_goes_on()
    {
        const QString gone = m_base % u"/midi/gone.txt"_s;
        PanelOnBus on(m_services, m_base);
        QVERIFY(on.ready());
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);
        // Removed after the tree listed it, before it has heard of the removal.
        QVERIFY(QFile::remove(gone));
        QVERIFY(on.click(LT::Browse_Midi, u"gone.txt"_s));
        // Written back before the first comparison, since a failing QCOMPARE returns at once and
        // would leave later cases without the file.
        tw_test::write_bytes(gone, "soon gone");
        QCOMPARE(warnings.texts.size(), 1);
        QVERIFY2(warnings.texts.first().contains(gone), qPrintable(warnings.texts.first()));
        // The failed read comes before any effect: no tab is shown or selected and the old results
        // are not cleared.
        QCOMPARE(on.log, QStringList());

        // The next clicks work as before, in that tree and in another.
        QVERIFY(on.click(LT::Browse_Midi, u"tune.mid"_s));
        QVERIFY(on.click(LT::Browse_Audio, u"Take Five.mp3"_s));
        QCOMPARE(on.log,
                 (QStringList{trees[LT::Browse_Midi].signal % u':' % m_base % u"/midi/tune.mid"_s,
                              trees[LT::Browse_Audio].signal % u':' % m_base %
                                  u"/audio/Take Five.mp3"_s}));
        QCOMPARE(warnings.texts.size(), 1);
    }

    void markers_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("Audio of Title") << int(LT::Audio_of_Title);
        QTest::newRow("Midi of Title") << int(LT::Midi_of_Title);
    }
    void markers()
    {
        QFETCH(int, tab);
        PanelOnBus on(m_services, m_base);
        const bool audio = tab == LT::Audio_of_Title;
        const QString signal = u"sig_test_of_tab"_s;
        // A signal of the test's own, connected to the slot under test, so the case does not
        // depend on who sends the lists in the application.
        on.bus.register_signal(signal, PayloadKinds{PayloadKind::Object});
        on.bus.connect(signal,
                       text(audio ? ms::slot_update_audio_of_tab : ms::slot_update_midi_of_tab));
        const QVariantList one = {QVariantList{u"Solar"_s, u"Miles"_s, u"Jazz/Solar.mp3"_s}};
        const QVariantList two = one + one;
        const QString plain = audio ? u"Audio of\nTitle"_s : u"Midi of\nTitle"_s;
        // The dot for a tab with content is followed, once the list is empty again, by an em space
        // in its place. A label that was never marked stays plain.
        const QString marked = plain % u" \u25cf"_s;
        const QString spaced = plain % u" \u2003"_s;

        QTabWidget *tabs = on.panel->title_tabs();
        // Positions in the title tabs, where 0 is the table of contents; they are not the ids that
        // the rows carry.
        const int pos = audio ? 1 : 2;
        const int other = audio ? 2 : 1;
        QStringList seen;
        for (const QVariantList &list :
             {QVariantList(), one, two, QVariantList(), QVariantList(), one}) {
            // Wrapping the list in a QVariant makes it the single argument of the signal, so an
            // empty list still arrives as one argument and not as none.
            on.bus.emit_signal(signal, {QVariant(list)});
            seen << tabs->tabText(pos);
        }
        // The first empty list leaves the plain label, but the fourth, after two marked ones,
        // gives the spaced one. One entry and two give the same marker, and repeating a state adds
        // nothing to the label.
        QCOMPARE(seen, (QStringList{plain, marked, marked, spaced, spaced, marked}));
        // The other tab keeps its plain label, and the tab shown stays.
        QCOMPARE(tabs->tabText(other), audio ? u"Midi of\nTitle"_s : u"Audio of\nTitle"_s);
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void select_left_tab_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("printed");
        // Starts from tab 3 because the expected tab is 0, where the tabs stand at the start; from
        // 0 a slot that did nothing would pass.
        QTest::newRow("TOC") << QVariant(int(LT::TOC)) << 3 << 0 << QString();
        QTest::newRow("Audio of Title") << QVariant(int(LT::Audio_of_Title)) << 0 << 1 << QString();
        QTest::newRow("Midi of Title") << QVariant(int(LT::Midi_of_Title)) << 0 << 2 << QString();
        QTest::newRow("Media Info") << QVariant(int(LT::File_Info)) << 0 << 3 << QString();
        QTest::newRow("a browser leaves the inner tab")
            << QVariant(int(LT::Browse_Audio)) << 2 << 2 << QString();
        // An id without a tab is reported on standard output and leaves the inner tab at 2, but
        // the section is still brought forward, as the common check in select_left_tab() shows.
        QTest::newRow("unknown") << QVariant(42) << 2 << 2
                                 << u"ERROR: tabId '42' not found in tabWidgets\n"_s;
    }
    void select_left_tab()
    {
        QFETCH(QVariant, id);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, printed);
        PanelOnBus on(m_services, m_base);
        on.bus.register_signal(u"sig_select_left_tab"_s, PayloadKinds{PayloadKind::Object});
        on.bus.connect(u"sig_select_left_tab"_s, text(ms::slot_select_left_tab));
        on.panel->title_tabs()->setCurrentIndex(before);
        // Moved off the first tab so that a change made by the slot would show in the last
        // comparison.
        on.panel->browser_tabs()->setCurrentIndex(4);
        QCOMPARE(on.panel->sections()->currentIndex(), 0);
        // Set up just before the signal is sent, so that what was printed while the panel was
        // built does not count.
        tw_test::CaptureStream out(stdout);
        on.bus.emit_signal(u"sig_select_left_tab"_s, {id});
        QCOMPARE(out.text(), printed);
        QCOMPARE(on.panel->sections()->currentIndex(), 1);
        QCOMPARE(on.panel->title_tabs()->currentIndex(), after);
        QCOMPARE(on.panel->browser_tabs()->currentIndex(), 4);
    }

    void media_info_shows_the_last_text()
    {
        PanelOnBus on(m_services, m_base);
        on.bus.register_signal(u"sig_show_file_info"_s, PayloadKinds{PayloadKind::Text});
        on.bus.connect(u"sig_show_file_info"_s, text(ms::slot_show_file_info));
        QTextBrowser *info = on.panel->file_info();
        on.bus.emit_signal(u"sig_show_file_info"_s, {QString()});
        QVERIFY(info->toPlainText().isEmpty());
        on.bus.emit_signal(u"sig_show_file_info"_s, {u"<b>Title:</b> Solar<br>\u2022 Miles"_s});
        // The text is taken as HTML: the bold tags vanish and the <br> turns into a line end. The
        // next signal replaces this text and does not add to it.
        QCOMPARE(info->toPlainText(), u"Title: Solar\n\u2022 Miles"_s);
        on.bus.emit_signal(u"sig_show_file_info"_s, {u"<i>Blue Bossa</i>"_s});
        QCOMPARE(info->toPlainText(), u"Blue Bossa"_s);
        // Not brought forward.
        QCOMPARE(on.panel->sections()->currentIndex(), 0);
        QCOMPARE(on.panel->title_tabs()->currentIndex(), 0);
        on.bus.emit_signal(u"sig_show_file_info"_s, {QString()});
        QVERIFY(info->toPlainText().isEmpty());
    }

    void re_rooting_sets_all_five_trees()
    {
        PanelOnBus on(m_services, m_base);
        QVERIFY(on.ready());
        // A reference to the live settings that the other cases also use, hence the copy in saved
        // to restore them from.
        QMap<QString, QVariant> &values = m_services.conf().v;
        const QMap<QString, QVariant> saved = values;
        for (const Tree &tree : trees)
            values.insert(tree.setting, QString(m_base % u'/' % tree.folder));
        // Each tree shows a folder of its own, as though moved there; only the MIDI
        // root has changed in the settings.
        for (const Tree &tree : trees) {
            QTreeView *view = on.panel->tree(tree.id);
            view->setRootIndex(
                on.panel->model(tree.id)->index(m_base % u'/' % tree.folder % u"/Sub Folder"_s));
        }
        const QString new_midi = m_dir.filePath(u"other midi"_s);
        tw_test::write_bytes(new_midi % u"/Other.mid"_s, "MThd");
        // Differs from the root the panel was built with, while the other four settings equal
        // theirs. Those four trees must return from "Sub Folder" even though their setting is
        // unchanged.
        values.insert(u"midi_file_root"_s, new_midi);

        on.bus.register_signal(u"sig_update_browsers_root"_s, PayloadKinds{});
        on.bus.connect(u"sig_update_browsers_root"_s, text(ms::slot_update_browsers_root));
        on.bus.emit_signal(u"sig_update_browsers_root"_s);
        for (const Tree &tree : trees) {
            const QString root = values.value(tree.setting).toString();
            QCOMPARE(on.panel->root(tree.id), root);
            QCOMPARE(on.panel->tree(tree.id)->rootIndex(), on.panel->model(tree.id)->index(root));
        }
        values = saved;

        // This function runs no event loop between the emission and this spy, and the report from
        // the model's thread arrives through that loop. The spy therefore has to be made before
        // anything here waits.
        QSignalSpy loaded(on.panel->model(LT::Browse_Midi), &QFileSystemModel::directoryLoaded);
        QVERIFY(PanelOnBus::wait_for(loaded, new_midi));
        QVERIFY(on.click(LT::Browse_Midi, u"Other.mid"_s));
        // The log is compared whole, so this also shows that moving the roots sent nothing and
        // called no tab function.
        QCOMPARE(on.log,
                 QStringList{trees[LT::Browse_Midi].signal % u':' % new_midi % u"/Other.mid"_s});
    }
};

QTEST_MAIN(TestLeftPanel)
#include "test_tw_left_panel.moc"
