/*
 * Runs the searches behind the result tables and turns clicks on rows, menus and browsers into
 * show and play requests. register_action_slots binds a table of handlers to bus names; each
 * binding unpacks positional arguments and calls a plain function. A search sends rows to the
 * tables step by step, then a status line and perhaps a tab choice, and a row menu can start that
 * same search again. Media handlers join a configured root with the row's path before sending a
 * request. Engraving spans two slots, one starting the command and one handling its end. The Store
 * must hold the bus and configuration first.
 */
#include "search/tw_actions.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "search/fb_search.h"
#include "search/search_signals.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace tw_actions {

namespace {

namespace ss = search_signals;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// Asks the Store on each call instead of keeping a pointer here. A Store without a bus gives a
// TracedError at the first send or registration, not a null dereference later.
SigMan &bus()
{
    SigMan *sigman = Store().sigman();
    if (!sigman)
        throw TracedError(u"The action slots need the bus, and the Store holds none"_s);
    return *sigman;
}

// Each list element becomes one argument of the signal, so a whole table must be wrapped as a
// single element, as the callers do with table_rows.
void send(const char16_t *signal, const QVariantList &args)
{
    bus().emit_signal(text(signal), args);
}

QString setting(const QString &key)
{
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"The action slots need the configuration, and the Store holds none"_s);
    return conf->val_text(key);
}

// Uses the configuration without a null test. Callers read the same setting through setting()
// beforehand, which throws when there is no configuration; keep that order in new callers.
void nastygram(const QString &key, const QString &path)
{
    Store().conf()->do_nastygram(key, path);
}

// The path of a media row or a browser choice: the root setting joined with the
// parts. It must name an existing regular file, or the setting warning names the
// root and the path and nothing else happens.
std::optional<QString> media_path(const QString &root_key, const QStringList &parts)
{
    // A folder fails the test below as well as a missing file. With root "/srv/audio" and an empty
    // part the join gives "/srv/audio" itself, which is a folder, so the user gets the setting
    // warning and no request goes out.
    const QString path = join_media_path(setting(root_key), parts);
    if (!QFileInfo(path).isFile()) {
        nastygram(root_key, path);
        return std::nullopt;
    }
    return path;
}

// An absent value becomes an invalid QVariant, which keeps it distinct from a text that is present
// but empty.
QVariant optional_value(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Packs the rows as a list of lists. The explicit QVariant around each row matters: streaming a
// QVariantList straight into another appends its elements, so two rows of three cells would arrive
// as six loose values instead of two rows.
QVariant table_rows(const std::vector<QVariantList> &rows)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const QVariantList &row : rows)
        list << QVariant(row);
    return list;
}

// One search of the run: its rows as table rows and its total.
struct Found {
    std::vector<QVariantList> rows;
    qint64 total = 0;
};

// Converts any typed search result with a function that gives one row's cells in column order. The
// total comes from the result's count, not from the number of rows, because a search may return
// fewer rows than it counted.
template <class Row, class Cells> Found found(const fb_search::Result<Row> &result, Cells cells)
{
    Found out;
    out.total = result.count;
    out.rows.reserve(result.rows.size());
    for (const Row &row : result.rows)
        out.rows.push_back(cells(row));
    return out;
}

// The flags are tested in a fixed order and the first one set wins: with both xdup_titles and
// xdup_srcs set, just the titles are made unique. With none of the three set the rows come back
// unchanged, so xdup_none needs no test.
std::vector<fb_search::MusicIndexRow>
deduplicated(const SearchRequest &r, const std::vector<fb_search::MusicIndexRow> &rows)
{
    if (r.xdup_titles)
        return fb_search::select_unique_titles(rows);
    if (r.xdup_canonicals)
        return fb_search::select_unique_canonicals(rows);
    if (r.xdup_srcs)
        return fb_search::select_unique_srcs(rows);
    return rows;
}

// One search with everything its turn needs: the signal that refills its table, the label of its
// status piece, the tab to open if it is the first with matches, and the query itself. Adding a
// search means adding an entry and raising the array size.
struct SearchStep {
    const char16_t *signal;
    QString label;
    int tab;
    std::function<Found(const SearchRequest &)> run;
};

