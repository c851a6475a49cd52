/*
 * Describes each table class as one entry of data and gives them a single constructor and a single
 * pair of click handlers that work from that entry. The constructor registers the signals and then
 * the data slot, and connects the clicks the entry asks for. Rows come in through the data slot
 * and replace the table's contents; a click goes out as a record that row_record builds from the
 * unsorted model, or as title and sheet for the table of contents.
 */
#include "search/tw_tables.h"

#include "core/Store.h"
#include "core/tw_errors.h"
#include "search/search_signals.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tw_tables {

namespace {

namespace ss = search_signals;

constexpr PayloadKind T = PayloadKind::Text;
constexpr PayloadKind I = PayloadKind::Integer;
constexpr PayloadKind O = PayloadKind::Object;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// Entries stand in the order of Kind, because spec() uses the enum value as the index:
// Kind::YouTube is 6 and has to be the seventh entry. In signal_names the left-click signal comes
// first and, with a context menu, the right-click one second, since the click handlers pick them
// by position.
const std::vector<Spec> &specs()
{
    static const std::vector<Spec> tables = {
        {Kind::Music,
         u"MusicTable",
         {u"Title"_s, u"Composer"_s, u"Canonical Book Name"_s, u"Page"_s, u"Sheet"_s, u"Src"_s,
          u"Local"_s, u"File"_s},
         {20, 10, 20, 4, 4, 3, 10, 20},
         {3, 4},
         {},
         false,
         {{ss::sig_music_table_cell_clicked, {O}},
          {ss::sig_music_table_cell_right_clicked, {O, O}}},
         ss::slot_music_table_data,
         Click::Record,
         true},
        {Kind::MusicFiles,
         u"MusicFilesTable",
         {u"Path"_s, u"File"_s},
         {1, 1},
         {},
         {},
         false,
         {{ss::sig_music_files_table_cell_clicked, {O}}},
         ss::slot_music_files_table_data,
         Click::Record,
         false},
        {Kind::Audio,
         u"AudioTable",
         {u"Title"_s, u"Artist"_s, u"Album"_s, u"File"_s},
         {1, 1, 1, 2},
         {},
         {},
         false,
         {{ss::sig_audio_table_cell_clicked, {O}},
          {ss::sig_audio_table_cell_right_clicked, {O, O}}},
         ss::slot_audio_table_data,
         Click::Record,
         true},
        // The MIDI table holds the name under which the command runner announces a
        // finished engraving; it never sends it itself.
        {Kind::Midi,
         u"MidiTable",
         {u"Title"_s, u"Composer"_s, u"Path"_s, u"File"_s},
         {10, 10, 10, 20},
         {},
         {},
         false,
         {{ss::sig_midi_table_cell_clicked, {O}},
          {ss::sig_midi_table_cell_right_clicked, {O, O}},
          {ss::sig_midi_ext_command_finished, {I, O}}},
         ss::slot_midi_table_data,
         Click::Record,
         true},
        {Kind::ChordPro,
         u"ChordProTable",
         {u"Title"_s, u"Artist"_s, u"File"_s},
         {1, 1, 2},
         {},
         {},
         false,
         {{ss::sig_chordpro_table_cell_clicked, {O}},
          {ss::sig_chordpro_table_cell_right_clicked, {O, O}}},
         ss::slot_chordpro_table_data,
         Click::Record,
         true},
        {Kind::JJazzLab,
         u"JJazzLabTable",
         {u"Title"_s, u"File"_s},
         {1, 1},
         {},
         {},
         false,
         {{ss::sig_jjazzlab_table_cell_clicked, {O}}},
         ss::slot_jjazzlab_table_data,
         Click::Record,
         false},
        // The video id stays in the record but is nothing a user reads.
        {Kind::YouTube,
         u"YouTubeTable",
         {u"Title"_s, u"YouTube Title"_s, u"YT_ID"_s},
         {7, 10},
         {},
         {2},
         false,
         {{ss::sig_youtube_table_cell_clicked, {O}}},
         ss::slot_youtube_table_data,
         Click::Record,
         false},
        // A report's rows have an order of their own, which a header click must
        // not undo.
        {Kind::Reports,
         u"ReportsTable",
         {u"Name"_s, u"Value"_s},
         {3, 1},
         {},
         {},
         true,
         {},
         ss::slot_update_reports_table,
         Click::Nothing,
         false},
        {Kind::TableOfContents,
         u"TableOfContents",
         {u"Title"_s, u"Sheet"_s},
         {75, 25},
         {1},
         {},
         false,
         {{ss::sig_toc_cell_clicked, {T, T}}},
         ss::slot_update_meta_toc,
         Click::TitleAndSheet,
         false},
        // The file is what a click plays; the title and artist are what one reads.
        {Kind::AudioOfTitle,
         u"AudioOfTitle",
         {u"Title"_s, u"Artist"_s, u"File"_s},
         {1, 1, 0},
         {},
         {2},
         false,
         {{ss::sig_audio_of_title_table_cell_clicked, {O}}},
         ss::slot_audio_of_table_table_data,
         Click::Record,
         false},
        {Kind::MidiOfTitle,
         u"MidiOfTitle",
         {u"Path"_s, u"File"_s},
         {1, 1},
         {},
         {},
         false,
         {{ss::sig_midi_of_title_table_cell_clicked, {O}}},
         nullptr,
         Click::Record,
         false},
    };
    return tables;
}

} // namespace

