// What the program exists for, end to end, as a person does it: the built executable
// on a demo set of its own (made here by tw_demo), on a private X display
// (tests/support/xvfb_session.h). A title typed into the search panel and Return;
// the counts read from the status bar and the Music Index table through the
// accessibility bus; a real click on the first row; then the page on screen read
// back twice: by OCR of the viewer's picture (the demo books print their name and
// page number in large type) and from the record file (-r), whose current-page
// record must name the same book, file and page as the clicked row. Then the page's
// title media in the left panel, with the sound on the test services' PulseAudio
// null sink: the Audio of Title row plays in the built-in player (its position
// moves), the Midi of Title row shows its notes in the Command Output and plays,
// and Stop Media ends it. Last, a menu entry by real input: Reports, Database
// Stats, and its report in the Reports tab.
//
// The pictures of the filled table and of the shown page are kept for review beside
// the test program (build/<preset>/test-output/main-road/); the committed ones under
// docs/screenshots/ come from scripts/screenshots.

#include "tests/support/files.h"
#include "tests/support/pulse_sink.h"
#include "tests/support/run_tool.h"
#include "tests/support/xvfb_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;
using tw_test::AccessibleNode;
using tw_test::AccessibleTree;
using tw_test::GuiRun;
using tw_test::XvfbSession;

namespace {

constexpr int step_timeout_ms = 60'000;
const QString main_title = u"^Tarnwick Musician's Assistant - Qt Lite Version$"_s;

// The title searched for: two index entries of the demo set, in two mapped books.
// The first row's book has sheet numbers that are not its page numbers (sheet 7 is
// printed on page 9), so a sheet shown as a page, or the wrong offset, shows on the
// page and in the record; a click that lands on the other row shows the other book.
const QString title = u"Blue Bossa"_s;
const QString book = u"Fjord Jazz Songbook"_s;
const QString other_book = u"Meridian Real Book"_s;
const int page = 9;

// The main window's node in a tree, if it is on screen.
std::optional<AccessibleNode> main_window(const AccessibleTree &tree)
{
    const QList<AccessibleNode> windows = tree.windows(main_title);
    return windows.isEmpty() ? std::nullopt : std::optional(windows.first());
}

// The tab bar of the result tabs (the one that holds the Music Index tab); its
// accessible name is the current tab's text.
std::optional<AccessibleNode> result_tabs(const AccessibleTree &tree, int window)
{
    for (const AccessibleNode &list : tree.find(window, u"page tab list"_s)) {
        for (const AccessibleNode &tab : tree.find(window, u"page tab"_s, u"^Music Index$"_s)) {
            if (tab.path.startsWith(list.path + u'/'))
                return list;
        }
    }
    return std::nullopt;
}

// One result table as the accessibility bus shows it: its column headers and its
// cells row by row.
struct Table {
    AccessibleNode node;
    QStringList headers;
    QList<QList<AccessibleNode>> rows;

