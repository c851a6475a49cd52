/*
 * Builds the main window from the inside out and connects it to the bus in both directions.
 * Build_UI registers its own slots first, then makes the two pages, the menu and the status bar,
 * so the pages' contents exist before the menu is built. Incoming signals end in the status label
 * or in the visibility of a status-bar button, while clicks on those buttons leave as bus signals.
 * Text for the label passes through status_text, which measures it in visible characters. The bus
 * and the constants must be in the Store beforehand, or construction throws; a missing
 * configuration only leaves the media roots empty.
 */
#include "shell/tw_main_window.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "media/AudioPlayer.h"
#include "media/media_signals.h"
#include "media/tw_left_panel.h"
#include "search/MyGroupBox.h"
#include "search/tw_canon2file_tab.h"
#include "shell/shell_signals.h"
#include "shell/tw_main_menu.h"
#include "shell/tw_main_tabbar.h"
#include "shell/tw_menu_actions.h"
#include "shell/tw_search_panel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The bus names are zero-terminated UTF-16 arrays; called without a length, fromUtf16 reads up to
// the terminator.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The limit counts visible characters, not UTF-16 units, and the ellipsis comes on top of it: a
// shortened text shows 200 + 4 = 204 characters.
constexpr int status_limit = 200;
const QString status_ellipsis = u" ..."_s;

// The length of the character at `i`: a surrogate pair counts as one character.
qsizetype char_length(const QString &text, qsizetype i)
{
    // The size is checked before the next unit is read, so a lone high surrogate at the very end
    // counts as one character instead of reading past the text.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
               ? 2
               : 1;
}

// The length of the entity at `i` ("&amp;", "&#233;", "&#xe9;"), or 0 when the
// ampersand begins none.
qsizetype entity_length(const QString &text, qsizetype i)
{
    // Bounds the search for the semicolon, so that a bare ampersand in a long run of letters does
    // not scan the whole text.
    constexpr qsizetype longest = 32;
    for (qsizetype j = i + 1; j < text.size() && j - i <= longest; ++j) {
        const QChar c = text.at(j);
        // The returned length includes both the ampersand and the semicolon: for the entity amp at
        // position 0 the semicolon is at 4 and the result is 5. An ampersand directly followed by
        // a semicolon names nothing and gives 0.
        if (c == u';')
            return j > i + 1 ? j - i + 1 : 0;
        // Only ASCII letters, digits and the number sign can stand in an entity. In "R & B" the
        // space ends the search at once, and the ampersand counts as an ordinary character.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'#')
            return 0;
    }
    return 0;
}

// Elements that have no end tag, so that the cut leaves none of them open.
bool is_void_element(const QString &name)
{
    // The names are in lower case because tag_name lowers what it returns; the comparison itself
    // is case-sensitive.
    static const QStringList names = {u"br"_s,   u"hr"_s,   u"img"_s,   u"input"_s,
                                      u"meta"_s, u"link"_s, u"col"_s,   u"area"_s,
                                      u"base"_s, u"wbr"_s,  u"param"_s, u"source"_s};
    return names.contains(name);
}

// The name ends at the first space or slash, so attributes and a closing slash fall away: "IMG
// src=x" gives "img" and "br/" gives "br". Text that begins with a slash gives an empty name,
// which is why track_tag removes the slash of an end tag first.
QString tag_name(QStringView inner)
{
    qsizetype end = 0;
    while (end < inner.size() && !inner.at(end).isSpace() && inner.at(end) != u'/')
        ++end;
    return inner.left(end).toString().toLower();
}

// Keeps the stack of open elements up to date with one tag (its text between the
// angle brackets).
void track_tag(QStringView inner, QStringList &open)
{
    // Comments, document type declarations and processing instructions open no element, and
    // neither does an empty pair of angle brackets.
    if (inner.isEmpty() || inner.startsWith(u'!') || inner.startsWith(u'?'))
        return;
    if (inner.startsWith(u'/')) {
        // An end tag also ends what was opened inside its element.
        const qsizetype at = open.lastIndexOf(tag_name(inner.mid(1).trimmed()));
        // With p, b and i open, an end tag for b is found at position 1 and leaves only p. An end
        // tag that matches nothing open gives -1 and changes nothing.
        if (at >= 0)
            open.erase(open.begin() + at, open.end());
        return;
    }
    const QString name = tag_name(inner);
    if (name.isEmpty() || inner.endsWith(u'/') || is_void_element(name))
        return;
    open << name;
}