// at() throws std::out_of_range for a Kind without an entry. The reference stays valid because the
// table is a function static that nothing changes, so ResultTable can keep it as a member.
const Spec &spec(Kind kind)
{
    return specs().at(static_cast<size_t>(kind));
}

// Works from the entry alone and needs no table to exist. Midi gives four names, three signals and
// the slot; MidiOfTitle, which has no data slot, gives just its one signal.
QStringList bus_names(Kind kind)
{
    QStringList names;
    for (const Signal &signal : spec(kind).signal_names)
        names << text(signal.name);
    if (spec(kind).data_slot)
        names << text(spec(kind).data_slot);
    return names;
}

// Adds exactly one cell per label, so that from_row gets two lists of equal length. A missing cell
// stays distinct from one that holds an empty text. Hidden columns are read too, as hiding
// concerns the view: a click in YouTubeTable still carries YT_ID.
getDataNewPtr row_record(const MyTable &table, int row, const QStringList &lheader)
{
    QVariantList cells;
    cells.reserve(lheader.size());
    for (int column = 0; column < lheader.size(); ++column) {
        const std::optional<QString> cell = table.getItem(row, column);
        cells << (cell ? QVariant(*cell) : QVariant());
    }
    return ::getDataNew::from_row(lheader, cells);
}

} // namespace tw_tables

ResultTable::ResultTable(Kind kind, QWidget *parent)
    : MyTable(tw_tables::spec(kind).labels, tw_tables::spec(kind).ratios,
              tw_tables::spec(kind).numeric_cols, tw_tables::spec(kind).disable_sorting, parent),
      m_spec(tw_tables::spec(kind)), m_bus(Store().sigman())
{
    // The message can name the class here because m_spec is declared, and so initialised, before
    // m_bus.
    if (!m_bus)
        throw TracedError(text_of_class() % u" needs the bus, and the Store holds none"_s);

    for (const tw_tables::Signal &signal : m_spec.signal_names)
        m_bus->register_signal(QString::fromUtf16(signal.name), signal.kinds);
    // Reports has no signals, and my_on_cell_clicked takes the first one without a check, so the
    // connection must not be made for it.
    if (m_spec.click != tw_tables::Click::Nothing)
        connect(this, &MyView::sig_cell_clicked, this, &ResultTable::my_on_cell_clicked);
    if (m_spec.data_slot) {
        // The bus outlives the window; a refill that comes after the table went
        // finds nothing to fill.
        const QString slot = QString::fromUtf16(m_spec.data_slot);
        m_bus->register_slot(
            slot, BusSlot::of(slot, {u"rows"_s},
                              [table = QPointer<ResultTable>(this)](const QVariantList &args) {
                                  if (table)
                                      table->update(my_table::rows_of(args.value(0)));
                              }));
    }
    if (kind != Kind::Reports) {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // Qt emits customContextMenuRequested only under this policy. The handler takes the second
    // signal, so an entry that sets context_menu needs at least two.
    if (m_spec.context_menu) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                &ResultTable::my_on_cell_right_click);
    }
    for (int column : m_spec.hidden_cols)
        setColumnHidden(column, true);
}

QString ResultTable::text_of_class() const
{
    return QString::fromUtf16(m_spec.class_name);
}

// The table of contents declares two texts, so a missing cell goes out as an empty string and not
// as an invalid value.
void ResultTable::my_on_cell_clicked(const QString &text, int row, int column)
{
    Q_UNUSED(text);
    Q_UNUSED(column);
    if (m_spec.click == tw_tables::Click::TitleAndSheet) {
        m_bus->emit_signal(
            QString::fromUtf16(m_spec.signal_names.front().name),
            {getItem(row, 0).value_or(QString()), getItem(row, 1).value_or(QString())});
        return;
    }
    m_bus->emit_signal(QString::fromUtf16(m_spec.signal_names.front().name),
                       {QVariant::fromValue(tw_tables::row_record(*this, row, lheader()))});
}

void ResultTable::my_on_cell_right_click(const QPoint &point)
{
    // The point is in viewport coordinates, as Qt delivers it for a scroll area. indexAt() expects
    // these, and the screen position below has to be mapped from the viewport too, not from the
    // table with its headers.
    const QModelIndex shown = indexAt(point);
    if (!shown.isValid())
        return;
    // indexAt() gives the row as sorted on screen. With three rows in reversed order the top one
    // is view row 0 but model row 2, and the record has to be read from row 2.
    const int row = model_row(shown.row());
    if (row < 0)
        return;
    // The second signal of every table with a context menu is its right-click one.
    m_bus->emit_signal(QString::fromUtf16(m_spec.signal_names.at(1).name),
                       {viewport()->mapToGlobal(point),
                        QVariant::fromValue(tw_tables::row_record(*this, row, lheader()))});
}
