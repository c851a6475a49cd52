// tw_first_start_driver: runs the graphical start-up's "Check configuration" step —
// the checks and repairs of the first start, the Music-Index conversion and the
// first build in their output windows — in a process of its own, on Qt's offscreen
// platform, and answers every window it opens as a user who reads it and goes on
// would: a message box with OK (a question with Yes), an output window with Close
// once its command has ended. What each window said is printed on standard output,
// so that the whole-process tests (a start killed at random moments, a start on a
// full disk, a start after a spoilt file) can read it.
//
// Options as the application takes them, from TARNWICK_QT_OPTIONS ("-c", "-u", "-d",
// "-p", "-v"); the program of the child runs is the built executable, named by
// TW_EXE. The exit status is the step's: 0 when it went through, the status of an
// end request, 1 after a failure (printed as an error line).

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/runExtCommandToPopup_ui.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "resources/tw_resources_rc.h"
#include "shell/tarnwick_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString plain(const QString &rich)
{
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText();
}

// Looks at the window in front every few milliseconds and answers it.
void answer_windows(QObject *context)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            tw_io::print_line(stdout, u"BOX: "_s % plain(box->text()));
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button)
                button->click();
            else
                box->reject();
            return;
        }
        if (auto *popup = qobject_cast<runExtCommandToPopup *>(window)) {
            if (!popup->ended())
                return;
            const auto *text = popup->findChild<QPlainTextEdit *>();
            tw_io::print_line(stdout, u"POPUP: "_s % popup->command.join(u' '));
            if (text)
                tw_io::print_line(stdout, text->toPlainText());
            popup->close();
            return;
        }
        // Nothing else is expected at a first start: say so and let the step go on.
        tw_io::print_line(stdout, u"WINDOW: "_s % window->windowTitle());
        window->close();
    });
    timer->start(20);
}

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    Services services;
    tw_resources_rc::init();

    const auto parsed = tarnwick_qt::parse_options(
        QStringList{u"driver"_s} +
        QProcess::splitCommand(qEnvironmentVariable("TARNWICK_QT_OPTIONS")));
    if (const QString *error = std::get_if<QString>(&parsed)) {
        tw_io::print_line(stderr, u"ERROR: "_s % *error);
        return 2;
    }
    const tarnwick_qt::Options &options = std::get<tarnwick_qt::Options>(parsed);
    const Const &c = services.constants();
    if (!fb_utils::set_driver(options.database)) {
        tw_io::print_line(stderr,
                          u"ERROR: Unexpected --database option value "_s % options.database);
        return 1;
    }
    Store().set_program_executable(QStringLiteral(TW_EXE));
    Store().set(u"verbose"_s, Value(options.verbose));
    const auto boxes = tw_message_box::bind_message_boxes();
    answer_windows(&app);

    services.start(options.confdir.isEmpty() ? c.Confdir : options.confdir,
                   options.userdatadir.isEmpty() ? c.Datadir : options.userdatadir);
    Config &conf = services.conf();
    if (options.database == u"mysql"_s)
        conf.update_dict();
    conf.check_configuration(options.database, options.progress);
    tw_io::print_line(stdout, u"Check configuration: done"_s);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const ExitRequest &request) {
        return request.status;
    } catch (const std::exception &e) {
        tw_io::print_lines(stderr, tw_errors::guard_lines(e));
        return 1;
    }
}
