/*
 * Turns the query form's widgets into requests on the bus, and bus messages back into changes of
 * the widgets. Return in a field, the Search button and a click on a duplicate choice all end in
 * on_return_pressed(), which takes a snapshot with form(), flattens it with
 * search_request_payload() and emits a Qt signal; a connection made in register_signals() then
 * forwards that signal through emit_bus(). In the other direction, slots registered on the bus
 * unpack their arguments and call the panel's public slot methods. Those that change a chooser
 * block its signals meanwhile, so a change that came from the program is not sent out again as a
 * user's choice.
 */
#include "shell/tw_search_panel.h"

#include "core/Store.h"
#include "core/tw_errors.h"
#include "search/MyGroupBox.h"
#include "search/search_signals.h"
#include "shell/shell_signals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The pointer must lead to a null-terminated string: no length is passed, so fromUtf16 reads up to
// the terminator.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

constexpr int title_width = 150;
constexpr int chooser_height = 28;

// The bus request declares its flags as PayloadKind::Integer, so a bool travels as 1 or 0.
int flag(bool on)
{
    return on ? 1 : 0;
}

// A box's controls stand packed to the left, whatever room the box gets.
MyGroupBox *make_box(QWidget *parent, const QString &title, const QList<QWidget *> &contents)
{
    auto *box = new MyGroupBox(title, false, parent);
    // Giving the box this layout makes addWidget reparent each widget from the panel to the box,
    // so hiding a box hides its contents with it.
    auto *layout = new QHBoxLayout(box);
    layout->setAlignment(Qt::AlignLeft);
    for (QWidget *widget : contents)
        layout->addWidget(widget);
    return box;
}

QLabel *make_label(QWidget *parent, const QString &content)
{
    auto *label = new QLabel(content, parent);
    // Keeps the label at its size hint, so that extra width goes to the row's spacer and not
    // between a label and its field.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// A row of boxes with a spacer after them that takes the rest of the width, so the
// boxes stay to the left when the window grows.
QHBoxLayout *make_row(const QList<QWidget *> &boxes)
{
    // Created without a parent: the caller has to add the row to a layout, which then owns it.
    auto *row = new QHBoxLayout;
    for (QWidget *box : boxes)
        row->addWidget(box);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed));
    return row;
}

} // namespace

// The order is a contract with two other places: the payload kinds in register_signals() and the
// indexes read in on_return_pressed(). A value added or moved here has to be added or moved in
// both.
QVariantList search_request_payload(const SearchForm &form)
{
    using Dedup = SearchForm::Dedup;
    // With only the title "Stardust" filled in, Dedup::Titles and join on, the list is "Stardust",
    // six empty strings, then 0, 1, 0, 0, 1.
    return {form.title,
            form.composer,
            form.lyricist,
            form.artist,
            form.album,
            form.src,
            form.canonical,
            flag(form.dedup == Dedup::None),
            flag(form.dedup == Dedup::Titles),
            flag(form.dedup == Dedup::Canonicals),
            flag(form.dedup == Dedup::Srcs),
            flag(form.join)};
}

TW_Search_Panel::TW_Search_Panel(QWidget *parent) : QWidget(parent), m_bus(Store().sigman())
{
    // The other methods use m_bus without a check, so a missing bus has to stop the construction
    // here.
    if (!m_bus)
        throw TracedError(u"The search panel needs the bus, and the Store holds none"_s);
    // The slot bodies use widget pointers that stay null until build() has run, so nothing may
    // send to these slots between the two calls.
    register_slots();
    build();
    register_signals();
}

