/*
 * Shows PDFs in the viewer over the signal bus in one of three modes (Ft, Fs, Fi), fills the
 * panels that describe the document and follows its page changes. A show sends the document
 * through load() and replaces m_state only once the viewer has accepted it; the page hooks then
 * work from m_state. The hooks end in proc_sheet, which sends sheet, titles, audio and MIDI rows
 * and hands a record to the set list. Database queries go through look_up inside run_request, so a
 * failed one gives a fallback and one warning when the outermost request ends.
 */
#include "media/tw_media_pdf.h"

#include "core/SignalManager.h"
#include "core/SignalRecorder.h"
#include "core/core_signals.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "media/media_signals.h"
#include "search/fb_search.h"
#include "search/search_signals.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace ms = media_signals;
namespace ss = search_signals;

namespace pdf_handler {

// Without a count the text still has its full form: page 3 reads "Page: 3 of None".
QString page_text(int page, std::optional<int> count)
{
    return u"Page: "_s % QString::number(page) % u" of "_s %
           (count ? QString::number(*count) : u"None"_s);
}

// Each part is escaped on its own, so a name holding an ampersand or an angle bracket is shown as
// written where the text is rendered as rich text.
QString local_text(const QString &local, const QString &src)
{
    return local.toHtmlEscaped() % u" - "_s % src.toHtmlEscaped();
}

QString sheet_text(const QString &sheet)
{
    return u"Sheet/Title: "_s % sheet.toHtmlEscaped();
}

QString titles_text(const QStringList &titles)
{
    QStringList escaped;
    for (const QString &title : titles)
        escaped << title.toHtmlEscaped();
    return escaped.join(u'\n');
}

// Splits at the last slash and puts the name on a second line: "Books/Jazz/Real.pdf" gives
// "Books/Jazz/" and then "Real.pdf". A name without a slash gets an empty second line, so the
// result has a line break in either case.
QString filename_text(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(u'/');
    if (slash < 0)
        return file.toHtmlEscaped() % u'\n';
    return file.left(slash + 1).toHtmlEscaped() % u'\n' % file.mid(slash + 1).toHtmlEscaped();
}

// Reads a page number counted from 1, with blanks around it allowed: " 12 " gives 12, while "",
// "0", "-3" and "12a" give nothing. The caller can so tell a missing page from a real one.
std::optional<int> whole_page(const QString &text)
{
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    if (!ok || page < 1)
        return std::nullopt;
    return page;
}

} // namespace pdf_handler