    QString cell(int row, const QString &header) const
    {
        const qsizetype column = headers.indexOf(header);
        return column < 0 ? u"<no column "_s % header % u'>' : rows.at(row).at(column).name;
    }
};

// The table whose column headers include `header` (the Music Index's "Canonical
// Book Name"). A table of a hidden tab still reports itself on screen, so the
// caller first checks which tab is current.
std::optional<Table> table_with_header(const AccessibleTree &tree, int window,
                                       const QString &header, bool rows_showing = false)
{
    for (const AccessibleNode &node : tree.find(window, u"table"_s)) {
        Table table{node, {}, {}};
        QList<AccessibleNode> cells;
        for (const AccessibleNode &n : tree.nodes()) {
            if (n.depth != node.depth + 1 || !n.path.startsWith(node.path + u'/'))
                continue;
            if (n.role == u"table column header"_s)
                table.headers << n.name;
            else if (n.role == u"table cell"_s)
                cells << n;
        }
        if (!table.headers.contains(header))
            continue;
        // A table of a hidden tab reports its cells without the showing state.
        if (rows_showing && (cells.isEmpty() || !cells.first().has_state(u"showing"_s)))
            continue;
        for (qsizetype at = 0; at + table.headers.size() <= cells.size();
             at += table.headers.size())
            table.rows << cells.mid(at, table.headers.size());
        return table;
    }
    return std::nullopt;
}

// The picture the viewer shows the page in: the largest image of the window.
std::optional<AccessibleNode> page_image(const AccessibleTree &tree, int window)
{
    std::optional<AccessibleNode> best;
    for (const AccessibleNode &n : tree.find(window, u"image"_s)) {
        const auto area = [](const AccessibleNode &a) {
            return qint64(a.extents.width()) * a.extents.height();
        };
        if (!best || area(n) > area(*best))
            best = n;
    }
    return best;
}

// A part of the screen as it is now, saved to `path`.
bool save_part(const XvfbSession &x, const QRect &part, const QString &path)
{
    const QString crop =
        u"%1x%2+%3+%4"_s.arg(part.width()).arg(part.height()).arg(part.x()).arg(part.y());
    const tw_test::Run r =
        tw_test::run_program(u"import"_s, {u"-display"_s, x.display(), u"-window"_s, u"root"_s,
                                           u"-crop"_s, crop, u"+repage"_s, path});
    return r.status == 0 && !QImage(path).isNull();
}

// What tesseract reads in a picture, scaled up twice: the page's smaller lines are
// read more reliably so.
QString ocr(const QString &picture)
{
    const QImage image(picture);
    const QString scaled = picture.chopped(4) % u"-x2.png"_s;
    if (image.isNull() ||
        !image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(scaled))
        return {};
    const tw_test::Run r = tw_test::run_program(u"tesseract"_s, {scaled, u"-"_s});
    return r.status == 0 ? r.out.simplified() : u"tesseract failed: "_s % r.err;
}

// The program's current-page records so far, the last one first.
QList<QJsonObject> current_page_records(const QString &record_file)
{
    QList<QJsonObject> found;
    const QStringList lines = tw_test::read_text(record_file).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(u"signal_name"_s).toString() == u"sig_setlist_current_data"_s)
            found.prepend(o.value(u"args"_s).toArray().at(0).toObject());
    }
    return found;
}

// The centre of the on-screen page tab named exactly `name`, if there is one.
std::optional<QPoint> tab_centre(const AccessibleTree &tree, int window, const QString &name)
{
    const QList<AccessibleNode> tabs =
        tree.find(window, u"page tab"_s, u'^' + QRegularExpression::escape(name) + u'$');
    return tabs.isEmpty() ? std::nullopt : std::optional(tabs.first().centre());
}

// The built-in player's time text ("mm:ss / mm:ss"), split into its two times in
// seconds; nothing while no such label is on screen.
std::optional<std::pair<int, int>> player_times(const AccessibleTree &tree, int window)
{
    static const QRegularExpression time(u"^(\\d\\d):(\\d\\d) / (\\d\\d):(\\d\\d)$"_s);
    for (const AccessibleNode &label : tree.find(window, u"label"_s, time.pattern())) {
        const QRegularExpressionMatch m = time.match(label.name);
        return std::pair(m.captured(1).toInt() * 60 + m.captured(2).toInt(),
                         m.captured(3).toInt() * 60 + m.captured(4).toInt());
    }
    return std::nullopt;
}

} // namespace

class TestMainRoad : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_demo;

private slots:
    void initTestCase();
    void a_title_searched_and_its_first_row_clicked_shows_the_page_and_its_media();
};

void TestMainRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(u"tesseract"_s).isEmpty(),
             "tesseract is missing; scripts/install-deps.sh installs it");
    m_demo = m_dir.filePath(u"demo"_s);
    const tw_test::Run made = tw_test::run_program(QStringLiteral(TW_MAKE_DEMO),
                                                   {u"--exe"_s, QStringLiteral(TW_EXE), m_demo});
    QVERIFY2(made.status == 0, qPrintable(made.out % made.err));
}