// The seven searches in the order they run, which is also the order of the status
// pieces and of the choice of a tab (Audio before Music Files, unlike the tab bar).
const std::array<SearchStep, 7> &search_steps()
{
    using namespace fb_search;
    static const std::array<SearchStep, 7> steps = {{
        {ss::sig_music_table_data, u"Music Index"_s, MT::Index,
         [](const SearchRequest &r) {
             // Without the join flag the audio artist and album restrict nothing here.
             const QString album = r.join_flag ? r.album : QString();
             const QString artist = r.join_flag ? r.artist : QString();
             // The query takes the album before the artist, while the slot's argument list has the
             // artist first. Both are plain strings, so the compiler would not notice a swap.
             auto result = do_query_music_file_index_with_join(r.title, r.composer, r.lyricist,
                                                               album, artist, r.src, r.canonical);
             // Replaces the rows alone. The count stays as the query gave it, so the status line
             // shows the matches before duplicates were dropped.
             result.rows = deduplicated(r, result.rows);
             return found(result, [](const MusicIndexRow &row) { return row.table_values(); });
         }},
        {ss::sig_audio_table_data, u"Audio"_s, MT::Audio,
         [](const SearchRequest &r) {
             // The query again takes album before artist, but the cells below put the artist
             // first. The cell order is what the receiving table gets as its columns.
             return found(do_query_audio_files_index(r.title, r.album, r.artist),
                          [](const AudioRow &row) {
                              return QVariantList{row.title, optional_value(row.artist),
                                                  optional_value(row.album), row.file};
                          });
         }},
        {ss::sig_music_files_table_data, u"Music Files"_s, MT::Files,
         [](const SearchRequest &r) {
             return found(do_query_music_filename(r.title), [](const MusicFileRow &row) {
                 return QVariantList{row.path, row.file};
             });
         }},
        {ss::sig_midi_table_data, u"Midi Files"_s, MT::Midi,
         [](const SearchRequest &r) {
             return found(do_query_midi_filename(r.title, r.composer), [](const MidiRow &row) {
                 return QVariantList{row.title, optional_value(row.composer), row.path, row.file};
             });
         }},
        {ss::sig_chordpro_table_data, u"ChordPro Files"_s, MT::Chord,
         [](const SearchRequest &r) {
             return found(do_query_chordpro(r.title, r.artist), [](const ChordProRow &row) {
                 return QVariantList{row.title, row.artist, row.file};
             });
         }},
        {ss::sig_jjazzlab_table_data, u"JJazzLab Files"_s, MT::JJazz,
         [](const SearchRequest &r) {
             return found(do_query_jjazz_filename(r.title), [](const JJazzRow &row) {
                 return QVariantList{row.title, row.file};
             });
         }},
        {ss::sig_youtube_table_data, u"YouTube Index"_s, MT::YouTube,
         [](const SearchRequest &r) {
             return found(do_query_youtube_index(r.title), [](const YouTubeRow &row) {
                 return QVariantList{row.title, row.ytitle, row.yt_id};
             });
         }},
    }};
    return steps;
}

QString search_failure_text(const DbError &error)
{
    if (error.locked()) {
        return u"The search could not read the database: another program holds it locked "
               u"(a table rebuild may be running).<br><br>Try the search again when it has "
               u"ended."_s;
    }
    // The message is escaped before the line breaks are put in; the other way round the breaks
    // would be escaped too. A message "a<b", newline, "c" becomes "a&lt;b<br>c".
    return u"The search failed with a database error:<br><br>"_s %
           error.message().toHtmlEscaped().replace(u'\n', u"<br>"_s);
}

// A context-menu search: the one value in its place, every other value absent.
void search_for(QString SearchRequest::*field, const QString &value)
{
    SearchRequest request;
    // The member pointer picks the one text to fill. With &SearchRequest::composer the run equals
    // a search with just the composer given, and it refills all the result tables before this
    // function returns.
    request.*field = value;
    search_box_return_pressed(request);
}

// Shows the menu at the position and waits for the choice: the chosen entry's
// text, or nothing when the menu was dismissed.
QString choose(const QString &object_name, const QStringList &entries, const QPoint &position)
{
    QMenu menu;
    menu.setObjectName(object_name);
    for (const QString &entry : entries)
        menu.addAction(entry);
    QAction *chosen = menu.exec(position);
    // The action belongs to the local menu and dies with it, so its text is copied out here. A
    // dismissed menu gives a null action and thus an empty string.
    return chosen ? chosen->text() : QString();
}

