// The PDF handler on a bus of the process, in front of a spy viewer that accepts a
// document by announcing its page count (or refuses it by staying silent) and that
// announces the pages it moves to as the real one does, over a real SQLite index
// (the searches' fixture). Each case is a short script of requests, and what the
// handler sent is compared, in order, with every signal's payload and the records
// written as the record file writes them. The real program is run once to see the
// quick-start guide reach the viewer at its start.

#include "media/tw_media_pdf.h"

#include "core/SignalManager.h"
#include "core/SignalRecorder.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "resources/tw_resources_rc.h"
#include "search/search_signals.h"
#include "shell/shell_signals.h"
#include "tests/search/search_fixture.h"
#include "tests/support/capture_streams.h"
#include "tests/support/message_recorder.h"
#include "tests/support/run_tool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace ms = media_signals;
namespace ss = search_signals;

namespace {

// The bus takes signal and slot names as QString while the name constants are char16_t pointers.
// fromUtf16 without a length reads up to the terminating zero, so the argument has to be
// zero-terminated.
QString name(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The music root of the requests; the spy viewer opens nothing, so no file is there.
const QString root = u"/music"_s;

// A payload as the log shows it: texts as they are (line ends as "\n"), anything else
// as the record file writes it.
QString shown(const QVariant &value)
{
    // Replacing the line end by a backslash and an n keeps a two-line text on one log line:
    // "Real/" and "RealBook.pdf" on two lines become "Real/\nRealBook.pdf" in the log.
    if (value.typeId() == QMetaType::QString)
        return value.toString().replace(u'\n', u"\\n"_s);
    // The same two recorder functions write the record file, so numbers, lists and missing values
    // look here as they do there: the integer 1 is logged as 1 and an empty list as [].
    return QString::fromStdString(
        signal_recorder::json_text(signal_recorder::make_json_safe(value)));
}

// The nine clearing emissions that begin every accepted show.
QStringList cleared()
{
    // The order counts, because the log is compared as a list. In the expected logs these nine
    // lines stand right after the "load" line of an accepted document, and they are absent when
    // the viewer refuses it.
    return {u"title|"_s, u"file|"_s,  u"page|"_s,   u"sheet|"_s,   u"toc|[]"_s,
            u"canon|"_s, u"local|"_s, u"srcs|[]"_s, u"visible|0"_s};
}

// The text "null" stands for a missing value and stays unquoted; other text gets quotes and no
// escaping. The values passed in must therefore hold no quote, backslash or non-ASCII letter,
// which the recorder would write differently.
QString json_text_or_null(const QString &text)
{
    return text == u"null"_s ? text : u"\""_s % text % u"\""_s;
}

// The current-page record as the record file writes it; "null" for a missing value.
QString record(const QString &titles, const QString &canonical, const QString &src,
               const QString &local, const QString &sheet, int page, const QString &file,
               const QString &mode)
{
    // `titles` is inserted as it is, so the caller passes a finished JSON array such as
    // ["Caravan"]. The page goes in as a bare number, while file and mode are quoted without a
    // null form. The key order is part of the comparison.
    return u"record|{\"titles\": "_s % titles % u", \"canonical\": "_s %
           json_text_or_null(canonical) % u", \"src\": "_s % json_text_or_null(src) %
           u", \"local\": "_s % json_text_or_null(local) % u", \"sheet\": "_s %
           json_text_or_null(sheet) % u", \"page\": "_s % QString::number(page) %
           u", \"file\": \""_s % file % u"\", \"mode\": \""_s % mode % u"\"}"_s;
}

// The table of contents of "Orv Real", as the handler sends it.
const QString orv_toc =
    u"toc|[[\"Autumn Leaves\", \"7\"], [\"Autumn Leaves (Vocal)\", \"25\"], [\"Autumnal\", "
    "\"40\"], [\"Blue Bossa\", \"11\"], [\"Body and Soul\", \"12a\"], [\"Bossa\", \"11\"], "
    "[\"Bye-Bye Blackbird\", \"10\"], [\"Caravan\", \"9\"], [\"Falling Leaves\", \"8\"], [\"In "
    "Autumn\", \"\"]]"_s;

// Sheet 11 carries two titles in this fixture, "Blue Bossa" and "Bossa", yet the expected audio
// list has a single row.
const QString blue_bossa_audio =
    u"audio|[[\"Blue Bossa\", \"Joe Henderson Quartet\", \"c/bb.mp3\"]]"_s;
// Both titles of the sheet find the same files: each is listed once per title.
const QString blue_bossa_midi =
    u"midi|[[\"Jazz\", \"Blue Bossa - take 2.mid\"], [\"Jazz\", \"Blue Bossa.mid\"], [\"Jazz\", "
    "\"Blue_Bossa.mid\"], [\"Jazz\", \"Blue Bossa - take 2.mid\"], [\"Jazz\", \"Blue "
    "Bossa.mid\"], [\"Jazz\", \"Blue_Bossa.mid\"]]"_s;

// This is the message up to its first ":<br>". The recorder in requests() cuts off what follows,
// so the comparison doesn't depend on the rest of the message.
const QString warning = u"warn|A look-up in the database for the page on screen failed"_s;

} // namespace

// Qt Test runs the private slots in the order of their declaration, between initTestCase and
// cleanupTestCase. One bus, one handler and one spy viewer serve all the cases, so the handler's
// state passes from one case to the next, while the log, the viewer's page count and the database
// are renewed for each row of requests().
class TestPdfHandler : public QObject {
    Q_OBJECT

private:
    // It owns the bus that the handler and the spies use. Being declared before m_pdf, it is
    // destroyed after it.
    Services m_services;
    QTemporaryDir m_dir;
    // The handler and the test share this object: the handler fills it in, and the "info" spy
    // reads it when the handler announces that it can be shown.
    FileInfo m_file_info;
    std::unique_ptr<PDF> m_pdf;
    // The spies, the spy viewer, the tab hook and the warning recorder write to this one list, so
    // the order between different signals is checked, not just the order within one.
    QStringList m_log;
    // The spy viewer's page count for the documents it accepts; none: it refuses.
    std::optional<int> m_viewer_pages = 40;
    // Numbers the database copies. The name has to be new each time, since QFile::copy doesn't
    // overwrite an existing file.
    int m_copy = 0;

    SigMan &bus() { return m_services.sigman(); }

    void log(const QString &line) { m_log << line; }

