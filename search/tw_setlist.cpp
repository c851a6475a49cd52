/*
 * Holds the user's named set lists in memory and answers bus slots that show, extend, reorder,
 * delete from and save them, sending names and rows back out as signals. The free functions in
 * namespace setlist turn entries into JSON bytes, back again and into table rows, without touching
 * the bus. initialize() reads the file and sends the first names and rows; later slots work on
 * m_lists, with m_current naming the list shown and m_selected_row indexing into it. Moves and
 * deletes change memory alone, while an Add and the save slot also write the file. A file that
 * cannot be used is renamed before a save could replace it.
 */
#include "search/tw_setlist.h"

#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "search/search_signals.h"
#include "search/tw_actions.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace setlist {

namespace {

// The members of an entry in the order the file has them.
constexpr const char *member_order[] = {"title", "canonical", "src",  "local",
                                        "sheet", "page",      "mode", "file"};

// Keeps "no value" apart from an empty text: nullopt is written as null, an empty string as "".
// read_text restores the same difference.
json text_or_null(const std::optional<QString> &value)
{
    return value ? json(value->toStdString()) : json(nullptr);
}

// A page is no value, a text or a number, and keeps that form in the file: the text "12" is
// written as "12" in quotes, the number 12 without them, so read_page gives back the same kind.
json page_json(const QVariant &page)
{
    if (!page.isValid())
        return nullptr;
    if (page.typeId() == QMetaType::QString)
        return page.toString().toStdString();
    return page.toLongLong();
}

// The ordered JSON type writes members in the order they are assigned here, so moving a line
// changes the file's layout. Each of the eight members is written, with null where the entry has
// no value.
json entry_json(const Entry &entry)
{
    json object = json::object();
    object["title"] = entry.title.toStdString();
    object["canonical"] = text_or_null(entry.canonical);
    object["src"] = text_or_null(entry.src);
    object["local"] = text_or_null(entry.local);
    object["sheet"] = text_or_null(entry.sheet);
    object["page"] = page_json(entry.page);
    object["mode"] = entry.mode.toStdString();
    object["file"] = entry.file.toStdString();
    return object;
}

// get<std::string>() throws when the value is not a string, so callers test is_string() first;
// parse_file catches exceptions from the parsing step alone.
QString from_json_text(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// One member of an entry object: absent and null are no value; a text is kept;
// anything else is a form the program cannot hold.
bool read_text(const json &object, const char *name, std::optional<QString> &out)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        out.reset();
        return true;
    }
    // False makes read_entry reject the entry, and parse_file then rejects the whole file, so a
    // value that could not be written back is not silently lost.
    if (!found->is_string())
        return false;
    out = from_json_text(*found);
    return true;
}

// Accepts the forms page_json writes. A whole number must fit an int: 12 is kept, while 2147483648
// is refused rather than cut down, and so is 12.0, which JSON parses as a floating-point number.
bool read_page(const json &object, QVariant &out)
{
    const auto found = object.find("page");
    if (found == object.end() || found->is_null()) {
        out = QVariant();
        return true;
    }
    if (found->is_string()) {
        out = from_json_text(*found);
        return true;
    }
    if (found->is_number_integer()) {
        const auto number = found->get<long long>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return false;
        out = int(number);
        return true;
    }
    return false;
}

// Missing members are tolerated, members of the wrong type are not. Unknown members are ignored
// and therefore are gone from the file after the next save.
std::optional<Entry> read_entry(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    Entry entry;
    std::optional<QString> title, mode, file;
    if (!read_text(object, "title", title) || !read_text(object, "canonical", entry.canonical) ||
        !read_text(object, "src", entry.src) || !read_text(object, "local", entry.local) ||
        !read_text(object, "sheet", entry.sheet) || !read_page(object, entry.page) ||
        !read_text(object, "mode", mode) || !read_text(object, "file", file))
        return std::nullopt;
    // These three have no "no value" form in Entry, so absent or null becomes an empty text and is
    // saved as "" from then on.
    entry.title = title.value_or(QString());
    entry.mode = mode.value_or(QString());
    entry.file = file.value_or(QString());
    return entry;
}

