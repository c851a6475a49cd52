/*
 * Builds the left panel's two sections of tabs, one of file browsers and one of data about the
 * opened title, and links both to the signal bus. The constructor registers the panel's names on
 * the bus and creates the pages; after that, control arrives through bus slots and through clicks
 * in the browser trees. A clicked file leaves as an absolute path on the signal of its browser,
 * except that a text file in the MIDI browser is shown in the Results tab. Pages, tab positions
 * and browsers are found by tab id in containers filled while the pages are built. The bus must
 * therefore be in the Store before the panel is constructed.
 */
#include "media/tw_left_panel.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "media/media_signals.h"
#include "search/MyTable.h"
#include "search/tw_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

namespace ms = media_signals;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The five browsers in tab order: the signal a file click sends and the tree's
// object name.
struct BrowserSpec {
    int id;
    const char16_t *signal;
    const char16_t *object_name;
};
// Rows are found by position, as tab_id - LT::Browse_Music, so their order must follow the LT ids
// and those ids must be consecutive. A row out of place would send a click on another browser's
// signal.
constexpr BrowserSpec browser_specs[] = {
    {LT::Browse_Music, ms::sig_music_browser_clicked, u"musicBrowser"},
    {LT::Browse_Audio, ms::sig_audio_browser_clicked, u"audioBrowser"},
    {LT::Browse_Midi, ms::sig_midi_browser_clicked, u"midiBrowser"},
    {LT::Browse_Chord, ms::sig_chordpro_browser_clicked, u"chordproBrowser"},
    {LT::Browse_JJazz, ms::sig_jjazz_browser_clicked, u"jjazzBrowser"},
};
constexpr int browser_count = static_cast<int>(std::size(browser_specs));

// The upper bound is exclusive: with the five rows above, Browse_Music + 4 is a browser and
// Browse_Music + 5 is not. tree() and model() depend on this test before they index m_browsers.
bool is_browser(int tab_id)
{
    return tab_id >= LT::Browse_Music && tab_id < LT::Browse_Music + browser_count;
}

// A slot of one value: the function gets the emission's first argument (none
// arrives as an invalid QVariant).
BusSlot value_slot(const QString &function_name, const QString &parameter,
                   std::function<void(const QVariant &)> fn)
{
    // value(0) on an empty list returns a default QVariant where at(0) would assert, so an
    // emission without arguments still reaches the function.
    return BusSlot::of(function_name, {parameter},
                       [fn = std::move(fn)](const QVariantList &args) { fn(args.value(0)); });
}

QVBoxLayout *bare_layout(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The Store is asked on every call, so a value changed since the last call is picked up. Without a
// Config the result is an empty string.
QString setting(const QString &key)
{
    const Config *conf = Store().conf();
    return conf ? conf->val_text(key) : QString();
}

} // namespace

// ---- tw_left_panel ---------------------------------------------------------------

QString tw_left_panel::marked_label(const QString &label, bool has_media, const QString &marker,
                                    const QString &space)
{
    // Any old marker or spacer is removed before the marker is appended, so repeated calls do not
    // pile up. With marker "*" and spacer "_", "Audio" becomes "Audio *" and stays so on a second
    // call; without media it turns into "Audio _", and with media again into "Audio *". A label
    // that never had a marker is left unchanged when there is no media.
    QString out = label;
    const QString blank_marker = u' ' + marker;
    if (has_media) {
        out.remove(u' ' + space);
        out.remove(blank_marker);
        out += blank_marker;
    } else {
        out.replace(blank_marker, u' ' + space);
    }
    return out;
}

QString tw_left_panel::name_suffix(const QString &file_name)
{
    // Only the last dot counts, and the dot stays in the result: "song.tar.GZ" gives ".gz". A name
    // without a dot gives -1 here and so an empty suffix.
    const qsizetype dot = file_name.lastIndexOf(u'.');
    // A dot in first place begins a hidden name (".txt"), not a suffix.
    if (dot <= 0)
        return {};
    return file_name.mid(dot).toLower();
}

bool tw_left_panel::is_notes_file(const QString &file_name)
{
    // The suffix is already in lower case, so "Readme.TXT" matches, while a file named just ".txt"
    // has no suffix and does not.
    const QString suffix = name_suffix(file_name);
    return suffix == u".txt"_s || suffix == u".text"_s;
}

// ---- TW_Left_Panel ---------------------------------------------------------------------