    // A spy slot for one signal of the handler's, logging under `label`.
    void spy(const char16_t *signal, PayloadKinds kinds, const QString &label, bool register_it)
    {
        const QString signal_name = name(signal);
        if (register_it)
            bus().register_signal(signal_name, kinds);
        QStringList parameters;
        // One parameter name for each payload kind: a signal with three kinds gets arg0, arg1 and
        // arg2.
        for (size_t i = 0; i < kinds.size(); ++i)
            parameters << u"arg%1"_s.arg(i);
        // The slot's name is derived from the signal's, which keeps the spies apart on the bus as
        // long as a signal is spied on once.
        const QString slot = u"spy_"_s % signal_name;
        bus().register_slot(slot,
                            BusSlot::of(slot, parameters, [this, label](const QVariantList &a) {
                                // The label comes first, so an emission of "Page: 1 of 40" under
                                // "page" is logged as "page|Page: 1 of 40", and an empty text
                                // leaves just "page|".
                                QStringList parts{label};
                                for (const QVariant &value : a)
                                    parts << shown(value);
                                log(parts.join(u'|'));
                            }));
        bus().connect(signal_name, slot);
    }

    // A fresh copy of the fixture database for each case, so that a case that breaks
    // a table leaves the next one whole.
    void open_fresh_database()
    {
        // The counter is raised before its use, so the first copy is case1.db. The source is the
        // file that initTestCase filled; it is copied and not opened here, so "break" steps don't
        // reach it.
        const QString copy = m_dir.filePath(u"case%1.db"_s.arg(++m_copy));
        QVERIFY(QFile::copy(m_dir.filePath(u"Tarnwick.db"_s), copy));
        // From here on the look-ups go to the new copy, and so do the "break" and "mend" steps,
        // which run on the current connection.
        Store().fb()->set_database(DbConnection::open_sqlite(copy));
    }

    // The fields of an "Fi" step go by position: 1 file, 2 page, 3 canonical, 4 local, 5 src, 6
    // title, 7 sheet. "Fi|Real/RealBook.pdf|11|Real Book|Orv Real|Orv|Blue Bossa|11" so gives page
    // "11", src "Orv" and title "Blue Bossa". The page stays text, which lets a script send "12a"
    // or nothing. A field that the step leaves out becomes an empty text.
    getDataNewPtr music_row(const QStringList &f)
    {
        // title, composer, canonical, page, sheet, src, local, file: a music-index row.
        return getDataNew::from_pairs({{u"title"_s, f.value(6)},
                                       {u"composer"_s, QString()},
                                       {u"canonical"_s, f.value(3)},
                                       {u"page"_s, f.value(2)},
                                       {u"sheet"_s, f.value(7)},
                                       {u"src"_s, f.value(5)},
                                       {u"local"_s, f.value(4)},
                                       {u"file"_s, f.value(1)}});
    }