// Steps by whole characters, so the cut never falls inside a surrogate pair; 200 emoji of two
// units each are cut at unit 400. The limit is tested only when a further character follows, so a
// text of exactly 200 characters comes back unchanged.
QString cut_plain(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); i += char_length(text, i)) {
        if (count == status_limit)
            return text.left(i) % status_ellipsis;
        ++count;
    }
    return text;
}

// Walks the text once, with the elements open at the current position on a stack, so that the cut
// can close exactly those. Tags are handled before the limit is tested: end tags right after the
// 200th visible character are still taken over, and a text that ends with them is returned whole.
QString cut_rich(const QString &text)
{
    QStringList open;
    int count = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'<') {
            // A left angle bracket with no right one after it is no tag; it falls through and
            // counts as a visible character.
            const qsizetype end = text.indexOf(u'>', i);
            if (end > i) {
                track_tag(QStringView(text).mid(i + 1, end - i - 1).trimmed(), open);
                i = end + 1;
                continue;
            }
        }
        // The 201st visible character: what was shown so far, the ellipsis in the
        // same formatting, then the open elements closed innermost first.
        if (count == status_limit) {
            QString cut = text.left(i) % status_ellipsis;
            for (auto name = open.crbegin(); name != open.crend(); ++name)
                cut += u"</"_s % *name % u">"_s;
            return cut;
        }
        // An entity is stepped over as a unit, so the cut cannot leave half of one behind to be
        // shown as raw text.
        const qsizetype entity = text.at(i) == u'&' ? entity_length(text, i) : 0;
        i += entity > 0 ? entity : char_length(text, i);
        ++count;
    }
    return text;
}

// Picks the emoji font for the status-bar buttons. An unknown platform name is reported on stderr
// and gets the Linux font, so the window is still built.
QString button_font_family(const Const &constants)
{
    if (constants.Platform == u"Linux"_s)
        return u"Noto Color Emoji"_s;
    if (constants.Platform == u"Windows"_s)
        return u"Segoe UI Emoji"_s;
    if (constants.Platform == u"MacOS"_s)
        return u"Apple Color Emoji"_s;
    tw_io::print_line(stderr, u"ERROR-DEV: Unexpected value for s.Const.Platform"_s);
    return u"Noto Color Emoji"_s;
}

// Throws instead of returning null, so callers use the reference without a check of their own.
const Const &store_constants()
{
    const Const *constants = Store().constants();
    if (!constants)
        throw TracedError(u"The main window needs the constants, and the Store holds none"_s);
    return *constants;
}

// Without a configuration the setting reads as an empty string, unlike the constants, whose
// absence stops the construction.
QString setting(const QString &key)
{
    const Config *conf = Store().conf();
    return conf ? conf->val_text(key) : QString();
}

// The placeholder pages: a row with margins of 8, aligned left, so that the box
// keeps its preferred width.
void fill_placeholder(QWidget *page, const QString &content)
{
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    auto *box = new QPlainTextEdit(content, page);
    box->setReadOnly(true);
    // Aligned, the box keeps its preferred width (a text box would expand).
    row->addWidget(box, 0, Qt::AlignLeft);
    layout->addLayout(row);
}

} // namespace

// QLabel applies the same test to its text by default, so the characters are counted the way the
// label will show them.
QString status_text(const QString &text)
{
    return Qt::mightBeRichText(text) ? cut_rich(text) : cut_plain(text);
}

// ---- Title_Panel ----------------------------------------------------------------

