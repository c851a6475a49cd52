#pragma once

// The graphical application: the splash, the options, the start-up sequence with its
// guard, the error hook of the event loop, the global Escape filter and the two
// steps of the exit. The entry calls main() when the executable gets no argument.

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QEvent;
class QMainWindow;

namespace tarnwick_qt {

// The eight options of the graphical application. confdir and userdatadir hold the
// effective directories once the start-up has filled in the defaults.
struct Options {
    QString confdir;
    QString userdatadir;
    QString database = QStringLiteral("sqlite");
    bool progress = false;
    bool verbose = false;
    std::optional<QString> record;
    std::optional<QString> playback;
    bool debug = false;
};

// The options of an argument list (the program's name first), as the start-up reads
// them from TARNWICK_QT_OPTIONS; the parser's error text when they do not parse. The
// database value is not judged here: the start-up refuses an unknown one itself.
std::variant<Options, QString> parse_options(const QStringList &arguments);

// The reason the application cannot open a window here: no display to show it on
// and no platform named in QT_QPA_PLATFORM; empty when it can.
QString missing_display_reason();

// The size of a window that has no saved geometry: 0.8 of min(1800, screen width)
// by 0.8 of that width divided by 1.61, truncated to whole pixels.
QSize default_window_size(int screen_width);

// The search path on macOS, where a program started from the Finder gets a short
// one: the extra folders first, in their order, then the elements of `path` that
// are not among them, in theirs, joined by `separator`.
QString extended_path(const QStringList &extra, const QString &path, QChar separator);

// The texts of the two error boxes: the heading, then the type, the message and the
// trace, each put in as text and every line end made "<br>".
QString startup_error_text(const QString &type, const QString &value, const QStringList &trace);
QString event_loop_error_text(const QString &type, const QString &value, const QStringList &trace);

// The splash picture with the title, the version and the progress lines painted on
// it. progress() repaints the label at once, without waiting for the event loop.
class makeSplashPixmap {
public:
    makeSplashPixmap(const QPixmap &picture, const QString &title, const QString &version);
    void setLabel(QLabel *label) { m_label = label; }
    void progress(const QString &text);
    const QPixmap &pixmap() const { return m_pixmap; }
    // The baseline of the next progress line.
    int next_baseline() const { return m_y; }

private:
    QPixmap m_pixmap;
    QPointer<QLabel> m_label;
    int m_y = 40;
};

// The frameless splash window, as large as its picture.
class SplashDialog : public QDialog {
    Q_OBJECT

public:
    explicit SplashDialog(const QPixmap &picture);
    QLabel *getLabel() const { return m_label; }

private:
    QLabel *m_label;
};

// Sees every event the application delivers. A press of Escape asks the viewer to
// bring its zoom window to the front; the event goes on to its receiver.
class GlobalShortcutFilter : public QObject {
    Q_OBJECT

public:
    // Registers the three zoom-window requests with the bus.
    explicit GlobalShortcutFilter(QMainWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMainWindow *m_window;
};

// Runs the graphical application; the process's argument list is passed unchanged.
int main(int argc, char **argv);

} // namespace tarnwick_qt