// One "Search for ..." entry of a row's menu: the search field it fills and the
// record field it takes the value from.
struct SearchEntry {
    const char16_t *label;
    QString SearchRequest::*field;
    const char16_t *record_field;
};
constexpr SearchEntry search_title{u"Search for Title", &SearchRequest::title, u"title"};
constexpr SearchEntry search_composer{u"Search for Composer", &SearchRequest::composer,
                                      u"composer"};
constexpr SearchEntry search_artist{u"Search for Artist", &SearchRequest::artist, u"artist"};
constexpr SearchEntry search_album{u"Search for Album", &SearchRequest::album, u"album"};

// The menu of a row: the leading entries of the caller's own, then the searches.
// Gives the chosen leading entry, having run a chosen search itself, or nothing.
QString search_menu(const QString &object_name, const QStringList &leading,
                    std::initializer_list<SearchEntry> searches, const QPoint &position,
                    const getDataNewPtr &record)
{
    // The choice is recognised by its text, so the leading entries and the search labels must all
    // differ. For the MIDI menu the entries are "Engrave Score", "Search for Title" and "Search
    // for Composer".
    QStringList entries = leading;
    for (const SearchEntry &entry : searches)
        entries << QString::fromUtf16(entry.label);
    const QString chosen = choose(object_name, entries, position);
    for (const SearchEntry &entry : searches) {
        if (chosen == QString::fromUtf16(entry.label)) {
            // The value is read from the clicked row after the choice is made. Returning an empty
            // string afterwards tells the caller that nothing is left to do.
            search_for(entry.field, record->text(QString::fromUtf16(entry.record_field)));
            return {};
        }
    }
    return leading.contains(chosen) ? chosen : QString();
}

// Builds the function that shows a finished PDF. The name and title are captured by value because
// it may be called after the click handler has returned; the PDF path is supplied at that time.
ShowCallback show_callback(const QString &display_name, const QString &title)
{
    return [display_name, title](const QString &pdf_path) {
        store_hooks::selectTab(MT::Viewer);
        send(ss::sig_showFt, {pdf_path, display_name, title});
    };
}

void show_chord(const QString &path, const QString &display_name, const QString &title)
{
    send(ss::sig_show_chord, {path, QVariant::fromValue(show_callback(display_name, title))});
}

void play_midi(const QString &path, const QString &display_name)
{
    send(ss::sig_play_midi, {path, display_name});
}

// Removes an engraving's temporary PDF when the worker that runs its command goes:
// the last chance to do so when the application quits before the completion has
// been handled. Removing a file that the completion removed already does nothing.
class TemporaryFileGuard : public QObject {
public:
    // The parent owns the guard and deletes it, and that deletion is what removes the file. The
    // copy operations are deleted because a second guard on the same path would remove the file at
    // the end of its own life.
    TemporaryFileGuard(QString path, QObject *parent) : QObject(parent), m_path(std::move(path)) {}
    ~TemporaryFileGuard() override { QFile::remove(m_path); }
    TemporaryFileGuard(const TemporaryFileGuard &) = delete;
    TemporaryFileGuard &operator=(const TemporaryFileGuard &) = delete;

private:
    QString m_path;
};

// A name with a slash is tested as a path, and it must be an executable regular file. A bare name
// such as "mscore" is looked up in the executable search path instead.
bool program_found(const QString &program)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A variant that holds another type, or nothing, converts to a null pointer. Throwing here means
// that the handlers reached through the slot table can use their record without a null test.
getDataNewPtr record_of(const QVariant &value)
{
    getDataNewPtr record = value.value<getDataNewPtr>();
    if (!record)
        throw TracedError(u"An action slot got no row record"_s);
    return record;
}

} // namespace

