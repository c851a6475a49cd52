/*
 * Builds an editor that pairs canonical names with PDF files and keeps the pairs in a text map,
 * one "canonical name | file" per line. Load Tables fills the name table from the database, the
 * file table from a walk of the configured folders and the link table from the map. Linking and
 * clearing change only the link table and set m_dirty; Save writes its rows to the path the last
 * load left in m_canon2file_path. Clicked rows travel as records over the Store's bus, which must
 * exist before any of these widgets is built, and the editor's two slots use such a record to
 * select the matching link.
 */
#include "search/tw_canon2file_tab.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/getDataNew.h"
#include "core/store_hooks.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_text.h"
#include "search/search_signals.h"
#include "search/tw_tables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tw_canon2file {

namespace {

// UTF-16 units put in code-point order: the surrogates (U+D800..U+DFFF, which only
// code points beyond U+FFFF use) move above U+E000..U+FFFF.
char16_t code_point_rank(char16_t unit)
{
    // Surrogates land on 0xF800..0xFFFF and the units from 0xE000 up on 0xD800..0xF7FF, so no two
    // units share a rank. U+1F600 begins with 0xD83D, which ranks 0xF83D, above U+FF21 at 0xF721,
    // although the raw 0xD83D is the smaller number.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return static_cast<char16_t>(unit + 0x2000);
    if (unit >= 0xE000)
        return static_cast<char16_t>(unit - 0x800);
    return unit;
}

// Judges by the path text alone, without resolving links. With root /music, /music/jazz gives
// "jazz" and passes, while /etc gives "../etc" and fails. The root itself passes, and so does a
// folder whose name merely begins with two dots, such as "..old".
bool inside_root(const QString &root, const QString &path)
{
    // Between two Windows drives no relative path exists and Qt returns the absolute one, hence
    // the isAbsolutePath test below.
    const QString relative = QDir(root).relativeFilePath(path);
    return !QDir::isAbsolutePath(relative) && relative != u".."_s && !relative.startsWith(u"../"_s);
}

bool offered_name(const QString &name)
{
    // More than four characters means something stands before the suffix: "a.PDF" is offered, a
    // file named just ".pdf" is not.
    return name.size() > 4 && name.endsWith(u".pdf"_s, Qt::CaseInsensitive);
}

} // namespace

// A strict order free of locale and case folding, as the standard sorts require: "Z" comes before
// "a", and a text comes before any longer text it begins.
bool code_point_less(const QString &left, const QString &right)
{
    return std::lexicographical_compare(
        left.cbegin(), left.cend(), right.cbegin(), right.cend(), [](QChar a, QChar b) {
            return code_point_rank(a.unicode()) < code_point_rank(b.unicode());
        });
}

// Turns the map's text into links sorted by file. Blank lines are passed over silently but still
// counted, so the reported numbers match what a text editor shows: in "A | a.pdf", an empty line,
// "B", the skipped line is 3.
ParsedMap parse_map(const QString &text)
{
    ParsedMap parsed;
    const QStringList lines = tw_text::split_lines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u'|');
        // Exactly one "|" is accepted: "B" gives one field and "A | b | c.pdf" three, and both are
        // reported instead of guessed at. An empty side, as in "| a.pdf", still makes a link.
        if (fields.size() != 2) {
            parsed.skipped_lines << static_cast<int>(i + 1);
            continue;
        }
        parsed.links << Link{fields[0].trimmed(), fields[1].trimmed()};
    }
    // Stable, so several lines for the same file keep their order in the map; findText then meets
    // the earliest of them first.
    std::stable_sort(parsed.links.begin(), parsed.links.end(),
                     [](const Link &a, const Link &b) { return code_point_less(a.file, b.file); });
    return parsed;
}

// The inverse of parse_map for one link per line. Rows are written in the order given; sorting
// happens when the map is next read.
QByteArray map_bytes(const QList<Link> &links)
{
    QString text;
    for (const Link &link : links)
        text += link.canonical % u" | "_s % link.file % u'\n';
    return text.toUtf8();
}