void TestMainRoad::a_title_searched_and_its_first_row_clicked_shows_the_page_and_its_media()
{
    QElapsedTimer clock;
    clock.start();
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    const QString record = m_dir.filePath(u"record.jsonl"_s);
    const QString home = m_dir.filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment env = x.environment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home % u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home % u"/.local/share"_s);
    // The sound goes to the test services' null sink, where libVLC plays in real time.
    QVERIFY2(tw_test::pulse::answers(),
             "the PulseAudio test server does not answer: bash scripts/test-services start");
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s % QString::fromLatin1(tw_test::pulse::socket_path));
    env.insert(u"TARNWICK_QT_OPTIONS"_s,
               u"-c "_s % m_demo % u"/config -u "_s % m_demo % u"/data -r "_s % record);
    // The page viewer takes the keyboard focus when the pointer enters it. Xvfb puts
    // the pointer at the screen's centre, where the viewer comes to lie; on a slow
    // start that Enter can come after the start-up has put the focus into the Title
    // field. A person would not type with the pointer resting on the page.
    QVERIFY(x.move_pointer(QPoint(x.screen().width() - 1, x.screen().height() - 1)));
    GuiRun app(x, QStringLiteral(TW_EXE), {}, env);
    QVERIFY(app.started());
    const QString main = x.wait_for_window(main_title, step_timeout_ms, app.pid());
    QVERIFY(!main.isEmpty());

    // The Title field has the keyboard focus once the splash is gone.
    const auto started = x.wait_for_tree(
        app.pid(),
        [](const AccessibleTree &t) {
            const auto w = main_window(t);
            const auto field = w ? t.field_beside(w->window, u"Title:"_s) : std::nullopt;
            return field && field->has_state(u"focused"_s);
        },
        step_timeout_ms, u"the focus in the Title field"_s);
    QVERIFY(started);
    const qint64 start_ms = clock.elapsed();

    QVERIFY(x.activate(main));
    QVERIFY(x.type(title));
    QVERIFY(x.key(main, u"Return"_s));

    // The counts in the status bar, the Music Index tab current, its rows filled.
    const QRegularExpression counts(
        u"^Music Index: (\\d+), Audio: \\d+, Music Files: \\d+, Midi Files: \\d+, "
        "ChordPro Files: \\d+, JJazzLab Files: \\d+, YouTube Index: \\d+$"_s);
    QString status;
    const auto found = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto w = main_window(t);
            if (!w)
                return false;
            for (const AccessibleNode &label : t.find(w->window, u"label"_s, counts.pattern()))
                status = label.name;
            const auto tabs = result_tabs(t, w->window);
            return !status.isEmpty() && tabs && tabs->name == u"Music Index"_s;
        },
        step_timeout_ms, u"the counts in the status bar and the Music Index tab"_s);
    QVERIFY2(found, qPrintable(u"status bar: "_s % status));
    const qint64 search_ms = clock.elapsed();
    const int window = main_window(*found)->window;
    const auto table = table_with_header(*found, window, u"Canonical Book Name"_s);
    QVERIFY(table);
    const int music_index = counts.match(status).captured(1).toInt();
    // The count takes in the entries of books without a file, which the table leaves
    // out (titles missing a file are not shown by default); the demo title has none.
    QVERIFY2(music_index >= 1, qPrintable(status));
    QVERIFY2(table->rows.size() <= music_index, qPrintable(status));
    QCOMPARE(table->rows.size(), 2);
    QCOMPARE(table->cell(0, u"Title"_s), title);
    QCOMPARE(table->cell(0, u"Canonical Book Name"_s), book);
    QCOMPARE(table->cell(0, u"Page"_s), QString::number(page));
    QCOMPARE(table->cell(1, u"Canonical Book Name"_s), other_book);
    const QString tables_picture = home % u"/main-road-tables.png"_s;
    QVERIFY(save_part(x, main_window(*found)->extents, tables_picture));

    // A real click at the centre of the first row's title cell.
    QVERIFY(x.click(table->rows.first().first().centre()));

    // The handler announces the page once the viewer has taken the document; the
    // Music Viewer tab comes forward with it.
    const auto shown = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto tabs = result_tabs(t, window);
            const QList<QJsonObject> records = current_page_records(record);
            return tabs && tabs->name == u"Music Viewer"_s && !records.isEmpty() &&
                   records.first().value(u"mode"_s).toString() == u"Fi"_s;
        },
        step_timeout_ms, u"the page in the Music Viewer tab"_s);
    QVERIFY(shown);
    const qint64 click_ms = clock.elapsed();

    const QJsonObject current = current_page_records(record).first();
    QCOMPARE(current.value(u"canonical"_s).toString(), table->cell(0, u"Canonical Book Name"_s));
    QCOMPARE(current.value(u"file"_s).toString(), table->cell(0, u"File"_s));
    QCOMPARE(current.value(u"page"_s).toInt(), page);
    QCOMPARE(current.value(u"sheet"_s).toString(), table->cell(0, u"Sheet"_s));
    QCOMPARE(current.value(u"src"_s).toString(), table->cell(0, u"Src"_s));
    QCOMPARE(current.value(u"local"_s).toString(), table->cell(0, u"Local"_s));
    QCOMPARE(current.value(u"titles"_s).toArray(), QJsonArray{title});
    QVERIFY(QFileInfo(m_demo % u"/books/"_s % current.value(u"file"_s).toString()).isFile());

    // The page on screen, read by OCR: the book's name and its printed page number.
    // The paint may land a moment after the record.
    const auto image = page_image(*shown, window);
    QVERIFY(image);
    const QString page_picture = home % u"/main-road-page.png"_s;
    QString read;
    const QDeadlineTimer deadline(step_timeout_ms);
    do {
        if (save_part(x, image->extents, page_picture))
            read = ocr(page_picture);
        if (read.contains(book) && read.contains(u"Page "_s % QString::number(page)))
            break;
        QThread::msleep(300);
    } while (!deadline.hasExpired());
    QVERIFY2(read.contains(book), qPrintable(read));
    QVERIFY2(read.contains(u"Page "_s % QString::number(page)), qPrintable(read));
    QVERIFY2(read.contains(title), qPrintable(read));
    QVERIFY2(!read.contains(other_book), qPrintable(read));
    const qint64 ocr_ms = clock.elapsed();

    // Kept for review after the temporary folder goes, in the build tree.
    const QString kept = QCoreApplication::applicationDirPath() % u"/test-output/main-road"_s;
    QVERIFY(QDir().mkpath(kept));
    for (const QString &picture : {tables_picture, page_picture}) {
        const QString to = kept % u'/' % QFileInfo(picture).fileName();
        QFile::remove(to);
        QVERIFY(QFile::copy(picture, to));
    }
    qInfo("Main road: started %lld ms, search shown %lld ms later, page shown %lld ms after "
          "the click, read back %lld ms later; pictures in %s",
          start_ms, search_ms - start_ms, click_ms - search_ms, ocr_ms - click_ms,
          qPrintable(kept));

    // The page's title media in the left panel: the demo set has a tune for the
    // title as audio and as MIDI, so both tabs carry the marker.
    QVERIFY(x.click(*tab_centre(*shown, window, u"TOC / Media Data"_s)));
    const QString audio_tab = u"Audio of\nTitle \u25CF"_s;
    const QString midi_tab = u"Midi of\nTitle \u25CF"_s;
    const auto media_tabs = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            return tab_centre(t, window, audio_tab) && tab_centre(t, window, midi_tab);
        },
        step_timeout_ms, u"the marked Audio of Title and Midi of Title tabs"_s);
    QVERIFY(media_tabs);
    QVERIFY(x.click(*tab_centre(*media_tabs, window, audio_tab)));
    const auto audio_rows = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto rows = table_with_header(t, window, u"Artist"_s, true);
            return rows && !rows->rows.isEmpty();
        },
        step_timeout_ms, u"the Audio of Title row"_s);
    QVERIFY(audio_rows);
    const auto audio_table = table_with_header(*audio_rows, window, u"Artist"_s, true);
    QCOMPARE(audio_table->cell(0, u"Title"_s), title);

    // A click plays the file in the built-in player, in real time on the null sink:
    // its position moves and the status bar names the file.
    QVERIFY(x.click(audio_table->rows.first().first().centre()));
    const QString wav = m_demo % u"/media/audio/"_s % title % u".wav"_s;
    const auto playing = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto times = player_times(t, window);
            return times && times->first >= 1 && times->second >= 9 &&
                   !t.find(window, u"label"_s, u'^' + QRegularExpression::escape(wav) + u'$')
                        .isEmpty();
        },
        step_timeout_ms, u"the player playing the title's audio"_s);
    QVERIFY(playing);

    // The MIDI of the title: its notes in the Command Output first, then the
    // built-in player on it (the demo's SoundFont), replacing the audio.
    QVERIFY(x.click(*tab_centre(*playing, window, midi_tab)));
    const auto midi_rows = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto rows = table_with_header(t, window, u"Path"_s, true);
            return rows && !rows->rows.isEmpty();
        },
        step_timeout_ms, u"the Midi of Title row"_s);
    QVERIFY(midi_rows);
    QVERIFY(x.click(
        table_with_header(*midi_rows, window, u"Path"_s, true)->rows.first().first().centre()));
    const auto notes = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto tabs = result_tabs(t, window);
            if (!tabs || tabs->name != u"Command Output"_s)
                return false;
            bool shown_notes = false;
            for (const AccessibleNode &n : t.find(window, {}))
                shown_notes =
                    shown_notes || (n.text && n.text->contains(u"A generated demo tune for"_s));
            const auto times = player_times(t, window);
            // The MIDI tune is longer than the WAV one.
            return shown_notes && times && times->first >= 1 && times->second >= 11;
        },
        step_timeout_ms, u"the notes in the Command Output and the MIDI file playing"_s);
    QVERIFY(notes);

    // Stop Media ends it: the player is back at its start.
    const QList<AccessibleNode> stop = notes->find(window, u"push button"_s, u"^Stop Media$"_s);
    QVERIFY(!stop.isEmpty());
    QVERIFY(x.click(stop.first().centre()));
    const auto stopped = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto times = player_times(t, window);
            return times && times->first == 0 && times->second == 0;
        },
        step_timeout_ms, u"the player stopped by Stop Media"_s);
    QVERIFY(stopped);

    // A menu entry by real input: Reports, then Database Stats, fills the Reports tab.
    const auto with_menu = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            return !t.find(window, u"menu item"_s, u"^Reports$"_s).isEmpty();
        },
        step_timeout_ms, u"the Reports menu in the menu bar"_s);
    QVERIFY(with_menu);
    QVERIFY(x.click(with_menu->find(window, u"menu item"_s, u"^Reports$"_s).first().centre()));
    // The opened menu may be a window of its own on the accessibility bus.
    const auto menu_entry = [](const AccessibleTree &t) -> std::optional<AccessibleNode> {
        for (const AccessibleNode &n : t.nodes()) {
            if (n.role == u"menu item"_s && n.name == u"Database Stats"_s &&
                n.has_state(u"showing"_s))
                return n;
        }
        return std::nullopt;
    };
    const auto opened = x.wait_for_tree(
        app.pid(), [&](const AccessibleTree &t) { return menu_entry(t).has_value(); },
        step_timeout_ms, u"the Reports menu opened"_s);
    QVERIFY(opened);
    const std::optional<AccessibleNode> entry = menu_entry(*opened);
    QVERIFY(x.click(entry->centre()));
    const auto report = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto tabs = result_tabs(t, window);
            const auto rows = table_with_header(t, window, u"Value"_s, true);
            return tabs && tabs->name == u"Reports"_s && rows && !rows->rows.isEmpty() &&
                   rows->cell(0, u"Name"_s) == u"Overall Statistics:"_s;
        },
        step_timeout_ms, u"the Database Stats report in the Reports tab"_s);
    QVERIFY(report);

    QVERIFY(x.close_window(main));
    QVERIFY(app.wait_for_end(step_timeout_ms));
    QCOMPARE(app.status(), 0);
}

QTEST_GUILESS_MAIN(TestMainRoad)
#include "test_main_road.moc"