// Reads the values by position, so the indexes must match the parameter list of
// slot_search_box_return_pressed in slot_table. A list that is too short is accepted: a missing
// text becomes empty and a missing flag false.
SearchRequest SearchRequest::from_values(const QVariantList &values)
{
    const auto flag = [&values](int i) { return values.value(i).toBool(); };
    const auto value = [&values](int i) { return values.value(i).toString(); };
    SearchRequest r;
    r.title = value(0);
    r.composer = value(1);
    r.lyricist = value(2);
    r.artist = value(3);
    r.album = value(4);
    r.src = value(5);
    r.canonical = value(6);
    r.xdup_none = flag(7);
    r.xdup_titles = flag(8);
    r.xdup_canonicals = flag(9);
    r.xdup_srcs = flag(10);
    r.join_flag = flag(11);
    return r;
}

// Joins the parts with single slashes, dropping empty and "." pieces but keeping "..". Root
// "/srv/music/" with "./jazz" and "a.pdf" gives "/srv/music/jazz/a.pdf". A part that starts with a
// slash discards everything before it, so "/tmp/b.pdf" after any root gives "/tmp/b.pdf". This
// lets the browser handlers pass either full or relative paths.
QString join_media_path(const QString &root, const QStringList &parts)
{
    QStringList pieces;
    bool absolute = false;
    const auto add = [&pieces, &absolute](const QString &part) {
        if (part.startsWith(u'/')) {
            pieces.clear();
            absolute = true;
        }
        for (const QString &piece : part.split(u'/', Qt::SkipEmptyParts)) {
            if (piece != u".")
                pieces << piece;
        }
    };
    add(root);
    for (const QString &part : parts)
        add(part);
    return (absolute ? u"/"_s : QString()) % pieces.join(u'/');
}

void search_box_return_pressed(const SearchRequest &request)
{
    const auto &steps = search_steps();
    QStringList pieces;
    // Stays empty until a search has matches, and later ones do not replace it. With totals 0 for
    // Music Index, 3 for Audio and 5 for Music Files, the Audio tab opens; with no match anywhere
    // the current tab stays.
    std::optional<int> tab;
    for (size_t i = 0; i < steps.size(); ++i) {
        const SearchStep &step = steps[i];
        Found result;
        try {
            result = step.run(request);
        } catch (const DbError &error) {
            // Empties the table of the failed search and those of the searches not yet run, so
            // that no rows of an earlier search remain beside the new ones. If the third step
            // fails, the first two tables keep their fresh rows and the other five are cleared.
            // The status line and the tab are left alone. Exceptions other than DbError pass
            // through to the caller.
            for (size_t rest = i; rest < steps.size(); ++rest)
                send(steps[rest].signal, {table_rows({})});
            store_hooks::msgWarn(search_failure_text(error));
            return;
        }
        // Each table is refilled as soon as its search returns, an empty one too.
        send(step.signal, {table_rows(result.rows)});
        pieces << u"<b>"_s % step.label % u":</b> "_s % QString::number(result.total);
        if (result.total != 0 && !tab)
            tab = step.tab;
    }
    send(core_signals::sig_search_results, {pieces.join(u", "_s)});
    if (tab)
        store_hooks::selectTab(*tab);
}

void music_table_cell_clicked(const getDataNewPtr &record)
{
    // The path is not tested for an existing file here, unlike the audio, MIDI, ChordPro and
    // JJazzLab rows. The whole record travels with the request.
    const QString path = join_media_path(setting(u"music_file_root"_s), {record->text(u"file"_s)});
    store_hooks::selectTab(MT::Viewer);
    send(ss::sig_showFi, {path, QVariant::fromValue(record)});
}

void music_files_table_cell_clicked(const getDataNewPtr &record)
{
    const QString folder = record->text(u"path"_s);
    const QString file = record->text(u"file"_s);
    const QString path = join_media_path(setting(u"music_file_root"_s), {folder, file});
    store_hooks::selectTab(MT::Viewer);
    // Sends the full path and, beside it, the same file without the root. Folder "jazz" and file
    // "book.pdf" give "jazz/book.pdf" as the second argument.
    send(ss::sig_showFs, {path, join_media_path({}, {folder, file})});
}

void audio_table_cell_clicked(const getDataNewPtr &record)
{
    if (const auto path = media_path(u"audio_file_root"_s, {record->text(u"file"_s)}))
        send(ss::sig_play_audio, {*path});
}

void midi_table_cell_clicked(const getDataNewPtr &record)
{
    const QString file = record->text(u"file"_s);
    if (const auto path = media_path(u"midi_file_root"_s, {record->text(u"path"_s), file}))
        play_midi(*path, file);
}