    // One step of a case's script, sent as the program's other parts send it.
    void run_step(const QString &step)
    {
        // split keeps empty parts, so "Ft|/t/m.pdf||Manual" has an empty field 2 and "Manual" in
        // field 3. A value can't contain '|' itself.
        const QStringList f = step.split(u'|');
        const QString verb = f.value(0);
        if (verb == u"Ft"_s) {
            // The fields are the document's path, the path to display and the title. The second
            // and third may be empty: the cases then expect the document's own path and "No title
            // given".
            bus().emit_signal(name(ss::sig_showFt), {f.value(1), f.value(2), f.value(3)});
        } else if (verb == u"Fs"_s) {
            // The request carries the full path and the path below the music root:
            // "Fs|Loose/Unknown.pdf" sends "/music/Loose/Unknown.pdf" and "Loose/Unknown.pdf".
            bus().emit_signal(name(ss::sig_showFs),
                              {QString(root % u'/' % f.value(1)), f.value(1)});
        } else if (verb == u"Fi"_s) {
            // The row travels as an object inside the QVariant, next to the full path, so the
            // handler gets the index's values along with the file to load.
            bus().emit_signal(name(ss::sig_showFi), {QString(root % u'/' % f.value(1)),
                                                     QVariant::fromValue(music_row(f))});
        } else if (verb == u"page"_s) {
            // Plays the user paging in the viewer: the page is counted from 1, as in the viewer's
            // own announcements, and no "change" line is logged.
            bus().emit_signal(name(ms::sig_pdf_page_changed), {f.value(1).toInt()});
        } else if (verb == u"src"_s) {
            // The number is an index from 0 into the list of sources last sent: with ["Orv",
            // "Vlk"], "src|1" chooses Vlk.
            bus().emit_signal(name(shell_signals::sig_src_offset_changed), {f.value(1).toInt()});
        } else if (verb == u"toc"_s) {
            bus().emit_signal(name(ss::sig_toc_cell_clicked), {f.value(1), f.value(2)});
        } else if (verb == u"refuse"_s) {
            // Holds for the rest of the script; requests() sets the count back to 40 before the
            // next row.
            m_viewer_pages.reset();
        } else if (verb == u"break"_s) {
            // With the table renamed, a query that names it fails, which gives a real database
            // error at a chosen look-up. A table name can't be bound as a parameter, so it is put
            // into the statement's text.
            FB::dc()->execute(u"ALTER TABLE "_s % f.value(1) % u" RENAME TO broken_"_s %
                              f.value(1));
        } else if (verb == u"mend"_s) {
            // Takes the same table name as "break" and gives the table its old name back, with its
            // rows untouched.
            FB::dc()->execute(u"ALTER TABLE broken_"_s % f.value(1) % u" RENAME TO "_s %
                              f.value(1));
        } else if (verb == u"--"_s) {
            // Forgets what the steps so far have logged, so that the expected list starts with the
            // step that the case is about.
            m_log.clear();
        } else {
            // A misspelt verb fails the case. Otherwise a script that expects an empty log would
            // pass without having sent anything.
            QFAIL(qPrintable(u"unknown step "_s % step));
        }
    }

private slots:
    // The order matters: the services bring the bus, the signals are registered and the spy viewer
    // is connected before the handler is made, and the requests are wired to the handler's slots
    // last.
    void initTestCase()
    {
        // The quick-start case reads its document from a ":/" path, so the resources have to be in
        // place before a request is sent.
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        // Both folders lie in the temporary directory, which is removed with the test object.
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        {
            // This connection lives in a block of its own, so it is out of scope before the first
            // case copies the file.
            auto conn = DbConnection::open_sqlite(m_dir.filePath(u"Tarnwick.db"_s));
            search_fixture::create(*conn);
            DbCursor *c = conn->cursor(false);
            // A mapped book that no source with a priority indexes.
            c->execute(u"INSERT INTO canonical2file (canonical, file) VALUES (?, ?)"_s,
                       {u"Unindexed Book"_s, u"Unindexed.pdf"_s});
            c->execute(u"INSERT INTO local2canonical (canonical, src, local) VALUES (?, ?, ?)"_s,
                       {u"Unindexed Book"_s, u"Nop"_s, u"Nop Local"_s});
            // A second title on the sheet of "Blue Bossa" that finds the same MIDI files.
            c->execute(u"INSERT INTO titles_distinct (title, title_id) VALUES (?, ?)"_s,
                       {u"Bossa"_s, 9999});
            // The title_id 9999 ties the new title to sheet 11 of "Orv Real". A show of that sheet
            // so has two titles, and the panel's text for it is "Blue Bossa" and "Bossa" on two
            // lines.
            c->execute(u"INSERT INTO titles (src, local, title_id, sheet) VALUES (?, ?, ?, ?)"_s,
                       {u"Orv"_s, u"Orv Real"_s, 9999, u"11"_s});
            // In SQLite's write-ahead mode, new rows can still be in the separate -wal file.
            // open_fresh_database copies the .db file alone, so the checkpoint first moves them
            // all into it; without it a copy could lack the rows inserted here.
            c->execute(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
        }

        // Each of these is a list of one kind, which is what a signal with one argument needs. The
        // wiring below takes T[0] and O[0] out of them to build longer lists.
        const PayloadKinds T{PayloadKind::Text}, O{PayloadKind::Object}, I{PayloadKind::Integer};
        // What the handler sends; the holder of the application-wide signals and the
        // set list register them in the program.
        spy(ms::sig_update_meta_title, T, u"title"_s, true);
        spy(ms::sig_update_meta_file, T, u"file"_s, true);
        spy(ms::sig_update_meta_page, T, u"page"_s, true);
        spy(ms::sig_update_meta_sheet, T, u"sheet"_s, true);
        spy(ms::sig_update_meta_toc, O, u"toc"_s, true);
        spy(ms::sig_update_meta_canon, T, u"canon"_s, true);
        spy(ms::sig_update_meta_local, T, u"local"_s, true);
        spy(ms::sig_update_src_offset, O, u"srcs"_s, true);
        spy(ms::sig_update_meta_current_audio, O, u"audio"_s, true);
        spy(ms::sig_update_meta_current_midi, O, u"midi"_s, true);
        // The payload is an object, so the spy logs it as JSON text; record() builds the text to
        // compare with.
        spy(ss::sig_setlist_current_data, O, u"record"_s, true);
        spy(core_signals::sig_search_results, T, u"status"_s, true);
        bus().register_signal(name(ms::sig_show_file_info), T);
        bus().register_slot(u"spy_info"_s,
                            BusSlot::of(u"spy_info"_s, {u"text"_s}, [this](const QVariantList &) {
                                log(u"info|"_s % m_file_info.path() % u"|"_s %
                                    m_file_info.relpath().value_or(u"<none>"_s));
                            }));
        bus().connect(name(ms::sig_show_file_info), u"spy_info"_s);

        // The spy viewer.
        bus().register_signal(name(ms::sig_load_pdf),
                              {PayloadKind::Object, PayloadKind::Text, PayloadKind::Integer});
        bus().register_signal(name(ms::sig_change_pdf_page), I);
        bus().register_signal(name(ms::sig_pdf_changed), I);
        bus().register_signal(name(ms::sig_pdf_page_changed), I);
        // The spy viewer's answer is its page count, emitted from inside this slot. The handler's
        // request has then not yet returned, so the handler can tell a refusal by the silence once
        // it does.
        bus().register_slot(
            name(ms::slot_load_pdf),
            BusSlot::of(
                u"load_pdf"_s, {u"stream"_s, u"file"_s, u"page"_s}, [this](const QVariantList &a) {
                    QString stream = u"none"_s;
                    // "none" means that the first argument holds no stream. The cases expect it
                    // for plain file paths, where the handler sends just the path, and a stream
                    // for ":/" paths.
                    if (a.value(0).metaType() == QMetaType::fromType<ByteStreamPtr>()) {
                        // peek asks for up to 1 << 24 = 16,777,216 bytes and, unlike a read,
                        // leaves the stream's position as it is.
                        const QByteArray bytes = a.value(0).value<ByteStreamPtr>()->peek(1 << 24);
                        // The empty case is tested first, because an empty array doesn't start
                        // with "%PDF-" and would otherwise be logged as "other bytes".
                        stream = bytes.isEmpty()             ? u"empty bytes"_s
                                 : bytes.startsWith("%PDF-") ? u"PDF bytes"_s
                                                             : u"other bytes"_s;
                    }
                    // Logged before the announcement, so the "load" line comes ahead of whatever
                    // the handler sends in answer to it.
                    log(u"load|"_s % stream % u"|"_s % a.value(1).toString() % u"|"_s %
                        QString::number(a.value(2).toInt()));
                    if (m_viewer_pages)
                        bus().emit_signal(name(ms::sig_pdf_changed), {*m_viewer_pages});
                }));
        bus().register_slot(
            name(ms::slot_change_pdf_page),
            BusSlot::of(u"change_pdf_page"_s, {u"page"_s}, [this](const QVariantList &a) {
                // This signal counts pages from 0, while the announcement counts from 1: a request
                // for 8 is answered by page 9. With 40 pages, 0 to 39 are answered, and 41 is
                // logged but gets no answer.
                const int page = a.value(0).toInt();
                log(u"change|"_s % QString::number(page));
                // The real viewer shows its out-of-range text and announces nothing.
                if (m_viewer_pages && page >= 0 && page < *m_viewer_pages)
                    bus().emit_signal(name(ms::sig_pdf_page_changed), {page + 1});
            }));
        bus().connect(name(ms::sig_load_pdf), name(ms::slot_load_pdf));
        bus().connect(name(ms::sig_change_pdf_page), name(ms::slot_change_pdf_page));

        // The handler, and the requests wired to it as the program wires them.
        m_pdf = std::make_unique<PDF>(m_file_info);
        // Unlike the spies above, this one comes after the handler has been made and doesn't
        // register the signal itself.
        spy(ms::sig_set_src_offset_visible, I, u"visible"_s, false);
        // Each entry joins a request or an announcement to the handler's slot for it. An empty
        // list of kinds marks the two viewer signals that were registered above for the spy
        // viewer.
        for (const auto &[signal, slot, kinds] :
             std::vector<std::tuple<const char16_t *, const char16_t *, PayloadKinds>>{
                 {ms::sig_pdf_page_changed, ms::slot_pdf_page_changed, {}},
                 {ms::sig_pdf_changed, ms::slot_pdf_changed, {}},
                 {shell_signals::sig_src_offset_changed, ms::slot_src_offset_changed, I},
                 {ss::sig_toc_cell_clicked, ms::slot_toc_cell_clicked, {T[0], T[0]}},
                 {ss::sig_showFt, ms::slot_showFt, {T[0], T[0], T[0]}},
                 {ss::sig_showFs, ms::slot_showFs, {T[0], T[0]}},
                 {ss::sig_showFi, ms::slot_showFi, {T[0], O[0]}}}) {
            // The signals with kinds are registered here, before their connection; the two without
            // are on the bus already and are not registered a second time.
            if (!kinds.empty())
                bus().register_signal(name(signal), kinds);
            bus().connect(name(signal), name(slot));
        }
        // Takes the place of the window's tabs: the handler's call to select a tab becomes a log
        // line, "tab|2" after a choice in the table of contents.
        store_hooks::set_select_tab([this](int tab) { log(u"tab|"_s % QString::number(tab)); });
    }

    void cleanupTestCase()
    {
        // The hook holds a pointer to this test object and would outlive it, so it is emptied
        // first.
        store_hooks::set_select_tab({});
        // The handler goes while the bus and the file information it was given still exist.
        m_pdf.reset();
    }

    // The texts are made while the table is being built; panel_texts() only compares them. The
    // functions under test take plain values and need neither the bus nor the database.
    void panel_texts_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        using namespace pdf_handler;
        // The cut is after the last '/', which stays on the first line: "Books/Jazz/Real Book.pdf"
        // gives "Books/Jazz/" and "Real Book.pdf".
        QTest::newRow("file: folders on the first line, the name on the second")
            << filename_text(u"Books/Jazz/Real Book.pdf"_s) << u"Books/Jazz/\nReal Book.pdf"_s;
        QTest::newRow("file: no folder, an empty second line")
            << filename_text(u"Real Book.pdf"_s) << u"Real Book.pdf\n"_s;
        QTest::newRow("file: only '/' divides")
            << filename_text(u"C:\\Books\\a.pdf"_s) << u"C:\\Books\\a.pdf\n"_s;
        QTest::newRow("file: a final '/' leaves the second line empty")
            << filename_text(u"Books/"_s) << u"Books/\n"_s;
        // The two parts are escaped as HTML text, while the line end between them stays a real
        // line end.
        QTest::newRow("file: escaped")
            << filename_text(u"R&B <1>/x&y.pdf"_s) << u"R&amp;B &lt;1&gt;/\nx&amp;y.pdf"_s;
        // The arguments are the local name and then the source; the panel shows them as "local -
        // source".
        QTest::newRow("local: escaped")
            << local_text(u"Tom & <Jerry>"_s, u"T&J"_s) << u"Tom &amp; &lt;Jerry&gt; - T&amp;J"_s;
        QTest::newRow("titles: a line each, escaped")
            << titles_text({u"Blue Bossa"_s, u"Me & <You>"_s})
            << u"Blue Bossa\nMe &amp; &lt;You&gt;"_s;
        QTest::newRow("page: known count") << page_text(3, 12) << u"Page: 3 of 12"_s;
        // A missing page count is written as the word None and not left out.
        QTest::newRow("page: unknown count") << page_text(3, std::nullopt) << u"Page: 3 of None"_s;
        QTest::newRow("sheet") << sheet_text(u"12"_s) << u"Sheet/Title: 12"_s;
    }