Title_Panel::Title_Panel(QWidget *parent) : QWidget(parent)
{
    const Const &constants = store_constants();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *icon = new QLabel(this);
    const QPixmap pixmap(constants.TW_Icon_PNG);
    // An image that cannot be loaded gives a null pixmap; the label then stays empty and the rest
    // of the strip is built as usual.
    if (!pixmap.isNull())
        icon->setPixmap(pixmap.scaled(pixmap.width() / 2, pixmap.height() / 2, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(10);

    const auto label = [this, layout](const QString &content, const QString &object_name) {
        auto *title = new QLabel(content, this);
        title->setObjectName(object_name);
        layout->addWidget(title);
    };
    const auto spacer = [layout] {
        // The two spacers between the three labels share the spare width, so the titles spread
        // over the whole strip.
        layout->addItem(new QSpacerItem(100, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    };
    label(constants.TW_Long_Title, u"mainTitle"_s);
    spacer();
    label(constants.TW_SubSubTitle, u"subSubTitle"_s);
    spacer();
    label(constants.TW_SubTitle, u"subTitle"_s);
}

// ---- placeholders -----------------------------------------------------------------

AnalysisTab::AnalysisTab(QWidget *parent) : QWidget(parent)
{
    fill_placeholder(this, u"Analysis tab is a placeholder for a future addition of tools for "
                           "analyzing musical scales and chords."_s);
}

IndexManagementTab::IndexManagementTab(QWidget *parent) : QWidget(parent)
{
    fill_placeholder(this, u"The Index Management feature supports development of new indexes "
                           "and editing of existing indexes. It is part of the full edition of "
                           "the program and will come to this edition in a later version."_s);
}

// ---- Build_Library ----------------------------------------------------------------

Build_Library::Build_Library(QWidget *parent) : QWidget(parent)
{
    const Const &constants = store_constants();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    layout->addWidget(new Title_Panel(this));

    auto *search_panel = new TW_Search_Panel(this);
    search_panel->setObjectName(u"search-panel"_s);
    layout->addWidget(search_panel);

    // Made without a parent; setLayout on the group box below makes the box its parent and owner.
    auto *player = new AudioPlayer;
    auto *player_layout = new QVBoxLayout;
    player_layout->setContentsMargins(0, 0, 0, 0);
    player_layout->setSpacing(0);
    player_layout->addWidget(player);

    auto *player_box = new MyGroupBox(u"Audio Player"_s, false, this);
    player_box->setFixedWidth(constants.leftPanelWidth);
    // The fixed vertical policy holds the player at its preferred height, which leaves the rest of
    // the column to the left panel.
    player_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    player_box->setLayout(player_layout);

    auto *left_panel = new TW_Left_Panel(this);
    left_panel->setFixedWidth(constants.leftPanelWidth);
    left_panel->setObjectName(u"leftPanel"_s);
    // The roots are read here only while the window is built. After a change in the settings
    // dialog, the configure action announces sig_update_browsers_root instead.
    left_panel->set_music_root(setting(u"music_file_root"_s));
    left_panel->set_audio_root(setting(u"audio_file_root"_s));
    left_panel->set_midi_root(setting(u"midi_file_root"_s));
    left_panel->set_chordpro_root(setting(u"chordpro_file_root"_s));
    left_panel->set_jjazz_root(setting(u"jjazz_file_root"_s));

    m_main_tab_bar = new TW_Main_TabBar(this);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(8);
    column->addWidget(player_box);
    column->addWidget(left_panel);

    auto *row = new QHBoxLayout;
    row->addLayout(column);
    // Only the tab bar has a stretch factor, so it takes the width that the fixed-width column
    // leaves over.
    row->addWidget(m_main_tab_bar, 1);
    layout->addLayout(row, 1);
}

void Build_Library::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// ---- Build_Analysis ---------------------------------------------------------------

Build_Analysis::Build_Analysis(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(new AnalysisTab(this));
}

void Build_Analysis::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// ---- Build_UI ---------------------------------------------------------------------

Build_UI::Build_UI() : m_bus(Store().sigman())
{
    if (!m_bus)
        throw TracedError(u"The main window needs the bus, and the Store holds none"_s);
    const Const &constants = store_constants();

    namespace hs = shell_signals;
    // The slots look up the label and buttons when they run, not when they are registered. Those
    // widgets are made further down, so these signals must not be emitted before the constructor
    // has finished. An emission without arguments is tolerated: args.value(0) is then an invalid
    // QVariant, which reads as an empty text or list.
    m_bus->register_slot(
        text(hs::slot_update_status),
        BusSlot::of(u"update_status"_s, {u"text"_s},
                    [this](const QVariantList &args) { update_status(args.value(0).toString()); }));
    m_bus->register_slot(text(hs::slot_update_audio_of_statusbar),
                         BusSlot::of(u"slot_update_audio_of_statusbar"_s, {u"audio"_s},
                                     [this](const QVariantList &args) {
                                         slot_update_audio_of_statusbar(args.value(0));
                                     }));
    m_bus->register_slot(text(hs::slot_update_midi_of_statusbar),
                         BusSlot::of(u"slot_update_midi_of_statusbar"_s, {u"midi"_s},
                                     [this](const QVariantList &args) {
                                         slot_update_midi_of_statusbar(args.value(0));
                                     }));
    m_bus->register_slot(
        text(hs::slot_announce_do_fullscreen),
        BusSlot::of(u"slot_announce_do_fullscreen"_s, [this] { slot_announce_do_fullscreen(); }));
    m_bus->register_slot(text(hs::slot_announce_exit_fullscreen),
                         BusSlot::of(u"slot_announce_exit_fullscreen"_s,
                                     [this] { slot_announce_exit_fullscreen(); }));

    setWindowTitle(constants.TW_Long_Title);

    auto *central = new QWidget(this);
    auto *central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    m_pages = new QTabWidget(central);
    m_pages->setTabPosition(QTabWidget::West);
    central_layout->addWidget(m_pages);
    setCentralWidget(central);

    // Made without a parent, like the Analysis page; addTab hands both over to the tab widget.
    m_library = new Build_Library;
    m_pages->addTab(m_library, u"Library"_s);
    m_analysis = new Build_Analysis;
    m_pages->addTab(m_analysis, u"Analysis"_s);
    m_pages->setCurrentWidget(m_library);

    auto *menu = new Main_Menu(this);
    menu->setObjectName(u"mainMenu"_s);
    menu->build_menu(this);
    // The menu's action slot reaches the dispatcher through the Store.
    store_hooks::set_process_menu_action(&tw_menu_actions::process_menu_action);

    auto *status = new QStatusBar(this);
    QFont font = status->font();
    // Only this copy of the font changes. The buttons receive it, while the status label keeps the
    // font of the bar.
    font.setFamily(button_font_family(constants));
    setStatusBar(status);
    m_status_label = new QLabel(QString(), status);
    status->addWidget(m_status_label);
    status->setFixedHeight(24);

    // The font is captured by reference, which holds because the lambda is used only inside this
    // constructor.
    const auto button = [status, &font](const QString &label) {
        auto *tool = new QToolButton(status);
        tool->setText(label);
        tool->setFont(font);
        return tool;
    };
    m_audio_button = button(constants.Button_Audio);
    connect(m_audio_button, &QToolButton::clicked, this, &Build_UI::on_audio_button_clicked);
    // Permanent widgets sit at the right end and stay visible during a temporary status message,
    // which would cover the label.
    status->addPermanentWidget(m_audio_button);
    m_midi_button = button(constants.Button_Midi);
    connect(m_midi_button, &QToolButton::clicked, this, &Build_UI::on_midi_button_clicked);
    status->addPermanentWidget(m_midi_button);
    m_fullscreen_button = button(constants.Button_Full);
    connect(m_fullscreen_button, &QToolButton::clicked, this,
            &Build_UI::on_fullscreen_button_clicked);
    status->addPermanentWidget(m_fullscreen_button);
    // Starts hidden until slot_announce_do_fullscreen shows it. The audio and midi buttons are not
    // hidden here, so they appear with the window until a first empty list arrives.
    m_fullscreen_button->hide();
}

void Build_UI::update_status(const QString &text)
{
    m_status_label->setText(status_text(text));
}

void Build_UI::slot_update_audio_of_statusbar(const QVariant &list)
{
    // Only emptiness matters, not the entries. A value that does not convert to a list reads as
    // empty and hides the button too.
    m_audio_button->setVisible(!list.toList().isEmpty());
}

void Build_UI::slot_update_midi_of_statusbar(const QVariant &list)
{
    m_midi_button->setVisible(!list.toList().isEmpty());
}

void Build_UI::slot_announce_do_fullscreen()
{
    m_fullscreen_button->show();
}

void Build_UI::slot_announce_exit_fullscreen()
{
    m_fullscreen_button->hide();
}

void Build_UI::on_audio_button_clicked()
{
    // The tab identifier travels over the bus as a plain int.
    m_bus->emit_signal(text(shell_signals::sig_select_left_tab),
                       {static_cast<int>(LT::Audio_of_Title)});
}

void Build_UI::on_midi_button_clicked()
{
    m_bus->emit_signal(text(shell_signals::sig_select_left_tab),
                       {static_cast<int>(LT::Midi_of_Title)});
}

void Build_UI::on_fullscreen_button_clicked()
{
    // The click only announces itself; the button disappears when slot_announce_exit_fullscreen is
    // called.
    m_bus->emit_signal(text(media_signals::sig_fullscreen_button_clicked));
}

void Build_UI::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void Build_UI::closeEvent(QCloseEvent *event)
{
    // Asking the application to quit (the Exit button and menu entry, the error
    // hooks) closes this window first, so this one question guards every orderly
    // way out; a refused close also stops the quit.
    if (!m_library->mainTabBar()->canon2File()->confirm_discard()) {
        // Returning here also skips the signal below, so a refused close never announces an exit.
        event->ignore();
        return;
    }
    // Emitted after the question is settled and before the base class handles the close, so
    // receivers still find the window and its widgets in place.
    m_bus->emit_signal(text(shell_signals::sig_preparing_to_exit));
    QMainWindow::closeEvent(event);
}