// Collects the scores under the listed folders as paths relative to the root, the form in which
// the map names files. An empty root gives an empty list, and folders that do not exist or lie
// outside the root are skipped without a message.
QStringList find_pdfs(const QString &root, const QStringList &folders)
{
    QStringList files;
    if (root.isEmpty())
        return files;
    const QString clean_root = QDir::cleanPath(root);
    const QDir root_dir(clean_root);
    for (const QString &folder : folders) {
        // A blank line of the setting names no folder, not the whole root.
        if (folder.trimmed().isEmpty())
            continue;
        // Cleaned before the check so that ".." parts are folded away first: /music/../private
        // becomes /private, which inside_root then refuses.
        const QString top = QDir::cleanPath(Config::join_path(clean_root, folder));
        if (!inside_root(clean_root, top) || !QFileInfo(top).isDir())
            continue;
        // Files and links to files only: a folder named "x.pdf" is no score. Hidden
        // folders are walked too; links to folders are not, so a link back up the
        // tree cannot list a folder forever.
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isFile() || !offered_name(info.fileName()))
                continue;
            const QString relative = root_dir.relativeFilePath(info.filePath());
            // Such a name would not survive a save and a load: parse_map splits at every "|" and
            // trims both fields, so "a|b.pdf" would be a skipped line and " a.pdf" would come back
            // as "a.pdf", a different file.
            if (relative.contains(u'|') || relative.trimmed() != relative)
                continue;
            files << relative;
        }
    }
    // The same order parse_map gives the links, so both lists reach their tables sorted alike.
    std::sort(files.begin(), files.end(), code_point_less);
    return files;
}

} // namespace tw_canon2file

// ---------------------------------------------------------------- the tables

namespace {

namespace ss = search_signals;

// The array must end in a zero unit, since no length is passed.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// Called from the constructors' initialiser lists, so a missing bus stops construction with an
// error that names the caller, and m_bus is not null in any finished object.
SigMan *store_bus(const QString &who)
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(who % u" needs the bus, and the Store holds none"_s);
    return bus;
}

// For values placed in the message texts, which carry markup: a path holding "&" or "<" would
// otherwise be read as part of it.
QString esc(const QString &value)
{
    return value.toHtmlEscaped();
}

const QString link_warning = u"Please select a row in the <i>Canonical Name</i> table and a<br>"
                             u"            row in the <i>File Name</i> table"_s;

} // namespace

CanonTable::CanonTable(const QStringList &labels, const QList<double> &ratios,
                       const char16_t *signal, const char16_t *data_slot, bool emits,
                       QWidget *parent)
    : MyTable(labels, ratios, {}, false, parent), m_bus(store_bus(u"The editor's tables"_s)),
      m_signal(text(signal))
{
    // Registered whatever emits says, so the link table's signal name exists on the bus although
    // clicks on that table are not sent.
    m_bus->register_signal(m_signal, {PayloadKind::Object});
    const QString slot = text(data_slot);
    // The bus outlives the window: a refill after the table went finds nothing.
    m_bus->register_slot(
        slot, BusSlot::of(slot, {u"rows"_s},
                          [table = QPointer<CanonTable>(this)](const QVariantList &args) {
                              if (table)
                                  table->update(my_table::rows_of(args.value(0)));
                          }));
    // One whole row at a time: Link and Clear One Link work on a single row, and selectedRows
    // reports only rows that are selected in full.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    if (emits)
        connect(this, &MyView::sig_cell_clicked, this,
                [this](const QString &, int row, int) { on_cell_clicked(row); });
}

// Packs the clicked row into a record with the header labels and sends it as the signal's single
// object, matching the payload kind registered in the constructor.
void CanonTable::on_cell_clicked(int row)
{
    m_bus->emit_signal(m_signal,
                       {QVariant::fromValue(tw_tables::row_record(*this, row, header_labels()))});
}

CanonNameTable::CanonNameTable(QWidget *parent)
    : CanonTable({u"Canonical Name"_s}, {1}, ss::sig_canon_name_table_cell_clicked,
                 ss::slot_canon_name_table_data, true, parent)
{}

CanonFileTable::CanonFileTable(QWidget *parent)
    : CanonTable({u"File Name"_s}, {1}, ss::sig_canon_file_table_cell_clicked,
                 ss::slot_canon_file_table_data, true, parent)
{}

// Passes false for emits: selecting a link only marks it for Clear One Link and does not move the
// other two tables.
CanonLinkTable::CanonLinkTable(QWidget *parent)
    : CanonTable({u"Linked Canonical Name"_s, u"Linked File Name"_s}, {1, 1},
                 ss::sig_canon_name_file_table_cell_clicked, ss::slot_canon_name_file_table_data,
                 false, parent)
{}

// ---------------------------------------------------------------- the editor