void chordpro_table_cell_clicked(const getDataNewPtr &record)
{
    const QString file = record->text(u"file"_s);
    if (const auto path = media_path(u"chordpro_file_root"_s, {file}))
        show_chord(*path, file, record->text(u"title"_s));
}

void jjazzlab_table_cell_clicked(const getDataNewPtr &record)
{
    if (const auto path = media_path(u"jjazz_file_root"_s, {record->text(u"file"_s)}))
        send(ss::sig_show_jjazz, {*path});
}

bool valid_video_id(const QString &id)
{
    // Compiled once, at the first call. "ab_C-12" matches, while an empty string, "a b", "a&t=1"
    // and a run of 65 letters do not.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,64}$"_s);
    return pattern.match(id).hasMatch();
}

void youtube_table_cell_clicked(const getDataNewPtr &record)
{
    // The id becomes part of a web address that an outside viewer opens: a value
    // from an index file that is no plain video id goes no further.
    const QString id = record->text(u"yt_id"_s);
    if (!valid_video_id(id)) {
        store_hooks::msgWarn(u"The YouTube index holds no usable video id for this row:<br>'"_s %
                             id.toHtmlEscaped() % u"'"_s);
        return;
    }
    send(ss::sig_show_youtube, {id});
}

void music_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record)
{
    search_menu(u"MusicContextSearchMenu"_s, {}, {search_title, search_composer}, position, record);
}

void audio_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record)
{
    search_menu(u"AudioContextSearchMenu"_s, {}, {search_title, search_artist, search_album},
                position, record);
}

void midi_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record)
{
    const QString engrave = u"Engrave Score"_s;
    // A chosen search has already run inside search_menu, which then returns an empty string. The
    // comparison therefore holds just for the engraving entry.
    if (search_menu(u"engraveMenu"_s, {engrave}, {search_title, search_composer}, position,
                    record) == engrave)
        engrave_midi(record);
}

void chordpro_table_cell_right_clicked(const QPoint &position, const getDataNewPtr &record)
{
    // The same object name as the audio table's menu, so that one style rule covers
    // both.
    search_menu(u"AudioContextSearchMenu"_s, {}, {search_title, search_artist}, position, record);
}

void engrave_midi(const getDataNewPtr &record)
{
    // The MIDI file is not tested: the notation program reports a missing one, and
    // its exit code reaches the runner's failure box.
    const QString midi = join_media_path(setting(u"midi_file_root"_s),
                                         {record->text(u"path"_s), record->text(u"file"_s)});
    QString program = setting(u"musescore_program"_s);
    if (program.isEmpty())
        program = u"mscore"_s;
    if (!program_found(program)) {
        store_hooks::msgWarn(u"Midi to PDF conversion program, '"_s % program.toHtmlEscaped() %
                             u"', not found."_s);
        return;
    }

    QTemporaryFile temporary(QDir::tempPath() % u"/tarnwick-score-XXXXXX.pdf"_s);
    // The file must outlive this function, since the notation program writes to it later. From
    // here on, each way out has to remove it or hand that duty on.
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        store_hooks::msgWarn(u"Cannot create a temporary file for the score in "_s %
                             QDir::tempPath().toHtmlEscaped() % u": "_s %
                             temporary.errorString().toHtmlEscaped());
        return;
    }
    // The name exists once the file is open, because opening replaces the X characters of the
    // template. The handle is closed before the other program is started on the same path.
    const QString pdf = temporary.fileName();
    temporary.close();

    bool started = false;
    try {
        // The PDF path is given twice: as the program's output file and as the data for the
        // completion signal, whose slot reads it from its data list.
        started = Store().fb()->run_external_command_binary(
            {program, u"-o"_s, pdf, midi}, text(ss::sig_midi_ext_command_finished), pdf);
    } catch (...) {
        // No completion will come for a command that failed to start, so the file is removed here
        // before the exception goes on.
        QFile::remove(pdf);
        throw;
    }
    if (!started) {
        // Refused while a database command runs: the runner has said so.
        QFile::remove(pdf);
        return;
    }
    // Once the command has started, midi_ext_command_finished is the normal place of removal and
    // the guard the fallback. The guard becomes a child of the worker thread object and is deleted
    // with it; without a worker thread none is made.
    if (ExternalCommands *commands = Store().commands(); commands && commands->worker_thread())
        new TemporaryFileGuard(pdf, commands->worker_thread());
}

