/*
 * Shows the current set list as a table beside its editing controls and passes the user's actions
 * on over the bus. The table sends a click or selection as a row record; the tab's own slot takes
 * it and sends it again with the state of the edit box added, while the chooser, the buttons and
 * the edit box send their signals directly. Rows, list names and the current name come back
 * through slots that fill the widgets. Both constructors need a bus in the Store, and the tab
 * registers its names before it makes the table.
 */
#include "search/tw_setlist_tab.h"

#include "core/Store.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "search/MyGroupBox.h"
#include "search/search_signals.h"
#include "search/tw_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

namespace ss = search_signals;

constexpr PayloadKind T = PayloadKind::Text;
constexpr PayloadKind I = PayloadKind::Integer;
constexpr PayloadKind O = PayloadKind::Object;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

SigMan *store_bus(const QString &who)
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(who % u" needs the bus, and the Store holds none"_s);
    return bus;
}

// The column order is shared: setlist::table_row fills its cells in this order, and the
// constructor below hides columns 5 to 7 by number. A column moved here has to move in both
// places.
const QStringList &setlist_header()
{
    static const QStringList labels = {u"Title"_s, u"Canonical"_s, u"File"_s,  u"Sheet"_s,
                                       u"Page"_s,  u"Src"_s,       u"Local"_s, u"Mode"_s};
    return labels;
}

} // namespace

// Src, Local and Mode ride along in every row record but take no width; Sheet and
// Page sort as text, as the entries may hold either form of a page.
SetListTable::SetListTable(QWidget *parent)
    : MyTable(setlist_header(), {8, 8, 10, 2, 2}, {}, false, parent),
      m_bus(store_bus(u"The set-list table"_s))
{
    m_bus->register_signal(text(ss::sig_setlist_table_cell_clicked), PayloadKinds{O});
    m_bus->register_signal(text(ss::sig_setlist_table_row_clicked), PayloadKinds{I, O});
    // The handler holds a QPointer, which turns null when the table is destroyed, so a refill that
    // comes later does nothing.
    m_bus->register_slot(
        text(ss::slot_setlist_table_data),
        BusSlot::of(u"setlist_table_data"_s, {u"data"_s, u"row"_s},
                    [table = QPointer<SetListTable>(this)](const QVariantList &args) {
                        if (!table)
                            return;
                        // value() gives an invalid QVariant for an absent payload, so a refill
                        // without a row, or with a null one, selects nothing. Row 0 is a real
                        // selection, hence the test of validity and not of the number.
                        const QVariant row = args.value(1);
                        table->setlist_table_data(my_table::rows_of(args.value(0)),
                                                  row.isValid() && !row.isNull()
                                                      ? std::optional<int>(row.toInt())
                                                      : std::nullopt);
                    }));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int column : {5, 6, 7})
        setColumnHidden(column, true);
    connect(this, &MyView::sig_cell_clicked, this, &SetListTable::my_on_cell_clicked);
    // This listens to the selection model the view has now. A later setModel() would give the view
    // another one and leave this connection on the old.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SetListTable::my_on_row_selected);
}

void SetListTable::setlist_table_data(const QList<my_table::Row> &rows, std::optional<int> row)
{
    update(rows, row);
}

// A plain click on the row already selected changes no selection, so this signal is the one that
// reports it. The row is already one of the unsorted model and must not be mapped again.
void SetListTable::my_on_cell_clicked(const QString &text, int row, int column)
{
    Q_UNUSED(text);
    Q_UNUSED(column);
    m_bus->emit_signal(QString::fromUtf16(ss::sig_setlist_table_cell_clicked),
                       {QVariant::fromValue(tw_tables::row_record(*this, row, lheader()))});
}

void SetListTable::my_on_row_selected(const QItemSelection &selected,
                                      const QItemSelection &deselected)
{
    // Clearing the selection gives an empty selected and a filled deselected, which is normal and
    // sends nothing; the warning is for a change with neither.
    if (selected.isEmpty()) {
        if (deselected.isEmpty())
            tw_io::out_line(u"WARNING: my_on_row_selected() selected and deselected are empty"_s);
        return;
    }
    // The selection model sits on the sorting view: its rows are view rows.
    const int row = model_row(selected.indexes().first().row());
    if (row < 0)
        return;
    m_bus->emit_signal(QString::fromUtf16(ss::sig_setlist_table_row_clicked),
                       {row, QVariant::fromValue(tw_tables::row_record(*this, row, lheader()))});
}

