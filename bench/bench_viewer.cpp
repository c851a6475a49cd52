// bench_viewer: the page viewer's time from a page request to the page's pixels in
// its label, against MuPDF's own command-line renderer on the same pages.
//
//   bench_viewer [--runs N] [--keep DIR] [--mutool PROGRAM]
//
// It writes a PDF of two scanned Letter pages (two different 300-dpi JPEG images,
// as a scanner leaves them), shows the viewer at fit Width with a page area 1000
// pixels wide, and per run loads the document anew (a cold MuPDF store) at no page,
// then times `sig_change_pdf_page` 0 (the first show) and 1 (the turn to the other
// page) through the bus, up to the moment the label holds the pixmap. The baseline
// of the same run is `mutool draw -s t -w 1000 FILE N` for N = 1 and 2, each a
// process of its own with no output file (so no image encoding is counted); its
// own per-page time is the figure compared, its wall time is printed beside it.
// Runs alternate between the two sides; medians are printed with the ratio
// against the goals (at most 100 ms, at most 1.3 times mutool). The status is 1
// only when the benchmark could not run; a missed goal is printed, not failed.

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_io.h"
#include "core/tw_pdf.h"
#include "core/tw_services.h"
#include "media/PDF_Viewer.h"
#include "media/media_signals.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int target_width = 1000;

void say(const QString &line)
{
    tw_io::print_line(stdout, line);
}

int fail(const QString &line)
{
    tw_io::print_line(stderr, u"bench_viewer: "_s % line);
    return 1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString ms(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

// The viewport as the fit measures it: both scroll bars taking their room.
int measured_width(PDFViewer &viewer)
{
    QScrollArea *area = viewer.scroll_area();
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int width = area->viewport()->width();
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return width;
}

struct MutoolTime {
    double page_ms = 0; // mutool's own figure for the page
    double wall_ms = 0; // the whole process: start, open, render, exit
};

// One `mutool draw -s t -w 1000 FILE N`; mutool prints "page FILE N XXms" (and
// more detail in later versions) for each page it draws.
std::optional<MutoolTime> run_mutool(const QString &mutool, const QString &pdf, int page,
                                     QString *error)
{
    QElapsedTimer wall;
    wall.start();
    const tw_io::ChildResult result =
        tw_io::run_child(mutool, {u"draw"_s, u"-s"_s, u"t"_s, u"-w"_s,
                                  QString::number(target_width), pdf, QString::number(page)});
    MutoolTime time;
    time.wall_ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    if (!result.started || result.status != 0) {
        *error = u"'"_s % mutool % u" draw' failed (status "_s % QString::number(result.status) %
                 u"): "_s % result.error % QString::fromUtf8(result.err).trimmed();
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(result.out + result.err);
    static const QRegularExpression line(uR"(^page \S.*? (\d+) (\d+(?:\.\d+)?)ms)"_s,
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch() || match.captured(1).toInt() != page) {
        *error = u"no page time in mutool's output: "_s % text.trimmed();
        return std::nullopt;
    }
    time.page_ms = match.captured(2).toDouble();
    return time;
}

struct Options {
    int runs = 9;
    QString keep;
    QString mutool = u"mutool"_s;
};

std::optional<Options> parse(const QStringList &args, QString *error)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == u"--runs"_s && has_value) {
            bool ok = false;
            options.runs = args[++i].toInt(&ok);
            if (!ok || options.runs < 1) {
                *error = u"--runs takes a whole number of at least 1"_s;
                return std::nullopt;
            }
        } else if (a == u"--keep"_s && has_value) {
            options.keep = args[++i];
        } else if (a == u"--mutool"_s && has_value) {
            options.mutool = args[++i];
        } else {
            *error = u"unknown argument '"_s % a %
                     u"' (bench_viewer [--runs N] [--keep DIR] "
                     u"[--mutool PROGRAM])"_s;
            return std::nullopt;
        }
    }
    return options;
}