    void panel_texts()
    {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    void whole_page_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page"); // 0: none
        QTest::newRow("number") << u"12"_s << 12;
        QTest::newRow("blanks around") << u" 7 "_s << 7;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("letter after") << u"12a"_s << 0;
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("negative") << u"-3"_s << 0;
        QTest::newRow("decimal") << u"2.5"_s << 0;
    }

    void whole_page()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        // A text that yields no page becomes 0 here, which is how the table writes "none".
        QCOMPARE(pdf_handler::whole_page(text).value_or(0), page);
    }

    // The record goes to the set list as it is and, through the record file, as
    // JSON; both ways give the same record back.
    void the_record_survives_the_record_file()
    {
        const PDF::Data data{{u"Blue Bossa"_s, u"Caf\u00e9 & Co"_s},
                             u"Real Book"_s,
                             u"Orv"_s,
                             u"Orv Real"_s,
                             u"11"_s,
                             11,
                             u"Real/RealBook.pdf"_s,
                             u"Fi"_s};
        // The counterpart of `data`: the four optional fields are missing, so they go out as null
        // and have to come back as missing, not as empty texts.
        const PDF::Data manual{{u"None"_s},
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               1,
                               u":/Documentation/quickstart.pdf"_s,
                               u"Ft"_s};
        for (const PDF::Data &original : {data, manual}) {
            const QVariant sent = original.to_variant();
            // The direct way, as the set list receives it: the variant is read back without
            // passing through text.
            QCOMPARE(PDF::Data::from_variant(sent), std::optional<PDF::Data>(original));
            const std::string line =
                signal_recorder::json_text(signal_recorder::make_json_safe(sent));
            signal_recorder::TraceState trace;
            // The way through the record file: the variant becomes one line of JSON, the line is
            // parsed, and unsanitize turns it into a variant again. That variant need not have the
            // same inner types as the one sent, yet from_variant has to read the same record from
            // it.
            const QVariant replayed =
                signal_recorder::unsanitize(nlohmann::ordered_json::parse(line), trace);
            QCOMPARE(PDF::Data::from_variant(replayed), std::optional<PDF::Data>(original));
        }
        // Pins the exact text, including the order of the keys, which record() above relies on.
        QCOMPARE(QString::fromStdString(signal_recorder::json_text(
                     signal_recorder::make_json_safe(data.to_variant()))),
                 u"{\"titles\": [\"Blue Bossa\", \"Caf\\u00e9 & Co\"], \"canonical\": \"Real "
                 "Book\", \"src\": \"Orv\", \"local\": \"Orv Real\", \"sheet\": \"11\", "
                 "\"page\": 11, \"file\": \"Real/RealBook.pdf\", \"mode\": \"Fi\"}"_s);
        // What isn't a complete record gives no value at all: neither a bare text nor a map that
        // has only the titles.
        QCOMPARE(PDF::Data::from_variant(QVariant(u"Real Book"_s)), std::nullopt);
        QCOMPARE(PDF::Data::from_variant(QVariant(QVariantMap{{u"titles"_s, QStringList()}})),
                 std::nullopt);
    }

