/*
 * Fills a standard item model from rows of variants and shows it through a sorting proxy in a
 * read-only table view. A row passes through addRow, which turns each value into an item by way of
 * cell_text, while sorting goes the other way, from a header click to the proxy and on to
 * cell_less. The base view keeps the sort state and the column ratios, and the derived table keeps
 * the two models. Since the proxy may reorder rows, code that touches the view's rows first
 * translates between model rows and view rows.
 */
#include "search/MyTable.h"

#include "core/tw_io.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// addRow sets this height on the row it adds, and the default height covers rows that were given
// none.
constexpr int added_row_height = 20;
constexpr int default_row_height = 10;

// A decimal number with optional sign, fraction and exponent; blanks around it are
// allowed. Words such as "inf" or "nan" and hexadecimal are not numbers here.
const QRegularExpression &decimal_number()
{
    // Compiled once, on first use. The first alternative takes "5", "5." and "5.25", the second
    // ".5"; a lone "." or "1,000" matches neither.
    static const QRegularExpression number(
        uR"(^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$)"_s);
    return number;
}

std::optional<double> as_number(const QString &text)
{
    if (!decimal_number().match(text).hasMatch())
        return std::nullopt;
    // A text can match the pattern and still not fit a double: "1e999" overflows, ok turns false,
    // and the caller gets no value and compares the cell as text.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The two models come first and go to the view, which owns them from then on.
NumericSortProxyModel *make_models(const QStringList &header_labels, const QList<int> &numeric)
{
    auto *proxy = new NumericSortProxyModel(numeric);
    // The model is a child of the proxy, so whoever deletes the proxy deletes both. Its column
    // count is fixed here by the labels, and addRow later fits each row to it.
    auto *model = new QStandardItemModel(0, static_cast<int>(header_labels.size()), proxy);
    model->setHorizontalHeaderLabels(header_labels);
    proxy->setSourceModel(model);
    return proxy;
}

} // namespace

namespace my_table {

namespace {

// Texts and byte arrays also convert to lists (of their characters), which no
// sender means by a list of rows or of cells.
bool is_list(const QVariant &value)
{
    const int type = value.metaType().id();
    return type != QMetaType::QString && type != QMetaType::QByteArray &&
           value.canConvert<QVariantList>();
}

} // namespace

// For example, a payload of "a" and the list ("b", "c") gives two rows, the first with one cell
// and the second with two.
QList<Row> rows_of(const QVariant &payload)
{
    QList<Row> rows;
    if (!is_list(payload))
        return rows;
    const QVariantList list = payload.toList();
    rows.reserve(list.size());
    // A value that is no list is a row of one cell.
    for (const QVariant &row : list)
        rows << (is_list(row) ? row.toList() : Row{row});
    return rows;
}

QString cell_text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Signed and unsigned kinds are formatted apart, so that an unsigned value above the signed
    // 64-bit range does not turn negative.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

QList<int> column_widths(const QList<double> &ratios, int width)
{
    double sum = 0.0;
    for (double ratio : ratios)
        sum += ratio;
    QList<int> widths;
    widths.reserve(ratios.size());
    // Ratios 1, 2, 1 at width 401 give 100, 200 and 100: the fractions are cut, so a pixel or so
    // may stay uncovered but the columns never overrun the width. A sum of zero gives zero widths
    // instead of a division by zero.
    for (double ratio : ratios)
        widths << (sum > 0.0 ? static_cast<int>(ratio / sum * width) : 0);
    return widths;
}

bool cell_less(const QString &left, const QString &right, bool numeric)
{
    // In a numeric column "9" sorts before "10", where as texts "10" comes first. "1" and "1.0"
    // count as equal, neither being less. If either text is no number, an empty cell included, the
    // pair falls through to the text comparison.
    if (numeric) {
        const std::optional<double> a = as_number(left);
        const std::optional<double> b = as_number(right);
        if (a && b)
            return *a < *b;
    }
    return QString::compare(left, right, Qt::CaseSensitive) < 0;
}

} // namespace my_table

// ---- NumericSortProxyModel ----------------------------------------------------------