// An invalid QVariant stands for no value in a table cell, which keeps it distinct from an empty
// text.
QVariant cell(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// Lists and entries are written in the order held in memory. List names have to be unique, because
// the assignment by name would let a second list of the same name replace the first;
// setlist_save_to_table looks a name up before it creates a list.
QByteArray file_bytes(const Content &content)
{
    json root = json::object();
    root["current"] = content.current.toStdString();
    json lists = json::object();
    for (const auto &[name, entries] : content.lists) {
        json array = json::array();
        for (const Entry &entry : entries)
            array.push_back(entry_json(entry));
        lists[name.toStdString()] = std::move(array);
    }
    root["setlist"] = std::move(lists);
    // ensure_ascii: every character outside ASCII (and DEL and the controls) as a
    // lower-case \u escape, surrogate pairs beyond the BMP, so the file is plain
    // ASCII whatever editor or mail program it passes through.
    return QByteArray::fromStdString(root.dump(2, ' ', true));
}

// All or nothing: the result holds either the complete content or a reason for the user, so one
// bad entry rejects the file and no partly read lists reach SetList. Zero bytes are not valid JSON
// and also give a reason.
Parsed parse_file(const QByteArray &bytes)
{
    json root;
    // Parsing by begin and end pointers covers exactly the bytes read. The checks after this block
    // test each type before using it, so that they report a reason instead of throwing.
    try {
        root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::exception &e) {
        return {std::nullopt, u"not JSON: "_s % QString::fromUtf8(e.what())};
    }
    if (!root.is_object())
        return {std::nullopt, u"not a JSON object"_s};
    const auto current = root.find("current");
    if (current == root.end())
        return {std::nullopt, u"no \"current\" member"_s};
    if (!current->is_string())
        return {std::nullopt, u"\"current\" is not a text"_s};
    const auto lists = root.find("setlist");
    if (lists == root.end())
        return {std::nullopt, u"no \"setlist\" member"_s};
    if (!lists->is_object())
        return {std::nullopt, u"\"setlist\" is not an object"_s};

    // The current name need not match a list in the file; get_sl_by_name then finds nothing and
    // the table is shown empty.
    Content content;
    content.current = from_json_text(*current);
    for (const auto &[name, entries] : lists->items()) {
        const QString list_name = QString::fromStdString(name);
        if (!entries.is_array())
            return {std::nullopt, u"the set list \""_s % list_name % u"\" is not an array"_s};
        List list;
        for (const json &object : entries) {
            const std::optional<Entry> entry = read_entry(object);
            if (!entry)
                return {std::nullopt,
                        u"an entry of the set list \""_s % list_name % u"\" is not an entry"_s};
            list.push_back(*entry);
        }
        content.lists.emplace_back(list_name, std::move(list));
    }
    return {std::move(content), {}};
}

// Finds the first free name: "sets.json" gives "sets.json.bad", then "sets.json.bad.1", then
// "sets.json.bad.2", so earlier set-aside files are kept. exists() follows links and is false for
// a dangling one, hence the separate isSymLink() test.
QString set_aside_path(const QString &path)
{
    QString candidate = path % u".bad"_s;
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path % u".bad."_s % QString::number(n);
    return candidate;
}

// The cells are positional and their order differs from the file's: file comes third, before sheet
// and page, and mode comes last. Whatever reads the rows by column depends on this order.
my_table::Row table_row(const Entry &entry)
{
    return {entry.title, cell(entry.canonical), entry.file,        cell(entry.sheet),
            entry.page,  cell(entry.src),       cell(entry.local), entry.mode};
}

// Gives the message to show, or nullopt when the page may be added. The documentation is tested
// first, so it gets its own message even if its mode would also be refused below.
std::optional<QString> add_refusal(const QString &file, const QString &mode,
                                   const QString &doc_file, const QString &quick_start_file)
{
    if (file == doc_file || file == quick_start_file)
        return u"Stop fooling around.\nCan't add the documentation to a setlist."_s;
    // The guides, converted ChordPro charts and MIDI engravings are compiled-in
    // resources or temporary files: an entry for them could never be opened again.
    if (mode == u"Ft"_s || file.startsWith(u':'))
        return u"Can't add this page to a setlist: '"_s % file.toHtmlEscaped() %
               u"' is a guide or a converted file that cannot be opened again.\n"
               u"Add the pages of your own music files."_s;
    return std::nullopt;
}

} // namespace setlist

