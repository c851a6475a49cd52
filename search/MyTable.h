#pragma once

// The read-only table behind every table of rows the application shows. Rows stay
// in the order they were added (the unsorted model); the view shows them through a
// sorting model that stays unsorted until the first header click. Every row number
// at this interface (getItem, update's selection, sig_cell_clicked) counts rows of
// the unsorted model, so a click on a sorted table still names the row the caller
// added. Columns take fixed ratios of the visible width at every show and resize.

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <optional>

class QStandardItem;
class QStandardItemModel;

namespace my_table {

// One row: a value per column, in header order. A value is a text, a whole number
// (shown as its decimal text) or absent (an invalid QVariant: an empty cell). A
// QStandardItem pointer is shown as a copy of that item, keeping its font (the
// reports' heading cells); the sender keeps its item.
using Row = QVariantList;

// The rows a bus data slot receives: a list whose elements are rows, each a
// QVariantList or a QStringList (another value is a row of one cell). A payload
// that is no list, a text among them, is no rows.
QList<Row> rows_of(const QVariant &payload);

// The text a cell value shows.
QString cell_text(const QVariant &value);

// The widths of the columns of the ratio list for a visible width: ratio / sum ×
// width, cut to its integer part. The ratios have a positive sum.
QList<int> column_widths(const QList<double> &ratios, int width);

// The sort order of two cells: in a numeric column two texts that both read as
// decimal numbers compare as numbers, everything else by character codes.
bool cell_less(const QString &left, const QString &right, bool numeric);

} // namespace my_table

// Sorts chosen columns as numbers and every column by character codes (letter case
// counting, no locale), so that the order does not depend on the user's language.
class NumericSortProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit NumericSortProxyModel(const QList<int> &numeric_cols, QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;

private:
    QList<int> m_numeric_cols;
};

// The view half of the table: its look, the ratio widths, header and cell clicks.
// Only MyTable builds one.
class MyView : public QTableView {
    Q_OBJECT
public:
    const QList<double> &column_ratios() const { return m_column_ratios; }
    bool sorting_disabled() const { return m_disable_sorting; }
    // The column and direction the view is sorted by; no column before the first
    // header click.
    std::optional<int> sort_column() const { return m_sort_column; }
    Qt::SortOrder sort_order() const { return m_sort_order; }

    void set_column_widths();

signals:
    // A left click on a cell: its text, row and column in the unsorted model.
    void sig_cell_clicked(const QString &text, int row, int column);
    // A click on a header section, after any sorting it caused.
    void sig_header_clicked(int column);

protected:
    MyView(NumericSortProxyModel *pmodel, const QList<double> &column_ratios, bool disable_sorting,
           QWidget *parent);

    void showEvent(QShowEvent *event) override;
    // A scroll area hands its viewport's resizes here, so a vertical scroll bar that
    // comes or goes refits the columns as well.
    void resizeEvent(QResizeEvent *event) override;

private:
    void on_header_clicked(int column);
    void on_clicked(const QModelIndex &index);

    NumericSortProxyModel *m_pmodel = nullptr;
    QList<double> m_column_ratios;
    bool m_disable_sorting = false;
    std::optional<int> m_sort_column;
    Qt::SortOrder m_sort_order = Qt::AscendingOrder;
};

class MyTable : public MyView {
    Q_OBJECT
public:
    MyTable(const QStringList &header_labels, const QList<double> &column_ratios,
            const QList<int> &numeric_cols = {}, bool disable_sorting = false,
            QWidget *parent = nullptr);

    QStandardItemModel *model() const { return m_model; }
    NumericSortProxyModel *proxy_model() const { return m_proxy_model; }
    MyView *view() { return this; }
    const QStringList &header_labels() const { return m_header_labels; }
    const QList<int> &numeric_cols() const { return m_numeric_cols; }
    int row_count() const;

    // Appends a row (one value per column: missing values are empty cells, surplus
    // ones are dropped); the new row is 20 pixels high wherever it shows.
    void addRow(const my_table::Row &row);
    // The cell's text; for a cell outside the table a line on standard output and
    // no value.
    std::optional<QString> getItem(int row, int column) const;
    // Replaces all rows; then, with an index, selects the whole row that shows row
    // `index` of the unsorted model, as a user's selection would.
    void update(const QList<my_table::Row> &rows, std::optional<int> index = std::nullopt);
    void clear();

    // The row of the unsorted model that a view row shows, and back (-1 for none).
    int model_row(int view_row) const;
    int view_row(int model_row) const;

private:
    QStandardItem *make_item(const QVariant &value) const;

    QStandardItemModel *m_model = nullptr;
    NumericSortProxyModel *m_proxy_model = nullptr;
    QStringList m_header_labels;
    QList<int> m_numeric_cols;
};
