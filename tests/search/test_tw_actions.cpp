// The action slots on a bus of the process's services, reached the way the
// application reaches them: the test registers the tables' and browsers' click
// signals itself, connects them to the registered slots and emits them; what the
// slots do is read back from one ordered log of the requests they send (spy slots
// on the request signals), the tabs they select and the boxes they show. The
// searches run against the search fixture's SQLite file; the engraving runs a stub
// notation program through the real command runner.

#include "search/tw_actions.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "search/search_signals.h"
#include "tests/search/search_fixture.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

namespace ss = search_signals;

// The signal and slot names are null-terminated UTF-16 arrays, while the bus, the log and the
// expected lists work with QString. Each call makes a new string, so the result can be kept or
// captured freely.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// One letter per kind lets a signature read as a row: {T, T, I} means two texts followed by an
// integer, in the order of the emission's arguments.
constexpr PayloadKind T = PayloadKind::Text;
constexpr PayloadKind I = PayloadKind::Integer;
constexpr PayloadKind O = PayloadKind::Object;

// The requests and table data that the slots send, with their payload kinds.
struct Sent {
    // Points to a name constant and does not own it, so the constant has to outlive the static
    // list that holds this entry.
    const char16_t *name;
    PayloadKinds kinds;
};
// initTestCase() walks this list and gives each entry a signal, a spy slot and a connection. A
// request that a slot starts to send has to be added here, with its kinds in order, or it gets no
// spy and cannot show up in m_log or m_last.
const QList<Sent> &sent_signals()
{
    static const QList<Sent> list = {
        {ss::sig_music_table_data, {O}},
        {ss::sig_audio_table_data, {O}},
        {ss::sig_music_files_table_data, {O}},
        {ss::sig_midi_table_data, {O}},
        {ss::sig_chordpro_table_data, {O}},
        {ss::sig_jjazzlab_table_data, {O}},
        {ss::sig_youtube_table_data, {O}},
        {core_signals::sig_search_results, {T}},
        {ss::sig_showFi, {T, O}},
        {ss::sig_showFs, {T, T}},
        {ss::sig_showFt, {T, T, T}},
        {ss::sig_play_audio, {T}},
        {ss::sig_play_midi, {T, T}},
        {ss::sig_show_jjazz, {T}},
        {ss::sig_show_youtube, {T}},
        {ss::sig_show_chord, {T, O}},
    };
    return list;
}

// The signals that reach the slots, each with the slot the wiring gives it.
struct Wire {
    const char16_t *signal;
    PayloadKinds kinds;
    const char16_t *slot;
};
// Several signals may lead to one slot: the two "of title" tables share the slots of the audio and
// MIDI tables, so the 21 signals here reach 19 slots. The list is built on the first call and
// kept.
const QList<Wire> &wires()
{
    static const QList<Wire> list = {
        {u"sig_search_box_return_pressed",
         {T, T, T, T, T, T, T, I, I, I, I, I},
         ss::slot_search_box_return_pressed},
        {ss::sig_music_table_cell_clicked, {O}, ss::slot_music_table_cell_clicked},
        {ss::sig_music_table_cell_right_clicked, {O, O}, ss::slot_music_table_cell_right_clicked},
        {ss::sig_music_files_table_cell_clicked, {O}, ss::slot_music_files_table_cell_clicked},
        {ss::sig_audio_table_cell_clicked, {O}, ss::slot_audio_table_cell_clicked},
        {ss::sig_audio_of_title_table_cell_clicked, {O}, ss::slot_audio_table_cell_clicked},
        {ss::sig_audio_table_cell_right_clicked, {O, O}, ss::slot_audio_table_cell_right_clicked},
        {ss::sig_midi_table_cell_clicked, {O}, ss::slot_midi_table_cell_clicked},
        {ss::sig_midi_of_title_table_cell_clicked, {O}, ss::slot_midi_table_cell_clicked},
        {ss::sig_midi_table_cell_right_clicked, {O, O}, ss::slot_midi_table_cell_right_clicked},
        {ss::sig_midi_ext_command_finished, {I, O}, ss::slot_midi_ext_command_finished},
        {ss::sig_chordpro_table_cell_clicked, {O}, ss::slot_chordpro_table_cell_clicked},
        {ss::sig_chordpro_table_cell_right_clicked,
         {O, O},
         ss::slot_chordpro_table_cell_right_clicked},
        {ss::sig_jjazzlab_table_cell_clicked, {O}, ss::slot_jjazzlab_table_cell_clicked},
        {ss::sig_youtube_table_cell_clicked, {O}, ss::slot_youtube_table_cell_clicked},
        {u"sig_music_browser_clicked", {T}, ss::slot_music_browser_clicked},
        {u"sig_audio_browser_clicked", {T}, ss::slot_audio_browser_clicked},
        {u"sig_midi_browser_clicked", {T}, ss::slot_midi_browser_clicked},
        {u"sig_chordpro_browser_clicked", {T}, ss::slot_chordpro_browser_clicked},
        {u"sig_jjazz_browser_clicked", {T}, ss::slot_jjazz_browser_clicked},
        {u"sig_menu_action", {T}, ss::slot_menu_action},
    };
    return list;
}

// The header labels of the tables whose rows the slots receive.
QStringList headers(const QString &table)
{
    // The order of the labels is the order of the cells in every row that the tests pass to
    // record(). The position of a column depends on the table: File is the fourth cell of "audio"
    // but the third of "audio_of_title", which has no Album. An unknown table name gives an empty
    // list.
    static const QHash<QString, QStringList> labels = {
        {u"music"_s,
         {u"Title"_s, u"Composer"_s, u"Canonical Book Name"_s, u"Page"_s, u"Sheet"_s, u"Src"_s,
          u"Local"_s, u"File"_s}},
        {u"files"_s, {u"Path"_s, u"File"_s}},
        {u"audio"_s, {u"Title"_s, u"Artist"_s, u"Album"_s, u"File"_s}},
        {u"audio_of_title"_s, {u"Title"_s, u"Artist"_s, u"File"_s}},
        {u"midi"_s, {u"Title"_s, u"Composer"_s, u"Path"_s, u"File"_s}},
        {u"midi_of_title"_s, {u"Path"_s, u"File"_s}},
        {u"chordpro"_s, {u"Title"_s, u"Artist"_s, u"File"_s}},
        {u"jjazz"_s, {u"Title"_s, u"File"_s}},
        {u"youtube"_s, {u"Title"_s, u"YouTube Title"_s, u"YT_ID"_s}},
    };
    return labels.value(table);
}

// A row record as the table would make it; "~" is an empty cell.
getDataNewPtr record(const QString &table, const QStringList &cells)
{
    // An empty cell becomes a variant that holds an empty text, not an invalid variant. This
    // differs from render_value(), where "~" stands for an invalid variant, so the same sign means
    // two things on the way in and on the way out.
    QVariantList values;
    for (const QString &cell : cells)
        values << (cell == u"~" ? QVariant(QString()) : QVariant(cell));
    return getDataNew::from_row(headers(table), values);
}

// The tab identifiers that the slots select, by their names in MT.
QString tab_name(int tab)
{
    static const QHash<int, QString> names = {
        {MT::Viewer, u"Viewer"_s}, {MT::Index, u"Index"_s},     {MT::Files, u"Files"_s},
        {MT::Audio, u"Audio"_s},   {MT::Midi, u"Midi"_s},       {MT::Chord, u"Chord"_s},
        {MT::JJazz, u"JJazz"_s},   {MT::YouTube, u"YouTube"_s},
    };
    // An identifier without a name is logged as its number, so an unexpected tab shows up in the
    // failed comparison instead of as an empty text.
    return names.value(tab, QString::number(tab));
}

