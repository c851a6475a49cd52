// The MuPDF document wrapper on PDFs that the test writes with QPdfWriter, from a
// file and from memory, and on files that are no PDF.

#include "core/tw_pdf.h"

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
};

QTEST_MAIN(TestTwPdf)
#include "test_tw_pdf.moc"
