#pragma once

// The Set List tab: the set-list table beside the "Manage Set List" box (the manage
// chooser, "Edit Set List" and the four editing buttons). It holds no list of its
// own: every action goes to the set list over the bus, each click with whether
// "Edit Set List" is ticked, and what the set list sends back is shown. While the
// box is not ticked a click on an entry opens it; while ticked a click only selects
// it, and the buttons work.

#include "core/SignalManager.h"
#include "search/MyTable.h"

#include <QItemSelection>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

class SetListTable : public MyTable {
    Q_OBJECT
public:
    // Registers sig_setlist_table_cell_clicked, sig_setlist_table_row_clicked and
    // slot_setlist_table_data on the Store's bus.
    explicit SetListTable(QWidget *parent = nullptr);

    const QStringList &lheader() const { return header_labels(); }

    // The rows, and the entry to select (its position in the list) or none.
    void setlist_table_data(const QList<my_table::Row> &rows, std::optional<int> row);
    void my_on_cell_clicked(const QString &text, int row, int column);
    void my_on_row_selected(const QItemSelection &selected, const QItemSelection &deselected);

private:
    SigMan *m_bus = nullptr;
};

class SetListTab : public QWidget {
    Q_OBJECT
public:
    explicit SetListTab(QWidget *parent = nullptr);

    SetListTable *table() const { return m_table; }
    QComboBox *manage_chooser() const { return m_manage; }
    QCheckBox *edit_box() const { return m_edit; }
    QPushButton *move_up_button() const { return m_move_up; }
    QPushButton *move_down_button() const { return m_move_down; }
    QPushButton *delete_button() const { return m_delete; }
    QPushButton *save_button() const { return m_save; }
    bool editing() const;

    // The bus's slots.
    void setlist_update_manage_select(const QStringList &names);
    void setlist_select_manage_select(const QString &name);
    void setlist_table_cell_clicked(const QVariant &record);
    void setlist_table_row_clicked(int row, const QVariant &record);
    void setlist_edit_state_change(int state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void send(const char16_t *signal, const QVariantList &args = {});

    SigMan *m_bus = nullptr;
    SetListTable *m_table = nullptr;
    QComboBox *m_manage = nullptr;
    QCheckBox *m_edit = nullptr;
    QPushButton *m_move_up = nullptr;
    QPushButton *m_move_down = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_save = nullptr;
};