TW_Left_Panel::TW_Left_Panel(QWidget *parent) : QWidget(parent)
{
    m_bus = Store().sigman();
    // Checked before anything is registered or built; the click and notes handlers later use m_bus
    // without a test of their own.
    if (!m_bus)
        throw TracedError(u"The left panel is built before the bus"_s);
    SigMan &bus = *m_bus;

    for (const BrowserSpec &spec : browser_specs)
        bus.register_signal(text(spec.signal), PayloadKinds{PayloadKind::Text});
    bus.register_slot(text(ms::slot_show_file_info),
                      value_slot(u"show_file_info"_s, u"text"_s, [this](const QVariant &html) {
                          show_file_info(html.toString());
                      }));
    bus.register_slot(text(ms::slot_update_browsers_root),
                      BusSlot::of(u"update_browsers_root"_s, [this] { update_browsers_root(); }));

    // The tables register their own names as they are made.
    build_pages();

    // The slots from here on reach the tables, the tab places and the sections, which exist only
    // once build_pages has run.
    bus.register_slot(
        text(ms::slot_update_meta_current_audio),
        value_slot(u"update_meta_current_audio"_s, u"rows"_s,
                   [this](const QVariant &rows) { update_meta_current_audio(rows); }));
    bus.register_slot(text(ms::slot_update_meta_current_midi),
                      value_slot(u"update_meta_current_midi"_s, u"rows"_s,
                                 [this](const QVariant &rows) { update_meta_current_midi(rows); }));
    bus.register_slot(text(ms::slot_update_audio_of_tab),
                      value_slot(u"update_audio_of_tab"_s, u"rows"_s,
                                 [this](const QVariant &rows) { update_audio_of_tab(rows); }));
    bus.register_slot(text(ms::slot_update_midi_of_tab),
                      value_slot(u"update_midi_of_tab"_s, u"rows"_s,
                                 [this](const QVariant &rows) { update_midi_of_tab(rows); }));
    bus.register_slot(text(ms::slot_select_left_tab),
                      value_slot(u"select_left_tab"_s, u"tab_id"_s,
                                 [this](const QVariant &tab_id) { select_left_tab(tab_id); }));
}

// Works from the outside in: the two sections, then an empty page for each entry of the tab list,
// then the contents of those pages. The order matters because the contents are placed by looking
// up their page in m_tab_widgets, so each id used below must occur in LT::TabList.
void TW_Left_Panel::build_pages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_sections = new QTabWidget(this);
    m_sections->setObjectName(u"topTabBar"_s);
    layout->addWidget(m_sections);

    // The spacing is added before the container, which puts the gap above the inner tab bar. The
    // order of the calls fixes the section index: browsers get 0, title data gets 1, and
    // select_left_tab relies on that 1.
    const auto add_section = [this](const QString &title, int space, const QString &inner_name) {
        auto *page = new QWidget;
        auto *page_layout = new QVBoxLayout(page);
        page_layout->setContentsMargins(0, 0, 0, 0);
        page_layout->addSpacing(space);
        auto *container = new QWidget(page);
        page_layout->addWidget(container);
        auto *inner = new QTabWidget(container);
        inner->setObjectName(inner_name);
        bare_layout(container)->addWidget(inner);
        m_sections->addTab(page, title);
        return inner;
    };
    m_browser_tabs = add_section(u"Media Browsers"_s, 4, u"leftTabBar"_s);
    m_title_tabs = add_section(u"TOC / Media Data"_s, 8, u"rightTabBar"_s);

    for (const LT::Tab &tab : LT::TabList()) {
        // Section 1 goes to the browsers, any other value to the title data.
        QTabWidget *inner = tab.section == 1 ? m_browser_tabs : m_title_tabs;
        auto *page = new QWidget;
        inner->addTab(page, text(tab.title));
        m_tab_widgets.insert(tab.id, page);
        // Pages are appended in list order and tab.pos is only recorded, so it has to equal the
        // place the page really gets within its section. update_marker uses it to read and rewrite
        // the label.
        m_tab_texts.insert(tab.id, TabPlace{inner, tab.pos});
    }

    for (const BrowserSpec &spec : browser_specs)
        add_browser(spec.id, text(spec.object_name));

    // The content widgets are created without a parent; adding them to a page's layout makes the
    // page their owner.
    m_toc = new TableOfContents;
    m_toc->setObjectName(u"musicToc"_s);
    (new QVBoxLayout(m_tab_widgets.value(LT::TOC)))->addWidget(m_toc);
    m_audio_of_title = new AudioOfTitle;
    bare_layout(m_tab_widgets.value(LT::Audio_of_Title))->addWidget(m_audio_of_title);
    m_midi_of_title = new MidiOfTitle;
    bare_layout(m_tab_widgets.value(LT::Midi_of_Title))->addWidget(m_midi_of_title);
    m_file_info = new QTextBrowser;
    m_file_info->setObjectName(u"musicFileInfo"_s);
    m_file_info->setReadOnly(true);
    bare_layout(m_tab_widgets.value(LT::File_Info))->addWidget(m_file_info);
}