// Turns one payload into text for m_log and for the expected rows. The two custom types are tested
// before the fall-through, because toString() has no useful text for them. A record is shown by
// its first field only, as "record(Autumn Leaves)", and a null record pointer as "record(null)".
QString render_value(const QVariant &v)
{
    // Keeps a missing value apart from an empty one: an invalid variant prints "~", a valid empty
    // text prints nothing. The engraving's request relies on it, since its second argument is
    // expected as "~".
    if (!v.isValid())
        return u"~"_s;
    if (v.metaType() == QMetaType::fromType<getDataNewPtr>()) {
        const getDataNewPtr r = v.value<getDataNewPtr>();
        return u"record("_s % (r ? r->text(r->field_names().value(0)) : u"null"_s) % u")"_s;
    }
    if (v.metaType() == QMetaType::fromType<tw_actions::ShowCallback>())
        return u"callback"_s;
    return v.toString();
}

// A table's rows as "a|b|c" lines; an absent value is "~".
QStringList render_rows(const QVariant &v)
{
    // A payload that is not a list, or a signal that was never sent, gives an empty list here. The
    // comparison then fails on the missing rows.
    QStringList rows;
    for (const QVariant &row : v.toList()) {
        QStringList cells;
        for (const QVariant &cell : row.toList())
            cells << render_value(cell);
        rows << cells.join(u'|');
    }
    return rows;
}

// Answers the popup menu that a right-click opens: notes its object name and
// entries, then picks the entry with that text, or dismisses the menu with Escape
// when the text is empty. Fails the test when no menu came.
class PopupAnswer : public QObject {
public:
    QString object_name;
    QStringList entries;

    // Has to be constructed before the signal is emitted. The menu holds up the emission until it
    // closes, so nothing after emit_signal() could answer it; the timer set up here fires while
    // the menu is open and calls look() every 10 ms until a menu is found.
    explicit PopupAnswer(QString choice) : m_choice(std::move(choice))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    // Runs at the end of the block that holds the object. qFail() marks the test as failed but
    // does not leave the test function, so the statements after that block still run.
    ~PopupAnswer() override
    {
        if (!m_answered)
            QTest::qFail("no popup menu came", __FILE__, __LINE__);
    }
    PopupAnswer(const PopupAnswer &) = delete;
    PopupAnswer &operator=(const PopupAnswer &) = delete;

private:
    // Each tick looks once. With no popup open, or one that is not a QMenu, it returns and leaves
    // the work to the next tick.
    void look()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || m_answered)
            return;
        // Set, and the timer stopped, before any key is sent. The chosen entry can do a whole
        // search or start a program, and a tick that comes during that work must not answer a
        // second time.
        m_answered = true;
        m_timer.stop();
        // Name and entries are copied before the key press, since the menu may no longer exist
        // once a key has closed it.
        object_name = menu->objectName();
        for (QAction *action : menu->actions())
            entries << action->text();
        if (m_choice.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // Return triggers the entry that is active, so the wanted one is made active first. The
        // choice has to equal the text of an entry exactly for that to work.
        for (QAction *action : menu->actions()) {
            if (action->text() == m_choice)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    }

    QString m_choice;
    QTimer m_timer;
    bool m_answered = false;
};

} // namespace

// The services, the database and the bus wiring are set up once for all tests; the settings, the
// log, the hooks and the message recorders are renewed for each test and each data row. A test
// emits a signal or calls an action and then compares m_log, whose order is part of what is
// checked, or m_last, which keeps the payloads themselves.
class TestTwActions : public QObject {
    Q_OBJECT

private:
    // Declared first and therefore destroyed last: the database file, the scripts and the
    // temporary folder below it still exist while the services are torn down.
    QTemporaryDir m_dir;
    Services m_services;
    // Borrowed from m_services and null until initTestCase() has started them, so setting() may
    // not be called earlier.
    Config *m_conf = nullptr;
    // Everything the slots did, in order: "<signal>:<args joined by |>" for a request
    // (table data as its number of rows), "tab:<id>", "warn:<text>", "critical:<text>".
    QStringList m_log;
    // The payloads of the latest emission of each request signal.
    QHash<QString, QVariantList> m_last;
    // Optional, so that each test can have a fresh recorder and clicks() can put in one of its
    // own. emplace() destroys the former recorder before it constructs the next.
    std::optional<tw_test::MessageRecorder> m_warn;
    std::optional<tw_test::MessageRecorder> m_critical;
    // Called inside the emission of sig_showFt (the engraving's PDF must exist then).
    std::function<void(const QVariantList &)> m_on_showFt;

