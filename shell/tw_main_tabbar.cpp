/*
 * Builds the tabbed centre of the window and lets the rest of the program steer it through five
 * bus slots. The constructor registers the slots, adds an empty page for each tab and then fills
 * the pages. Later requests arrive with a tab identifier, which m_pages turns into the page widget
 * and the tab widget into a position. Text for the Command Output tab goes into a read-only editor
 * that the slots append to and clear.
 */
#include "shell/tw_main_tabbar.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "media/PDF_Viewer.h"
#include "media/media_signals.h"
#include "media/tw_pdf_browser.h"
#include "search/tw_canon2file_tab.h"
#include "search/tw_setlist_tab.h"
#include "search/tw_tables.h"
#include "shell/shell_signals.h"
#include "shell/tw_main_window.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The tabs in display order; each one's label is MT::label.
constexpr std::array<int, MT::count> tab_list = {
    MT::SetList, MT::Browser, MT::Viewer,  MT::Index,   MT::Files, MT::Audio, MT::Midi,
    MT::Chord,   MT::JJazz,   MT::YouTube, MT::Reports, MT::Edit,  MT::IMgmt, MT::Results,
};

// The table pages and the table each holds, in the order they are built.
template <class Table> QWidget *make_table()
{
    // A constructor has no address, so this gives each table type a plain function that the array
    // below can hold. The widget starts without a parent; adding it to the page's layout hands it
    // to the page.
    return new Table;
}
constexpr std::array<std::pair<int, QWidget *(*)()>, 8> table_pages = {{
    {MT::Index, make_table<MusicTable>},
    {MT::Files, make_table<MusicFilesTable>},
    {MT::Audio, make_table<AudioTable>},
    {MT::Midi, make_table<MidiTable>},
    {MT::Chord, make_table<ChordProTable>},
    {MT::JJazz, make_table<JJazzLabTable>},
    {MT::YouTube, make_table<YouTubeTable>},
    {MT::Reports, make_table<ReportsTable>},
}};

// An MT identifier as a payload carries it: a number, or anything else (which
// matches no tab).
int tab_id_of(const QVariant &value)
{
    // The text "7" converts to 7, while "abc" or a missing argument clears ok and gives -1.
    bool ok = false;
    const int id = value.toInt(&ok);
    return ok ? id : -1;
}

} // namespace

// The bus is fetched once and kept for the slots and for select_tab, so it must be in the Store
// before this widget is made.
TW_Main_TabBar::TW_Main_TabBar(QWidget *parent) : QWidget(parent), m_bus(Store().sigman())
{
    if (!m_bus)
        throw TracedError(u"The main tab bar needs the bus, and the Store holds none"_s);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 6, 0);
    m_layout->setSpacing(0);
    m_tabs = new QTabWidget(this);
    m_tabs->tabBar()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tabs keep their natural width instead of being stretched over the whole bar.
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->setLayoutDirection(Qt::LeftToRight);
    m_layout->addWidget(m_tabs);

    namespace hs = shell_signals;
    // The slots capture this object, so they may run only while it lives. QVariantList::value
    // returns an invalid value for a missing argument, which here becomes empty text.
    m_bus->register_slot(
        text(hs::slot_addto_results),
        BusSlot::of(u"slot_addto_results"_s, {u"text"_s},
                    [this](const QVariantList &args) { addto_results(args.value(0).toString()); }));
    m_bus->register_slot(text(hs::slot_clear_results),
                         BusSlot::of(u"slot_clear_results"_s, [this] { clear_results(); }));
    m_bus->register_slot(
        text(hs::slot_select_tab),
        BusSlot::of(u"slot_select_tab"_s, {u"tabId"_s},
                    [this](const QVariantList &args) { select_tab(tab_id_of(args.value(0))); }));
    m_bus->register_slot(text(hs::slot_set_tab_visibility),
                         BusSlot::of(u"slot_set_tab_visibility"_s, {u"tabId"_s, u"visible"_s},
                                     [this](const QVariantList &args) {
                                         // The flag may come as a bool or a number; anything but 0
                                         // shows the tab. A missing flag converts to 0 and hides
                                         // it.
                                         set_tab_visibility(tab_id_of(args.value(0)),
                                                            args.value(1).toInt() != 0);
                                     }));
    m_bus->register_slot(text(hs::slot_toggle_tab_visibility),
                         BusSlot::of(u"slot_toggle_tab_visibility"_s, {u"tabId"_s},
                                     [this](const QVariantList &args) {
                                         toggle_tab_visibility(tab_id_of(args.value(0)));
                                     }));

    // All pages exist before any is filled, because page_layout looks them up in m_pages and uses
    // the result unchecked. It must be given only identifiers from tab_list.
    for (int id : tab_list) {
        auto *page = new QWidget;
        m_pages.insert(id, page);
        m_tabs->addTab(page, MT::label(id));
    }
    for (int id : {MT::IMgmt, MT::Reports, MT::Results})
        m_tabs->setTabVisible(id, false);

    // Each page's content sits in a vertical layout on the page; building it
    // registers the content's bus names, so the order here is their order.
    const auto page_layout = [this](int id) {
        QWidget *page = m_pages.value(id);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *layout = new QVBoxLayout(page);
        return layout;
    };

    auto *setlist_tab = new SetListTab;
    setlist_tab->setObjectName(u"setlist-tab"_s);
    page_layout(MT::SetList)->addWidget(setlist_tab);

    page_layout(MT::Browser)->addWidget(new PDF_Browser);

    page_layout(MT::Viewer)->addWidget(new Viewer_Tab);

    for (const auto &[id, make] : table_pages) {
        QVBoxLayout *layout = page_layout(id);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(make());
    }

    m_canon2file = new Canon2FileTab;
    m_canon2file->setObjectName(u"canon2file-tab"_s);
    page_layout(MT::Edit)->addWidget(m_canon2file);

    m_index_management = new IndexManagementTab;
    page_layout(MT::IMgmt)->addWidget(m_index_management);

    QVBoxLayout *results_layout = page_layout(MT::Results);
    results_layout->setContentsMargins(8, 8, 8, 8);
    m_results = new QPlainTextEdit;
    m_results->setReadOnly(true);
    m_results->setObjectName(u"resultsText"_s);
    results_layout->addWidget(m_results);
}