void TW_Left_Panel::add_browser(int tab_id, const QString &object_name)
{
    QWidget *page = m_tab_widgets.value(tab_id);
    // A view does not take ownership of its model, so the page is made the parent and deletes
    // both.
    auto *model = new QFileSystemModel(page);
    auto *tree = new QTreeView(page);
    tree->setObjectName(object_name);
    tree->setModel(model);
    // The name is what a narrow column has room for; size, type and date would
    // only push it out of view.
    for (int column = 1; column < model->columnCount(); ++column)
        tree->setColumnHidden(column, true);
    (new QVBoxLayout(page))->addWidget(tree);
    // A single click only: moving through the tree with the keys plays nothing.
    connect(tree, &QTreeView::clicked, this,
            [this, tab_id](const QModelIndex &index) { on_browser_clicked(tab_id, index); });
    // Stored under the same offset that tree() and model() use for reading. There is no range
    // check here: build_pages passes only ids from browser_specs.
    m_browsers[static_cast<size_t>(tab_id - LT::Browse_Music)] = Browser{tree, model};
}

QTreeView *TW_Left_Panel::tree(int tab_id) const
{
    return is_browser(tab_id) ? m_browsers[static_cast<size_t>(tab_id - LT::Browse_Music)].tree
                              : nullptr;
}

QFileSystemModel *TW_Left_Panel::model(int tab_id) const
{
    return is_browser(tab_id) ? m_browsers[static_cast<size_t>(tab_id - LT::Browse_Music)].model
                              : nullptr;
}

QString TW_Left_Panel::root(int tab_id) const
{
    const QFileSystemModel *browser_model = model(tab_id);
    return browser_model ? browser_model->rootPath() : QString();
}

// Accepts browser ids only, since model() and tree() return null for others.
void TW_Left_Panel::set_root(int tab_id, const QString &root)
{
    QFileSystemModel *browser_model = model(tab_id);
    // Setting the model's root path does not move the view, so the tree is given the matching
    // index as well.
    browser_model->setRootPath(root);
    tree(tab_id)->setRootIndex(browser_model->index(root));
}

void TW_Left_Panel::set_music_root(const QString &root)
{
    set_root(LT::Browse_Music, root);
}

void TW_Left_Panel::set_audio_root(const QString &root)
{
    set_root(LT::Browse_Audio, root);
}

void TW_Left_Panel::set_midi_root(const QString &root)
{
    set_root(LT::Browse_Midi, root);
}

void TW_Left_Panel::set_chordpro_root(const QString &root)
{
    set_root(LT::Browse_Chord, root);
}

void TW_Left_Panel::set_jjazz_root(const QString &root)
{
    set_root(LT::Browse_JJazz, root);
}

void TW_Left_Panel::update_browsers_root()
{
    // All five, changed or not: the settings dialog does not say which it changed.
    set_music_root(setting(u"music_file_root"_s));
    set_audio_root(setting(u"audio_file_root"_s));
    set_midi_root(setting(u"midi_file_root"_s));
    set_chordpro_root(setting(u"chordpro_file_root"_s));
    set_jjazz_root(setting(u"jjazz_file_root"_s));
}

void TW_Left_Panel::on_browser_clicked(int tab_id, const QModelIndex &index)
{
    const QFileSystemModel *browser_model = model(tab_id);
    // Opening and closing folders is the tree's own business.
    if (!index.isValid() || browser_model->isDir(index))
        return;
    // The receivers take the path as it is, so it must not depend on the root
    // having been given as an absolute one.
    const QString path =
        QDir::fromNativeSeparators(QFileInfo(browser_model->filePath(index)).absoluteFilePath());
    // Applies to the MIDI browser alone: "take5.txt" clicked there is displayed as notes, while in
    // the music browser it goes out on the signal like any other file.
    if (tab_id == LT::Browse_Midi && tw_left_panel::is_notes_file(browser_model->fileName(index))) {
        show_notes_file(path);
        return;
    }
    // The payload is the single text that the constructor declared for these signals.
    m_bus->emit_signal(text(browser_specs[tab_id - LT::Browse_Music].signal), {path});
}