void TW_Search_Panel::register_slots()
{
    namespace hs = shell_signals;
    // value(0) gives an invalid QVariant when the argument is missing, which converts to an empty
    // list, 0 or an empty string. Such a call therefore empties the chooser here, and hides the
    // Src box in the slot below.
    m_bus->register_slot(
        text(hs::slot_update_src_offset),
        BusSlot::of(u"slot_update_src_offset"_s, {u"src_list"_s}, [this](const QVariantList &args) {
            slot_update_src_offset(args.value(0).toStringList());
        }));
    m_bus->register_slot(
        text(hs::slot_set_src_offset_visible),
        BusSlot::of(u"set_src_offset_visible"_s, {u"flag"_s}, [this](const QVariantList &args) {
            set_src_offset_visible(args.value(0).toInt() != 0);
        }));
    m_bus->register_slot(text(hs::slot_setlist_update_add_select),
                         BusSlot::of(u"slot_setlist_update_add_select"_s, {u"names"_s},
                                     [this](const QVariantList &args) {
                                         slot_setlist_update_add_select(
                                             args.value(0).toStringList());
                                     }));
    m_bus->register_slot(text(hs::slot_setlist_select_add_select),
                         BusSlot::of(u"slot_setlist_select_add_select"_s, {u"name"_s},
                                     [this](const QVariantList &args) {
                                         slot_setlist_select_add_select(args.value(0).toString());
                                     }));
    m_bus->register_slot(text(hs::slot_title_focus),
                         BusSlot::of(u"slot_title_focus"_s, [this] { slot_title_focus(); }));
}

// Registers the names first and connects the Qt signals to them afterwards, so none of the
// forwarders can send a name the bus does not know yet.
void TW_Search_Panel::register_signals()
{
    namespace hs = shell_signals;
    constexpr PayloadKind T = PayloadKind::Text;
    constexpr PayloadKind I = PayloadKind::Integer;
    // Seven texts, then five integers: the four duplicate flags and the join flag.
    m_bus->register_signal(text(hs::sig_search_box_return_pressed),
                           PayloadKinds{T, T, T, T, T, T, T, I, I, I, I, I});
    m_bus->register_signal(text(hs::sig_stop_media), PayloadKinds{});
    m_bus->register_signal(text(hs::sig_src_offset_changed), PayloadKinds{I});
    m_bus->register_signal(text(hs::sig_add_title_to_setlist), PayloadKinds{});

    // Sender and receiver are both the panel, so in its own thread the connection is direct: the
    // bus has been sent the request by the time the emit in on_return_pressed() returns.
    connect(this, &TW_Search_Panel::return_pressed_signal, this,
            [this](const QString &title_text, const QString &composer_text,
                   const QString &lyricist_text, const QString &artist_text,
                   const QString &album_text, const QString &src_text,
                   const QString &canonical_text, int no_dedup, int titles, int canonicals,
                   int srcs, int join) {
                emit_bus(hs::sig_search_box_return_pressed,
                         {title_text, composer_text, lyricist_text, artist_text, album_text,
                          src_text, canonical_text, no_dedup, titles, canonicals, srcs, join});
            });
    connect(this, &TW_Search_Panel::stop_media_signal, this,
            [this] { emit_bus(hs::sig_stop_media); });
    connect(this, &TW_Search_Panel::src_offset_changed, this,
            [this](int index) { emit_bus(hs::sig_src_offset_changed, {index}); });
    connect(this, &TW_Search_Panel::add_title_to_setlist, this,
            [this] { emit_bus(hs::sig_add_title_to_setlist); });
}

// An empty object_name leaves the field unnamed, as is done for the Src and Canonical filters.
QLineEdit *TW_Search_Panel::make_field(const QString &object_name)
{
    auto *field = new QLineEdit(this);
    if (!object_name.isEmpty())
        field->setObjectName(object_name);
    field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Return in any text field is a search request.
    connect(field, &QLineEdit::returnPressed, this, &TW_Search_Panel::on_return_pressed);
    return field;
}