void midi_ext_command_finished(int rcode, const QVariantList &data)
{
    const QString pdf = data.value(0).toString();
    // Removed whatever happens to the show: the viewer has the document open by the
    // time the request returns.
    struct Remove {
        // The destructor runs on the early return for a failed command, after a normal show, and
        // also when the show request throws.
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{pdf};
    if (rcode != 0)
        return;
    store_hooks::selectTab(MT::Viewer);
    send(ss::sig_showFt, {pdf, QVariant(), u"Converted From Midi"_s});
}

void music_browser_clicked(const QString &path)
{
    const QString root = QDir::cleanPath(setting(u"music_file_root"_s));
    const QString file = QDir::cleanPath(path);
    // The closing slash keeps a sibling folder out: without it, root "/srv/music" would also
    // accept "/srv/music2/a.pdf". A root of "/" ends in a slash already. An empty root needs its
    // own test below, because its prefix would be "/" and match any absolute path.
    const QString prefix = root.endsWith(u'/') ? root : root % u'/';
    // A PDF outside the root (the setting changed since the cover browser was
    // filled) has no relative path that the handler could look up: the root is
    // what the user must fix.
    if (root.isEmpty() || !file.startsWith(prefix)) {
        nastygram(u"music_file_root"_s, path);
        return;
    }
    store_hooks::selectTab(MT::Viewer);
    // The full path goes out as received, while the relative one is cut from its cleaned form.
    // With prefix "/srv/music/", 11 characters long, "/srv/music/jazz/a.pdf" leaves "jazz/a.pdf".
    send(ss::sig_showFs, {path, file.mid(prefix.size())});
}

void audio_browser_clicked(const QString &path)
{
    if (const auto file = media_path(u"audio_file_root"_s, {path}))
        send(ss::sig_play_audio, {*file});
}

void midi_browser_clicked(const QString &path)
{
    // A browser choice has no row record, so the full path serves as the display name too.
    if (const auto file = media_path(u"midi_file_root"_s, {path}))
        play_midi(*file, *file);
}

void chordpro_browser_clicked(const QString &path)
{
    if (const auto file = media_path(u"chordpro_file_root"_s, {path}))
        show_chord(*file, *file, u"Title not available"_s);
}

void jjazz_browser_clicked(const QString &path)
{
    if (const auto file = media_path(u"jjazz_file_root"_s, {path}))
        send(ss::sig_show_jjazz, {*file});
}

// Gives the hook the plain one-text signature that on_path expects, so that the menu action fits
// the slot table.
void process_menu_action(const QString &action)
{
    store_hooks::process_menu_action(action);
}

namespace {

// One bus slot: its bus name, the function and parameter names handed to BusSlot, and the call
// itself. The call reads its arguments by position, so the parameter names must stay in the order
// in which it reads them.
struct SlotEntry {
    const char16_t *slot;
    QString function;
    QStringList parameters;
    std::function<void(const QVariantList &)> call;
};

// Adapts a handler of one record to the bus's argument list. A missing argument reads as an
// invalid variant, which record_of turns into a TracedError before the handler runs.
std::function<void(const QVariantList &)> on_record(void (*fn)(const getDataNewPtr &))
{
    return [fn](const QVariantList &args) { fn(record_of(args.value(0))); };
}

// The position comes first and the record second, matching the "position", "record" names in the
// table.
std::function<void(const QVariantList &)> on_right_click(void (*fn)(const QPoint &,
                                                                    const getDataNewPtr &))
{
    return
        [fn](const QVariantList &args) { fn(args.value(0).toPoint(), record_of(args.value(1))); };
}

// A missing argument becomes an empty text here instead of an error, so the path handlers must
// cope with one; those that use media_path answer it with the setting warning.
std::function<void(const QVariantList &)> on_path(void (*fn)(const QString &))
{
    return [fn](const QVariantList &args) { fn(args.value(0).toString()); };
}

// The single list behind both slot_names and register_action_slots, so the reported names and the
// registered slots cannot drift apart. It is built at the first call and kept for the rest of the
// run.
const std::vector<SlotEntry> &slot_table()
{
    const QStringList record = {u"record"_s};
    const QStringList right = {u"position"_s, u"record"_s};
    const QStringList path = {u"path"_s};
    static const std::vector<SlotEntry> entries = {
        {ss::slot_search_box_return_pressed,
         u"search_box_return_pressed"_s,
         {u"title"_s, u"composer"_s, u"lyricist"_s, u"artist"_s, u"album"_s, u"src"_s,
          u"canonical"_s, u"xdup_none"_s, u"xdup_titles"_s, u"xdup_canonicals"_s, u"xdup_srcs"_s,
          u"join_flag"_s},
         [](const QVariantList &args) {
             search_box_return_pressed(SearchRequest::from_values(args));
         }},
        {ss::slot_music_table_cell_clicked, u"music_table_cell_clicked"_s, record,
         on_record(&music_table_cell_clicked)},
        {ss::slot_music_table_cell_right_clicked, u"music_table_cell_right_clicked"_s, right,
         on_right_click(&music_table_cell_right_clicked)},
        {ss::slot_music_files_table_cell_clicked, u"music_files_table_cell_clicked"_s, record,
         on_record(&music_files_table_cell_clicked)},
        {ss::slot_audio_table_cell_clicked, u"audio_table_cell_clicked"_s, record,
         on_record(&audio_table_cell_clicked)},
        {ss::slot_audio_table_cell_right_clicked, u"audio_table_cell_right_clicked"_s, right,
         on_right_click(&audio_table_cell_right_clicked)},
        {ss::slot_midi_table_cell_clicked, u"midi_table_cell_clicked"_s, record,
         on_record(&midi_table_cell_clicked)},
        {ss::slot_midi_table_cell_right_clicked, u"midi_table_cell_right_clicked"_s, right,
         on_right_click(&midi_table_cell_right_clicked)},
        {ss::slot_midi_ext_command_finished,
         u"midi_ext_command_finished"_s,
         {u"rcode"_s, u"data"_s},
         [](const QVariantList &args) {
             midi_ext_command_finished(args.value(0).toInt(), args.value(1).toList());
         }},
        {ss::slot_chordpro_table_cell_clicked, u"chordpro_table_cell_clicked"_s, record,
         on_record(&chordpro_table_cell_clicked)},
        {ss::slot_chordpro_table_cell_right_clicked, u"chordpro_table_cell_right_clicked"_s, right,
         on_right_click(&chordpro_table_cell_right_clicked)},
        {ss::slot_jjazzlab_table_cell_clicked, u"jjazzlab_table_cell_clicked"_s, record,
         on_record(&jjazzlab_table_cell_clicked)},
        {ss::slot_youtube_table_cell_clicked, u"youtube_table_cell_clicked"_s, record,
         on_record(&youtube_table_cell_clicked)},
        {ss::slot_music_browser_clicked, u"music_browser_clicked"_s, path,
         on_path(&music_browser_clicked)},
        {ss::slot_audio_browser_clicked, u"audio_browser_clicked"_s, path,
         on_path(&audio_browser_clicked)},
        {ss::slot_midi_browser_clicked, u"midi_browser_clicked"_s, path,
         on_path(&midi_browser_clicked)},
        {ss::slot_chordpro_browser_clicked, u"chordpro_browser_clicked"_s, path,
         on_path(&chordpro_browser_clicked)},
        {ss::slot_jjazz_browser_clicked, u"jjazz_browser_clicked"_s, path,
         on_path(&jjazz_browser_clicked)},
        {ss::slot_menu_action,
         u"process_menu_action"_s,
         {u"action"_s},
         on_path(&process_menu_action)},
    };
    return entries;
}

} // namespace

QStringList slot_names()
{
    QStringList names;
    for (const SlotEntry &entry : slot_table())
        names << text(entry.slot);
    return names;
}

// The Store must hold the bus by now; otherwise bus() throws before any slot is registered. Slots
// are registered in table order.
void register_action_slots()
{
    SigMan &sigman = bus();
    for (const SlotEntry &entry : slot_table())
        sigman.register_slot(text(entry.slot),
                             BusSlot::of(entry.function, entry.parameters, entry.call));
}

} // namespace tw_actions