void TW_Left_Panel::show_notes_file(const QString &path)
{
    QFile file(path);
    // The tree lists what the folder held when it was read; the file may have gone
    // or lost its permissions since.
    if (!file.open(QIODevice::ReadOnly)) {
        // The message contains a <br> and is meant as HTML, so the path and the error are escaped;
        // otherwise a name such as "a<b>.txt" could lose its "<b>".
        const QString message = u"Cannot read the text file '"_s % path.toHtmlEscaped() %
                                u"':<br>"_s % file.errorString().toHtmlEscaped();
        // When the hook returns false, the message goes to the error output instead, as plain text
        // without the escaping.
        if (!store_hooks::msgWarn(message))
            tw_io::err_line(u"Cannot read the text file '"_s % path % u"': "_s %
                            file.errorString());
        return;
    }
    // Bytes that are no UTF-8 show as replacement characters; the rest stays readable.
    QString notes = QString::fromUtf8(file.readAll());
    // Pairs are replaced first: "a\r\nb" becomes "a\nb". Replacing single carriage returns first
    // would turn it into "a\n\nb", with an extra blank line.
    notes.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    store_hooks::setTabVisible(MT::Results, true);
    store_hooks::selectTab(MT::Results);
    // The clear signal goes out before the one that carries the notes; in reverse order it would
    // reach the receivers after the new text.
    m_bus->emit_signal(text(core_signals::sig_clear_results));
    m_bus->emit_signal(text(core_signals::sig_addto_results), {notes});
}

void TW_Left_Panel::show_file_info(const QString &html)
{
    if (html.isEmpty())
        m_file_info->clear();
    else
        m_file_info->setHtml(html);
}

// Fills the table only; the marker on the tab's label is changed by update_audio_of_tab, through a
// slot of its own.
void TW_Left_Panel::update_meta_current_audio(const QVariant &rows)
{
    m_audio_of_title->update(my_table::rows_of(rows));
}

void TW_Left_Panel::update_meta_current_midi(const QVariant &rows)
{
    m_midi_of_title->update(my_table::rows_of(rows));
}

// Nothing but the label itself records whether a marker is shown: the current text is read back,
// adjusted and written again. Marker and spacer must therefore stay the same between calls, or
// marked_label would not find the old one. Of the rows only their presence matters, not their
// content.
void TW_Left_Panel::update_marker(int tab_id, const QString &marker, const QVariant &rows)
{
    const Const *constants = Store().constants();
    const QString space = constants ? constants->Marker_Space : u"\u2003"_s;
    const TabPlace place = m_tab_texts.value(tab_id);
    place.tabs->setTabText(
        place.pos, tw_left_panel::marked_label(place.tabs->tabText(place.pos),
                                               !my_table::rows_of(rows).isEmpty(), marker, space));
}

void TW_Left_Panel::update_audio_of_tab(const QVariant &rows)
{
    const Const *constants = Store().constants();
    update_marker(LT::Audio_of_Title, constants ? constants->Marker_Audio : u"\u25cf"_s, rows);
}

void TW_Left_Panel::update_midi_of_tab(const QVariant &rows)
{
    const Const *constants = Store().constants();
    update_marker(LT::Midi_of_Title, constants ? constants->Marker_Midi : u"\u25cf"_s, rows);
}

// An unknown id is reported and gives null, so callers have to test the result.
QWidget *TW_Left_Panel::getTabWidgetFromId(int tab_id) const
{
    QWidget *page = m_tab_widgets.value(tab_id);
    if (!page)
        tw_io::out_line(u"ERROR: tabId '"_s % QString::number(tab_id) %
                        u"' not found in tabWidgets"_s);
    return page;
}

void TW_Left_Panel::select_left_tab(const QVariant &tab_id)
{
    // The section is switched before the id is examined, so even an unusable id brings the title
    // section forward.
    m_sections->setCurrentIndex(1);
    bool is_number = false;
    // toInt also accepts a numeric string such as "3"; an emission without an argument arrives as
    // an invalid QVariant and fails here.
    const int id = tab_id.toInt(&is_number);
    if (!is_number) {
        tw_io::out_line(u"ERROR: tabId '"_s % tab_id.toString() % u"' not found in tabWidgets"_s);
        return;
    }
    // A browser's page lives in the other section, so it changes nothing here.
    QWidget *page = getTabWidgetFromId(id);
    // indexOf gives -1 for a page that belongs to the browser section.
    if (page && m_title_tabs->indexOf(page) >= 0)
        m_title_tabs->setCurrentWidget(page);
}