Canon2FileTab::Canon2FileTab(QWidget *parent)
    : QWidget(parent), m_bus(store_bus(u"The canonical-to-file editor"_s))
{
    // Registers a member function as a bus slot taking one record. The guarded pointer is needed
    // because the bus keeps the slot after the tab is gone; a late call then does nothing.
    const auto record_slot = [this](const char16_t *name,
                                    void (Canon2FileTab::*work)(const QVariant &)) {
        m_bus->register_slot(text(name), BusSlot::of(text(name), {u"record"_s},
                                                     [tab = QPointer<Canon2FileTab>(this),
                                                      work](const QVariantList &args) {
                                                         if (tab)
                                                             (tab.data()->*work)(args.value(0));
                                                     }));
    };
    record_slot(ss::slot_canon_name_table_cell_clicked,
                &Canon2FileTab::slot_canon_name_table_cell_clicked);
    record_slot(ss::slot_canon_file_table_cell_clicked,
                &Canon2FileTab::slot_canon_file_table_cell_clicked);

    auto *layout = new QVBoxLayout(this);

    auto *controls = new QHBoxLayout;
    // Fixed sizes keep the controls at their size hints, and the stretch added last takes the
    // remaining width.
    const auto fixed = [](QWidget *widget) {
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return widget;
    };
    m_load = new QPushButton(u"Load Tables"_s, this);
    m_link = new QPushButton(u"Link Canonical to File"_s, this);
    m_clear = new QPushButton(u"Clear One Link"_s, this);
    m_save = new QPushButton(u"Save"_s, this);
    m_canon_find = new QLineEdit(this);
    m_file_find = new QLineEdit(this);
    for (QWidget *widget : {static_cast<QWidget *>(m_load), static_cast<QWidget *>(m_link),
                            static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_save)})
        controls->addWidget(fixed(widget));
    controls->addWidget(fixed(new QLabel(u"Find Canon:"_s, this)));
    controls->addWidget(fixed(m_canon_find));
    controls->addWidget(fixed(new QLabel(u"Find File:"_s, this)));
    controls->addWidget(fixed(m_file_find));
    controls->addStretch(1);
    layout->addLayout(controls);

    layout->addWidget(new QLabel(u"Click 'Load Tables'.  Select a row in the 'Canonical Name' "
                                 u"table. Select a row in the 'File Name' table. Click 'Link "
                                 u"Canonical to File'.  Click 'Save' when done."_s,
                                 this));

    auto *columns = new QHBoxLayout;
    const auto column = [this, columns](const QString &title, MyTable *table) {
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(title, this);
        label->setObjectName(u"canon2file-title"_s);
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
        box->addWidget(table, 1);
        columns->addLayout(box, 1);
    };
    const auto divider = [this, columns] {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(1);
        columns->addWidget(line);
    };
    // The tables come before the connections below, whose handlers dereference them. Building each
    // one also registers its signal and its data slot on the bus.
    m_name_table = new CanonNameTable(this);
    m_file_table = new CanonFileTable(this);
    m_link_table = new CanonLinkTable(this);
    column(u"Canonical Name Table"_s, m_name_table);
    divider();
    column(u"File Name Table"_s, m_file_table);
    divider();
    column(u"Canonical->File Map Table"_s, m_link_table);
    layout->addLayout(columns, 1);

    connect(m_load, &QPushButton::clicked, this, &Canon2FileTab::my_load_clicked);
    connect(m_link, &QPushButton::clicked, this, &Canon2FileTab::my_link_clicked);
    connect(m_clear, &QPushButton::clicked, this, &Canon2FileTab::my_clear_clicked);
    connect(m_save, &QPushButton::clicked, this, &Canon2FileTab::my_save_clicked);
    // Typing searches again from the first row, while Return moves on from the last hit. Both
    // share one position per find field.
    connect(m_canon_find, &QLineEdit::textChanged, this, &Canon2FileTab::my_canon_text_changed);
    connect(m_canon_find, &QLineEdit::returnPressed, this, &Canon2FileTab::my_canon_return_pressed);
    connect(m_file_find, &QLineEdit::textChanged, this, &Canon2FileTab::my_file_text_changed);
    connect(m_file_find, &QLineEdit::returnPressed, this, &Canon2FileTab::my_file_return_pressed);
}

// True means the caller may go on. Any answer other than Yes keeps the links and returns false.
bool Canon2FileTab::confirm_discard()
{
    if (!m_dirty)
        return true;
    const QString question =
        u"The <i>Canonical-&gt;File Map Table</i> holds links that are not saved.<br><br>"
        u"Quit and lose them?"_s;
    if (store_hooks::msgQuestion(question) != store_hooks::Answer::Yes)
        return false;
    // Cleared on Yes so that a second call on the way out does not ask again.
    m_dirty = false;
    return true;
}