void TW_Search_Panel::build()
{
    m_title = make_field(u"titleLineEdit"_s);
    m_title->setFixedWidth(title_width);
    m_title->setFocus();
    m_composer = make_field(u"composer"_s);
    m_lyricist = make_field(u"lyricist"_s);
    m_artist = make_field(u"artist"_s);
    m_album = make_field(u"album"_s);

    m_also_search = new QCheckBox(u"Also Search Audio Title in Music"_s, this);
    // Nothing is connected to this box: toggling it sends no request and counts from the next one
    // on.
    m_also_search->setChecked(true);

    m_src_offset = new QComboBox(this);
    m_src_offset->setObjectName(u"srcOffset"_s);
    m_src_offset->setEditable(false);
    m_src_offset->setFixedHeight(chooser_height);
    m_src_group_box = make_box(this, u"Src"_s, {m_src_offset});
    // An explicit hide outlasts the showing of the parent, so the box stays out of sight until
    // set_src_offset_visible(true).
    m_src_group_box->hide();
    // A refill blocks the chooser's signals, so only the user's own choice gets here.
    connect(m_src_offset, &QComboBox::currentIndexChanged, this,
            &TW_Search_Panel::src_offset_changed);

    m_xdup_none = new QRadioButton(u"None"_s, this);
    m_xdup_titles = new QRadioButton(u"Titles"_s, this);
    m_xdup_canonicals = new QRadioButton(u"Canonicals"_s, this);
    m_xdup_srcs = new QRadioButton(u"Srcs"_s, this);
    m_xdup_group = new QButtonGroup(this);
    m_xdup_group->setExclusive(true);
    for (QRadioButton *radio : {m_xdup_none, m_xdup_titles, m_xdup_canonicals, m_xdup_srcs})
        m_xdup_group->addButton(radio);
    // Checking a button from code does not emit buttonClicked, so this default starts no search.
    // It also sets the state in which exactly one choice is on, which the exclusive group then
    // keeps.
    m_xdup_none->setChecked(true);
    // The group has changed the choice before it reports the click, so the request
    // carries the new choice; a click on the button already on sends it again.
    connect(m_xdup_group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *) { on_return_pressed(); });

    m_src = make_field({});
    m_canonical = make_field({});

    m_setlist_add_select = new QComboBox(this);
    m_setlist_add_select->setEditable(true);
    m_setlist_add_select->setFixedHeight(chooser_height);
    // The user's pick, or a name typed and confirmed with Return (the editable
    // chooser appends it, or makes the entry of that name current); a refill or a
    // selection from the set list blocks the chooser's signals.
    connect(m_setlist_add_select, &QComboBox::currentIndexChanged, this, [this](int) {
        // Picking the entry that is already current changes no index and so sends nothing; the Add
        // button sends the name either way.
        emit_bus(search_signals::sig_setlist_add_select, {m_setlist_add_select->currentText()});
    });

    m_search = new QPushButton(u"Search"_s, this);
    m_clear = new QPushButton(u"Clear"_s, this);
    m_stop_media = new QPushButton(u"Stop Media"_s, this);
    m_exit = new QPushButton(u"Exit"_s, this);
    m_add = new QPushButton(u"Add"_s, this);
    connect(m_search, &QPushButton::clicked, this, &TW_Search_Panel::on_return_pressed);
    connect(m_clear, &QPushButton::clicked, this, &TW_Search_Panel::on_clear_clicked);
    connect(m_stop_media, &QPushButton::clicked, this, &TW_Search_Panel::stop_media_signal);
    // The same request as the File menu's Exit: the application closes its windows
    // and quits.
    connect(m_exit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    // The current text is what stands in the edit line: a name typed without Return
    // counts.
    connect(m_add, &QPushButton::clicked, this, [this] {
        emit_bus(search_signals::sig_setlist_add, {m_setlist_add_select->currentText()});
    });

    // The Src box comes last in its row, so showing or hiding it leaves the other boxes where they
    // are.
    QList<QWidget *> row1 = {
        make_box(this, u"Search Indexes, Media Filenames"_s,
                 {make_label(this, u"Title:"_s), m_title}),
        make_box(this, u"Search Music Index"_s,
                 {make_label(this, u"Composer:"_s), m_composer, make_label(this, u"Lyricist:"_s),
                  m_lyricist}),
        make_box(this, u"Search Audio Index for Artist/Album, ChordPro Index for Artist"_s,
                 {make_label(this, u"Artist:"_s), m_artist, make_label(this, u"Album:"_s), m_album,
                  m_also_search}),
        m_src_group_box,
    };
    QList<QWidget *> row2 = {
        make_box(this, u"Controls"_s, {m_search, m_clear, m_stop_media, m_exit}),
        make_box(this, u"Exclude Duplicates"_s,
                 {m_xdup_none, m_xdup_titles, m_xdup_canonicals, m_xdup_srcs}),
        make_box(
            this, u"Filter Music Index By"_s,
            {make_label(this, u"Src:"_s), m_src, make_label(this, u"Canonical:"_s), m_canonical}),
        make_box(this, u"Add Title to Setlist"_s, {m_add, m_setlist_add_select}),
    };

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(make_row(row1));
    layout->addLayout(make_row(row2));
}