// An unknown identifier is reported on standard output and gives nullptr; the callers then do
// nothing, so a bad payload from the bus is harmless to the tabs.
QWidget *TW_Main_TabBar::getTabWidgetFromId(int tab_id) const
{
    QWidget *page = m_pages.value(tab_id);
    if (!page)
        tw_io::print_line(stdout, u"ERROR: tabId '"_s % QString::number(tab_id) %
                                      u"' not found in tabWidgets"_s);
    return page;
}

// Asks the tab widget for the page's present position; -1 stands for an unknown tab.
int TW_Main_TabBar::tab_index(int tab_id) const
{
    QWidget *page = getTabWidgetFromId(tab_id);
    return page ? m_tabs->indexOf(page) : -1;
}

void TW_Main_TabBar::addto_results(const QString &text)
{
    // A cursor of its own at the end leaves the user's cursor and selection where
    // they are; a view that followed the end keeps following it.
    QScrollBar *bar = m_results->verticalScrollBar();
    // Read before the insertion, which can raise the maximum. A view at 100 of 100 moves to 120
    // when the maximum grows to 120, while a view at 60 stays at 60.
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(m_results->document());
    cursor.movePosition(QTextCursor::End);
    // No line break is added: a line may arrive in several pieces, and its end comes with the text
    // itself.
    cursor.insertText(text);
    if (at_end)
        bar->setValue(bar->maximum());
}

void TW_Main_TabBar::clear_results()
{
    m_results->clear();
}

void TW_Main_TabBar::select_tab(int tab_id)
{
    QWidget *page = getTabWidgetFromId(tab_id);
    if (!page)
        return;
    // The page becomes current before the signal goes out, so the signal's slots find the viewer
    // in front. The signal is sent on every request for the viewer tab, even if it was already
    // current.
    m_tabs->setCurrentWidget(page);
    if (tab_id == MT::Viewer)
        m_bus->emit_signal(text(media_signals::sig_fullscreen_button_clicked));
}

void TW_Main_TabBar::set_tab_visibility(int tab_id, bool visible)
{
    const int index = tab_index(tab_id);
    if (index >= 0)
        m_tabs->setTabVisible(index, visible);
}

// Flips the present state, so two requests in a row cancel out; a caller that needs a definite
// state uses set_tab_visibility.
void TW_Main_TabBar::toggle_tab_visibility(int tab_id)
{
    const int index = tab_index(tab_id);
    if (index < 0)
        return;
    m_tabs->setTabVisible(index, !m_tabs->isTabVisible(index));
    m_tabs->adjustSize();
}

void TW_Main_TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