    // Before any show there is no page hook: a page announcement says so and changes
    // nothing. (This case runs first.)
    void a_page_change_before_any_show_changes_nothing()
    {
        m_log.clear();
        // The output streams are captured because the message for a missing hook goes there and
        // not to the bus.
        const tw_test::Outcome outcome = tw_test::run_captured([this] { run_step(u"page|3"_s); });
        QVERIFY2(outcome.out.startsWith(u"PROGRAM ERROR:"_s), qPrintable(outcome.out));
        // One line end means one message for the one announcement.
        QCOMPARE(outcome.out.count(u'\n'), 1);
        QCOMPARE(m_log, QStringList());
        QCOMPARE(m_pdf->mode(), PDF::Mode::None);
    }

    // An accepted show reads as: the "load" line, the nine clearing lines, the lines about the
    // file and the book, then the page's block, which runs from "page" to "record". A later page
    // change repeats just that block. Within it, "local" appears when a source is in use, and
    // "title" is absent after an Ft show.
    void requests_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        const QString qs = u":/Documentation/quickstart.pdf"_s;
        // The given title goes to the panel alone; the record's titles are ["None"]. With the
        // second field empty, the full path is also the displayed one, so "info" has it twice.
        QTest::newRow("quick-start guide: the resource's bytes, the given title")
            << QStringList{u"Ft|"_s % qs % u"||Tarnwick-Qt Quick-Start Guide"_s}
            << QStringList{u"load|PDF bytes|"_s % qs % u"|1"_s} + cleared() +
                   QStringList{u"file|:/Documentation/\\nquickstart.pdf"_s,
                               u"title|Tarnwick-Qt Quick-Start Guide"_s,
                               u"info|"_s % qs % u"|"_s % qs,
                               u"page|Page: 1 of 40"_s,
                               u"sheet|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, qs, u"Ft"_s)};
        // The change to page 3 sends no "title" line, so the panel keeps "No title given". The
        // panel's page text follows the viewer, but the record still says 1.
        QTest::newRow("Ft without a title: the title stays while paging, the record's page is 1")
            << QStringList{u"Ft|/tmp/t/chart.pdf|Songs/Blue Moon.cho|"_s, u"page|3"_s}
            << QStringList{u"load|none|/tmp/t/chart.pdf|1"_s} + cleared() +
                   QStringList{u"file|Songs/\\nBlue Moon.cho"_s,
                               u"title|No title given"_s,
                               u"info|/tmp/t/chart.pdf|Songs/Blue Moon.cho"_s,
                               u"page|Page: 1 of 40"_s,
                               u"sheet|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, u"/tmp/t/chart.pdf"_s, u"Ft"_s),
                               u"page|Page: 3 of 40"_s,
                               u"sheet|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, u"/tmp/t/chart.pdf"_s, u"Ft"_s)};
        // "Tom & Jerry" reaches the panel as "Tom &amp; Jerry", whereas the viewer, the file
        // information and the record get the path as it was sent, since they need the real name.
        QTest::newRow("Ft: the panel's values are escaped, the record's are not")
            << QStringList{u"Ft|/t/Tom & Jerry/<b>.pdf||Rock & <Roll>"_s}
            << QStringList{u"load|none|/t/Tom & Jerry/<b>.pdf|1"_s} + cleared() +
                   QStringList{u"file|/t/Tom &amp; Jerry/\\n&lt;b&gt;.pdf"_s,
                               u"title|Rock &amp; &lt;Roll&gt;"_s,
                               u"info|/t/Tom & Jerry/<b>.pdf|/t/Tom & Jerry/<b>.pdf"_s,
                               u"page|Page: 1 of 40"_s,
                               u"sheet|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, u"/t/Tom & Jerry/<b>.pdf"_s, u"Ft"_s)};
        // The log ends with the "load" line: the panel isn't cleared before the viewer has
        // accepted the document, so a refusal leaves what it shows in place.
        QTest::newRow("Ft: a resource that cannot be read is an empty stream, refused")
            << QStringList{u"refuse"_s, u"Ft|:/no/such.pdf||Title"_s}
            << QStringList{u"load|empty bytes|:/no/such.pdf|1"_s};

        // The empty list of sources is sent a second time after the clearing one. Without a sheet
        // the record's titles are ["None"], and the fields about the book are null.
        QTest::newRow("Fs: a file that no map names")
            << QStringList{u"Fs|Loose/Unknown.pdf"_s}
            << QStringList{u"load|none|/music/Loose/Unknown.pdf|1"_s} + cleared() +
                   QStringList{u"file|Loose/\\nUnknown.pdf"_s,
                               u"info|/music/Loose/Unknown.pdf|Loose/Unknown.pdf"_s,
                               u"srcs|[]"_s,
                               u"page|Page: 1 of 40"_s,
                               u"sheet|"_s,
                               u"title|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, u"Loose/Unknown.pdf"_s, u"Fs"_s)};
        // The panel is given the book's name, yet the record's canonical is null, as no source is
        // in use.
        QTest::newRow("Fs: a mapped book that no source indexes")
            << QStringList{u"Fs|Unindexed.pdf"_s}
            << QStringList{u"load|none|/music/Unindexed.pdf|1"_s} + cleared() +
                   QStringList{u"file|Unindexed.pdf\\n"_s,
                               u"info|/music/Unindexed.pdf|Unindexed.pdf"_s,
                               u"canon|Unindexed Book"_s,
                               u"srcs|[]"_s,
                               u"page|Page: 1 of 40"_s,
                               u"sheet|"_s,
                               u"title|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"null"_s, u"null"_s, u"null"_s, u"null"_s,
                                      1, u"Unindexed.pdf"_s, u"Fs"_s)};
        // Orv, the first source, is chosen without being asked for, and "visible|1" shows the
        // choice. "local" comes first without the star and then with it in the page's block. The
        // titles are [] and not ["None"]: the sheet, 1, is known and merely has no titles.
        QTest::newRow("Fs: a book of two sources, the first used, the star once shown")
            << QStringList{u"Fs|Real/RealBook.pdf"_s}
            << QStringList{u"load|none|/music/Real/RealBook.pdf|1"_s} + cleared() +
                   QStringList{u"file|Real/\\nRealBook.pdf"_s,
                               u"info|/music/Real/RealBook.pdf|Real/RealBook.pdf"_s,
                               u"canon|Real Book"_s,
                               u"srcs|[\"Orv\", \"Vlk\"]"_s,
                               u"visible|1"_s,
                               u"local|Orv Real - Orv"_s,
                               orv_toc,
                               u"page|Page: 1 of 40"_s,
                               u"local|* Orv Real - Orv"_s,
                               u"sheet|Sheet/Title: 1"_s,
                               u"title|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s, u"1"_s, 1,
                                      u"Real/RealBook.pdf"_s, u"Fs"_s)};
        // Page 22 is sheet 20 in Orv's index, while page 11 is sheet 11: the distance between page
        // and sheet changes within the book, so a sheet can't be worked out from the page with one
        // fixed number.
        QTest::newRow("Fs: a sheet that holds no titles")
            << QStringList{u"Fs|Real/RealBook.pdf"_s, u"--"_s, u"page|22"_s}
            << QStringList{u"page|Page: 22 of 40"_s,
                           u"local|* Orv Real - Orv"_s,
                           u"sheet|Sheet/Title: 20"_s,
                           u"title|"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s, u"20"_s, 22,
                                  u"Real/RealBook.pdf"_s, u"Fs"_s)};
        // The same page 22 is sheet 12 in Vlk's index. The block starts at "local": neither a
        // "page" nor a "toc" line is sent. The audio rows show that titles are matched regardless
        // of case.
        QTest::newRow("Fs: the second source chosen keeps the page and the contents")
            << QStringList{u"Fs|Real/RealBook.pdf"_s, u"page|22"_s, u"--"_s, u"src|1"_s}
            << QStringList{u"local|* Vlk Real - Vlk"_s,
                           u"sheet|Sheet/Title: 12"_s,
                           u"title|Autumn Leaves"_s,
                           u"audio|[[\"AUTUMN LEAVES\", \"Cannonball\", \"b/al.flac\"], "
                           "[\"autumn leaves\", \"Miles Quartet\", \"a/al.mp3\"]]"_s,
                           u"midi|[]"_s,
                           record(u"[\"Autumn Leaves\"]"_s, u"Real Book"_s, u"Vlk"_s, u"Vlk Real"_s,
                                  u"12"_s, 22, u"Real/RealBook.pdf"_s, u"Fs"_s)};
        // With two sources the valid choices are 0 and 1, so 2 and -1 test both ends.
        QTest::newRow("Fs: a choice outside the sources is ignored")
            << QStringList{u"Fs|Real/RealBook.pdf"_s, u"--"_s, u"src|2"_s, u"src|-1"_s}
            << QStringList{};

        // Page 11 and sheet 11 of "Orv Real", the sheet with the two titles; several cases below
        // start from this show.
        const QString blue_bossa =
            u"Fi|Real/RealBook.pdf|11|Real Book|Orv Real|Orv|Blue Bossa|11"_s;
        // The order differs from an Fs show: the table of contents, the book and the local name
        // come before "info", and no second "srcs" or "visible" line follows the clearing ones.
        QTest::newRow("Fi: an indexed row, no star, the Src box hidden; a file listed twice")
            << QStringList{blue_bossa}
            << QStringList{u"load|none|/music/Real/RealBook.pdf|11"_s} + cleared() +
                   QStringList{u"file|Real/\\nRealBook.pdf"_s,
                               orv_toc,
                               u"canon|Real Book"_s,
                               u"local|Orv Real - Orv"_s,
                               u"info|/music/Real/RealBook.pdf|Real/RealBook.pdf"_s,
                               u"page|Page: 11 of 40"_s,
                               u"local|Orv Real - Orv"_s,
                               u"sheet|Sheet/Title: 11"_s,
                               u"title|Blue Bossa\\nBossa"_s,
                               blue_bossa_audio,
                               blue_bossa_midi,
                               record(u"[\"Blue Bossa\", \"Bossa\"]"_s, u"Real Book"_s, u"Orv"_s,
                                      u"Orv Real"_s, u"11"_s, 11, u"Real/RealBook.pdf"_s, u"Fi"_s)};
        // Page 4 has no sheet in this index, so the sheet is null and the titles are ["None"], but
        // the book, source and local name from the row stay in the record.
        QTest::newRow("Fi: a page before the book's first sheet range")
            << QStringList{u"Fi|Real/RealBook.pdf|3|Real Book|Vlk Real|Vlk|In Autumn|3"_s, u"--"_s,
                           u"page|4"_s}
            << QStringList{u"page|Page: 4 of 40"_s,
                           u"local|Vlk Real - Vlk"_s,
                           u"sheet|"_s,
                           u"title|"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[\"None\"]"_s, u"Real Book"_s, u"Vlk"_s, u"Vlk Real"_s,
                                  u"null"_s, 4, u"Real/RealBook.pdf"_s, u"Fi"_s)};
        // Index 0 would be a valid choice after an Fs show of this book; after an Fi show the
        // source comes from the row and is not open to choice.
        QTest::newRow("Fi: a source choice is ignored")
            << QStringList{blue_bossa, u"--"_s, u"src|0"_s} << QStringList{};
        // Three texts that whole_page() turns down: empty, with a letter, and zero. Each loads
        // page 1 and shows sheet 1, while the message names the title and sheet of the row,
        // escaped for display. It comes last, after the record.
        for (const QString &page : {QString(), u"12a"_s, u"0"_s}) {
            QTest::addRow("Fi: page '%s' is no page: the first page and a status message",
                          qPrintable(page))
                << QStringList{u"Fi|Real/RealBook.pdf|"_s % page %
                               u"|Real Book|Orv Real|Orv|Body & Soul|12a"_s}
                << QStringList{u"load|none|/music/Real/RealBook.pdf|1"_s} + cleared() +
                       QStringList{u"file|Real/\\nRealBook.pdf"_s,
                                   orv_toc,
                                   u"canon|Real Book"_s,
                                   u"local|Orv Real - Orv"_s,
                                   u"info|/music/Real/RealBook.pdf|Real/RealBook.pdf"_s,
                                   u"page|Page: 1 of 40"_s,
                                   u"local|Orv Real - Orv"_s,
                                   u"sheet|Sheet/Title: 1"_s,
                                   u"title|"_s,
                                   u"audio|[]"_s,
                                   u"midi|[]"_s,
                                   record(u"[]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s, u"1"_s,
                                          1, u"Real/RealBook.pdf"_s, u"Fi"_s),
                                   u"status|No page is known for 'Body &amp; Soul' (sheet 12a): "
                                   "the first page of the book is shown."_s};
        }
        // Sheet 9 is page 9, sent as 8 because the viewer's request counts from 0. The spy viewer
        // answers with page 9 during that emission, so the whole page block is logged before the
        // tab is selected.
        QTest::newRow("TOC: a sheet with a page moves the viewer, then selects the Viewer")
            << QStringList{blue_bossa, u"--"_s, u"toc|Caravan|9"_s}
            << QStringList{u"change|8"_s,
                           u"page|Page: 9 of 40"_s,
                           u"local|Orv Real - Orv"_s,
                           u"sheet|Sheet/Title: 9"_s,
                           u"title|Caravan"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[\"Caravan\"]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s,
                                  u"9"_s, 9, u"Real/RealBook.pdf"_s, u"Fi"_s),
                           u"tab|2"_s};
        // Sheet 40 lies on page 42, sent as 41. The spy viewer has 40 pages and stays silent, so
        // no page block follows, but the tab is selected all the same.
        QTest::newRow("TOC: a page beyond the document is not announced back")
            << QStringList{blue_bossa, u"--"_s, u"toc|Autumnal|40"_s}
            << QStringList{u"change|41"_s, u"tab|2"_s};
        QTest::newRow("TOC: no sheet, a sheet without a page, a manual: nothing")
            << QStringList{u"Fi|Real/RealBook.pdf|17|Real Book|Vlk Real|Vlk|In Autumn|7"_s,
                           u"--"_s,
                           u"toc|In Autumn|"_s,
                           u"toc|In Autumn|3"_s,
                           u"Ft|/t/m.pdf||Manual"_s,
                           u"--"_s,
                           u"toc|Autumn Leaves|12"_s}
            << QStringList{};

        // Each of the three kinds of request is refused once and leaves just its "load" line. The
        // change to page 10 is then still answered for the Real Book: star, source, mode Fs and
        // the count of 40 are those of the accepted show.
        QTest::newRow("a refused document changes nothing; the last show's hook goes on")
            << QStringList{u"Fs|Real/RealBook.pdf"_s,
                           u"--"_s,
                           u"refuse"_s,
                           u"Fi|Other.pdf|101|Other Book|Fil Book|Fil|Filler 001|1"_s,
                           u"Ft|/t/chart.pdf|chart.cho|Chart"_s,
                           u"Fs|Loose/Unknown.pdf"_s,
                           u"page|10"_s}
            << QStringList{u"load|none|/music/Other.pdf|101"_s,
                           u"load|none|/t/chart.pdf|1"_s,
                           u"load|none|/music/Loose/Unknown.pdf|1"_s,
                           u"page|Page: 10 of 40"_s,
                           u"local|* Orv Real - Orv"_s,
                           u"sheet|Sheet/Title: 10"_s,
                           u"title|Bye-Bye Blackbird"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[\"Bye-Bye Blackbird\"]"_s, u"Real Book"_s, u"Orv"_s,
                                  u"Orv Real"_s, u"10"_s, 10, u"Real/RealBook.pdf"_s, u"Fs"_s)};

        // Without sheet_offsets the page can't be turned into a sheet, so the sheet is null and
        // the titles are ["None"]. The contents come from other tables and are whole. The warning
        // follows the record, so the page is fully sent before it.
        QTest::newRow("database error in a show: one warning, the page without its sheet")
            << QStringList{u"break|sheet_offsets"_s, blue_bossa}
            << QStringList{u"load|none|/music/Real/RealBook.pdf|11"_s} + cleared() +
                   QStringList{u"file|Real/\\nRealBook.pdf"_s,
                               orv_toc,
                               u"canon|Real Book"_s,
                               u"local|Orv Real - Orv"_s,
                               u"info|/music/Real/RealBook.pdf|Real/RealBook.pdf"_s,
                               u"page|Page: 11 of 40"_s,
                               u"local|Orv Real - Orv"_s,
                               u"sheet|"_s,
                               u"title|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s,
                                      u"null"_s, 11, u"Real/RealBook.pdf"_s, u"Fi"_s),
                               warning};
        // The contents fail first, after the book and its sources have been read. The sheet then
        // stays empty too, although sheet_offsets is intact, because the show makes no further
        // look-up; that also keeps it to one warning.
        QTest::newRow("database error before the load: the look-ups after it are skipped")
            << QStringList{u"break|titles"_s, u"Fs|Real/RealBook.pdf"_s}
            << QStringList{u"load|none|/music/Real/RealBook.pdf|1"_s} + cleared() +
                   QStringList{u"file|Real/\\nRealBook.pdf"_s,
                               u"info|/music/Real/RealBook.pdf|Real/RealBook.pdf"_s,
                               u"canon|Real Book"_s,
                               u"srcs|[\"Orv\", \"Vlk\"]"_s,
                               u"visible|1"_s,
                               u"local|Orv Real - Orv"_s,
                               u"toc|[]"_s,
                               u"page|Page: 1 of 40"_s,
                               u"local|* Orv Real - Orv"_s,
                               u"sheet|"_s,
                               u"title|"_s,
                               u"audio|[]"_s,
                               u"midi|[]"_s,
                               record(u"[\"None\"]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s,
                                      u"null"_s, 1, u"Real/RealBook.pdf"_s, u"Fs"_s),
                               warning};
        // On page 9 the sheet is found before the titles fail, so the record has sheet "9" with
        // titles [] and not ["None"]. After the mending, page 10 is complete without a new show: a
        // failure counts for one page change and isn't carried over.
        QTest::newRow("database error on a page change, and the next change is whole again")
            << QStringList{blue_bossa,
                           u"--"_s,
                           u"break|titles_distinct"_s,
                           u"page|9"_s,
                           u"mend|titles_distinct"_s,
                           u"page|10"_s}
            << QStringList{u"page|Page: 9 of 40"_s,
                           u"local|Orv Real - Orv"_s,
                           u"sheet|Sheet/Title: 9"_s,
                           u"title|"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[]"_s, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s, u"9"_s, 9,
                                  u"Real/RealBook.pdf"_s, u"Fi"_s),
                           warning,
                           u"page|Page: 10 of 40"_s,
                           u"local|Orv Real - Orv"_s,
                           u"sheet|Sheet/Title: 10"_s,
                           u"title|Bye-Bye Blackbird"_s,
                           u"audio|[]"_s,
                           u"midi|[]"_s,
                           record(u"[\"Bye-Bye Blackbird\"]"_s, u"Real Book"_s, u"Orv"_s,
                                  u"Orv Real"_s, u"10"_s, 10, u"Real/RealBook.pdf"_s, u"Fi"_s)};
    }

    // The handler is not made anew for each row, so a row that pages, picks a source or uses the
    // contents makes its own show first.
    void requests()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        open_fresh_database();
        // Undoes a "refuse" step of the row before.
        m_viewer_pages = 40;
        // Catches the warnings for as long as it lives, which is this one row, and puts them into
        // the same log, so their place among the signals is compared as well. section(":<br>", 0,
        // 0) keeps the text before the first ":<br>".
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn, [this](const QString &text) {
            log(u"warn|"_s % text.section(u":<br>"_s, 0, 0));
        });
        // Cleared after the set-up, so nothing from the row before or from the change of database
        // is compared.
        m_log.clear();
        for (const QString &step : steps)
            run_step(step);
        QCOMPARE(m_log, expected);
    }

    // The real program: the start-up's request for the quick-start guide reaches the
    // real viewer, which takes the document, and the record file shows the page as
    // the set list received it.
    void the_quick_start_guide_shows_at_every_start()
    {
        // Both starts of the program share this home, and the three variables below point into it,
        // so the user's own settings are neither read nor changed.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
        env.insert(u"TARNWICK_PACKAGE_DATA"_s, QStringLiteral(TW_SOURCE_DIR "/package-data"));
        // Lets the program create its windows without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // Options inherited from the environment of the test run would otherwise reach the first
        // start as well.
        env.remove(u"TARNWICK_QT_OPTIONS"_s);
        tw_test::RunSetup setup;
        setup.environment = env;
        // A first start is run to its end in the same home, so that the recorded start below finds
        // what it has set up.
        const tw_test::Run first = tw_test::run_first_start(setup);
        QVERIFY2(first.status == 0, qPrintable(first.out.right(3000) % first.err.right(2000)));

        const QString record_file = home.filePath(u"record.json"_s);
        // The recorder is switched on through the environment; the program gets no arguments on
        // its command line.
        env.insert(u"TARNWICK_QT_OPTIONS"_s, u"-r "_s % record_file);
        QProcess app;
        app.setProcessEnvironment(env);
        // One merged stream, so that the failure message below can show the end of everything the
        // program printed.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(TW_EXE), {});
        QVERIFY(app.waitForStarted());
        // The start-up's last emission comes 50 ms after the window is shown.
        QByteArray recorded;
        QElapsedTimer clock;
        clock.start();
        // Ends when the awaited signal is in the file, after 60 seconds, or when the program has
        // stopped; a crash is so noticed without waiting out the minute.
        while (!recorded.contains("\"sig_title_focus\"") && clock.elapsed() < 60'000 &&
               app.state() == QProcess::Running) {
            // Serves as the pause between two looks at the file, up to 200 ms, and also takes in
            // the program's output, so that a full pipe can't block the program.
            app.waitForReadyRead(200);
            QFile file(record_file);
            if (file.open(QIODevice::ReadOnly))
                recorded = file.readAll();
        }
        // The program would go on running with its window open. What was recorded has been read by
        // now, so it can be stopped without an orderly exit.
        app.kill();
        app.waitForFinished();
        const QString output = QString::fromUtf8(app.readAll());
        // Checked after the process has ended, when its output is complete and can go into the
        // message.
        QVERIFY2(recorded.contains("\"sig_title_focus\""), qPrintable(output.right(3000)));

        // The emissions of the show, in order, as signal name and arguments.
        QStringList shown;
        for (const QByteArray &line : recorded.split('\n')) {
            // A line end at the close of the file leaves an empty last part, which is not JSON.
            if (line.isEmpty())
                continue;
            const auto json = nlohmann::ordered_json::parse(line.toStdString());
            const std::string signal = json["signal_name"].get<std::string>();
            auto args = json["args"];
            // The document's bytes are checked here by their "%PDF-" start and then replaced by a
            // fixed text, so the list below needn't change with the guide's contents.
            if (signal == "sig_load_pdf") {
                QVERIFY(args[0].contains("__bytesio__"));
                const QByteArray bytes = QByteArray::fromBase64(
                    QByteArray::fromStdString(args[0]["base64"].get<std::string>()));
                QVERIFY2(bytes.startsWith("%PDF-"), bytes.left(20).constData());
                args[0] = "<the guide's bytes>";
            }
            // The guide's length may change, so the count just has to be positive; a refused
            // document would have no such line at all.
            if (signal == "sig_pdf_changed") {
                QVERIFY(args[0].get<int>() > 0);
                args[0] = "<its page count>";
            }
            // The count is part of the panel's text too: "Page: 1 of 12" would become "Page: 1 of
            // N". The empty text of the clearing doesn't match the pattern and stays empty.
            if (signal == "sig_update_meta_page")
                args[0] = QString::fromStdString(args[0].get<std::string>())
                              .replace(QRegularExpression(u"of \\d+$"_s), u"of N"_s)
                              .toStdString();
            // rfind with position 0 tests for a prefix. The filter leaves out the list of sources
            // and its visibility, so the clearing appears below as seven lines and not nine.
            if (signal.rfind("sig_update_meta_", 0) == 0 || signal == "sig_load_pdf" ||
                signal == "sig_pdf_changed" || signal == "sig_setlist_current_data")
                shown << QString::fromStdString(signal + " " + signal_recorder::json_text(args));
        }
        // The quotes are part of this text, because it is inserted into JSON as a finished string.
        const QString qs = u"\":/Documentation/quickstart.pdf\""_s;
        // The parentheses around the list are needed: the preprocessor doesn't treat braces as
        // grouping, so the commas inside would split the macro's arguments.
        QCOMPARE(shown,
                 (QStringList{
                     // A nested emission is written when it returns, so the viewer's
                     // count comes before the request it answers.
                     u"sig_pdf_changed [\"<its page count>\"]"_s,
                     u"sig_load_pdf [\"<the guide's bytes>\", "_s % qs % u", 1]"_s,
                     u"sig_update_meta_title [\"\"]"_s,
                     u"sig_update_meta_file [\"\"]"_s,
                     u"sig_update_meta_page [\"\"]"_s,
                     u"sig_update_meta_sheet [\"\"]"_s,
                     u"sig_update_meta_toc [[]]"_s,
                     u"sig_update_meta_canon [\"\"]"_s,
                     u"sig_update_meta_local [\"\"]"_s,
                     u"sig_update_meta_file [\":/Documentation/\\nquickstart.pdf\"]"_s,
                     u"sig_update_meta_title [\"Tarnwick-Qt Quick-Start Guide\"]"_s,
                     u"sig_update_meta_page [\"Page: 1 of N\"]"_s,
                     u"sig_update_meta_sheet [\"\"]"_s,
                     u"sig_update_meta_current_audio [[]]"_s,
                     u"sig_update_meta_current_midi [[]]"_s,
                     u"sig_setlist_current_data [{\"titles\": [\"None\"], \"canonical\": null, "
                     "\"src\": null, \"local\": null, \"sheet\": null, \"page\": 1, \"file\": "_s %
                         qs % u", \"mode\": \"Ft\"}]"_s,
                 }));
    }
};

// Runs the cases on a QCoreApplication, without widgets, so a real message box could not be shown
// here. The .moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestPdfHandler)
#include "test_tw_media_pdf.moc"