namespace {

QString name(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

Value optional_value(const std::optional<QString> &text)
{
    return text ? Value(*text) : Value();
}

// An invalid or null variant counts as absent. Unlike known(), an empty text that is present stays
// a value.
std::optional<QString> optional_text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// A row record's field as text, or the empty text when the record lacks it: a set
// list written by an older version may not carry every field.
QString row_text(const getDataNewPtr &row, const QString &field)
{
    return row && row->has_field(field) ? row->text(field) : QString();
}

// An empty text counts as no value, as the row records write a missing one.
std::optional<QString> known(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The compiled-in resource's whole content as a stream. One that cannot be opened
// gives an empty stream, which the viewer reports as a document it cannot open.
QVariant resource_stream(const QString &path)
{
    auto buffer = std::make_shared<QBuffer>();
    QFile resource(path);
    if (resource.open(QIODevice::ReadOnly))
        buffer->setData(resource.readAll());
    // The data has to be set before this call, because QBuffer ignores setData once it is open.
    // The shared pointer travels inside the variant and keeps the buffer alive after this function
    // returns.
    buffer->open(QIODevice::ReadOnly);
    return QVariant::fromValue(ByteStreamPtr(buffer));
}

QVariantList toc_rows(const QList<QPair<QString, QString>> &contents)
{
    // Each pair is wrapped in a QVariant before it is appended. A bare list would be spliced in,
    // so two pairs would give four loose items instead of two rows.
    QVariantList rows;
    for (const auto &[title, sheet] : contents)
        rows << QVariant(QVariantList{title, sheet});
    return rows;
}

QVariant optional_variant(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// ---- PDF::Data ----------------------------------------------------------------

QVariant PDF::Data::to_variant() const
{
    // The keys must stay the same as those from_variant reads. An absent optional goes out as an
    // empty Value under its key, so the record has all eight keys.
    return QVariant::fromValue(DotDict::from_pairs({
        {u"titles"_s, Value(titles)},
        {u"canonical"_s, optional_value(canonical)},
        {u"src"_s, optional_value(src)},
        {u"local"_s, optional_value(local)},
        {u"sheet"_s, optional_value(sheet)},
        {u"page"_s, Value(page)},
        {u"file"_s, Value(file)},
        {u"mode"_s, Value(mode)},
    }));
}

// Accepts a DotDict record or a plain variant map and gives nothing for other types or a null
// record. Titles, page, file and mode must be present as keys; the other four may be missing and
// then read as absent. Only the presence of a key is checked, not the type of its value.
std::optional<PDF::Data> PDF::Data::from_variant(const QVariant &value)
{
    QVariantMap fields;
    if (value.metaType() == QMetaType::fromType<DotDictPtr>()) {
        const DotDictPtr record = value.value<DotDictPtr>();
        if (!record)
            return std::nullopt;
        for (const auto &[key, item] : record->items())
            fields.insert(key, item.data());
    } else if (value.typeId() == QMetaType::QVariantMap) {
        fields = value.toMap();
    } else {
        return std::nullopt;
    }
    for (const QString &key : {u"titles"_s, u"page"_s, u"file"_s, u"mode"_s}) {
        if (!fields.contains(key))
            return std::nullopt;
    }
    Data data;
    data.titles = fields.value(u"titles"_s).toStringList();
    data.canonical = optional_text(fields.value(u"canonical"_s));
    data.src = optional_text(fields.value(u"src"_s));
    data.local = optional_text(fields.value(u"local"_s));
    data.sheet = optional_text(fields.value(u"sheet"_s));
    data.page = fields.value(u"page"_s).toInt();
    data.file = fields.value(u"file"_s).toString();
    data.mode = fields.value(u"mode"_s).toString();
    return data;
}

// ---- PDF ------------------------------------------------------------------------

PDF::PDF(FileInfo &file_info, QObject *parent)
    : QObject(parent), m_bus(Store().sigman()), m_file_info(file_info)
{
    setObjectName(u"PDF"_s);
    // Checked before the first registration, since the rest of the class uses m_bus without
    // testing it.
    if (!m_bus)
        throw TracedError(u"The PDF handler needs the bus, and the Store holds none"_s);

    // The slots reach the handler through a guard, so that an emission after the
    // handler has gone does nothing rather than touch freed memory.
    const QPointer<PDF> self(this);
    // Wraps a handler call as a bus slot. The calls below read the payload with value(i), which
    // gives an invalid variant past the end, so a payload that is too short arrives as 0 or as an
    // empty text instead of failing.
    const auto slot = [self](const QString &function, const QStringList &parameters,
                             std::function<void(PDF &, const QVariantList &)> call) {
        return BusSlot::of(function, parameters, [self, call](const QVariantList &args) {
            if (self)
                call(*self, args);
        });
    };
    m_bus->register_signal(name(ms::sig_set_src_offset_visible), {PayloadKind::Integer});
    m_bus->register_slot(
        name(ms::slot_pdf_page_changed),
        slot(u"pdf_page_changed"_s, {u"page"_s},
             [](PDF &h, const QVariantList &a) { h.pdf_page_changed(a.value(0).toInt()); }));
    m_bus->register_slot(
        name(ms::slot_src_offset_changed),
        slot(u"src_offset_changed"_s, {u"index"_s},
             [](PDF &h, const QVariantList &a) { h.src_offset_changed(a.value(0).toInt()); }));
    m_bus->register_slot(
        name(ms::slot_toc_cell_clicked),
        slot(u"toc_cell_clicked"_s, {u"title"_s, u"sheet"_s}, [](PDF &h, const QVariantList &a) {
            h.toc_cell_clicked(a.value(0).toString(), a.value(1).toString());
        }));
    m_bus->register_slot(
        name(ms::slot_pdf_changed),
        slot(u"slot_pdf_changed"_s, {u"page_count"_s},
             [](PDF &h, const QVariantList &a) { h.slot_pdf_changed(a.value(0).toInt()); }));
    m_bus->register_slot(name(ms::slot_showFt),
                         slot(u"showFt"_s, {u"file"_s, u"alt_file"_s, u"title"_s},
                              [](PDF &h, const QVariantList &a) {
                                  h.showFt(a.value(0).toString(), a.value(1).toString(),
                                           a.value(2).toString());
                              }));
    m_bus->register_slot(
        name(ms::slot_showFs),
        slot(u"showFs"_s, {u"path"_s, u"relpath"_s}, [](PDF &h, const QVariantList &a) {
            h.showFs(a.value(0).toString(), a.value(1).toString());
        }));
    // The row travels as a pointer inside the variant. A payload of another type gives a default
    // pointer, and row_text turns a null row into empty fields.
    m_bus->register_slot(
        name(ms::slot_showFi),
        slot(u"showFi"_s, {u"path"_s, u"data"_s}, [](PDF &h, const QVariantList &a) {
            h.showFi(a.value(0).toString(), a.value(1).value<getDataNewPtr>());
        }));
}

PDF::~PDF() = default;

// A list payload goes in as QVariant(list): braces around a QVariantList alone copy
// the list as the arguments instead of making it the one argument.
void PDF::send(const char16_t *signal, const QVariantList &args)
{
    m_bus->emit_signal(name(signal), args);
}

// Runs one request and reports its look-up failure at the end. Requests nest: when the viewer
// announces a page during a show, pdf_page_changed enters at depth 2, returns to depth 1 without a
// word, and the show gives the one warning at depth 0.
void PDF::run_request(const std::function<void()> &request)
{
    ++m_request_depth;
    try {
        request();
    } catch (...) {
        --m_request_depth;
        // A failure kept past the outermost request would make look_up skip the queries of the
        // next one, so it is dropped here although it is not shown; the exception itself goes on
        // to the caller.
        if (m_request_depth == 0)
            m_lookup_failure.reset();
        throw;
    }
    if (--m_request_depth > 0 || !m_lookup_failure)
        return;
    const QString text = u"A look-up in the database for the page on screen failed:<br>"_s %
                         m_lookup_failure->toHtmlEscaped() %
                         u"<br>The page is shown without what that look-up would have given."_s;
    // Cleared before the warning is shown, so a request that starts while the message is up does
    // not inherit the failure. The text has been built by then and needs it no longer.
    m_lookup_failure.reset();
    // When the hook returns false the text goes to the error output instead, so the failure is
    // still reported.
    if (!store_hooks::msgWarn(text))
        tw_io::print_line(stderr, text);
}

// Keeps the first reason of a request; later ones are dropped, so the warning names the failure
// that made the following look-ups be skipped.
void PDF::lookup_failed(const QString &why)
{
    if (!m_lookup_failure)
        m_lookup_failure = why;
}

// Runs a query on the open database and gives the fallback when it throws DbError; other
// exceptions pass through. After one failure the remaining look-ups of the request return their
// fallbacks without touching the database. Call it only inside run_request, which clears the
// failure; elsewhere it would stay set and silence later queries. T is named at each call because
// a lambda does not let it be deduced from std::function.
template <class T> T PDF::look_up(const std::function<T(const FB &)> &query, T fallback)
{
    if (m_lookup_failure)
        return fallback;
    try {
        const FB *fb = Store().fb();
        // A missing database takes the same way as a failed query, so callers need no case of
        // their own for it.
        if (!fb)
            throw DbError(u"No database is open"_s);
        return query(*fb);
    } catch (const DbError &e) {
        lookup_failed(e.message());
        return fallback;
    }
}

// Tells whether the viewer took the document. The count is emptied, the signal sent, and an
// accepting viewer calls slot_pdf_changed before send returns, which fills the count again. This
// depends on the signal being delivered synchronously: with a queued delivery the count would
// still be empty at the test and the document would count as refused.
bool PDF::load(const QVariant &stream, const QString &file, int page)
{
    const std::optional<int> before = m_page_count;
    m_page_count.reset();
    send(ms::sig_load_pdf, {stream, file, page});
    if (m_page_count)
        return true;
    // After a refusal the old count comes back together with the untouched m_state, so page texts
    // go on describing the earlier document.
    m_page_count = before;
    return false;
}

// This is the answer load() waits for. Whatever the number, even 0, setting it marks the document
// as accepted.
void PDF::slot_pdf_changed(int page_count)
{
    m_page_count = page_count;
}

// Empties the panels of the previous document and hides the Src box. The audio and MIDI lists are
// not among them: each show runs a page hook right afterwards, and proc_sheet sends both lists
// anew, empty or not.
void PDF::clear_meta()
{
    send(ms::sig_update_meta_title, {QString()});
    send(ms::sig_update_meta_file, {QString()});
    send(ms::sig_update_meta_page, {QString()});
    send(ms::sig_update_meta_sheet, {QString()});
    send(ms::sig_update_meta_toc, {QVariant(QVariantList())});
    send(ms::sig_update_meta_canon, {QString()});
    send(ms::sig_update_meta_local, {QString()});
    send(ms::sig_update_src_offset, {QVariant(QStringList())});
    send(ms::sig_set_src_offset_visible, {0});
}

void PDF::update_meta_file(const QString &file)
{
    send(ms::sig_update_meta_file, {pdf_handler::filename_text(file)});
}

// ---- the three shows -------------------------------------------------------------

void PDF::showFt(const QString &file, const QString &display_name, const QString &title)
{
    run_request([&] {
        // A path that starts with a colon names a compiled-in Qt resource, whose bytes are sent
        // along as a stream. For an ordinary file the stream is an invalid variant and the path
        // stands alone.
        const QVariant stream = file.startsWith(u':') ? resource_stream(file) : QVariant();
        if (!load(stream, file, 1))
            return;
        // The state is replaced from scratch, so no src, local or canonical of an earlier book is
        // left for a later table-of-contents click or Src choice to act on.
        m_state = State{};
        m_state.mode = Mode::Ft;
        m_state.file = file;
        m_state.alt_file = display_name;
        clear_meta();
        update_meta_file(display_name.isEmpty() ? file : display_name);
        send(ms::sig_update_meta_title,
             {title.isEmpty() ? u"No title given"_s : title.toHtmlEscaped()});
        m_file_info.save_filenames(file, display_name.isEmpty() ? file : display_name);
        page_changed_Ft(1);
    });
}

void PDF::showFs(const QString &path, const QString &relpath)
{
    run_request([&] {
        // The book's identity is read before the load, so that an accepted document
        // is described at once and a refused one costs nothing but the look-ups.
        State next;
        next.mode = Mode::Fs;
        next.relpath = relpath;
        // The look-ups form a chain: file to canonical, canonical to srcs, first src to local, src
        // and local to contents. A link that gives nothing ends the chain, and the book is shown
        // with what is known up to there.
        next.canonical = look_up<std::optional<QString>>(
            [&](const FB &fb) { return fb.get_canonical_from_file(relpath); }, std::nullopt);
        QList<QPair<QString, QString>> contents;
        if (next.canonical) {
            // Two outcomes are kept apart. A DbError is recorded by look_up and gives the
            // fallback, an empty list; an empty optional comes from the query itself and still has
            // to be recorded, which the test below does.
            const std::optional<QStringList> srcs = look_up<std::optional<QStringList>>(
                [&](const FB &fb) { return fb.get_srcs_by_canonical(*next.canonical); },
                QStringList());
            // The look-up has printed its own lines; the book counts as one without
            // srcs.
            if (!srcs)
                lookup_failed(u"The index sources of the book could not be read."_s);
            next.srcs = srcs.value_or(QStringList());
            if (!next.srcs.isEmpty()) {
                // The first src is the starting choice. The list goes to the Src box in this same
                // order, so an index that comes back picks the matching entry.
                next.src = next.srcs.first();
                next.local = look_up<std::optional<QString>>(
                    [&](const FB &fb) {
                        return fb.get_local_from_src_canonical(*next.src, *next.canonical);
                    },
                    std::nullopt);
                if (next.local)
                    contents = look_up<QList<QPair<QString, QString>>>(
                        [&](const FB &fb) {
                            return fb.get_table_of_contents(*next.src, *next.local);
                        },
                        {});
            }
        }

        // A refused document leaves here before m_state or a panel has changed, so the earlier one
        // stays fully described.
        if (!load(QVariant(), path, 1))
            return;
        // The state is set before the srcs are sent, because src_offset_changed looks an incoming
        // index up in m_state.srcs.
        m_state = next;
        clear_meta();
        update_meta_file(relpath);
        m_file_info.save_filenames(path, relpath);
        if (m_state.canonical) {
            send(ms::sig_update_meta_canon, {m_state.canonical->toHtmlEscaped()});
            if (!m_state.srcs.isEmpty()) {
                send(ms::sig_update_src_offset, {QVariant(m_state.srcs)});
                send(ms::sig_set_src_offset_visible, {1});
                if (m_state.local) {
                    send(ms::sig_update_meta_local,
                         {pdf_handler::local_text(*m_state.local, *m_state.src)});
                    send(ms::sig_update_meta_toc, {QVariant(toc_rows(contents))});
                }
            } else {
                send(ms::sig_update_src_offset, {QVariant(QStringList())});
            }
        } else {
            send(ms::sig_update_src_offset, {QVariant(QStringList())});
        }
        page_changed_Fs(1, std::nullopt);
    });
}

void PDF::showFi(const QString &path, const getDataNewPtr &row)
{
    run_request([&] {
        State next;
        // The book's identity comes from the row, not from the file as in showFs; only the
        // contents need the database. The srcs list stays empty, as this mode offers no choice of
        // src.
        next.mode = Mode::Fi;
        next.relpath = row_text(row, u"file"_s);
        next.src = known(row_text(row, u"src"_s));
        next.local = known(row_text(row, u"local"_s));
        next.canonical = known(row_text(row, u"canonical"_s));
        QList<QPair<QString, QString>> contents;
        if (next.src && next.local)
            contents = look_up<QList<QPair<QString, QString>>>(
                [&](const FB &fb) { return fb.get_table_of_contents(*next.src, *next.local); }, {});

        // A row whose book has no sheet-offset range for its sheet has no page: the
        // book opens at its first page, and the status bar says why.
        const QString page_field = row_text(row, u"page"_s);
        const std::optional<int> row_page = pdf_handler::whole_page(page_field);
        const int page = row_page.value_or(1);

        if (!load(QVariant(), path, page))
            return;
        m_state = next;
        clear_meta();
        update_meta_file(m_state.relpath.isEmpty() ? path : m_state.relpath);
        send(ms::sig_update_meta_toc, {QVariant(toc_rows(contents))});
        send(ms::sig_update_meta_canon, {m_state.canonical.value_or(QString()).toHtmlEscaped()});
        send(ms::sig_update_meta_local,
             {m_state.src && m_state.local ? pdf_handler::local_text(*m_state.local, *m_state.src)
                                           : QString()});
        m_file_info.save_filenames(path, m_state.relpath);
        // The hook runs before the message below, so the missing page is announced after the
        // panels and the set-list record are up to date.
        page_changed_Fi(page);
        if (!row_page) {
            const QString title = row_text(row, u"title"_s);
            const QString sheet = row_text(row, u"sheet"_s);
            const QString message =
                u"No page is known for '"_s % title.toHtmlEscaped() % u"'"_s %
                (sheet.isEmpty() ? QString() : u" (sheet "_s % sheet.toHtmlEscaped() % u")"_s) %
                u": the first page of the book is shown."_s;
            send(core_signals::sig_search_results, {message});
        }
    });
}

// ---- the page hooks --------------------------------------------------------------

void PDF::page_changed_Ft(int page)
{
    // With no sheet given, proc_sheet empties the audio and MIDI lists but leaves the title alone.
    send(ms::sig_update_meta_page, {pdf_handler::page_text(page, m_page_count)});
    // The record of a shown manual or chart names the page it opened at.
    proc_sheet(std::nullopt, std::nullopt, std::nullopt, std::nullopt, m_state.file, 1, u"Ft"_s);
}

// Serves two events, and an empty argument means "unchanged". With page 12 on screen, a choice of
// another src leaves page 12, replaces src and local, and looks up the sheet of page 12 again
// under the new src.
void PDF::page_changed_Fs(std::optional<int> page, std::optional<QString> src)
{
    if (page) {
        m_state.page = *page;
        send(ms::sig_update_meta_page, {pdf_handler::page_text(*page, m_page_count)});
    }
    if (src) {
        m_state.src = src;
        // The local name belongs to one src, so it is replaced even when nothing is found. An old
        // one kept beside the new src would map pages to sheets of the wrong source.
        m_state.local =
            m_state.canonical
                ? look_up<std::optional<QString>>(
                      [&](const FB &fb) {
                          return fb.get_local_from_src_canonical(*src, *m_state.canonical);
                      },
                      std::nullopt)
                : std::nullopt;
    }
    // The star tells that the book was found from its file, not from the index.
    show_sheet_of_page(u"Fs"_s, u"* "_s);
}

void PDF::page_changed_Fi(int page)
{
    m_state.page = page;
    send(ms::sig_update_meta_page, {pdf_handler::page_text(page, m_page_count)});
    show_sheet_of_page(u"Fi"_s, QString());
}

// The local name and the sheet of the page now shown, then what belongs to the sheet.
void PDF::show_sheet_of_page(const QString &mode, const QString &local_prefix)
{
    // A page can be mapped to a sheet only with both src and local. Without them the record for
    // the set list carries just the file, the page and the mode.
    if (!m_state.src || !m_state.local) {
        proc_sheet(std::nullopt, std::nullopt, std::nullopt, std::nullopt, m_state.relpath,
                   m_state.page, mode);
        return;
    }
    send(ms::sig_update_meta_local,
         {QString(local_prefix % pdf_handler::local_text(*m_state.local, *m_state.src))});
    const std::optional<QString> sheet = look_up<std::optional<QString>>(
        [&](const FB &fb) {
            return fb.get_sheet_from_page(m_state.page, *m_state.src, *m_state.local);
        },
        std::nullopt);
    // The sheet may be absent here, for instance on a page outside the index. The src, local and
    // canonical are still passed, so the record names the book even then.
    proc_sheet(sheet, m_state.src, m_state.local, m_state.canonical, m_state.relpath, m_state.page,
               mode);
}

void PDF::proc_sheet(const std::optional<QString> &sheet, const std::optional<QString> &src,
                     const std::optional<QString> &local, const std::optional<QString> &canonical,
                     const QString &file, int page, const QString &mode)
{
    // A sheet must come together with src and local, since both are dereferenced below without a
    // test. show_sheet_of_page is the one caller that passes a sheet, and it checks them first.
    QStringList titles;
    if (sheet) {
        send(ms::sig_update_meta_sheet, {pdf_handler::sheet_text(*sheet)});
        titles = look_up<QStringList>(
            [&](const FB &fb) { return fb.get_titles_from_sheet(*sheet, *src, *local); }, {});
        send(ms::sig_update_meta_title, {pdf_handler::titles_text(titles)});
        update_current_audio(titles);
        update_current_midi(titles);
    } else {
        send(ms::sig_update_meta_sheet, {QString()});
        // A manual keeps the title its show gave it.
        if (mode != u"Ft"_s)
            send(ms::sig_update_meta_title, {QString()});
        update_current_audio({});
        update_current_midi({});
        // The word None stands in for the titles only in the set-list record; the audio and MIDI
        // searches above have been given an empty list. A known sheet for which no title is found
        // keeps its empty list instead.
        titles = QStringList{u"None"_s};
    }
    proc_setlist(titles, canonical, src, local, sheet, page, file, mode);
}

void PDF::proc_setlist(const QStringList &titles, const std::optional<QString> &canonical,
                       const std::optional<QString> &src, const std::optional<QString> &local,
                       const std::optional<QString> &sheet, int page, const QString &file,
                       const QString &mode)
{
    // The braces fill the fields by position. The four optional texts in the middle have the same
    // type, so swapping two of them would compile and mix up the record silently.
    const Data data{titles, canonical, src, local, sheet, page, file, mode};
    send(ss::sig_setlist_current_data, {data.to_variant()});
}

// Searches title by title and sends one row of title, artist and file per hit. Hits are not
// merged, so a file found under two titles is listed twice. If the second of three titles fails,
// the rows of the first stay and the third is not searched. The list is sent even when empty,
// which clears the rows of the previous page.
void PDF::update_current_audio(const QStringList &titles)
{
    QVariantList rows;
    for (const QString &title : titles) {
        const std::vector<fb_search::AudioOfTitle> found =
            look_up<std::vector<fb_search::AudioOfTitle>>(
                [&](const FB &) { return fb_search::get_audio_from_titles(title); }, {});
        for (const fb_search::AudioOfTitle &audio : found)
            rows << QVariant(QVariantList{audio.title, optional_variant(audio.artist), audio.file});
    }
    send(ms::sig_update_meta_current_audio, {QVariant(rows)});
}

// Works as update_current_audio does, with rows of relative path and file.
void PDF::update_current_midi(const QStringList &titles)
{
    QVariantList rows;
    for (const QString &title : titles) {
        const std::vector<fb_search::MidiOfTitle> found =
            look_up<std::vector<fb_search::MidiOfTitle>>(
                [&](const FB &) { return fb_search::get_midi_from_titles(title); }, {});
        for (const fb_search::MidiOfTitle &midi : found)
            rows << QVariant(QVariantList{midi.rpath, midi.file});
    }
    send(ms::sig_update_meta_current_midi, {QVariant(rows)});
}

// ---- what the viewer, the Src box and the table of contents send -----------------

void PDF::pdf_page_changed(int page)
{
    // Before the first accepted show there is no document to describe, so the page is reported on
    // the output and neither panels nor set list are touched.
    if (m_state.mode == Mode::None) {
        tw_io::print_line(stdout, u"PROGRAM ERROR: page change to page "_s % QString::number(page) %
                                      u" before any PDF was shown; nothing changed"_s);
        return;
    }
    run_request([&] {
        switch (m_state.mode) {
        case Mode::Ft:
            page_changed_Ft(page);
            break;
        case Mode::Fs:
            page_changed_Fs(page, std::nullopt);
            break;
        case Mode::Fi:
            page_changed_Fi(page);
            break;
        case Mode::None:
            break;
        }
    });
}

void PDF::src_offset_changed(int index)
{
    // Only a book shown from its file offers a choice of srcs; in the other modes the
    // box is hidden and empty, and a choice that comes anyway is ignored.
    if (m_state.mode != Mode::Fs || index < 0 || index >= m_state.srcs.size())
        return;
    // With srcs A, B and C, index 1 picks B; the empty page argument leaves the page on screen as
    // it is.
    const QString src = m_state.srcs.at(index);
    run_request([&] { page_changed_Fs(std::nullopt, src); });
}

void PDF::toc_cell_clicked(const QString &title, const QString &sheet)
{
    Q_UNUSED(title);
    // A row without a sheet, or a book without src or local, gives nothing to look a page up with,
    // so the click has no effect.
    if (sheet.isEmpty() || !m_state.src || !m_state.local)
        return;
    run_request([&] {
        // The page comes back as text and is sent one lower, so "12" goes out as 11: the change
        // signal counts pages from 0, while load and the page hooks count from 1. An unknown sheet
        // moves nothing and leaves the tab as it is.
        const std::optional<QString> page = look_up<std::optional<QString>>(
            [&](const FB &fb) {
                return fb.get_page_from_sheet(sheet, *m_state.src, *m_state.local);
            },
            std::nullopt);
        if (!page)
            return;
        // The viewer announces the page it moves to, which runs the page hook.
        send(ms::sig_change_pdf_page, {page->toInt() - 1});
        store_hooks::selectTab(MT::Viewer);
    });
}