// ---- Load Tables

QString Canon2FileTab::resolved_map_path() const
{
    // Without a Config the path is empty, which callers treat the same as a setting that was not
    // filled in.
    Config *conf = Store().conf();
    return conf ? conf->val_text(u"c2f_editable_map"_s) : QString();
}

void Canon2FileTab::my_load_clicked()
{
    // Only a load that replaces the link table loses links; with no map file the
    // table keeps its rows, and nothing needs asking.
    const QString map = resolved_map_path();
    if (m_dirty && !map.isEmpty() && QFileInfo(map).isFile()) {
        const QString question =
            u"The <i>Canonical-&gt;File Map Table</i> holds links that are not saved.<br>"
            u"Load Tables replaces them with the map file:<br><br>&nbsp;&nbsp;"_s %
            esc(map) % u"<br><br>Load the tables and lose the unsaved links?"_s;
        if (store_hooks::msgQuestion(question) != store_hooks::Answer::Yes)
            return;
    }
    // The three loads do not depend on each other: the name and file tables are refilled even when
    // the map turns out to be absent or unreadable.
    load_canonNameTable();
    load_canonFileTable();
    load_canonLinkTable();
}

// With no database object, or no result from it, the table is updated with an empty list, so names
// of an earlier load do not linger.
void Canon2FileTab::load_canonNameTable()
{
    FB *fb = Store().fb();
    const std::optional<QList<QStringList>> names =
        fb ? fb->get_canonicals() : std::optional<QList<QStringList>>();
    QList<my_table::Row> rows;
    if (names)
        for (const QStringList &name : *names)
            rows << my_table::Row{name.value(0)};
    m_name_table->update(rows);
}

// Walks the folders anew on each load, in the calling thread, so the click returns only when the
// whole tree has been read.
void Canon2FileTab::load_canonFileTable()
{
    Config *conf = Store().conf();
    QList<my_table::Row> rows;
    if (conf) {
        const QStringList files = tw_canon2file::find_pdfs(
            conf->val_text(u"music_file_root"_s), conf->val_list(u"c2f_editable_music_folders"_s));
        for (const QString &file : files)
            rows << my_table::Row{file};
    }
    m_file_table->update(rows);
}

// Ends in one of three states: no map file, with rows and m_dirty kept; an unreadable map, with
// rows kept and Save barred; or a loaded map, with rows replaced and m_dirty cleared.
void Canon2FileTab::load_canonLinkTable()
{
    const QString map = resolved_map_path();
    // Set before the file is checked, so a configured path with no file behind it remains a valid
    // target and the first Save can create the map.
    m_canon2file_path = map;
    if (map.isEmpty() || !QFileInfo(map).isFile()) {
        if (Config *conf = Store().conf())
            conf->do_nastygram(u"c2f_editable_map"_s, map);
        return;
    }

    // A map that cannot be read as UTF-8 is not ours to overwrite: the link table
    // keeps its rows and Save has no target until a load succeeds.
    QFile file(map);
    QString reason;
    QString content;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        // A decoder object is used because it remembers errors. A plain conversion would put
        // replacement characters in place of bad bytes, and the next Save would write those into
        // the map.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The conversion runs on assignment to the QString, so hasError tells something only after
        // this line.
        content = decoder.decode(bytes);
        // The read error is tested first: a read that broke off can leave bytes that decode
        // without complaint.
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (decoder.hasError())
            reason = u"it is not UTF-8 text"_s;
    }
    if (!reason.isEmpty()) {
        // An empty path is what makes my_save_clicked refuse. m_dirty is untouched, so links made
        // earlier still count as unsaved.
        m_canon2file_path.clear();
        store_hooks::msgWarn(u"Cannot read the map file<br><br>&nbsp;&nbsp;"_s % esc(map) %
                             u"<br><br>"_s % esc(reason) %
                             u".<br>The link table was not loaded and nothing can be saved "
                             u"until Load Tables reads a map file."_s);
        return;
    }

    const tw_canon2file::ParsedMap parsed = tw_canon2file::parse_map(content);
    QList<my_table::Row> rows;
    for (const tw_canon2file::Link &link : parsed.links)
        rows << my_table::Row{link.canonical, link.file};
    m_link_table->update(rows);
    // Every row is the file's now; there is nothing left to lose.
    m_dirty = false;

    // The warning comes after the table is filled, and loading leaves m_dirty false, so the
    // skipped lines stay in the file until the user changes a link and saves.
    if (!parsed.skipped_lines.isEmpty()) {
        QStringList numbers;
        for (int number : parsed.skipped_lines)
            numbers << QString::number(number);
        store_hooks::msgWarn(
            u"These lines of the map file<br><br>&nbsp;&nbsp;"_s % esc(map) %
            u"<br><br>are not one 'canonical name | file' pair and were not loaded: "_s %
            numbers.join(u", "_s) % u".<br>A Save leaves them out of the file."_s);
    }
}