namespace {

namespace ss = search_signals;

constexpr PayloadKind T = PayloadKind::Text;
constexpr PayloadKind I = PayloadKind::Integer;
constexpr PayloadKind O = PayloadKind::Object;

// Turns the zero-terminated UTF-16 names of signals and slots into the QString that the bus calls
// here take.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// A field missing from the record arrives as an invalid variant and becomes nullopt, which ends up
// as null in the file; an empty text stays a text.
std::optional<QString> optional_text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The fields of a current-page record: the DotDict the PDF handler sends, or the
// plain map a replayed record file gives.
QVariantMap record_fields(const QVariant &record)
{
    // A null DotDict pointer gives an empty map, as does a variant that cannot be converted to a
    // map. setlist_add then finds no titles and adds nothing.
    if (record.metaType() == QMetaType::fromType<DotDictPtr>()) {
        QVariantMap fields;
        if (const DotDictPtr dict = record.value<DotDictPtr>())
            for (const auto &[key, item] : dict->items())
                fields.insert(key, item.data());
        return fields;
    }
    return record.toMap();
}

// Falls back to an output line when msgWarn returns false, so that a problem with the set-list
// file is still reported.
void warn(const QString &message)
{
    if (!store_hooks::msgWarn(message))
        tw_io::err_line(message);
}

} // namespace

// Takes the bus from the Store, which must hold one by now; otherwise the constructor throws
// before anything is registered. The file is not read here but in initialize().
SetList::SetList(QWidget *parent) : QWidget(parent), m_bus(Store().sigman())
{
    if (!m_bus)
        throw TracedError(u"The set list needs the bus, and the Store holds none"_s);
    setObjectName(u"SetList"_s);

    // These five signals carry one payload each, and the kinds given here have to suit what send()
    // passes. send() also emits signals that are not registered here, such as
    // sig_setlist_table_data and sig_showFi.
    m_bus->register_signal(text(ss::sig_setlist_update_add_select), PayloadKinds{O});
    m_bus->register_signal(text(ss::sig_setlist_select_add_select), PayloadKinds{T});
    m_bus->register_signal(text(ss::sig_setlist_update_manage_select), PayloadKinds{O});
    m_bus->register_signal(text(ss::sig_setlist_select_manage_select), PayloadKinds{O});
    m_bus->register_signal(text(ss::sig_setlist_current_data), PayloadKinds{O});

    // The bus outlives the set list in every order of teardown the start-up has;
    // a slot that runs after it went does nothing.
    const QPointer<SetList> self(this);
    // Adapts a member function taking a name to the bus's argument list. args.value(0) yields an
    // invalid variant when the argument is missing, so the member gets an empty text instead of an
    // out-of-range access.
    const auto on_name = [self](void (SetList::*fn)(const QString &)) {
        return [self, fn](const QVariantList &args) {
            if (self)
                (self->*fn)(args.value(0).toString());
        };
    };
    const auto on_none = [self](void (SetList::*fn)()) {
        return [self, fn] {
            if (self)
                (self->*fn)();
        };
    };
    m_bus->register_slot(text(ss::slot_setlist_add), BusSlot::of(u"setlist_add"_s, {u"name"_s},
                                                                 on_name(&SetList::setlist_add)));
    m_bus->register_slot(
        text(ss::slot_setlist_add_select),
        BusSlot::of(u"setlist_add_select"_s, {u"name"_s}, on_name(&SetList::setlist_add_select)));
    m_bus->register_slot(text(ss::slot_setlist_manage_select),
                         BusSlot::of(u"setlist_manage_select"_s, {u"name"_s},
                                     on_name(&SetList::setlist_manage_select)));
    m_bus->register_slot(text(ss::slot_setlist_move_up),
                         BusSlot::of(u"setlist_move_up"_s, on_none(&SetList::setlist_move_up)));
    m_bus->register_slot(text(ss::slot_setlist_move_down),
                         BusSlot::of(u"setlist_move_down"_s, on_none(&SetList::setlist_move_down)));
    m_bus->register_slot(text(ss::slot_setlist_delete),
                         BusSlot::of(u"setlist_delete"_s, on_none(&SetList::setlist_delete)));
    m_bus->register_slot(text(ss::slot_setlist_save),
                         BusSlot::of(u"setlist_savex"_s, on_none(&SetList::setlist_savex)));
    // Registered without on_name because the record has to stay a QVariant; toString() would lose
    // its fields.
    m_bus->register_slot(
        text(ss::slot_setlist_current_data),
        BusSlot::of(u"setlist_current_data"_s, {u"data"_s}, [self](const QVariantList &args) {
            if (self)
                self->setlist_current_data(args.value(0));
        }));
    // value<getDataNewPtr>() gives a null pointer when the payload holds another type, and the
    // handler returns on a null record.
    m_bus->register_slot(text(ss::slot_setlist_table_cell_clicked_full),
                         BusSlot::of(u"setlist_table_cell_clicked_full"_s,
                                     {u"data"_s, u"edit_flag"_s}, [self](const QVariantList &args) {
                                         if (self)
                                             self->setlist_table_cell_clicked_full(
                                                 args.value(0).value<getDataNewPtr>(),
                                                 args.value(1).toBool());
                                     }));
    // The row's data at index 1 is not passed on, so the editing flag is taken from index 2.
    m_bus->register_slot(
        text(ss::slot_setlist_table_row_clicked_full),
        BusSlot::of(u"setlist_table_row_clicked_full"_s, {u"row"_s, u"data"_s, u"edit_flag"_s},
                    [self](const QVariantList &args) {
                        if (self)
                            self->setlist_table_row_clicked_full(args.value(0).toInt(),
                                                                 args.value(2).toBool());
                    }));
}