NumericSortProxyModel::NumericSortProxyModel(const QList<int> &numeric_cols, QObject *parent)
    : QSortFilterProxyModel(parent), m_numeric_cols(numeric_cols)
{}

// The proxy's sort calls this with indexes of the source model, so the column can be looked up
// directly in the numeric list. Descending order needs nothing here, because the proxy class swaps
// the arguments itself.
bool NumericSortProxyModel::lessThan(const QModelIndex &source_left,
                                     const QModelIndex &source_right) const
{
    const QString left = source_left.data(Qt::DisplayRole).toString();
    const QString right = source_right.data(Qt::DisplayRole).toString();
    return my_table::cell_less(left, right, m_numeric_cols.contains(source_left.column()));
}

// ---- MyView -------------------------------------------------------------------------

MyView::MyView(NumericSortProxyModel *pmodel, const QList<double> &column_ratios,
               bool disable_sorting, QWidget *parent)
    : QTableView(parent), m_pmodel(pmodel), m_column_ratios(column_ratios),
      m_disable_sorting(disable_sorting)
{
    // setModel does not take ownership, so the parent set here is what ties the life of the proxy,
    // and of the model below it, to the view.
    m_pmodel->setParent(this);
    setModel(m_pmodel);

    QHeaderView *rows = verticalHeader();
    rows->hide();
    // The minimum goes to 0 so that the style's own smallest section size cannot hold rows above
    // the small default height.
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(default_row_height);

    QHeaderView *columns = horizontalHeader();
    // The header emits sectionClicked, which on_header_clicked depends on, only while its sections
    // are clickable.
    columns->setSectionsClickable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Ratio widths can be very small or zero, and a larger minimum would stretch such columns past
    // their share.
    columns->setMinimumSectionSize(0);
    columns->setHighlightSections(false);

    setAlternatingRowColors(true);
    setShowGrid(false);
    // The view sorts only when asked by a header click (on_header_clicked): the
    // toolkit's own sorting would sort by the first column at once.
    setSortingEnabled(false);

    // This needs the model set above, since without it the header has no sections to size. The
    // widget has no final size yet; the show and resize handlers fit the columns again.
    set_column_widths();
    connect(this, &QAbstractItemView::clicked, this, &MyView::on_clicked);
    connect(columns, &QHeaderView::sectionClicked, this, &MyView::on_header_clicked);
}

void MyView::set_column_widths()
{
    const QList<int> widths = my_table::column_widths(m_column_ratios, viewport()->width());
    QHeaderView *columns = horizontalHeader();
    // The ratio list and the header may differ in length. Surplus ratios are ignored, and columns
    // without a ratio keep the width they have.
    const int count = std::min(static_cast<int>(widths.size()), columns->count());
    for (int i = 0; i < count; ++i)
        columns->resizeSection(i, widths[i]);
}

void MyView::showEvent(QShowEvent *event)
{
    // The base class handles the event first, so the viewport width is read after its work. Widths
    // the user dragged last only until the next such refit.
    QTableView::showEvent(event);
    set_column_widths();
}

void MyView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    set_column_widths();
}

// Clicking the same column again and again gives ascending, descending, ascending; another column
// starts at ascending. Before the first click the empty sort column equals no number, so that
// click sorts ascending too. The signal goes out even when sorting is disabled.
void MyView::on_header_clicked(int column)
{
    if (!m_disable_sorting) {
        if (m_sort_column == column)
            m_sort_order =
                m_sort_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            m_sort_order = Qt::AscendingOrder;
        m_sort_column = column;
        horizontalHeader()->setSortIndicatorShown(true);
        // With the view's own sorting off, the indicator only draws the arrow; the proxy call
        // below does the sorting.
        horizontalHeader()->setSortIndicator(column, m_sort_order);
        m_pmodel->sort(column, m_sort_order);
    }
    emit sig_header_clicked(column);
}

void MyView::on_clicked(const QModelIndex &index)
{
    // The index from the view counts sorted rows, so it is mapped back before its row is reported.
    const QModelIndex source = m_pmodel->mapToSource(index);
    if (!source.isValid())
        return;
    emit sig_cell_clicked(source.data(Qt::DisplayRole).toString(), source.row(), source.column());
}

