#pragma once

// The modal message boxes of the graphical application, and the show-once boxes
// that remember in the settings file which keys were shown. The rest of the program
// reaches them only through the Store members of core/store_hooks.h, which the
// graphical start-up binds with bind_message_boxes(); the last-resort reporters of
// the start-up use a myMessageBox of their own.
//
// A message text is rich text, shown as it is: a caller puts its values (paths,
// titles, error texts, traces) in with toHtmlEscaped(), so that only the program's
// own markup ("<br>", "<b>", "<i>") is read as markup.

#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

class QGridLayout;

// The look every box shares: the program's short title as the caption, rich text,
// OK alone, and at least 800 x 600 pixels.
class myMessageBase : public QMessageBox {
public:
    explicit myMessageBase(QWidget *parent = nullptr);

    static constexpr int minimum_width = 800;
    static constexpr int minimum_height = 600;

protected:
    // Sets the text and the icon (and the buttons, when given), then runs the box
    // modally and gives the code of the standard button that closed it.
    int show_modal(const QString &txt, Icon icon,
                   std::optional<StandardButtons> buttons = std::nullopt);

private:
    void hold_minimum_size();

    // The layout that holds our spacer; QMessageBox builds a new one whenever the
    // icon is set.
    QPointer<QGridLayout> m_sized_layout;
};

class myMessageBox : public myMessageBase {
public:
    explicit myMessageBox(QWidget *parent = nullptr);

    // Each gives the code of the standard button that closed the box: OK for the
    // first three (or Yes or No, on an object that has asked a question), Yes or No
    // for Question.
    int Info(const QString &txt);
    int Warn(const QString &txt);
    int Critical(const QString &txt);
    int Question(const QString &txt);
};

// Shows a message only while its key's flag is not set, and sets the flag once the
// box has been closed. The flags are the group "msgOnce" of the settings file in the
// standard configuration location (whatever configuration directory the program
// runs with); one set of keys serves all three kinds.
class myMessageOnce : public myMessageBox {
public:
    explicit myMessageOnce(QWidget *parent = nullptr);

    // These hide the operations of myMessageBox of the same names.
    void Info(const QString &key, const QString &text);
    void Warn(const QString &key, const QString &text);
    void Critical(const QString &key, const QString &text);
    // Forgets one key; without a key, or with an empty one, every key.
    void reset(const QString &key = {});

    // The settings file that holds the flags.
    static QString settings_file();

private:
    template <class Show> void show_once(const QString &key, Show show);

    QSettings m_settings;
};

// The eight boxes of the Store's message members, one object each, made without a
// parent. Destroying the owner unbinds the members first, so that no call reaches a
// box that is gone; the start-up keeps it until the application object ends.
class MessageBoxes {
public:
    MessageBoxes();
    ~MessageBoxes();
    MessageBoxes(const MessageBoxes &) = delete;
    MessageBoxes &operator=(const MessageBoxes &) = delete;

private:
    std::unique_ptr<myMessageBox> m_info;
    std::unique_ptr<myMessageBox> m_warn;
    std::unique_ptr<myMessageBox> m_critical;
    std::unique_ptr<myMessageBox> m_question;
    std::unique_ptr<myMessageOnce> m_info_once;
    std::unique_ptr<myMessageOnce> m_warn_once;
    std::unique_ptr<myMessageOnce> m_critical_once;
    std::unique_ptr<myMessageOnce> m_once_reset;
};

namespace tw_message_box {
// Makes the eight boxes and binds msgInfo, msgWarn, msgCritical, msgQuestion,
// msgInfoOnce, msgWarnOnce, msgCriticalOnce and msgOnceReset to them. Only under the
// graphical application object (a widget under a console one aborts the process).
[[nodiscard]] std::unique_ptr<MessageBoxes> bind_message_boxes();
} // namespace tw_message_box