SetListTab::SetListTab(QWidget *parent) : QWidget(parent), m_bus(store_bus(u"The Set List tab"_s))
{
    // The array length has to match the list: with fewer than 10 entries the rest would be
    // value-initialised and register a null name.
    for (const auto &[name, kinds] : std::array<std::pair<const char16_t *, PayloadKinds>, 10>{{
             {ss::sig_setlist_add, {T}},
             {ss::sig_setlist_add_select, {T}},
             {ss::sig_setlist_manage_select, {T}},
             {ss::sig_setlist_move_up, {}},
             {ss::sig_setlist_move_down, {}},
             {ss::sig_setlist_delete, {}},
             {ss::sig_setlist_save, {}},
             {ss::sig_setlist_table_cell_clicked_full, {O, I}},
             {ss::sig_setlist_table_row_clicked_full, {I, O, I}},
             {ss::sig_setlist_edit_state_change, {O}},
         }})
        m_bus->register_signal(text(name), kinds);

    // The handlers below share this guarded pointer. The chooser, edit box and buttons they use
    // are still null here, so no message may reach them before the constructor has ended.
    const QPointer<SetListTab> self(this);
    m_bus->register_slot(text(ss::slot_setlist_update_manage_select),
                         BusSlot::of(u"setlist_update_manage_select"_s, {u"names"_s},
                                     [self](const QVariantList &args) {
                                         if (self)
                                             self->setlist_update_manage_select(
                                                 args.value(0).toStringList());
                                     }));
    m_bus->register_slot(text(ss::slot_setlist_select_manage_select),
                         BusSlot::of(u"setlist_select_manage_select"_s, {u"name"_s},
                                     [self](const QVariantList &args) {
                                         if (self)
                                             self->setlist_select_manage_select(
                                                 args.value(0).toString());
                                     }));
    m_bus->register_slot(
        text(ss::slot_setlist_table_cell_clicked),
        BusSlot::of(u"setlist_table_cell_clicked"_s, {u"data"_s}, [self](const QVariantList &args) {
            if (self)
                self->setlist_table_cell_clicked(args.value(0));
        }));
    m_bus->register_slot(text(ss::slot_setlist_table_row_clicked),
                         BusSlot::of(u"setlist_table_row_clicked"_s, {u"row"_s, u"data"_s},
                                     [self](const QVariantList &args) {
                                         if (self)
                                             self->setlist_table_row_clicked(args.value(0).toInt(),
                                                                             args.value(1));
                                     }));
    m_bus->register_slot(
        text(ss::slot_setlist_edit_state_change),
        BusSlot::of(u"setlist_edit_state_change"_s, {u"state"_s}, [self](const QVariantList &args) {
            if (self)
                self->setlist_edit_state_change(args.value(0).toInt());
        }));

    m_table = new SetListTable(this);

    auto *box = new MyGroupBox(u"Manage Set List"_s, false, this);
    auto *box_layout = new QVBoxLayout(box);
    box_layout->setAlignment(Qt::AlignTop);
    m_manage = new QComboBox(box);
    m_manage->setEditable(false);
    m_manage->setFixedHeight(28);
    box_layout->addWidget(m_manage);
    m_edit = new QCheckBox(u"Edit Set List"_s, box);
    m_edit->setObjectName(u"editSetList"_s);
    box_layout->addWidget(m_edit);
    // The outer lambda can borrow box and box_layout by reference, as it runs only in this
    // constructor. The click handler outlives it and so copies the signal pointer, which points to
    // a static array.
    const auto make_button = [&](const QString &label, const char16_t *signal) {
        auto *button = new QPushButton(label, box);
        button->setEnabled(false);
        box_layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, signal] { send(signal); });
        return button;
    };
    m_move_up = make_button(u"Move Up"_s, ss::sig_setlist_move_up);
    m_move_down = make_button(u"Move Down"_s, ss::sig_setlist_move_down);
    m_delete = make_button(u"Delete"_s, ss::sig_setlist_delete);
    m_save = make_button(u"Save Set List"_s, ss::sig_setlist_save);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    layout->addWidget(box);

    connect(m_manage, &QComboBox::currentIndexChanged, this,
            [this](int) { send(ss::sig_setlist_manage_select, {m_manage->currentText()}); });
    // The box does not enable the buttons itself: it announces its state, and they change when
    // setlist_edit_state_change is called, so without that wiring they stay disabled.
    connect(m_edit, &QCheckBox::stateChanged, this,
            [this](int state) { send(ss::sig_setlist_edit_state_change, {state}); });
}

void SetListTab::send(const char16_t *signal, const QVariantList &args)
{
    m_bus->emit_signal(text(signal), args);
}

bool SetListTab::editing() const
{
    return m_edit->isChecked();
}

// Refilling moves the current index: clear() sets it to -1 and the first name added makes it 0.
// Without the blocker these steps would go out as selections the user never made.
void SetListTab::setlist_update_manage_select(const QStringList &names)
{
    const QSignalBlocker blocker(m_manage);
    m_manage->clear();
    m_manage->addItems(names);
}

// A name that the chooser lacks leaves the choice as it was, so a new list's name has to be filled
// in before it is selected. Case counts: "gig" does not find "Gig".
void SetListTab::setlist_select_manage_select(const QString &name)
{
    const QSignalBlocker blocker(m_manage);
    const int index = m_manage->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_manage->setCurrentIndex(index);
}

// The edit box is read when the click arrives, and its state goes along as 1 or 0 because the
// signal declares an integer there.
void SetListTab::setlist_table_cell_clicked(const QVariant &record)
{
    send(ss::sig_setlist_table_cell_clicked_full, {record, int(editing())});
}

void SetListTab::setlist_table_row_clicked(int row, const QVariant &record)
{
    send(ss::sig_setlist_table_row_clicked_full, {row, record, int(editing())});
}

void SetListTab::setlist_edit_state_change(int state)
{
    const bool on = state == Qt::Checked;
    for (QPushButton *button : {m_move_up, m_move_down, m_delete, m_save})
        button->setEnabled(on);
}

void SetListTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
