#include "core/tw_message_box_ui.h"

#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QSpacerItem>

using namespace Qt::StringLiterals;

namespace {

const QString once_group = u"msgOnce"_s;

QString flag_key(const QString &key)
{
    return once_group % u'/' % key;
}

// The caption and the settings file come from the process's constants; a box shown
// where no services were started (a test of the boxes alone) reads its own.
template <class F> auto from_constants(F &&read)
{
    if (const Const *constants = Store().constants())
        return read(*constants);
    return read(Const());
}

} // namespace

// ---- myMessageBase -------------------------------------------------------------

myMessageBase::myMessageBase(QWidget *parent) : QMessageBox(parent)
{
    setWindowTitle(from_constants([](const Const &c) { return c.TW_Short_Title; }));
    // Always rich text, never Qt's guess: a text with no tag in it (an escaped path
    // alone) would be guessed plain and show its "&amp;" as written.
    setTextFormat(Qt::RichText);
    setStandardButtons(Ok);
}

int myMessageBase::show_modal(const QString &txt, Icon icon, std::optional<StandardButtons> buttons)
{
    if (isVisible()) {
        // A slot that runs during this box's modal wait asks for a message of the
        // same member: it gets a box of its own on top (exec() of a box that is
        // already running returns at once, and the text would be lost).
        myMessageBase extra(parentWidget());
        return extra.show_modal(txt, icon, buttons.value_or(standardButtons()));
    }
    setText(txt);
    setIcon(icon);
    if (buttons)
        setStandardButtons(*buttons);
    hold_minimum_size();
    return exec();
}

// QMessageBox fixes its own size from its layout when it is shown, overriding
// setMinimumSize(). A spacer over the whole grid makes the layout itself at least as
// large; the free height goes to the row above the buttons, so that the text stays
// at the top and the buttons at the bottom.
void myMessageBase::hold_minimum_size()
{
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid || grid == m_sized_layout)
        return;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(minimum_width - margins.left() - margins.right(),
                                  minimum_height - margins.top() - margins.bottom(),
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  0, 0, grid->rowCount(), grid->columnCount());
    if (auto *buttons = findChild<QDialogButtonBox *>()) {
        const int index = grid->indexOf(buttons);
        int row = 0;
        int column = 0;
        int row_span = 0;
        int column_span = 0;
        if (index >= 0)
            grid->getItemPosition(index, &row, &column, &row_span, &column_span);
        if (row > 0)
            grid->setRowStretch(row - 1, 1);
    }
    m_sized_layout = grid;
}

// ---- myMessageBox --------------------------------------------------------------

myMessageBox::myMessageBox(QWidget *parent) : myMessageBase(parent) {}

int myMessageBox::Info(const QString &txt)
{
    return show_modal(txt, Information);
}

int myMessageBox::Warn(const QString &txt)
{
    return show_modal(txt, Warning);
}

int myMessageBox::Critical(const QString &txt)
{
    return show_modal(txt, QMessageBox::Critical);
}

int myMessageBox::Question(const QString &txt)
{
    return show_modal(txt, QMessageBox::Question, Yes | No);
}

// ---- myMessageOnce -------------------------------------------------------------

myMessageOnce::myMessageOnce(QWidget *parent)
    : myMessageBox(parent), m_settings(settings_file(), QSettings::IniFormat)
{}

QString myMessageOnce::settings_file()
{
    return from_constants(
        [](const Const &c) { return QDir(c.stdConfig).filePath(c.Settings_Config_File); });
}

// The flag is read at every call, so that a reset through another object (all
// handles on one file share one state in the process) counts at once, and written
// only after the box was closed: a run that ends with the box open shows it again.
// A flag that cannot be read counts as not set; one that cannot be written lets the
// box show again in a later run.
template <class Show> void myMessageOnce::show_once(const QString &key, Show show)
{
    if (m_settings.value(flag_key(key), false).toBool())
        return;
    show();
    m_settings.setValue(flag_key(key), true);
    m_settings.sync();
}

void myMessageOnce::Info(const QString &key, const QString &text)
{
    show_once(key, [&] { myMessageBox::Info(text); });
}

void myMessageOnce::Warn(const QString &key, const QString &text)
{
    show_once(key, [&] { myMessageBox::Warn(text); });
}

void myMessageOnce::Critical(const QString &key, const QString &text)
{
    show_once(key, [&] { myMessageBox::Critical(text); });
}

void myMessageOnce::reset(const QString &key)
{
    m_settings.remove(key.isEmpty() ? once_group : flag_key(key));
    m_settings.sync();
}

// ---- The Store's members -------------------------------------------------------

MessageBoxes::MessageBoxes()
    : m_info(std::make_unique<myMessageBox>()), m_warn(std::make_unique<myMessageBox>()),
      m_critical(std::make_unique<myMessageBox>()), m_question(std::make_unique<myMessageBox>()),
      m_info_once(std::make_unique<myMessageOnce>()),
      m_warn_once(std::make_unique<myMessageOnce>()),
      m_critical_once(std::make_unique<myMessageOnce>()),
      m_once_reset(std::make_unique<myMessageOnce>())
{
    using store_hooks::Message;
    store_hooks::set_message(Message::Info,
                             [box = m_info.get()](const QString &text) { box->Info(text); });
    store_hooks::set_message(Message::Warn,
                             [box = m_warn.get()](const QString &text) { box->Warn(text); });
    store_hooks::set_message(
        Message::Critical, [box = m_critical.get()](const QString &text) { box->Critical(text); });
    store_hooks::set_question([box = m_question.get()](const QString &text) {
        return box->Question(text) == QMessageBox::Yes;
    });
    store_hooks::set_message_once(
        Message::Info, [box = m_info_once.get()](const QString &key, const QString &text) {
            box->Info(key, text);
        });
    store_hooks::set_message_once(
        Message::Warn, [box = m_warn_once.get()](const QString &key, const QString &text) {
            box->Warn(key, text);
        });
    store_hooks::set_message_once(
        Message::Critical, [box = m_critical_once.get()](const QString &key, const QString &text) {
            box->Critical(key, text);
        });
    store_hooks::set_once_reset(
        [box = m_once_reset.get()](const QString &key) { box->reset(key); });
}

MessageBoxes::~MessageBoxes()
{
    using store_hooks::Message;
    for (const Message kind : {Message::Info, Message::Warn, Message::Critical}) {
        store_hooks::set_message(kind, {});
        store_hooks::set_message_once(kind, {});
    }
    store_hooks::set_question({});
    store_hooks::set_once_reset({});
}

namespace tw_message_box {

std::unique_ptr<MessageBoxes> bind_message_boxes()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw TracedError(u"message boxes need the graphical application object"_s);
    return std::make_unique<MessageBoxes>();
}

} // namespace tw_message_box