    SigMan &bus() const { return m_services.sigman(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Writes straight into the live configuration, where the value stays until it is replaced. A
    // test that changes a setting which init() does not reset would pass it on to the tests after
    // it.
    void setting(const QString &key, const QVariant &value) { m_conf->v.insert(key, value); }

    void emit_signal(const QString &signal, const QVariantList &args)
    {
        bus().emit_signal(signal, args);
    }

    QString temp_dir() const { return path(u"tmp"_s); }
    QStringList score_files() const
    {
        // Only names with the engraving's prefix count, so other temporary files in the folder do
        // not disturb the checks. An empty result means that the engraving has left nothing
        // behind.
        return QDir(temp_dir()).entryList({u"tarnwick-score-*"_s}, QDir::Files);
    }

    // The stub notation program: logs its arguments, then writes a one-page PDF to
    // the "-o" path and exits with `code`, or waits for `release` first.
    QString stub(const QString &name, int code, const QString &release = {})
    {
        // The PDF is made once and shared by all the stubs, which copy it.
        const QString pdf = path(u"score-source.pdf"_s);
        if (!QFile::exists(pdf))
            tw_test::marked_pdf(pdf, {QSizeF(200, 200)});
        // The arguments are written one per line and before any waiting. A test can therefore take
        // the existence of the ".args" file as proof that the program has started, and a path with
        // blanks stays on a single line.
        QByteArray body = "printf '%s\\n' \"$@\" > \"" + path(name + u".args"_s).toUtf8() + "\"\n";
        // Without a release path the loop is left out and the program ends by itself. With one, it
        // polls every 0.05 seconds until that file exists, which lets a test hold the program in
        // the running state.
        if (!release.isEmpty())
            body += "while [ ! -e \"" + release.toUtf8() + "\" ]; do sleep 0.05; done\n";
        // "$2" is the output path because the arguments are expected as "-o", the PDF, the MIDI
        // file. The copy is made whatever the exit code is, so a failing stub also leaves a filled
        // PDF that the engraving has to remove.
        body += "cp \"" + pdf.toUtf8() + "\" \"$2\"\nexit " + QByteArray::number(code) + "\n";
        const QString file = path(name);
        if (!tw_test::try_write_script(file, body))
            return {};
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The engraving's temporary files go to the system's temporary folder; the
        // test watches one of its own.
        QVERIFY(QDir().mkpath(temp_dir()));
        qputenv("TMPDIR", temp_dir().toUtf8());
        // Stops the whole test if the variable has no effect on this platform. Otherwise
        // score_files() would watch an empty folder, and each check that nothing is left would
        // pass without meaning anything.
        QCOMPARE(QDir::tempPath(), temp_dir());

        m_services.start(path(u"conf"_s), path(u"data"_s));
        m_conf = &m_services.conf();
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        auto connection = search_fixture::open(u"sqlite"_s, path(u"Tarnwick.db"_s));
        QVERIFY(connection);
        // The tables and the extra recording are put in while the test still holds the connection;
        // set_database() takes it over further down and leaves this pointer empty.
        search_fixture::create(*connection);
        // A recording whose title matches music files (their folder), not the index.
        connection->cursor(false)->execute(
            u"INSERT INTO audio_files (title, artist, album, file) VALUES (?, ?, ?, ?)"_s,
            {u"Gig Book Blues"_s, u"Ballad Trio"_s, QVariant(), u"g/gbb.mp3"_s});
        m_services.fb().set_database(std::move(connection));

        // For each request: register the signal, register a spy slot "log_<name>", connect the
        // two. The action slots come after this loop, so the signals they send already exist.
        for (const Sent &s : sent_signals()) {
            const QString name = text(s.name);
            bus().register_signal(name, s.kinds);
            QStringList parameters;
            // The spy needs one parameter per payload. sig_showFt with its three texts gets arg0,
            // arg1 and arg2.
            for (size_t i = 0; i < s.kinds.size(); ++i)
                parameters << u"arg%1"_s.arg(i);
            const QString slot = u"log_"_s % name;
            bus().register_slot(
                slot, BusSlot::of(slot, parameters, [this, name](const QVariantList &args) {
                    // Stored before the callback runs and before the line is logged, so that a
                    // callback can already look at m_last. A later emission of the same signal
                    // replaces the entry.
                    m_last[name] = args;
                    if (name == text(ss::sig_showFt) && m_on_showFt)
                        m_on_showFt(args);
                    // For table data only the number of rows enters the log, for example
                    // "sig_music_table_data:4". Tests that care about the contents take the rows
                    // from m_last through render_rows().
                    if (name.endsWith(u"_table_data")) {
                        m_log << name % u':' % QString::number(args.value(0).toList().size());
                        return;
                    }
                    QStringList parts;
                    for (const QVariant &arg : args)
                        parts << render_value(arg);
                    m_log << name % u':' % parts.join(u'|');
                }));
            bus().connect(name, slot);
        }
        // What the command runner sends besides the completion.
        bus().register_signal(text(core_signals::sig_clear_results), PayloadKinds{});
        // Registered so that the runner can emit them, but given no spy slot: what a program
        // prints does not enter m_log, and the exact comparisons of the log stay independent of
        // it.
        bus().register_signal(text(core_signals::sig_addto_results), PayloadKinds{T});

        // The slots are registered before the loop below connects the signals to them by name.
        tw_actions::register_action_slots();
        for (const Wire &w : wires()) {
            bus().register_signal(text(w.signal), w.kinds);
            bus().connect(text(w.signal), text(w.slot));
        }
        // The hooks are emptied so that running a program leaves the application's cursor alone.
        m_services.commands().push_wait_cursor = {};
        m_services.commands().pop_wait_cursor = {};
    }

    void init()
    {
        // Runs before each test function and before each row of a data-driven one, so no row sees
        // the log or the payloads of the row before it.
        m_log.clear();
        m_last.clear();
        m_on_showFt = {};
        setting(u"select_limit"_s, u"50"_s);
        setting(u"include_titles_missing_file"_s, false);
        // Each root is a folder of the same name below the test's own one, for example
        // "<folder>/midi_file_root". The setting does not create the folder; a test that needs a
        // file there writes it.
        for (const QString &key : {u"music_file_root"_s, u"audio_file_root"_s, u"midi_file_root"_s,
                                   u"chordpro_file_root"_s, u"jjazz_file_root"_s})
            setting(key, path(key));
        // Empty means that the default program name applies. The engraving tests put in their own
        // stub, so no test depends on a notation program that is installed on the machine.
        setting(u"musescore_program"_s, QString());
        // Tabs, boxes and requests go to one list. That is what allows a test to check that a tab
        // is selected before the request to show something is sent.
        store_hooks::set_select_tab([this](int tab) { m_log << u"tab:"_s % tab_name(tab); });
        m_warn.emplace(tw_test::MessageBox::warn,
                       [this](const QString &t) { m_log << u"warn:"_s % t; });
        m_critical.emplace(tw_test::MessageBox::critical,
                           [this](const QString &t) { m_log << u"critical:"_s % t; });
    }

    void cleanup()
    {
        // clicks() makes a temporary folder the current one, and that folder is removed when the
        // function returns. The process is put back into a folder that exists before the next
        // test.
        QDir::setCurrent(m_dir.path());
        store_hooks::set_select_tab({});
        // A test's dispatcher holds a reference to a local variable of that test. Dropping it here
        // covers the case where a failed check left the test early, before its own reset.
        store_hooks::set_process_menu_action({});
        m_warn.reset();
        m_critical.reset();
    }

    // ------------------------------------------------------------ registration

    void the_nineteen_slots_in_order()
    {
        // Compared as a whole, so a slot that is added, removed or moved has to be changed in this
        // list too.
        const QStringList expected = {
            u"slot_search_box_return_pressed"_s,
            u"slot_music_table_cell_clicked"_s,
            u"slot_music_table_cell_right_clicked"_s,
            u"slot_music_files_table_cell_clicked"_s,
            u"slot_audio_table_cell_clicked"_s,
            u"slot_audio_table_cell_right_clicked"_s,
            u"slot_midi_table_cell_clicked"_s,
            u"slot_midi_table_cell_right_clicked"_s,
            u"slot_midi_ext_command_finished"_s,
            u"slot_chordpro_table_cell_clicked"_s,
            u"slot_chordpro_table_cell_right_clicked"_s,
            u"slot_jjazzlab_table_cell_clicked"_s,
            u"slot_youtube_table_cell_clicked"_s,
            u"slot_music_browser_clicked"_s,
            u"slot_audio_browser_clicked"_s,
            u"slot_midi_browser_clicked"_s,
            u"slot_chordpro_browser_clicked"_s,
            u"slot_jjazz_browser_clicked"_s,
            u"slot_menu_action"_s,
        };
        QCOMPARE(tw_actions::slot_names(), expected);
        // A second registration is the bus's fatal duplicate error, at the first name.
        try {
            tw_actions::register_action_slots();
            QFAIL("registered twice");
        } catch (const BusError &e) {
            // The error has to name the first slot. This shows that the second registration stops
            // at once and does not get part of the way through the list.
            QVERIFY2(QString::fromUtf8(e.what()).contains(expected.first()), e.what());
        }
    }

    void joining_media_paths_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("root and file") << u"/m"_s << QStringList{u"a/b.pdf"_s} << u"/m/a/b.pdf"_s;
        QTest::newRow("dot folder dropped")
            << u"/m/"_s << QStringList{u"."_s, u"Real Book.pdf"_s} << u"/m/Real Book.pdf"_s;
        // An absolute part discards all that stands before it, so the root does not appear in the
        // result at all.
        QTest::newRow("absolute part replaces the root")
            << u"/m"_s << QStringList{u"/elsewhere/x.mid"_s} << u"/elsewhere/x.mid"_s;
        // An empty root must not become "/". The parts "a" and "b.mp3" give "a/b.mp3", and the row
        // with an empty audio root in clicks_data() depends on this relative result.
        QTest::newRow("empty root stays relative")
            << QString() << QStringList{u"a"_s, u"b.mp3"_s} << u"a/b.mp3"_s;
        QTest::newRow("doubled separators")
            << u"/m//n"_s << QStringList{u"x//y"_s} << u"/m/n/x/y"_s;
    }

    void joining_media_paths()
    {
        QFETCH(QString, root);
        QFETCH(QStringList, parts);
        QFETCH(QString, joined);
        QCOMPARE(tw_actions::join_media_path(root, parts), joined);
    }

    // ------------------------------------------------------------ the search run

    void search_run_data()
    {
        // The request's twelve values: title, composer, lyricist, artist, album, src,
        // canonical, then the four de-duplication flags and the join flag.
        QTest::addColumn<QVariantList>("request");
        // Given as the text "True" or "False", whereas init() stores a bool, so both forms of the
        // setting are in use.
        QTest::addColumn<QString>("missing_file");
        // Counts the rows that are sent to each table, while the status counts the matches. The
        // two can differ, as in the "lonely" and the de-duplicated rows.
        QTest::addColumn<QStringList>("tables"); // rows sent, in the order of the searches
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tab");
        // Fills the request by position, with artist ahead of album. Of the four de-duplication
        // flags exactly one is on: the default gives 1, 0, 0, 0 and xdup_titles = 1 gives 0, 1, 0,
        // 0. The join flag comes last.
        const auto request = [](const QString &title, const QString &composer = {},
                                const QString &artist = {}, const QString &album = {},
                                int xdup_titles = 0, int join = 0) {
            return QVariantList{title,     composer,        QString(),   artist, album, QString(),
                                QString(), 1 - xdup_titles, xdup_titles, 0,      0,     join};
        };
        // Needs seven numbers, in the order of the searches. Each arg() fills the lowest marker
        // that is left; since the inserted texts are plain numbers, none of them can bring in a
        // new marker.
        const auto status = [](const QList<int> &n) {
            return u"<b>Music Index:</b> %1, <b>Audio:</b> %2, <b>Music Files:</b> %3, "
                   u"<b>Midi Files:</b> %4, <b>ChordPro Files:</b> %5, "
                   u"<b>JJazzLab Files:</b> %6, <b>YouTube Index:</b> %7"_s.arg(n[0])
                       .arg(n[1])
                       .arg(n[2])
                       .arg(n[3])
                       .arg(n[4])
                       .arg(n[5])
                       .arg(n[6]);
        };
        const QStringList none{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s};

        // Twelve invalid variants are a complete request. Nothing is searched for, yet all seven
        // tables are sent, empty, so that old rows disappear; the status is still written and the
        // tab stays as it is.
        QTest::newRow("every value empty")
            << QVariantList(12) << u"False"_s << none << status({0, 0, 0, 0, 0, 0, 0}) << QString();
        // Audio and YouTube have matches as well, but only one tab is selected: that of the first
        // kind, in the order of the searches, with a count above zero.
        QTest::newRow("the first kind with a match: Index")
            << request(u"autumn leaves"_s) << u"False"_s
            << QStringList{u"4"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s}
            << status({4, 3, 0, 0, 0, 0, 3}) << u"Index"_s;
        // Found in the audio index and among the music files: Audio is searched first.
        QTest::newRow("audio before music files")
            << request(u"gig book"_s) << u"False"_s
            << QStringList{u"0"_s, u"1"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << status({0, 1, 3, 0, 0, 0, 0}) << u"Audio"_s;
        // With include_titles_missing_file off, the title without a file is left out of the rows
        // but stays in the count. The tab goes by the count, so Index is chosen although its table
        // is empty. The next row turns the setting on and gets the row itself.
        QTest::newRow("a count without rows still chooses Index")
            << request(u"lonely"_s) << u"False"_s << none << status({1, 0, 0, 0, 0, 0, 0})
            << u"Index"_s;
        QTest::newRow("the same row shown when the file setting is on")
            << request(u"lonely"_s) << u"True"_s
            << QStringList{u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << status({1, 0, 0, 0, 0, 0, 0}) << u"Index"_s;
        // Three of the four Autumn Leaves rows share a title: one stays, the count not.
        QTest::newRow("de-duplicated by titles, the same total")
            << request(u"autumn leaves"_s, {}, {}, {}, 1) << u"False"_s
            << QStringList{u"2"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s}
            << status({4, 3, 0, 0, 0, 0, 3}) << u"Index"_s;
        // The kinds that have no artist to compare get no rows, rather than all of theirs, when
        // the artist is the only value given.
        QTest::newRow("an artist alone restricts only audio and ChordPro")
            << request({}, {}, u"sinatra"_s) << u"False"_s
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s, u"0"_s, u"0"_s}
            << status({0, 0, 0, 0, 3, 0, 0}) << u"Chord"_s;
        // The same artist as in the next row, with the flag as the only difference: it adds three
        // index titles, and the tab moves from Audio to Index because the index comes first.
        QTest::newRow("an artist with the join flag also finds index titles")
            << request({}, {}, u"cannonball"_s, {}, 0, 1) << u"False"_s
            << QStringList{u"3"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << status({3, 1, 0, 0, 0, 0, 0}) << u"Index"_s;
        QTest::newRow("an artist without the join flag finds no index titles")
            << request({}, {}, u"cannonball"_s) << u"False"_s
            << QStringList{u"0"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << status({0, 1, 0, 0, 0, 0, 0}) << u"Audio"_s;
        QTest::newRow("a composer: music index and MIDI")
            << request({}, u"dorham"_s) << u"False"_s
            << QStringList{u"1"_s, u"0"_s, u"0"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s}
            << status({1, 0, 0, 1, 0, 0, 0}) << u"Index"_s;
    }

    void search_run()
    {
        QFETCH(QVariantList, request);
        QFETCH(QString, missing_file);
        QFETCH(QStringList, tables);
        QFETCH(QString, status);
        QFETCH(QString, tab);
        // Has to come before the emission, because the whole search runs inside it and the log is
        // compared directly afterwards, without waiting.
        setting(u"include_titles_missing_file"_s, missing_file);
        emit_signal(u"sig_search_box_return_pressed"_s, request);

        QStringList expected;
        const QStringList order = {
            text(ss::sig_music_table_data),       text(ss::sig_audio_table_data),
            text(ss::sig_music_files_table_data), text(ss::sig_midi_table_data),
            text(ss::sig_chordpro_table_data),    text(ss::sig_jjazzlab_table_data),
            text(ss::sig_youtube_table_data)};
        // Builds the complete expected log: seven table lines in the order of the searches, then
        // the status, then the tab if one is expected. As the whole log is compared, an extra
        // request, a warning box or a changed order fails too.
        for (int i = 0; i < order.size(); ++i)
            expected << order[i] % u':' % tables[i];
        expected << u"sig_search_results:"_s % status;
        if (!tab.isEmpty())
            expected << u"tab:"_s % tab;
        QCOMPARE(m_log, expected);
    }

    void the_empty_search_status_is_160_characters()
    {
        // The sum behind the number: the seven labels with their colons take 85 characters, the
        // bold tags 7 × 7 = 49, a blank and a digit for each count 14, and the six separators 12,
        // which makes 160. One more blank or tag anywhere in the status changes it.
        emit_signal(u"sig_search_box_return_pressed"_s, QVariantList(12));
        QCOMPARE(m_last.value(text(core_signals::sig_search_results)).value(0).toString().size(),
                 160);
    }

    // The lists carry every column of their tables, absent values as no value.
    void rows_as_the_tables_get_them()
    {
        emit_signal(u"sig_search_box_return_pressed"_s,
                    {u"blue bossa"_s, QString(), QString(), QString(), QString(), QString(),
                     QString(), 1, 0, 0, 0, 0});
        // The cells come in the order of the "music" labels in headers(). The click tests build
        // their records in that same order.
        QCOMPARE(render_rows(m_last.value(text(ss::sig_music_table_data)).value(0)),
                 QStringList{u"Blue Bossa|Kenny Dorham|Real Book|11|11|Orv|Orv Real|"
                             u"Real/RealBook.pdf"_s});
        // The two files without a composer carry an invalid value there, shown as "~", and not an
        // empty text. The order of the rows is checked as well.
        QCOMPARE(render_rows(m_last.value(text(ss::sig_midi_table_data)).value(0)),
                 (QStringList{u"Blue Bossa|Kenny Dorham|Jazz|Blue Bossa.mid"_s,
                              u"Blue Bossa|~|Jazz|Blue_Bossa.mid"_s,
                              u"Blue Bossa - take 2|~|Jazz|Blue Bossa - take 2.mid"_s}));
        QCOMPARE(render_rows(m_last.value(text(ss::sig_audio_table_data)).value(0)),
                 QStringList{u"Blue Bossa|Joe Henderson Quartet|Page One|c/bb.mp3"_s});
        QCOMPARE(render_rows(m_last.value(text(ss::sig_jjazzlab_table_data)).value(0)),
                 (QStringList{u"Blue Bossa|BlueBossa.sng"_s, u"Blue Bossa|Latin/BlueBossa.sng"_s}));
        // A second search replaces the entries in m_last, so the checks below see only its rows.
        // They pick single rows out of longer lists: the first of YouTube, the second of audio.
        emit_signal(u"sig_search_box_return_pressed"_s,
                    {u"autumn leaves"_s, QString(), QString(), QString(), QString(), QString(),
                     QString(), 1, 0, 0, 0, 0});
        QCOMPARE(render_rows(m_last.value(text(ss::sig_youtube_table_data)).value(0)).value(0),
                 u"Autumn Leaves|Autumn Leaves (Bill Evans)|bill1"_s);
        QCOMPARE(render_rows(m_last.value(text(ss::sig_audio_table_data)).value(0)).value(1),
                 u"Autumn Leaves (Live)|~|~|f/all.mp3"_s);
    }

    // A failing search ends the run with a warning; the tables it did not reach are
    // emptied, and neither the status nor the tab changes.
    void a_database_error_is_a_warning()
    {
        // Uses a database file of its own, so that dropping a table does not harm the one the
        // other tests search. MIDI is the fourth search, so three searches succeed before the
        // error.
        auto broken = DbConnection::open_sqlite(path(u"Broken.db"_s));
        QVERIFY(broken);
        search_fixture::create(*broken);
        broken->cursor(false)->execute(u"DROP TABLE midi_files"_s);
        std::unique_ptr<DbConnection> good;
        m_services.fb().set_database(std::move(broken));
        emit_signal(u"sig_search_box_return_pressed"_s,
                    {u"blue"_s, QString(), QString(), QString(), QString(), QString(), QString(), 1,
                     0, 0, 0, 0});
        // The intact database is put back before the first check. A failed check leaves the
        // function at once and would otherwise hand the broken database to the tests that follow.
        m_services.fb().set_database(DbConnection::open_sqlite(path(u"Tarnwick.db"_s)));

        // Three tables from the searches that ran, four empty ones from MIDI onwards, and the
        // warning make eight lines. A status or a tab line would make it more.
        QCOMPARE(m_log.size(), 8);
        QCOMPARE(m_log.mid(3, 4),
                 (QStringList{u"sig_midi_table_data:0"_s, u"sig_chordpro_table_data:0"_s,
                              u"sig_jjazzlab_table_data:0"_s, u"sig_youtube_table_data:0"_s}));
        // The audio search ran before the failure and found rows. Its table keeps them and is not
        // emptied along with the later ones.
        QVERIFY(m_log.value(1) != u"sig_audio_table_data:0"_s);
        QVERIFY2(m_log.last().startsWith(u"warn:The search failed with a database error:"_s),
                 qPrintable(m_log.last()));
        QVERIFY2(m_log.last().contains(u"midi_files"_s), qPrintable(m_log.last()));
    }

    // ------------------------------------------------------------ clicks

    void clicks_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("table"); // the record's table, or "" for a path
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("files");  // made below the temporary folder first
        QTest::addColumn<QString>("empty_root"); // a root setting made empty
        QTest::addColumn<QStringList>("log");    // "@" stands for the temporary folder

        const QString music_row =
            u"Autumn Leaves|Joseph Kosma|Real Book|7|7|Orv|Orv Real|Real/RealBook.pdf"_s;
        // The tab is selected first, then the request is sent with the root joined to the File
        // cell and with the row's record. No file is made for this row: the music slots send their
        // request without one being there.
        QTest::newRow("music index row")
            << text(ss::sig_music_table_cell_clicked) << u"music"_s << music_row.split(u'|')
            << QStringList() << QString()
            << QStringList{
                   u"tab:Viewer"_s,
                   u"sig_showFi:@/music_file_root/Real/RealBook.pdf|record(Autumn Leaves)"_s};
        // An empty File cell adds nothing to the path, so the request carries the music root
        // alone. The record goes along and still identifies the title.
        QTest::newRow("music index row without a file")
            << text(ss::sig_music_table_cell_clicked) << u"music"_s
            << u"Lonely Tune|~|No File Book|~|1|Orv|Orv Nofile|~"_s.split(u'|') << QStringList()
            << QString()
            << QStringList{u"tab:Viewer"_s, u"sig_showFi:@/music_file_root|record(Lonely Tune)"_s};
        // This request carries the file twice: as an absolute path to open and as the path below
        // the root. The "." folder of the next row is missing from both.
        QTest::newRow("music file in a folder")
            << text(ss::sig_music_files_table_cell_clicked) << u"files"_s
            << QStringList{u"Gig Book"_s, u"Standards.pdf"_s} << QStringList() << QString()
            << QStringList{u"tab:Viewer"_s, u"sig_showFs:@/music_file_root/Gig Book/"
                                            u"Standards.pdf|Gig Book/Standards.pdf"_s};
        QTest::newRow("music file directly in the root")
            << text(ss::sig_music_files_table_cell_clicked) << u"files"_s
            << QStringList{u"."_s, u"Real Book.pdf"_s} << QStringList() << QString()
            << QStringList{u"tab:Viewer"_s,
                           u"sig_showFs:@/music_file_root/Real Book.pdf|Real Book.pdf"_s};
        QTest::newRow("audio row")
            << text(ss::sig_audio_table_cell_clicked) << u"audio"_s
            << u"Blue Bossa|Joe Henderson Quartet|Page One|c/bb.mp3"_s.split(u'|')
            << QStringList{u"audio_file_root/c/bb.mp3"_s} << QString()
            << QStringList{u"sig_play_audio:@/audio_file_root/c/bb.mp3"_s};
        QTest::newRow("audio of the title, as the audio table")
            << text(ss::sig_audio_of_title_table_cell_clicked) << u"audio_of_title"_s
            << u"Blue Bossa|Joe Henderson Quartet|c/bb.mp3"_s.split(u'|')
            << QStringList{u"audio_file_root/c/bb.mp3"_s} << QString()
            << QStringList{u"sig_play_audio:@/audio_file_root/c/bb.mp3"_s};
        QTest::newRow("audio file gone")
            << text(ss::sig_audio_table_cell_clicked) << u"audio"_s
            << u"Blue Bossa|~|~|c/gone.mp3"_s.split(u'|') << QStringList() << QString()
            << QStringList{u"warn:Root of audio files|@/audio_file_root/c/gone.mp3"_s};
        // The file does exist below the audio root, but with the setting empty the path is only
        // "c/bb.mp3". It is looked up from the current folder, where there is no "c", and the
        // warning names the relative path.
        QTest::newRow("audio root empty: a relative path")
            << text(ss::sig_audio_table_cell_clicked) << u"audio"_s
            << u"Blue Bossa|~|~|c/bb.mp3"_s.split(u'|')
            << QStringList{u"audio_file_root/c/bb.mp3"_s} << u"audio_file_root"_s
            << QStringList{u"warn:Root of audio files|c/bb.mp3"_s};
        // The second payload is the File cell alone, without its folder. The MIDI browser, which
        // has no row to take it from, sends the absolute path in both places.
        QTest::newRow("midi row")
            << text(ss::sig_midi_table_cell_clicked) << u"midi"_s
            << u"Blue Bossa|~|Jazz|Blue Bossa.mid"_s.split(u'|')
            << QStringList{u"midi_file_root/Jazz/Blue Bossa.mid"_s} << QString()
            << QStringList{u"sig_play_midi:@/midi_file_root/Jazz/Blue Bossa.mid|Blue Bossa.mid"_s};
        QTest::newRow("midi of the title, as the midi table")
            << text(ss::sig_midi_of_title_table_cell_clicked) << u"midi_of_title"_s
            << QStringList{u"."_s, u"Tune.mid"_s} << QStringList{u"midi_file_root/Tune.mid"_s}
            << QString() << QStringList{u"sig_play_midi:@/midi_file_root/Tune.mid|Tune.mid"_s};
        QTest::newRow("midi file gone")
            << text(ss::sig_midi_table_cell_clicked) << u"midi"_s
            << u"Tune|~|Blue|Tune.mid"_s.split(u'|') << QStringList() << QString()
            << QStringList{u"warn:Root of MIDI files|@/midi_file_root/Blue/Tune.mid"_s};
        QTest::newRow("chordpro row")
            << text(ss::sig_chordpro_table_cell_clicked) << u"chordpro"_s
            << u"Blue Moon|Frank Sinatra|Frank Sinatra/BlueMoon.cho"_s.split(u'|')
            << QStringList{u"chordpro_file_root/Frank Sinatra/BlueMoon.cho"_s} << QString()
            << QStringList{
                   u"sig_show_chord:@/chordpro_file_root/Frank Sinatra/BlueMoon.cho|callback"_s};
        QTest::newRow("chordpro file gone")
            << text(ss::sig_chordpro_table_cell_clicked) << u"chordpro"_s
            << u"Blue Moon|Frank Sinatra|x.cho"_s.split(u'|') << QStringList() << QString()
            << QStringList{u"warn:Root of ChordPro files|@/chordpro_file_root/x.cho"_s};
        QTest::newRow("jjazz row") << text(ss::sig_jjazzlab_table_cell_clicked) << u"jjazz"_s
                                   << QStringList{u"Solar"_s, u"Solar.sng"_s}
                                   << QStringList{u"jjazz_file_root/Solar.sng"_s} << QString()
                                   << QStringList{u"sig_show_jjazz:@/jjazz_file_root/Solar.sng"_s};
        QTest::newRow("jjazz file gone")
            << text(ss::sig_jjazzlab_table_cell_clicked) << u"jjazz"_s
            << QStringList{u"Solar"_s, u"Solar.sng"_s} << QStringList() << QString()
            << QStringList{u"warn:Root of JJazzLab files|@/jjazz_file_root/Solar.sng"_s};
        QTest::newRow("youtube row")
            << text(ss::sig_youtube_table_cell_clicked) << u"youtube"_s
            << QStringList{u"Autumn Leaves"_s, u"Autumn Leaves - Eva Cassidy"_s, u"eva_1-X"_s}
            << QStringList() << QString() << QStringList{u"sig_show_youtube:eva_1-X"_s};
        // An id with other characters than a plain id has is refused before any request goes out.
        // The warning quotes only the id, so clicks() finds no second quoted text and the line
        // ends in a bare "|". The "&" arrives as "&amp;".
        QTest::newRow("youtube row, an id that is no plain id")
            << text(ss::sig_youtube_table_cell_clicked) << u"youtube"_s
            << QStringList{u"Autumn Leaves"_s, u"x"_s, u"eva1&list=x"_s} << QStringList()
            << QString() << QStringList{u"warn:eva1&amp;list=x|"_s}; // the quoted id of the warning

        // The browsers send absolute paths.
        QTest::newRow("music browser")
            << u"sig_music_browser_clicked"_s << QString()
            << QStringList{u"@/music_file_root/Gig Book/Ballads.pdf"_s} << QStringList()
            << QString()
            << QStringList{u"tab:Viewer"_s, u"sig_showFs:@/music_file_root/Gig Book/"
                                            u"Ballads.pdf|Gig Book/Ballads.pdf"_s};
        // The music browser's slot needs the path to lie below the music root, since the request
        // also carries the part after the root. A path elsewhere gives the warning about the
        // setting instead.
        QTest::newRow("cover browser PDF outside the music root")
            << u"sig_music_browser_clicked"_s << QString()
            << QStringList{u"@/elsewhere/Ballads.pdf"_s} << QStringList() << QString()
            << QStringList{u"warn:Root of music files|@/elsewhere/Ballads.pdf"_s};
        QTest::newRow("audio browser")
            << u"sig_audio_browser_clicked"_s << QString()
            << QStringList{u"@/audio_file_root/c/bb.mp3"_s}
            << QStringList{u"audio_file_root/c/bb.mp3"_s} << QString()
            << QStringList{u"sig_play_audio:@/audio_file_root/c/bb.mp3"_s};
        QTest::newRow("audio browser, file gone")
            << u"sig_audio_browser_clicked"_s << QString()
            << QStringList{u"@/audio_file_root/c/bb.mp3"_s} << QStringList() << QString()
            << QStringList{u"warn:Root of audio files|@/audio_file_root/c/bb.mp3"_s};
        QTest::newRow("midi browser: the path twice")
            << u"sig_midi_browser_clicked"_s << QString()
            << QStringList{u"@/midi_file_root/Tune.mid"_s}
            << QStringList{u"midi_file_root/Tune.mid"_s} << QString()
            << QStringList{u"sig_play_midi:@/midi_file_root/Tune.mid|@/midi_file_root/Tune.mid"_s};
        QTest::newRow("chordpro browser")
            << u"sig_chordpro_browser_clicked"_s << QString()
            << QStringList{u"@/chordpro_file_root/a.cho"_s}
            << QStringList{u"chordpro_file_root/a.cho"_s} << QString()
            << QStringList{u"sig_show_chord:@/chordpro_file_root/a.cho|callback"_s};
        QTest::newRow("jjazz browser, file gone")
            << u"sig_jjazz_browser_clicked"_s << QString()
            << QStringList{u"@/jjazz_file_root/Solar.sng"_s} << QStringList() << QString()
            << QStringList{u"warn:Root of JJazzLab files|@/jjazz_file_root/Solar.sng"_s};
    }

    void clicks()
    {
        QFETCH(QString, signal);
        QFETCH(QString, table);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, files);
        QFETCH(QString, empty_root);
        QFETCH(QStringList, log);
        // A new folder for each row. The "file gone" rows depend on it: a file written for one row
        // must not be found by another that uses the same relative name.
        QTemporaryDir dir(path(u"click-XXXXXX"_s));
        const QString at = dir.path();
        for (const QString &key : {u"music_file_root"_s, u"audio_file_root"_s, u"midi_file_root"_s,
                                   u"chordpro_file_root"_s, u"jjazz_file_root"_s})
            setting(key, key == empty_root ? QString() : at % u'/' % key);
        for (const QString &file : files)
            tw_test::write_bytes(at % u'/' % file);
        // The setting warning, reduced to the root's title and the path it names.
        m_warn.emplace(tw_test::MessageBox::warn, [this](const QString &t) {
            // Splitting at the apostrophes puts quoted texts at the odd positions: "a 'Root' b
            // '/x/y' c" gives "Root" at 1 and "/x/y" at 3. An apostrophe in the file name of a
            // test row would shift these positions.
            const QStringList quoted = t.split(u'\'');
            m_log << u"warn:"_s % quoted.value(1) % u'|' % quoted.value(3);
        });
        QDir::setCurrent(at); // a relative path must not find the file by accident

        getDataNewPtr sent;
        if (table.isEmpty()) {
            // A row without a table name comes from a browser: its single cell is the path itself
            // and is sent as text. The other rows are sent as a record, as a table does.
            emit_signal(signal, {cells.value(0).replace(u'@', at)});
        } else {
            sent = record(table, cells);
            emit_signal(signal, {QVariant::fromValue(sent)});
        }
        QStringList expected;
        for (const QString &line : log)
            expected << QString(line).replace(u'@', at);
        QCOMPARE(m_log, expected);
        // The show request of an index row carries the clicked record itself.
        if (signal == text(ss::sig_music_table_cell_clicked))
            QCOMPARE(m_last.value(text(ss::sig_showFi)).value(1).value<getDataNewPtr>(), sent);
    }

    void chordpro_show_callbacks_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("display"); // "@" stands for the root
        QTest::addColumn<QString>("title");
        QTest::newRow("table row: the row's file and title")
            << text(ss::sig_chordpro_table_cell_clicked) << u"Frank Sinatra/BlueMoon.cho"_s
            << u"Blue Moon"_s;
        QTest::newRow("browser: the absolute path, no title")
            << u"sig_chordpro_browser_clicked"_s << u"@/Frank Sinatra/BlueMoon.cho"_s
            << u"Title not available"_s;
    }

    void chordpro_show_callbacks()
    {
        QFETCH(QString, signal);
        QFETCH(QString, display);
        QFETCH(QString, title);
        const QString root = path(u"chordpro_file_root"_s);
        // The file has to exist, since the slot answers a missing one with a warning and sends no
        // request.
        tw_test::write_bytes(root % u"/Frank Sinatra/BlueMoon.cho"_s);
        if (signal == u"sig_chordpro_browser_clicked")
            emit_signal(signal, {QString(root % u"/Frank Sinatra/BlueMoon.cho"_s)});
        else
            emit_signal(signal, {QVariant::fromValue(
                                    record(u"chordpro"_s, u"Blue Moon|Frank Sinatra|Frank Sinatra/"
                                                          u"BlueMoon.cho"_s.split(u'|')))});
        const QVariantList request = m_last.value(text(ss::sig_show_chord));
        QCOMPARE(request.value(0).toString(), QString(root % u"/Frank Sinatra/BlueMoon.cho"_s));
        // A payload of another type would give an empty function here, which the next line catches
        // before the call.
        const auto callback = request.value(1).value<tw_actions::ShowCallback>();
        QVERIFY(callback);
        // Drops what the click itself logged, so that the comparison below holds only what the
        // callback does.
        m_log.clear();
        // The callback stands for the moment when the chart has been made. It is given only the
        // PDF's path; the text to display and the title come from the click that created it. The
        // PDF need not exist, as the callback just passes the path on.
        callback(u"/tmp/chart.pdf"_s);
        QCOMPARE(m_log,
                 (QStringList{u"tab:Viewer"_s, u"sig_showFt:/tmp/chart.pdf|"_s %
                                                   display.replace(u'@', root) % u'|' % title}));
    }

    void a_menu_action_reaches_the_dispatcher()
    {
        QStringList dispatched;
        store_hooks::set_process_menu_action(
            [&dispatched](const QString &action) { dispatched << action; });
        emit_signal(u"sig_menu_action"_s, {u"menu-stats-top-forty"_s});
        QCOMPARE(dispatched, QStringList{u"menu-stats-top-forty"_s});
        // Without a dispatcher nothing happens, and nothing fails.
        store_hooks::set_process_menu_action({});
        emit_signal(u"sig_menu_action"_s, {u"menu-rebuild-all"_s});
        // Also shows that the action with a dispatcher, sent earlier in this test, caused no
        // request, tab or box of its own.
        QCOMPARE(m_log, QStringList());
    }

    // ------------------------------------------------------------ context menus

    void context_menus_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("choice"); // "" dismisses the menu
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("tables"); // rows sent; empty: no search ran
        QTest::addColumn<QString>("tab");

        // The entries are compared in order as well, so these lists also fix the order in which a
        // menu shows them.
        const QStringList music_entries{u"Search for Title"_s, u"Search for Composer"_s};
        const QStringList audio_entries{u"Search for Title"_s, u"Search for Artist"_s,
                                        u"Search for Album"_s};
        const QStringList midi_entries{u"Engrave Score"_s, u"Search for Title"_s,
                                       u"Search for Composer"_s};
        const QStringList chord_entries{u"Search for Title"_s, u"Search for Artist"_s};
        const QString autumn =
            u"Autumn Leaves|Joseph Kosma|Real Book|7|7|Orv|Orv Real|Real/RealBook.pdf"_s;
        const QStringList zero{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s};

        QTest::newRow("music: title")
            << text(ss::sig_music_table_cell_right_clicked) << u"music"_s << autumn.split(u'|')
            << u"Search for Title"_s << u"MusicContextSearchMenu"_s << music_entries
            << QStringList{u"4"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s} << u"Index"_s;
        QTest::newRow("music: composer")
            << text(ss::sig_music_table_cell_right_clicked) << u"music"_s << autumn.split(u'|')
            << u"Search for Composer"_s << u"MusicContextSearchMenu"_s << music_entries
            << QStringList{u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"Index"_s;
        QTest::newRow("music: dismissed")
            << text(ss::sig_music_table_cell_right_clicked) << u"music"_s << autumn.split(u'|')
            << QString() << u"MusicContextSearchMenu"_s << music_entries << QStringList()
            << QString();
        // The album is the only value of the new search. As with an artist alone, the tables that
        // cannot match it are sent empty and lose their former rows.
        QTest::newRow("audio: album empties every table but audio")
            << text(ss::sig_audio_table_cell_right_clicked) << u"audio"_s
            << u"Blue Bossa|Joe Henderson Quartet|Page One|c/bb.mp3"_s.split(u'|')
            << u"Search for Album"_s << u"AudioContextSearchMenu"_s << audio_entries
            << QStringList{u"0"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"Audio"_s;
        // The search from the menu runs without the join flag: the index stays at 0, whereas
        // search_run_data() has three index titles for this artist with the flag on.
        QTest::newRow("audio: artist")
            << text(ss::sig_audio_table_cell_right_clicked) << u"audio"_s
            << u"autumn leaves|Cannonball|Somethin Else|b/al.flac"_s.split(u'|')
            << u"Search for Artist"_s << u"AudioContextSearchMenu"_s << audio_entries
            << QStringList{u"0"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s} << u"Audio"_s;
        // The cell is empty, so the search runs with no value at all and ends like the "every
        // value empty" row: seven empty tables and no change of tab.
        QTest::newRow("midi without a composer: composer search finds nothing")
            << text(ss::sig_midi_table_cell_right_clicked) << u"midi"_s
            << u"Blue Bossa|~|Jazz|Blue_Bossa.mid"_s.split(u'|') << u"Search for Composer"_s
            << u"engraveMenu"_s << midi_entries << zero << QString();
        QTest::newRow("midi: title")
            << text(ss::sig_midi_table_cell_right_clicked) << u"midi"_s
            << u"Greensleeves|Traditional|Folk|Greensleeves.mid"_s.split(u'|')
            << u"Search for Title"_s << u"engraveMenu"_s << midi_entries
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s} << u"Midi"_s;
        QTest::newRow("chordpro: artist, the audio menu's name")
            << text(ss::sig_chordpro_table_cell_right_clicked) << u"chordpro"_s
            << u"Blue Moon|Billie Holiday|Billie Holiday/BlueMoon.cho"_s.split(u'|')
            << u"Search for Artist"_s << u"AudioContextSearchMenu"_s << chord_entries
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"1"_s, u"0"_s, u"0"_s} << u"Chord"_s;
    }

