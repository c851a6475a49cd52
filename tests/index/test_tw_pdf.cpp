// The MuPDF document wrapper on PDFs that the test writes with QPdfWriter, from a
// file and from memory, and on files that are no PDF.

#include "core/tw_pdf.h"

#include "tests/support/capture_streams.h"
#include "tests/support/pdf_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>

using namespace Qt::StringLiterals;

class TestTwPdf : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_pdf;

    // Three A4 pages at 72 dpi; page 1 has a black square 100 points wide at
    // (100, 100) from its top left corner.
    static void write_pdf(const QString &path)
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRect(100, 100, 100, 100), Qt::black);
        writer.newPage();
        painter.drawLine(0, 0, 50, 50);
        writer.newPage();
        painter.drawLine(0, 0, 50, 50);
        painter.end();
    }

    static void write_file(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A one-page PDF that holds an unused stream of `padding` bytes, left as a hole
    // in the file: a large file on disk that costs no disk space.
    static void write_padded_pdf(const QString &path, qint64 padding)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        std::vector<qint64> offsets;
        const auto object = [&](const QByteArray &text) {
            offsets.push_back(f.pos());
            f.write(text);
        };
        f.write("%PDF-1.4\n");
        object("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        object("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
        object("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n");
        object("4 0 obj\n<< /Length " + QByteArray::number(padding) + " >>\nstream\n");
        QVERIFY(f.seek(f.pos() + padding));
        f.write("\nendstream\nendobj\n");
        const qint64 xref = f.pos();
        f.write("xref\n0 5\n0000000000 65535 f \n");
        for (const qint64 offset : offsets)
            f.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
        f.write("trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
                "\n%%EOF\n");
    }

    static long peak_rss_kib()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

private slots:
    // A library's page counts are taken in one run: a count must not load the file.
    void count_does_not_load_the_file()
    {
        const QString path = m_dir.filePath(u"padded.pdf"_s);
        constexpr qint64 padding = qint64(256) << 20;
        write_padded_pdf(path, padding);
        QVERIFY(QFileInfo(path).size() > padding);
        const long before = peak_rss_kib();
        QString error;
        QCOMPARE(tw_pdf::page_count(path, &error), std::optional<int>(1));
        const long grown_mib = (peak_rss_kib() - before) / 1024;
        QVERIFY2(grown_mib < 64, qPrintable(QString::number(grown_mib) % u" MiB"_s));
    }

    // A pipe would block the open until a writer came; a device is never done.
    void special_files_are_refused_unopened()
    {
        const QString fifo = m_dir.filePath(u"pipe.pdf"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto count = [](const QString &path) {
            return std::async(std::launch::async, [path] {
                QString error;
                const std::optional<int> pages = tw_pdf::page_count(path, &error);
                return pages ? QString::number(*pages) : error;
            });
        };
        auto pending = count(fifo);
        if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked reader go, so that the test fails rather than hangs.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            ::close(fd);
            QFAIL("counting the pages of a named pipe blocked");
        }
        const QString error = pending.get();
        QVERIFY2(error.contains(fifo) && error.contains(u"not a regular file"_s),
                 qPrintable(error));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, TwPdfDocument::open_file(fifo));

        const QString device = u"/dev/null"_s;
        QString device_error;
        QCOMPARE(tw_pdf::page_count(device, &device_error), std::optional<int>());
        QVERIFY2(device_error.contains(u"'/dev/null': it is not a regular file"_s),
                 qPrintable(device_error));
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_pdf = m_dir.filePath(u"three pages.pdf"_s);
        write_pdf(m_pdf);
        QVERIFY(QFile::exists(m_pdf));
    }

    void from_file()
    {
        const auto doc = TwPdfDocument::open_file(m_pdf);
        QCOMPARE(doc->page_count(), 3);
        const QSizeF size = doc->page_size(0);
        QVERIFY2(qAbs(size.width() - 595.3) < 1.0, qPrintable(QString::number(size.width())));
        QVERIFY2(qAbs(size.height() - 841.9) < 1.0, qPrintable(QString::number(size.height())));

        const QImage image = doc->render(0, 1.0);
        QVERIFY(qAbs(image.width() - 595) <= 1);
        QVERIFY(qAbs(image.height() - 842) <= 1);
        QCOMPARE(qGray(image.pixel(150, 150)), 0);
        QCOMPARE(qGray(image.pixel(50, 50)), 255);
        QCOMPARE(qGray(image.pixel(250, 150)), 255);

        // Twice the resolution: the square moves with the scale.
        const QImage big = doc->render_dpi(0, 144);
        QVERIFY(qAbs(big.width() - 1191) <= 1);
        QCOMPARE(qGray(big.pixel(300, 300)), 0);
        QCOMPARE(qGray(big.pixel(150, 150)), 255);

        QCOMPARE(tw_pdf::page_count(m_pdf), std::optional<int>(3));
    }

    void from_memory()
    {
        QByteArray bytes;
        {
            QFile f(m_pdf);
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        auto doc = TwPdfDocument::open_data(bytes, u"cover"_s);
        // The document keeps its own copy of the data.
        bytes.fill('x');
        QCOMPARE(doc->page_count(), 3);
        QCOMPARE(doc->name(), u"cover"_s);
        QCOMPARE(qGray(doc->render(0, 0.5).pixel(75, 75)), 0);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << QByteArray("this is not a PDF at all\n") << u"no readable PDF"_s;
        QTest::newRow("empty") << QByteArray() << u"empty"_s;
        QTest::newRow("header only") << QByteArray("%PDF-1.4\n%%EOF\n") << u"no readable PDF"_s;
    }
    void errors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(u"broken.pdf"_s);
        write_file(path, content);
        try {
            TwPdfDocument::open_file(path);
            QFAIL("a broken file opened");
        } catch (const TwPdfError &e) {
            QVERIFY2(e.message().contains(path), e.what());
            QVERIFY2(e.message().contains(reason), e.what());
        }
        QString error;
        QCOMPARE(tw_pdf::page_count(path, &error), std::optional<int>());
        QVERIFY(error.contains(path));
    }

    void missing_file_and_bad_requests()
    {
        const QString missing = m_dir.filePath(u"missing.pdf"_s);
        QString error;
        QCOMPARE(tw_pdf::page_count(missing, &error), std::optional<int>());
        QVERIFY2(error.contains(missing), qPrintable(error));

        const auto doc = TwPdfDocument::open_file(m_pdf);
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->render(3, 1.0));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->page_size(-1));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->render(0, 0.0));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->render(0, 1000.0));
    }

    void truncated_file_does_not_crash()
    {
        QFile f(m_pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray half = f.readAll().left(static_cast<qsizetype>(f.size() / 2));
        // MuPDF may repair what is left or give up; either is a clean answer.
        try {
            const auto doc = TwPdfDocument::open_data(half, u"half"_s);
            QVERIFY(doc->page_count() >= 1);
            for (int i = 0; i < doc->page_count(); ++i) {
                try {
                    doc->render(i, 0.25);
                } catch (const TwPdfError &) {
                }
            }
        } catch (const TwPdfError &e) {
            QVERIFY(e.message().contains(u"half"_s));
        }
    }

    // ---- What the page viewer uses: documents without pages, page rectangles,
    // renders through a matrix under a pixel cap, MuPDF's own printing.

    void document_without_pages()
    {
        using Empty = TwPdfDocument::EmptyDocument;
        const QByteArray bytes = tw_test::empty_pdf();
        // The builder's and the cover browser's way refuses it ...
        QVERIFY_THROWS_EXCEPTION(TwPdfError, TwPdfDocument::open_data(bytes, u"none"_s));
        // ... the viewer's takes it, from memory and from a file.
        const auto from_memory = TwPdfDocument::open_data(bytes, u"none"_s, Empty::accept);
        QCOMPARE(from_memory->page_count(), 0);
        const QString path = m_dir.filePath(u"no pages.pdf"_s);
        write_file(path, bytes);
        const auto from_file = TwPdfDocument::open_file(path, Empty::accept);
        QCOMPARE(from_file->page_count(), 0);
        QCOMPARE(from_file->name(), path);
        QVERIFY_THROWS_EXCEPTION(TwPdfError, from_file->page_rect(0));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, from_file->render_matrix(0, QTransform()));
        // Accepting an empty document is no licence for what is not a PDF.
        QVERIFY_THROWS_EXCEPTION(TwPdfError,
                                 TwPdfDocument::open_data("not a PDF", u"x"_s, Empty::accept));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, TwPdfDocument::open_data({}, u"x"_s, Empty::accept));
        QVERIFY_THROWS_EXCEPTION(
            TwPdfError, TwPdfDocument::open_file(m_dir.filePath(u"gone.pdf"_s), Empty::accept));
    }

    void page_rectangle_and_matrix_render()
    {
        const QString path = m_dir.filePath(u"marked.pdf"_s);
        QVERIFY(tw_test::marked_pdf(path, {{200, 300}, {400, 100}}));
        const auto doc = TwPdfDocument::open_file(path, TwPdfDocument::EmptyDocument::accept);
        QCOMPARE(doc->page_count(), 2);
        const QRectF first = doc->page_rect(0);
        QVERIFY2(
            qAbs(first.width() - 200) < 0.5 && qAbs(first.height() - 300) < 0.5,
            qPrintable(QString::number(first.width()) % u"x"_s % QString::number(first.height())));
        const QRectF second = doc->page_rect(1);
        QVERIFY(qAbs(second.width() - 400) < 0.5 && qAbs(second.height() - 100) < 0.5);

        // Each axis takes its own factor; the mark of the page lands where it is.
        const QImage image = doc->render_matrix(1, QTransform::fromScale(2.0, 3.0));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QVERIFY(qAbs(image.width() - 800) <= 1 && qAbs(image.height() - 300) <= 1);
        QCOMPARE(tw_test::marked_page(image.scaled(400, 100), 1.0, 2), 1);
        QCOMPARE(
            tw_test::marked_page(doc->render_matrix(0, QTransform::fromScale(1.5, 1.5)), 1.5, 2),
            0);
    }

    void render_cap_and_bad_matrices()
    {
        const auto doc = TwPdfDocument::open_file(m_pdf);
        // A Letter-sized page at a factor of 20 would be some 580 MB: refused before
        // anything is allocated, and so at once.
        QElapsedTimer timer;
        timer.start();
        try {
            doc->render_matrix(0, QTransform::fromScale(20, 20));
            QFAIL("a render past the cap was made");
        } catch (const TwPdfError &e) {
            QVERIFY2(e.message().contains(QString::number(TwPdfDocument::max_render_pixels)),
                     e.what());
        }
        QVERIFY(timer.elapsed() < 2000);
        // The bound is on pixels, not on the factor: a factor of 70 along a strip
        // one pixel wide renders.
        const double strip = 1.0 / 595.0;
        const QImage thin = doc->render_matrix(0, QTransform::fromScale(strip, 70.0));
        QVERIFY(!thin.isNull());
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->render_matrix(0, QTransform::fromScale(0, 0)));
        QVERIFY_THROWS_EXCEPTION(TwPdfError,
                                 doc->render_matrix(0, QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1)));
        QVERIFY_THROWS_EXCEPTION(TwPdfError,
                                 doc->render_matrix(0, QTransform::fromScale(qQNaN(), 1.0)));
        QVERIFY_THROWS_EXCEPTION(TwPdfError, doc->render_matrix(3, QTransform()));
    }

    // A scanned page: the JPEG drawn over the whole page, and two scans render as
    // two different images.
    void scanned_pages()
    {
        const QByteArray pdf = tw_test::scan_pdf(
            {tw_test::synthetic_scan(850, 1100, 1), tw_test::synthetic_scan(850, 1100, 2)});
        const auto doc = TwPdfDocument::open_data(pdf, u"scan"_s);
        QCOMPARE(doc->page_count(), 2);
        QCOMPARE(doc->page_rect(1).size(), QSizeF(612, 792));
        const double zoom = 1000.0 / 612.0;
        const QImage a = doc->render_matrix(0, QTransform::fromScale(zoom, zoom));
        const QImage b = doc->render_matrix(1, QTransform::fromScale(zoom, zoom));
        QCOMPARE(a.width(), 1000);
        QVERIFY(qAbs(a.height() - 1294) <= 1);
        QVERIFY(a != b);
        // The paper colour of the scan, not the white of an empty page.
        const QColor paper = a.pixelColor(3, a.height() - 3);
        QVERIFY2(paper.red() < 250 && paper.red() > 215, qPrintable(paper.name()));
    }

    void error_printing_off_and_on()
    {
        auto doc = TwPdfDocument::open_data(tw_test::missing_image_pdf(), u"broken"_s);
        QVERIFY(!doc->error_printing());
        const tw_test::Outcome quiet =
            tw_test::run_captured([&] { doc->render_matrix(0, QTransform()); });
        QCOMPARE(quiet.err, QString());

        doc->set_error_printing(true);
        QVERIFY(doc->error_printing());
        const tw_test::Outcome loud =
            tw_test::run_captured([&] { doc->render_matrix(0, QTransform()); });
        QVERIFY2(loud.err.contains(u"Missing"_s), qPrintable(loud.err));

        doc->set_error_printing(false);
        const tw_test::Outcome again =
            tw_test::run_captured([&] { doc->render_matrix(0, QTransform::fromScale(2, 2)); });
        QCOMPARE(again.err, QString());
    }
};

QTEST_MAIN(TestTwPdf)
#include "test_tw_pdf.moc"
