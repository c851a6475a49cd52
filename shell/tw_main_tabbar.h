#pragma once

// The main tab bar: the right-hand area of the Library page, one tab widget with a
// tab for each MT identifier (a tab's position equals its identifier). Its pages
// hold the set list, the cover browser, the music viewer, the eight result tables,
// the canonical-to-file editor, the index-management page and the Command Output.
// Other code reaches it only through the bus: its five slots select, show, hide or
// toggle a tab and write to or clear the Command Output.

#include <QHash>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPlainTextEdit;
class QTabWidget;
class Canon2FileTab;
class IndexManagementTab;
class SigMan;

class TW_Main_TabBar : public QWidget {
    Q_OBJECT
public:
    // Registers its five slots on the Store's bus, then builds the pages, whose
    // contents register their own names.
    explicit TW_Main_TabBar(QWidget *parent = nullptr);

    QTabWidget *mainTabBar() const { return m_tabs; }
    // The page of the identifier; for an identifier without a page, the printed
    // error line and nullptr.
    QWidget *getTabWidgetFromId(int tab_id) const;
    Canon2FileTab *canon2File() const { return m_canon2file; }
    IndexManagementTab *indexManagement() const { return m_index_management; }
    QPlainTextEdit *resultsText() const { return m_results; }

    // The slots' work.
    // Appends at the end of the Command Output, whatever the user has selected: a
    // piece without a line end is continued by the next.
    void addto_results(const QString &text);
    void clear_results();
    // Selecting the viewer this way also brings an open zoom window forward.
    void select_tab(int tab_id);
    void set_tab_visibility(int tab_id, bool visible);
    void toggle_tab_visibility(int tab_id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The position of the identifier's page, or -1 (after the printed line).
    int tab_index(int tab_id) const;

    SigMan *m_bus = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QTabWidget *m_tabs = nullptr;
    QHash<int, QWidget *> m_pages;
    Canon2FileTab *m_canon2file = nullptr;
    IndexManagementTab *m_index_management = nullptr;
    QPlainTextEdit *m_results = nullptr;
};