// Reads the setting on each call, so a changed path applies from the next load or save. An empty
// path is passed on, and both callers test for it.
QString SetList::file_path() const
{
    Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"The set list needs the configuration, and the Store holds none"_s);
    return conf->val_text(u"setlistfile"_s);
}

void SetList::send(const char16_t *signal, const QVariantList &args)
{
    m_bus->emit_signal(text(signal), args);
}

// Sends the complete rows each time, never a difference. A null list gives no rows, and an empty
// row number becomes an invalid variant, meaning that nothing is selected.
void SetList::send_rows(const setlist::List *list, std::optional<int> row)
{
    QVariantList rows;
    if (list)
        for (const setlist::Entry &entry : *list)
            rows << QVariant(setlist::table_row(entry));
    send(ss::sig_setlist_table_data, {QVariant(rows), row ? QVariant(*row) : QVariant()});
}

// The name lists go out before the selections, so that a receiver can already hold the current
// name when it is told to select it.
void SetList::send_names()
{
    const QStringList names = get_sl_names();
    send(ss::sig_setlist_update_add_select, {QVariant(names)});
    send(ss::sig_setlist_update_manage_select, {QVariant(names)});
    send(ss::sig_setlist_select_add_select, {m_current});
    send(ss::sig_setlist_select_manage_select, {m_current});
}

void SetList::tell_status(const QString &message)
{
    send(core_signals::sig_search_results, {message});
}

// Loading comes first because both following steps send what it left in m_lists and m_current.
// Without a file that is no names, the selection "Default" and an empty table.
void SetList::initialize()
{
    m_current = load_setlist_file();
    send_names();
    show_sl_by_name(m_current);
}