// ---- MyTable ------------------------------------------------------------------------

MyTable::MyTable(const QStringList &header_labels, const QList<double> &column_ratios,
                 const QList<int> &numeric_cols, bool disable_sorting, QWidget *parent)
    : MyView(make_models(header_labels, numeric_cols), column_ratios, disable_sorting, parent),
      m_header_labels(header_labels), m_numeric_cols(numeric_cols)
{
    // The qualified call matters: this class's own model() hides the base one and returns m_model,
    // which is still null here.
    m_proxy_model = qobject_cast<NumericSortProxyModel *>(QTableView::model());
    m_model = qobject_cast<QStandardItemModel *>(m_proxy_model->sourceModel());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int MyTable::row_count() const
{
    return m_model->rowCount();
}

QStandardItem *MyTable::make_item(const QVariant &value) const
{
    // Only a variant of exactly this pointer type is cloned. A null pointer falls through and ends
    // as an empty cell.
    if (value.metaType() == QMetaType::fromType<QStandardItem *>()) {
        if (const QStandardItem *given = value.value<QStandardItem *>()) {
            QStandardItem *item = given->clone();
            item->setEditable(false);
            return item;
        }
    }
    const QString text = my_table::cell_text(value);
    auto *item = new QStandardItem(text);
    if (!text.isEmpty())
        item->setToolTip(text);
    item->setEditable(false);
    return item;
}

void MyTable::addRow(const my_table::Row &row)
{
    QList<QStandardItem *> items;
    const int columns = m_model->columnCount();
    items.reserve(columns);
    // The loop runs over the model's columns, not the row's values, so an added row has an item in
    // each column, and getItem relies on that when it uses the item unchecked.
    for (int column = 0; column < columns; ++column)
        items << make_item(column < row.size() ? row[column] : QVariant());
    m_model->appendRow(items);
    // The new row is last in the model, but once a header click has sorted the proxy it may show
    // anywhere, and setRowHeight wants the view's row.
    const int shown_at = view_row(m_model->rowCount() - 1);
    if (shown_at >= 0)
        setRowHeight(shown_at, added_row_height);
}

std::optional<QString> MyTable::getItem(int row, int column) const
{
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        tw_io::print_line(stdout, u"getItem() row "_s % QString::number(row) % u" or col "_s %
                                      QString::number(column) % u" exceeds row count: "_s %
                                      QString::number(rows) % u" or column count: "_s %
                                      QString::number(columns));
        return std::nullopt;
    }
    return m_model->item(row, column)->text();
}

void MyTable::update(const QList<my_table::Row> &rows, std::optional<int> index)
{
    // The refill is the table's own work: nothing it does is a user's click. The
    // selection model keeps its signals, so a selection made here reaches its
    // listeners like one the user made.
    const QSignalBlocker blocker(this);
    clear();
    for (const my_table::Row &row : rows)
        addRow(row);
    if (!index)
        return;
    // An index outside the new rows maps to -1, and the table then stays filled with nothing
    // selected.
    const int shown_at = view_row(*index);
    if (shown_at < 0)
        return;
    const QModelIndex first = m_proxy_model->index(shown_at, 0);
    // No clearing flag is needed, since removing the old rows also removed their selection.
    selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MyTable::clear()
{
    // Removing the rows keeps the header labels and the column count, which the model's own
    // clear() would drop.
    m_model->removeRows(0, m_model->rowCount());
}

int MyTable::model_row(int view_row) const
{
    // A view row out of range gives an invalid proxy index, which maps to an invalid source index
    // and so to -1.
    const QModelIndex source = m_proxy_model->mapToSource(m_proxy_model->index(view_row, 0));
    return source.isValid() ? source.row() : -1;
}

int MyTable::view_row(int model_row) const
{
    if (model_row < 0 || model_row >= m_model->rowCount())
        return -1;
    const QModelIndex shown = m_proxy_model->mapFromSource(m_model->index(model_row, 0));
    return shown.isValid() ? shown.row() : -1;
}