// ---- Link, Clear One Link

std::optional<int> Canon2FileTab::selected_model_row(const MyTable &table)
{
    if (table.row_count() == 0 || !table.selectionModel())
        return std::nullopt;
    // The selection speaks in rows as shown, while getItem, item and removeRow take rows of the
    // model underneath. Using one for the other would hit the wrong row whenever the view's order
    // differs from the model's.
    const QModelIndexList selected = table.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    const int row = table.model_row(selected.first().row());
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

// The way back from selected_model_row: takes a model row, finds where the view shows it, selects
// it and scrolls it to the middle. A row the view does not show leaves the selection alone.
void Canon2FileTab::select_model_row(MyTable &table, int model_row)
{
    const int shown = table.view_row(model_row);
    if (shown < 0)
        return;
    table.selectRow(shown);
    table.scrollTo(table.proxy_model()->index(shown, 0), QAbstractItemView::PositionAtCenter);
}

// The file is the key of a link. Linking "B" to a file already linked to "A" renames that row
// instead of adding one, whereas one name may be linked to any number of files.
void Canon2FileTab::my_link_clicked()
{
    const std::optional<int> name_row = selected_model_row(*m_name_table);
    const std::optional<int> file_row = selected_model_row(*m_file_table);
    if (!name_row || !file_row) {
        store_hooks::msgWarn(link_warning);
        return;
    }
    m_dirty = true;
    const QString name = m_name_table->getItem(*name_row, 0).value_or(QString());
    const QString file = m_file_table->getItem(*file_row, 0).value_or(QString());

    int row = 0;
    if (const std::optional<int> found = findText(*m_link_table, file, 1)) {
        row = *found;
        QStandardItem *item = m_link_table->model()->item(row, 0);
        item->setText(name);
        // The tooltip repeats the cell's text and would go on showing the old name if only the
        // text changed.
        item->setToolTip(name);
    } else {
        m_link_table->addRow({name, file});
        // A new row goes to the end of the model: with 3 rows before, the count is now 4 and the
        // row is 3.
        row = m_link_table->row_count() - 1;
    }
    m_link_table->clearSelection();
    // Shows the user the result and leaves it selected, so Clear One Link can undo it straight
    // away.
    select_model_row(*m_link_table, row);
}

void Canon2FileTab::my_clear_clicked()
{
    if (m_link_table->row_count() == 0)
        return;
    const std::optional<int> row = selected_model_row(*m_link_table);
    if (!row) {
        store_hooks::msgWarn(u"Please select a row in the 'Canonical Name / File Name' table."_s);
        return;
    }
    // Removes the row from the table only; the map file keeps the link until Save.
    m_link_table->model()->removeRow(*row);
    m_dirty = true;
}

// ---- Save

QList<tw_canon2file::Link> Canon2FileTab::links() const
{
    // Rows are taken in model order, so links added since the load stand at the end of the saved
    // file until the next load sorts them.
    QList<tw_canon2file::Link> out;
    for (int row = 0; row < m_link_table->row_count(); ++row)
        out << tw_canon2file::Link{m_link_table->getItem(row, 0).value_or(QString()),
                                   m_link_table->getItem(row, 1).value_or(QString())};
    return out;
}

// Passes through three gates: something changed, a target exists, the write succeeded. Leaving at
// the second or third keeps m_dirty set, so the links can be saved later and confirm_discard still
// asks.
void Canon2FileTab::my_save_clicked()
{
    if (!m_dirty) {
        store_hooks::msgInfo(u"You have not made any changes, nothing to save."_s);
        return;
    }
    // The path of the last load, not the setting's present value: after the setting changes, Save
    // goes on writing the old map until Load Tables runs again.
    const QString map = m_canon2file_path;
    if (map.isEmpty()) {
        store_hooks::msgWarn(u"There is no map file to save to: the last Load Tables could not "
                             u"read one.<br>The links are still in the table, unsaved."_s);
        return;
    }
    const QString backup = map % u".bak"_s;
    // The backup is made by the first save of this run only: a later one would
    // replace the map from before this session's work with the map just saved.
    const bool first_save = !m_saved_paths.contains(map);
    // Must be asked before the write, after which the file exists in any case; the closing message
    // needs to know whether there was anything to back up.
    const bool had_file = QFileInfo(map).isFile();
    if (const std::optional<QString> failed =
            tw_io::try_save_file(map, tw_canon2file::map_bytes(links()), {.backup = first_save})) {
        store_hooks::msgWarn(u"Cannot save the map file<br><br>&nbsp;&nbsp;"_s % esc(map) %
                             u"<br><br>"_s % esc(*failed) %
                             u".<br>The links are still in the table, unsaved."_s);
        return;
    }
    // Recorded only after success, so a failed first save asks for the backup again on the next
    // try. Paths are kept separately, giving each map its own first save.
    m_saved_paths.insert(map);
    m_dirty = false;

    QString done = u"Saved to: "_s % esc(map);
    if (first_save && had_file)
        done += u"<br>Saved backup to "_s % esc(backup);
    else if (first_save)
        done += u"<br>There was no map file before, so no backup was made."_s;
    else
        done += u"<br>The backup "_s % esc(backup) %
                u" keeps the map as it was before the first save of this session."_s;
    store_hooks::msgInfo(done);
}

// ---- Find and follow

std::optional<int> Canon2FileTab::findText(const MyTable &table, const QString &text, int column)
{
    // An absent cell reads as empty text below, so an empty search would match it.
    if (text.isEmpty())
        return std::nullopt;
    // Compares the whole text, with case, and returns the first model row that matches; the find
    // fields use the looser selectText instead.
    for (int row = 0; row < table.row_count(); ++row)
        if (table.getItem(row, column).value_or(QString()) == text)
            return row;
    return std::nullopt;
}

// position holds the model row after the last hit. With hits in rows 2 and 7, typing selects 2 and
// stores 3; Return starts at 3, selects 7 and stores 8; a further Return finds nothing and leaves
// no row selected. Matching ignores case and accepts any part of the first column.
void Canon2FileTab::selectText(MyTable &table, const QString &text, std::optional<int> &position,
                               bool from_start)
{
    // Emptying the field forgets the position but leaves the selected row, so it can still be
    // linked.
    if (text.isEmpty()) {
        position.reset();
        return;
    }
    table.clearSelection();
    // Before any hit there is no position, and Return too begins at row 0.
    const int start = from_start ? 0 : position.value_or(0);
    const QString wanted = text.toLower();
    for (int row = start; row < table.row_count(); ++row) {
        if (table.getItem(row, 0).value_or(QString()).toLower().contains(wanted)) {
            position = row + 1;
            select_model_row(table, row);
            return;
        }
    }
}

void Canon2FileTab::my_canon_text_changed(const QString &text)
{
    selectText(*m_name_table, text, m_canon_position, true);
}

void Canon2FileTab::my_canon_return_pressed()
{
    selectText(*m_name_table, m_canon_find->text(), m_canon_position, false);
}

void Canon2FileTab::my_file_text_changed(const QString &text)
{
    selectText(*m_file_table, text, m_file_position, true);
}

void Canon2FileTab::my_file_return_pressed()
{
    selectText(*m_file_table, m_file_find->text(), m_file_position, false);
}

// Clears the selection even when no link matches, so a row left from an earlier click is not taken
// for the link of the one just clicked, nor removed by Clear One Link.
void Canon2FileTab::selectTextLinkTable(const QString &text, bool canonical_column)
{
    if (text.isEmpty())
        return;
    m_link_table->clearSelection();
    if (const std::optional<int> row = findText(*m_link_table, text, canonical_column ? 0 : 1))
        select_model_row(*m_link_table, *row);
}

// A payload that is not a record converts to a null pointer and is ignored. A name linked to
// several files selects only the first of its rows.
void Canon2FileTab::slot_canon_name_table_cell_clicked(const QVariant &record)
{
    if (const getDataNewPtr fields = record.value<getDataNewPtr>())
        selectTextLinkTable(fields->text(u"canonical"_s), true);
}

// Looks in the link table's second column, where the file stands, and so shows whether the clicked
// file already has a name.
void Canon2FileTab::slot_canon_file_table_cell_clicked(const QVariant &record)
{
    if (const getDataNewPtr fields = record.value<getDataNewPtr>())
        selectTextLinkTable(fields->text(u"file"_s), false);
}