// Starts from no lists and the name "Default" and replaces both only after the whole file has
// parsed. A missing file or an empty path is a normal first start and gives no warning; each other
// failure leads to the set-aside step at the end.
QString SetList::load_setlist_file()
{
    m_lists.clear();
    m_current = u"Default"_s;
    const QString path = file_path();
    // A dangling link fails exists() but still occupies the path, so it counts as present and is
    // set aside as "not a regular file" below.
    if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()))
        return m_current;

    QString reason;
    if (!QFileInfo(path).isFile()) {
        reason = u"not a regular file"_s;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = u"cannot be read: "_s % file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            // readAll() returns whatever it got and does not report a failure itself, so without
            // this test a read error would be described to the user as bad JSON.
            if (file.error() != QFileDevice::NoError) {
                reason = u"cannot be read: "_s % file.errorString();
            } else {
                setlist::Parsed parsed = setlist::parse_file(bytes);
                if (parsed.content) {
                    m_lists = std::move(parsed.content->lists);
                    m_current = parsed.content->current;
                    return m_current;
                }
                reason = parsed.reason;
            }
        }
    }

    // What the user collected may still be in there: keep it where the next save
    // cannot reach it, and say where it went.
    const QString aside = setlist::set_aside_path(path);
    // QFile::rename does not overwrite an existing target, so a file that appears under the chosen
    // name in the meantime makes this fail instead of being lost.
    if (QFile::rename(path, aside)) {
        warn(u"The set-list file '"_s % path.toHtmlEscaped() % u"' could not be used ("_s %
             reason.toHtmlEscaped() % u").\nIt has been set aside as '"_s % aside.toHtmlEscaped() %
             u"'; the next save writes a new set-list file."_s);
    } else {
        // setlist_save refuses while this is non-empty, whatever path the setting names by then,
        // and nothing here clears it again.
        m_blocked_path = path;
        warn(u"The set-list file '"_s % path.toHtmlEscaped() % u"' could not be used ("_s %
             reason.toHtmlEscaped() % u") and could not be set aside as '"_s %
             aside.toHtmlEscaped() %
             u"'.\nSet lists are not saved in this run, so that nothing replaces it."_s);
    }
    return m_current;
}

// Writes all lists and the current name, which is the list shown at the next start. The titles
// serve the confirmation message alone and do not select what is saved. On false the changes stay
// in memory, so a later save can still write them.
bool SetList::setlist_save(const QStringList &titles)
{
    const QString path = file_path();
    if (path.isEmpty()) {
        warn(u"No set-list file is configured (the setting setlistfile is empty); "
             u"the set lists were not saved."_s);
        return false;
    }
    if (!m_blocked_path.isEmpty()) {
        warn(u"The set lists were not saved: the damaged set-list file '"_s %
             m_blocked_path.toHtmlEscaped() % u"' could not be set aside at start-up."_s);
        return false;
    }
    const QByteArray bytes = setlist::file_bytes({m_current, m_lists});
    if (const std::optional<QString> failure = tw_io::try_save_file(path, bytes)) {
        warn(u"The set lists were not saved: cannot write '"_s % path.toHtmlEscaped() % u"': "_s %
             failure->toHtmlEscaped());
        return false;
    }
    QStringList quoted;
    for (const QString &title : titles)
        quoted << u'\'' % title.toHtmlEscaped() % u'\'';
    store_hooks::msgInfo(u"Saved title(s): "_s % quoted.join(u", "_s) % u"\nTo setlist: '"_s %
                         m_current.toHtmlEscaped() % u"'\nIn file: '"_s % path.toHtmlEscaped() %
                         u"'"_s);
    return true;
}

// The save slot's handler: on_none needs a member function without arguments or result, which
// setlist_save is not.
void SetList::setlist_savex()
{
    setlist_save({});
}

// Names come in the order of m_lists: the file's order, with lists created in this run at the end.
QStringList SetList::get_sl_names() const
{
    QStringList names;
    for (const auto &[name, list] : m_lists)
        names << name;
    return names;
}

// Exact, case-sensitive match; null when there is no such list. The pointer leads into m_lists, so
// do not keep it across a change that adds lists or reloads them.
const setlist::List *SetList::get_sl_by_name(const QString &name) const
{
    for (const auto &[list_name, list] : m_lists)
        if (list_name == name)
            return &list;
    return nullptr;
}

