#include "media/tw_metadata_panel.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_errors.h"
#include "search/MyGroupBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One text box of the panel, in display order.
struct Box {
    const char16_t *id_partial; // the key of the box, also the ending of its slot name
    const char16_t *title;      // the title of its group box
    int lines;                  // how many text lines it shows before it scrolls
    const char16_t *slot;
};

namespace names = media_signals;
constexpr Box boxes_table[] = {
    {u"title", u"Title(s)", 4, names::slot_update_meta_title},
    {u"canon", u"Canonical Name - Publisher", 2, names::slot_update_meta_canon},
    {u"local", u"Local Name - Src", 2, names::slot_update_meta_local},
    {u"file", u"Media Filename", 4, names::slot_update_meta_file},
};

// Every slot of the panel takes one text; a value that is not one (none at all)
// shows as the empty text.
BusSlot text_slot(const QString &function_name, std::function<void(const QString &)> show)
{
    return BusSlot::of(
        function_name, {u"text"_s},
        [show = std::move(show)](const QVariantList &args) { show(args.value(0).toString()); });
}

} // namespace

QString tw_metadata_panel::box_html(const QString &text)
{
    QString lines = text;
    // A line end of any platform is one break; "\r\n" first, so that it is not two.
    lines.replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s).replace(u'\r', u"<br>"_s);
    return u"<div style=\"text-align: right;\">"_s % lines % u"</div>"_s;
}

TW_Metadata_Panel::TW_Metadata_Panel(QWidget *parent) : QWidget(parent)
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The metadata panel is built before the bus"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *media = new MyGroupBox(u"Media"_s, false, this);
    media->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *media_layout = new QHBoxLayout(media);
    m_page = new QLabel(media);
    m_sheet = new QLabel(media);
    m_sheet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    media_layout->addWidget(m_page);
    media_layout->addWidget(m_sheet);
    // Being fixed in height, the box does not grow for the stretch.
    layout->addWidget(media, 1);

    for (const Box &box : boxes_table)
        layout->addWidget(makeBox(*bus, QString::fromUtf16(box.id_partial),
                                  QString::fromUtf16(box.title), box.lines,
                                  QString::fromUtf16(box.slot)));

    // The rest of the column's height stays empty below the boxes.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));

    bus->register_slot(
        QString::fromUtf16(names::slot_update_meta_page),
        text_slot(u"do_update_page"_s, [this](const QString &text) { do_update_page(text); }));
    bus->register_slot(
        QString::fromUtf16(names::slot_update_meta_sheet),
        text_slot(u"do_update_sheet"_s, [this](const QString &text) { do_update_sheet(text); }));
}

MyGroupBox *TW_Metadata_Panel::makeBox(SigMan &bus, const QString &id, const QString &title,
                                       int lines, const QString &slot_name)
{
    auto *group = new MyGroupBox(title, false, this);
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *edit = new QTextEdit(group);
    edit->setReadOnly(true);
    edit->document()->setDocumentMargin(0);
    // The group box is fixed at the height its contents ask for, and the text box
    // asks for no more than this: a longer text scrolls instead of growing the box.
    edit->setMaximumHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() + 8);
    auto *group_layout = new QVBoxLayout(group);
    group_layout->addWidget(edit);
    m_boxes.insert(id, edit);

    // Each slot carries its own box's identifier.
    bus.register_slot(slot_name, text_slot(u"do_update_text"_s, [this, id](const QString &text) {
                          do_update_text(id, text);
                      }));
    return group;
}

void TW_Metadata_Panel::do_update_text(const QString &id, const QString &text)
{
    QTextEdit *edit = m_boxes.value(id);
    if (!edit)
        throw TracedError(u"The metadata panel has no box '"_s % id % u"'"_s);
    edit->setHtml(tw_metadata_panel::box_html(text));
}

void TW_Metadata_Panel::do_update_page(const QString &text)
{
    m_page->setText(text);
}

void TW_Metadata_Panel::do_update_sheet(const QString &text)
{
    m_sheet->setText(text);
}