// Qt's notes about the offscreen platform are no figures of the benchmark.
void drop_qt_notes(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        tw_io::print_line(stderr, message);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(&drop_qt_notes);
    QApplication app(argc, argv);
    QString error;
    const std::optional<Options> options = parse(QCoreApplication::arguments(), &error);
    if (!options)
        return fail(error);
    const QString mutool = QStandardPaths::findExecutable(options->mutool).isEmpty()
                               ? QString()
                               : QStandardPaths::findExecutable(options->mutool);
    if (mutool.isEmpty())
        return fail(u"'"_s % options->mutool %
                    u"' is not on PATH (Debian: mupdf-tools; scripts/install-deps.sh)"_s);

    QTemporaryDir temporary;
    const QString folder = options->keep.isEmpty() ? temporary.path() : options->keep;
    if (!QDir().mkpath(folder))
        return fail(u"cannot make '"_s % folder % u"'"_s);
    const QString pdf = QDir(folder).filePath(u"two-scans.pdf"_s);

    // Two different pages, as a 300-dpi scan of a Letter page is: 2550 x 3300.
    const QByteArray first = tw_test::synthetic_scan(2550, 3300, 20240611);
    const QByteArray second = tw_test::synthetic_scan(2550, 3300, 20240612);
    if (const std::optional<QString> failure =
            tw_io::try_save_file(pdf, tw_test::scan_pdf({first, second})))
        return fail(u"cannot write '"_s % pdf % u"': "_s % *failure);

    // The viewer takes its bus from the Store, as in the application.
    Services services;
    SigMan bus;
    Store().set_service(u"sigman"_s, &bus);
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new PDFViewer;
    layout->addWidget(viewer);
    bus.register_signal(QString::fromUtf16(media_signals::sig_change_pdf_page),
                        {PayloadKind::Integer});
    bus.connect(QString::fromUtf16(media_signals::sig_change_pdf_page),
                QString::fromUtf16(media_signals::slot_change_pdf_page));

    // A page area exactly 1000 pixels wide, as the fit measures it.
    int width = target_width + 60;
    host.resize(width, 800);
    host.show();
    for (int attempt = 0; attempt < 5; ++attempt) {
        QCoreApplication::processEvents();
        const int measured = measured_width(*viewer);
        if (measured == target_width)
            break;
        width += target_width - measured;
        host.resize(width, 800);
    }
    if (measured_width(*viewer) != target_width)
        return fail(u"the page area is not "_s % QString::number(target_width) % u" pixels wide"_s);
    viewer->fit_h();

    const auto request = [&](int page) {
        QElapsedTimer timer;
        timer.start();
        bus.emit_signal(QString::fromUtf16(media_signals::sig_change_pdf_page), {page});
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const QPixmap shown = viewer->label()->pixmap();
        if (shown.width() != target_width)
            return -1.0;
        return elapsed;
    };

    std::vector<double> ours_first, ours_turn, tool_first, tool_turn, wall_first, wall_turn,
        wrapper_first;
    for (int run = 0; run < options->runs; ++run) {
        // A new document is a new MuPDF context: nothing decoded is left from the
        // run before. Page 0 of a load is out of range, so the load draws nothing.
        viewer->load_pdf(std::nullopt, pdf, 0);
        const double show = request(0);
        const double turn = request(1);
        if (show < 0 || turn < 0)
            return fail(u"the label does not hold a page 1000 pixels wide"_s);
        ours_first.push_back(show);
        ours_turn.push_back(turn);

        // The wrapper alone, for the part of our time that is MuPDF's.
        {
            const auto document = TwPdfDocument::open_file(pdf);
            QElapsedTimer timer;
            timer.start();
            const QRectF rect = document->page_rect(0);
            const double zoom = target_width / rect.width();
            const QImage image = document->render_matrix(0, QTransform::fromScale(zoom, zoom));
            wrapper_first.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (image.width() != target_width)
                return fail(u"the wrapper's render is not 1000 pixels wide"_s);
        }

        for (const int page : {1, 2}) {
            const std::optional<MutoolTime> time = run_mutool(mutool, pdf, page, &error);
            if (!time)
                return fail(error);
            (page == 1 ? tool_first : tool_turn).push_back(time->page_ms);
            (page == 1 ? wall_first : wall_turn).push_back(time->wall_ms);
        }
    }

    say(u"Page viewer: 2 scanned Letter pages at 300 dpi (2550 x 3300 JPEG, "_s %
        ms(first.size() / 1048576.0, 2) % u" and "_s % ms(second.size() / 1048576.0, 2) %
        u" MiB), fit Width "_s % QString::number(target_width) % u" px, "_s %
        QString::number(options->runs) % u" runs, medians"_s);
    say(u"%1 %2 %3 %4 %5  %6"_s.arg(QString(), -22)
            .arg(u"ours ms"_s, 9)
            .arg(u"mutool ms"_s, 10)
            .arg(u"ratio"_s, 7)
            .arg(u"mutool wall"_s, 12)
            .arg(u"goals (<= 100 ms, <= 1.3)"_s));
    const auto row = [&](const QString &label, const std::vector<double> &ours,
                         const std::vector<double> &tool, const std::vector<double> &wall) {
        const double o = median(ours);
        const double t = median(tool);
        const double ratio = t > 0 ? o / t : 0.0;
        const bool ok = o <= 100.0 && ratio <= 1.3;
        say(u"%1 %2 %3 %4 %5  %6"_s.arg(label, -22)
                .arg(ms(o), 9)
                .arg(ms(t), 10)
                .arg(ms(ratio, 2), 7)
                .arg(ms(median(wall)), 12)
                .arg(ok ? u"met"_s : u"MISSED"_s));
    };
    row(u"first show (page 1)"_s, ours_first, tool_first, wall_first);
    row(u"turn to page 2"_s, ours_turn, tool_turn, wall_turn);
    say(u"of the first show, the wrapper's page_rect + render_matrix: "_s %
        ms(median(wrapper_first)) % u" ms"_s);
    if (!options->keep.isEmpty())
        say(u"PDF kept in "_s % pdf);
    return 0;
}