// The cast is sound because this overload runs on a non-const SetList, whose m_lists is not const
// either. It can return null just like the const lookup.
setlist::List *SetList::list_by_name(const QString &name)
{
    return const_cast<setlist::List *>(get_sl_by_name(name));
}

const setlist::List *SetList::get_current_sl() const
{
    return get_sl_by_name(m_current);
}

// Makes the name current even when no list has it, without creating one; the table is then empty.
// The selection has to be dropped because its row number belonged to the list shown before.
void SetList::show_sl_by_name(const QString &name)
{
    m_current = name;
    // The table shows the list with nothing selected.
    m_selected_row.reset();
    const setlist::List *list = get_sl_by_name(name);
    send_rows(list && !list->empty() ? list : nullptr, std::nullopt);
}

// Echoes the name to the Add selector and leaves m_current and the table alone, unlike
// setlist_manage_select, which switches the list shown.
void SetList::setlist_add_select(const QString &name)
{
    send(ss::sig_setlist_select_add_select, {name});
}

void SetList::setlist_manage_select(const QString &name)
{
    show_sl_by_name(name);
    send(ss::sig_setlist_select_manage_select, {name});
}

// Just remembers the latest page record for the next Add; until one has arrived, setlist_add does
// nothing.
void SetList::setlist_current_data(const QVariant &record)
{
    m_current_data = record;
}

// Appends without looking for duplicates, so adding a page twice gives two entries. A list comes
// into being with its first entry. send_names() sends m_current as the selection, which is why
// setlist_add sets that to the new name before calling this.
void SetList::setlist_save_to_table(const QString &name, const setlist::Entry &entry)
{
    if (!get_sl_by_name(name)) {
        m_lists.emplace_back(name, setlist::List());
        send_names();
    }
    list_by_name(name)->push_back(entry);
}

// Adds one entry per title of the current page: a record with two titles on page 12 gives two
// entries that differ in title alone. The refusal test comes before any change, so a refused page
// leaves lists, selection and file as they were.
void SetList::setlist_add(const QString &name)
{
    if (!m_current_data)
        return;
    const QVariantMap fields = record_fields(*m_current_data);
    const QString file = fields.value(u"file"_s).toString();
    const QString mode = fields.value(u"mode"_s).toString();
    const Const *constants = Store().constants();
    if (const std::optional<QString> refusal =
            setlist::add_refusal(file, mode, constants ? constants->DocFile : QString(),
                                 constants ? constants->QuickStartFile : QString())) {
        store_hooks::msgWarn(*refusal);
        return;
    }

    const QStringList titles = fields.value(u"titles"_s).toStringList();
    if (!titles.isEmpty()) {
        // Only an Add that adds makes the list current.
        m_current = name;
        setlist::Entry entry;
        entry.canonical = optional_text(fields.value(u"canonical"_s));
        entry.src = optional_text(fields.value(u"src"_s));
        entry.local = optional_text(fields.value(u"local"_s));
        entry.sheet = optional_text(fields.value(u"sheet"_s));
        // Kept as a variant, not converted, so that a text page and a numeric page are both saved
        // in their own form.
        entry.page = fields.value(u"page"_s);
        entry.mode = mode;
        entry.file = file;
        for (const QString &title : titles) {
            entry.title = title;
            setlist_save_to_table(name, entry);
        }
        m_selected_row.reset();
        send_rows(get_sl_by_name(name), std::nullopt);
    }
    // With no titles the lists are still saved, but the selectors and the tab stay as they are.
    // After a failed save the new entries remain in memory and in the table, and the user is not
    // taken to the set-list tab.
    if (!setlist_save(titles) || titles.isEmpty())
        return;
    send(ss::sig_setlist_select_add_select, {name});
    send(ss::sig_setlist_select_manage_select, {name});
    store_hooks::selectTab(MT::SetList);
}

// The stored row comes unchecked from a table click, so it is tested against the current list
// here: with three entries, rows 0 to 2 pass and 3 gives the status message. A returned row also
// proves that the current list exists, which lets the callers dereference list_by_name(m_current).
std::optional<int> SetList::row_for(const QString &operation)
{
    const setlist::List *list = get_current_sl();
    if (m_selected_row && list && *m_selected_row >= 0 && *m_selected_row < int(list->size()))
        return m_selected_row;
    tell_status(operation % u": select an entry of the set list first."_s);
    return std::nullopt;
}