SearchForm TW_Search_Panel::form() const
{
    SearchForm form;
    form.title = m_title->text();
    form.composer = m_composer->text();
    form.lyricist = m_lyricist->text();
    form.artist = m_artist->text();
    form.album = m_album->text();
    form.src = m_src->text();
    form.canonical = m_canonical->text();
    using Dedup = SearchForm::Dedup;
    // None is the fallback and its button is not asked. With Srcs on, the first two tests fail and
    // the third gives Dedup::Srcs.
    form.dedup = m_xdup_titles->isChecked()       ? Dedup::Titles
                 : m_xdup_canonicals->isChecked() ? Dedup::Canonicals
                 : m_xdup_srcs->isChecked()       ? Dedup::Srcs
                                                  : Dedup::None;
    form.join = m_also_search->isChecked();
    return form;
}

// Sends the form whatever it holds, an entirely empty one included.
void TW_Search_Panel::on_return_pressed()
{
    // Indexes 0 to 6 are the texts and 7 to 11 the integers. With Canonicals chosen, v[7] to v[10]
    // are 0, 0, 1, 0.
    const QVariantList v = search_request_payload(form());
    emit return_pressed_signal(v[0].toString(), v[1].toString(), v[2].toString(), v[3].toString(),
                               v[4].toString(), v[5].toString(), v[6].toString(), v[7].toInt(),
                               v[8].toInt(), v[9].toInt(), v[10].toInt(), v[11].toInt());
}

// Empties the seven text fields only: the duplicate choice, the join box and both choosers keep
// their state. Clearing a field does not emit returnPressed, so no search follows.
void TW_Search_Panel::on_clear_clicked()
{
    for (QLineEdit *field :
         {m_title, m_composer, m_lyricist, m_artist, m_album, m_src, m_canonical})
        field->clear();
}

namespace {

// Replaces a chooser's entries without announcing anything: neither the emptied
// chooser's index -1 nor the first new entry becoming current is a user's choice.
void refill(QComboBox *chooser, const QStringList &entries)
{
    // Silences only what the chooser itself emits, until the end of the scope; its model still
    // notifies it, so the entries shown are updated.
    const QSignalBlocker blocker(chooser);
    chooser->clear();
    chooser->addItems(entries);
}

} // namespace

void TW_Search_Panel::slot_update_src_offset(const QStringList &codes)
{
    refill(m_src_offset, codes);
}

void TW_Search_Panel::set_src_offset_visible(bool visible)
{
    m_src_group_box->setVisible(visible);
}

// The earlier pick is not kept. If B was current, a refill with A and B leaves A current, so a
// caller that wants B back must call slot_setlist_select_add_select() after this, not before.
void TW_Search_Panel::slot_setlist_update_add_select(const QStringList &names)
{
    refill(m_setlist_add_select, names);
}

void TW_Search_Panel::slot_setlist_select_add_select(const QString &name)
{
    // Without the block, setCurrentIndex would send sig_setlist_add_select for a selection that
    // did not come from the user.
    const QSignalBlocker blocker(m_setlist_add_select);
    // The whole name must match, case included: "Jazz" does not find "jazz". For an unknown name
    // findText returns -1, and the current entry stays.
    const int index =
        m_setlist_add_select->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_setlist_add_select->setCurrentIndex(index);
}

void TW_Search_Panel::slot_title_focus()
{
    m_title->setFocus();
}

// The args must have the number, order and kinds under which the name was registered; a signal
// without a payload relies on the empty default.
void TW_Search_Panel::emit_bus(const char16_t *signal_name, const QVariantList &args)
{
    m_bus->emit_signal(text(signal_name), args);
}