    void context_menus()
    {
        QFETCH(QString, signal);
        QFETCH(QString, table);
        QFETCH(QStringList, cells);
        QFETCH(QString, choice);
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, tables);
        QFETCH(QString, tab);
        {
            PopupAnswer answer(choice);
            // Returns after the menu has closed and the chosen search has finished, so the answer
            // and the log can be read directly afterwards. The block also ends the PopupAnswer
            // before the log is checked.
            emit_signal(signal, {QPoint(40, 40), QVariant::fromValue(record(table, cells))});
            QCOMPARE(answer.object_name, menu);
            QCOMPARE(answer.entries, entries);
        }
        // A dismissed menu must leave no trace at all, so here the whole log is compared and not
        // only the table lines.
        if (tables.isEmpty()) {
            QCOMPARE(m_log, QStringList());
            return;
        }
        QStringList sent;
        for (const QString &line : m_log) {
            // Takes what follows the first colon: "sig_midi_table_data:1" adds "1".
            if (line.contains(u"_table_data:"_s))
                sent << line.section(u':', 1);
        }
        QCOMPARE(sent, tables);
        QCOMPARE(m_log.filter(QRegularExpression(u"^tab:"_s)),
                 tab.isEmpty() ? QStringList() : QStringList{u"tab:"_s % tab});
    }

    // ------------------------------------------------------------ engraving

    void engraving_shows_the_score_and_removes_it()
    {
        const QString program = stub(u"mscore-ok"_s, 0);
        QVERIFY(!program.isEmpty());
        setting(u"musescore_program"_s, program);
        bool existed_while_shown = false;
        m_on_showFt = [&existed_while_shown](const QVariantList &args) {
            // The file is looked at while the request is being sent, because it is removed
            // afterwards; a check after the emission would come too late.
            existed_while_shown = QFileInfo(args.value(0).toString()).size() > 0;
        };
        {
            PopupAnswer answer(u"Engrave Score"_s);
            emit_signal(text(ss::sig_midi_table_cell_right_clicked),
                        {QPoint(10, 10), QVariant::fromValue(record(
                                             u"midi"_s, u"Tune|~|Blue|Tune.mid"_s.split(u'|')))});
        }
        // The program runs alongside the test, and its completion arrives as a signal. The macro
        // keeps the event loop going until the slot for that signal has sent the request.
        QTRY_VERIFY(m_last.contains(text(ss::sig_showFt)));
        const QStringList args =
            tw_test::read_text(path(u"mscore-ok.args"_s)).split(u'\n', Qt::SkipEmptyParts);
        // The stub ends its last line with a newline as well; skipping empty parts keeps that from
        // counting as a fourth argument.
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.value(0), u"-o"_s);
        QVERIFY2(args.value(1).startsWith(temp_dir() % u"/tarnwick-score-"_s) &&
                     args.value(1).endsWith(u".pdf"_s),
                 qPrintable(args.value(1)));
        QCOMPARE(args.value(2), path(u"midi_file_root/Blue/Tune.mid"_s));
        QVERIFY(existed_while_shown);
        QCOMPARE(m_log.filter(QRegularExpression(u"^(tab|sig_showFt):"_s)),
                 (QStringList{u"tab:Viewer"_s,
                              u"sig_showFt:"_s % args.value(1) % u"|~|Converted From Midi"_s}));
        // Checked without a retry: by the time the handling of the completion has returned, the
        // file must be gone.
        QCOMPARE(score_files(), QStringList());
    }

    void engraving_that_fails_leaves_nothing()
    {
        // The stub copies the PDF before it exits with 3, so there is a real file to clean up, and
        // its presence must not be taken for success.
        const QString program = stub(u"mscore-fails"_s, 3);
        setting(u"musescore_program"_s, program);
        tw_actions::engrave_midi(record(u"midi"_s, u"Tune|~|Blue|Tune.mid"_s.split(u'|')));
        // engrave_midi() has returned but the program's end has not been handled yet, since that
        // needs the event loop. The temporary file therefore already exists at this point.
        QCOMPARE(score_files().size(), 1); // the command's file while it runs
        QTRY_VERIFY(!m_log.filter(QRegularExpression(u"^critical:"_s)).isEmpty());
        // Waits, because the failure box and the removal of the file need not come in that order.
        QTRY_COMPARE(score_files(), QStringList());
        QVERIFY(!m_last.contains(text(ss::sig_showFt)));
        QVERIFY(m_log.filter(QRegularExpression(u"^tab:"_s)).isEmpty());
    }

    void engraving_program_not_found_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("named");
        // The angle brackets show that the name is escaped before it goes into the warning, where
        // it would otherwise be read as markup.
        QTest::newRow("a name not on PATH")
            << u"no-such-mscore-<4>"_s << u"no-such-mscore-&lt;4&gt;"_s;
        QTest::newRow("a path that is not executable") << u"@/plain"_s << u"@/plain"_s;
        QTest::newRow("the default when unset") << QString() << u"mscore"_s;
    }

    void engraving_program_not_found()
    {
        QFETCH(QString, program);
        QFETCH(QString, named);
        tw_test::write_bytes(path(u"plain"_s), "not a program\n");
        const QByteArray saved_path = qgetenv("PATH");
        // Points the search for programs at a folder without any, so that the "mscore" of the last
        // row is not found even on a machine that has it installed.
        qputenv("PATH", path(u"empty-bin"_s).toUtf8());
        setting(u"musescore_program"_s, program.replace(u'@', m_dir.path()));
        tw_actions::engrave_midi(record(u"midi"_s, u"Tune|~|Blue|Tune.mid"_s.split(u'|')));
        // Restored before the first check, because a failed check leaves the function and the
        // stubs of later tests need sleep and cp from the normal PATH.
        qputenv("PATH", saved_path);
        QCOMPARE(m_log, QStringList{u"warn:Midi to PDF conversion program, '"_s %
                                    named.replace(u'@', m_dir.path()) % u"', not found."_s});
        QCOMPARE(score_files(), QStringList());
        // The name is checked before the runner is used, so no worker may be busy. There may be no
        // worker thread at all, if no command has run yet, or one left from an earlier test.
        QVERIFY(!m_services.commands().worker_thread() ||
                !m_services.commands().worker_thread()->isRunning());
    }

    // A table build runs: the engraving is refused with the runner's warning, leaves
    // no file, and the build goes on to its own end.
    void engraving_refused_while_a_database_command_runs()
    {
        const QString release = path(u"release-build"_s);
        const QString build = path(u"fake-build"_s);
        QVERIFY(tw_test::try_write_script(build, "while [ ! -e \"" + release.toUtf8() +
                                                     "\" ]; do sleep 0.05; done\n"));
        setting(u"musescore_program"_s, stub(u"mscore-refused"_s, 0));
        QVERIFY(m_services.commands().run_external_command({build, u"build_tables"_s, u"--all"_s}));
        // Whatever the start of the build logged is dropped, so that the size of 1 below refers to
        // the refusal alone.
        m_log.clear();
        tw_actions::engrave_midi(record(u"midi"_s, u"Tune|~|Blue|Tune.mid"_s.split(u'|')));
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.value(0).startsWith(u"warn:A database command is running"_s),
                 qPrintable(m_log.value(0)));
        QCOMPARE(score_files(), QStringList());
        // The stub writes this file as its first step, so its absence shows that the program was
        // not started, not merely that its result was ignored.
        QVERIFY(!QFile::exists(path(u"mscore-refused.args"_s)));
        // Shows that the build was running the whole time, and that the refused engraving neither
        // stopped it nor reset the runner's state.
        QVERIFY(m_services.commands().database_command_running());
        tw_test::write_bytes(release);
        QTRY_VERIFY(!m_services.commands().database_command_running());
        QVERIFY(m_log.filter(QRegularExpression(u"^critical:"_s)).isEmpty());
    }

    // A runner that goes before the engraving has completed (the application quits)
    // still takes the temporary file with it.
    void engraving_file_removed_when_the_runner_goes()
    {
        // This file is never written in the test, so the program is still waiting when its runner
        // is destroyed and the engraving cannot have completed first.
        const QString release = path(u"release-score"_s);
        setting(u"musescore_program"_s, stub(u"mscore-slow"_s, 0, release));
        // A runner of its own, so that destroying it leaves the one of m_services intact for other
        // tests. The store gets just a pointer; the ownership stays here.
        auto runner = std::make_unique<ExternalCommands>();
        runner->push_wait_cursor = {};
        runner->pop_wait_cursor = {};
        Store().set_service(u"commands"_s, runner.get());
        tw_actions::engrave_midi(record(u"midi"_s, u"Tune|~|Blue|Tune.mid"_s.split(u'|')));
        QCOMPARE(score_files().size(), 1);
        // Waits until the program has really started. Destroying the runner earlier would test a
        // command that was not yet running.
        QTRY_VERIFY(QFile::exists(path(u"mscore-slow.args"_s)));
        runner.reset();
        // The store's entry has to point to a living runner again before the checks below, as a
        // failed check ends the function and other tests would use the entry.
        Store().set_service(u"commands"_s, &m_services.commands());
        QCOMPARE(score_files(), QStringList());
        QVERIFY(!m_last.contains(text(ss::sig_showFt)));
    }
};

// Needs a full QApplication, unlike a test without widgets: the context menus are real popups that
// receive key events.
QTEST_MAIN(TestTwActions)
#include "test_tw_actions.moc"