void SetList::setlist_move_up()
{
    const std::optional<int> row = row_for(u"Move Up"_s);
    if (!row || *row == 0)
        return;
    setlist::List &list = *list_by_name(m_current);
    std::swap(list[size_t(*row)], list[size_t(*row - 1)]);
    // The selection follows the moved entry, so repeated clicks carry it on upwards: from row 2 it
    // goes to 1, then 0, where Move Up does nothing.
    m_selected_row = *row - 1;
    send_rows(&list, m_selected_row);
}

void SetList::setlist_move_down()
{
    const std::optional<int> row = row_for(u"Move Down"_s);
    if (!row)
        return;
    setlist::List &list = *list_by_name(m_current);
    // The last entry stays where it is: with three entries and row 2, 2 + 1 reaches the size, and
    // the swap below would go past the end.
    if (*row + 1 >= int(list.size()))
        return;
    std::swap(list[size_t(*row)], list[size_t(*row + 1)]);
    m_selected_row = *row + 1;
    send_rows(&list, m_selected_row);
}

void SetList::setlist_delete()
{
    const std::optional<int> row = row_for(u"Delete"_s);
    if (!row)
        return;
    setlist::List &list = *list_by_name(m_current);
    list.erase(list.begin() + *row);
    // The emptied list stays in m_lists, so its name is still offered and saved.
    if (list.empty()) {
        m_selected_row.reset();
        send_rows(nullptr, std::nullopt);
        return;
    }
    // Selects the entry that moved into the gap, or the new last one: deleting row 2 of three
    // leaves two entries, and min(2, 1) selects row 1.
    m_selected_row = std::min(*row, int(list.size()) - 1);
    send_rows(&list, m_selected_row);
}

// Stores the row as an index into the current list without checking it; row_for does that when an
// operation needs it.
void SetList::setlist_table_row_clicked_full(int row, bool editing)
{
    Q_UNUSED(editing);
    m_selected_row = row;
}

// Opens the clicked entry in the viewer, with the mode choosing the signal. Clicks while the table
// is being edited open nothing.
void SetList::setlist_table_cell_clicked_full(const getDataNewPtr &record, bool editing)
{
    if (editing || !record)
        return;
    // Asks has_field() first, so a record without the field gives an empty text.
    const auto field = [&record](const QString &name) {
        return record->has_field(name) ? record->text(name) : QString();
    };
    const QString file = field(u"file"_s);
    const QString mode = field(u"mode"_s);
    if (file.isEmpty()) {
        tw_io::out_line(u"ERROR: No music file for title: "_s % field(u"title"_s) %
                        u", canonical "_s % field(u"canonical"_s) %
                        u" at setlist_table_cell_clicked_full()"_s);
        return;
    }
    // Entries hold the file as added, so the path is joined with the music root at each click; a
    // changed root applies without touching the lists.
    Config *conf = Store().conf();
    const QString path = tw_actions::join_media_path(
        conf ? conf->val_text(u"music_file_root"_s) : QString(), {file});
    if (mode == u"Fi"_s) {
        send(ss::sig_showFi, {path, QVariant::fromValue(record)});
        store_hooks::selectTab(MT::Viewer);
    } else if (mode == u"Fs"_s) {
        send(ss::sig_showFs, {path, file});
        // add_refusal keeps this mode out of new entries, but parse_file does not check modes, so
        // one can still come from the set-list file.
        store_hooks::selectTab(MT::Viewer);
    } else if (mode == u"Ft"_s) {
        tw_io::out_line(u"ERROR: Unexpected data.mode '"_s % mode %
                        u"' at setlist_table_cell_clicked_full"_s);
    } else {
        tw_io::out_line(u"PROGRAM ERROR: Unexpected data.mode '"_s % mode %
                        u"' at setlist_table_cell_clicked_full"_s);
    }
}
