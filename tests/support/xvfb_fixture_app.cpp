// A small graphical program that shows the kinds of windows the application shows
// at a first start, so that the X session helper can be proven on something whose
// behaviour the test knows exactly: a rich-text message box with OK, shown again
// with each message, a command
// popup whose Close stops a running child, a modal login dialog whose multi-line box
// swallows Tab, and a main window that saves its geometry when it closes.
//
// What it saw and did goes to standard output, one line each, so a test can check
// the answers that reached it. The main window's title is given as the first
// argument, so that the tests can tell two runs apart.

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// A popup that runs `sleep` and shows its end; Close (or Escape) while the child
// runs stops it, and only a Close after the end closes the window.
class ChildPopup : public QDialog {
public:
    explicit ChildPopup(int seconds)
    {
        setWindowTitle(u"Fixture Popup"_s);
        resize(700, 400);
        m_text = new QPlainTextEdit(this);
        m_text->setReadOnly(true);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &ChildPopup::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_text);
        layout->addWidget(buttons);
        connect(&m_child, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
            m_text->appendPlainText(u"Child ended with %1.\nPress Close to continue."_s.arg(code));
            say(u"popup child ended %1"_s.arg(code));
        });
        m_child.start(u"sleep"_s, {QString::number(seconds)});
        m_text->appendPlainText(u"Child running."_s);
    }

    void reject() override
    {
        if (m_child.state() != QProcess::NotRunning) {
            say(u"popup stopping child"_s);
            m_child.terminate();
            m_child.waitForFinished(2000);
            return;
        }
        QDialog::reject();
    }

private:
    QPlainTextEdit *m_text = nullptr;
    QProcess m_child;
};

class Login : public QDialog {
public:
    Login()
    {
        setWindowTitle(u"Fixture Login"_s);
        // The fields sit below a tall box in a scroll area, out of view when the
        // dialog opens, as the last rows of a long settings form are.
        auto *content = new QWidget;
        auto *notes = new QPlainTextEdit(content);
        notes->setTabChangesFocus(false);
        notes->setMinimumHeight(600);
        m_user = new QLineEdit(content);
        m_password = new QLineEdit(content);
        m_password->setEchoMode(QLineEdit::Password);
        auto *form = new QFormLayout(content);
        form->addRow(u"Notes:"_s, notes);
        form->addRow(u"User:"_s, m_user);
        form->addRow(u"Password:"_s, m_password);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        resize(500, 300);
        auto *save = new QPushButton(u"Save"_s, this);
        auto *cancel = new QPushButton(u"Cancel"_s, this);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(save);
        row->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(scroll);
        layout->addLayout(row);
    }
    QString user() const { return m_user->text(); }
    QString password() const { return m_password->text(); }

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};

class Main : public QMainWindow {
protected:
    void closeEvent(QCloseEvent *event) override
    {
        QSettings settings;
        settings.setValue(u"geometry"_s, saveGeometry());
        say(u"main closed"_s);
        event->accept();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"xvfb_fixture"_s);
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"Fixture Main"_s;
    const QString steps = qEnvironmentVariable("FIXTURE_STEPS", u"box,popup,login,main"_s);

    Main window;
    // One box for every message, shown again with each new text, as the
    // application keeps its boxes.
    QMessageBox box;
    box.setWindowTitle(u"Fixture Box"_s);
    box.setTextFormat(Qt::RichText);
    box.setStandardButtons(QMessageBox::Ok);
    int boxes = 0;
    QTimer::singleShot(0, &window, [&] {
        for (const QString &step : steps.split(u',')) {
            if (step == u"box"_s) {
                box.setText(u"<b>Box %1.</b><br>Click OK to continue."_s.arg(++boxes));
                say(u"box %1 answered %2"_s.arg(boxes).arg(box.exec()));
            } else if (step == u"popup"_s) {
                ChildPopup popup(qEnvironmentVariableIntValue("FIXTURE_SLEEP"));
                popup.exec();
                say(u"popup closed"_s);
            } else if (step == u"login"_s) {
                Login login;
                const bool saved = login.exec() == QDialog::Accepted;
                say(saved ? u"login saved user=%1 password=%2"_s.arg(login.user(), login.password())
                          : u"login cancelled"_s);
            } else if (step == u"main"_s) {
                window.setWindowTitle(title);
                QSettings settings;
                if (!window.restoreGeometry(settings.value(u"geometry"_s).toByteArray()))
                    window.resize(640, 400);
                window.show();
                say(u"main shown"_s);
                return;
            }
        }
        QApplication::quit();
    });
    return QApplication::exec();
}
