#pragma once

// PDFs that the tests (and the viewer's benchmark) write for themselves:
//   - marked_pdf: pages of given sizes drawn with QPdfWriter, each page marked by a
//     black square whose place tells its index, so that a rendered image says
//     which page it shows (marked_page);
//   - scan_pdf: pages that are each one full-page JPEG image, as a scanner writes
//     them, from images that synthetic_scan draws;
//   - empty_pdf: a well-formed PDF without pages.
// The hand-written ones are laid out object by object with a correct
// cross-reference table, so that MuPDF reads them without a repair.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <vector>

namespace tw_test {

// Where the mark of page `index` stands on its page, in points from the top left.
inline constexpr double mark_size = 24.0;
inline QPointF mark_origin(int index)
{
    return {12.0 + 36.0 * index, 12.0};
}

// Writes the pages (sizes in points, each at least 48 points high and wide enough
// for its mark) with QPdfWriter; false when the file cannot be written.
inline bool marked_pdf(const QString &path, const QList<QSizeF> &pages)
{
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(72);
    const auto layout = [](const QSizeF &size) {
        return QPageLayout(QPageSize(size, QPageSize::Point), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    };
    writer.setPageLayout(layout(pages.first()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layout(pages[i]));
            writer.newPage();
        }
        // A thin frame along the edges shows where the page ends in a render.
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawRect(QRectF(QPointF(0.5, 0.5), pages[i] - QSizeF(1, 1)));
        painter.fillRect(QRectF(mark_origin(i), QSizeF(mark_size, mark_size)), Qt::black);
    }
    return painter.end();
}

// The index of the page that a render at `zoom` pixels per point shows: the one
// whose mark is black at its centre (-1 when none is).
inline int marked_page(const QImage &image, double zoom, int page_count)
{
    int found = -1;
    for (int i = 0; i < page_count; ++i) {
        const QPointF centre = (mark_origin(i) + QPointF(mark_size / 2, mark_size / 2)) * zoom;
        const QPoint at = centre.toPoint();
        if (!image.rect().contains(at))
            continue;
        if (qGray(image.pixel(at)) < 64) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

// A synthetic scanned music page of width x height pixels, different for each
// seed: grey-white paper with grain, staves of five lines with note heads and
// stems, and a dark title block; saved as a JPEG of the given quality.
inline QByteArray synthetic_scan(int width, int height, quint32 seed, int quality = 85)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    image.fill(QColor(238, 236, 228));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double unit = width / 85.0; // about 30 px at 300 dpi on a Letter page
        painter.fillRect(QRectF(width * 0.25, unit * 4, width * 0.5, unit * 3), QColor(40, 40, 40));
        const QPen line(QColor(30, 30, 30), std::max(1.0, unit / 10));
        for (double top = unit * 10; top + unit * 5 < height - unit * 4; top += unit * 9) {
            painter.setPen(line);
            for (int l = 0; l < 5; ++l)
                painter.drawLine(QPointF(unit * 5, top + l * unit),
                                 QPointF(width - unit * 5, top + l * unit));
            for (double x = unit * 9; x < width - unit * 7; x += unit * (3 + random.bounded(4))) {
                const double y = top + unit * (random.bounded(9) / 2.0);
                painter.setBrush(QColor(20, 20, 20));
                painter.drawEllipse(QPointF(x, y), unit * 0.6, unit * 0.45);
                painter.drawLine(QPointF(x + unit * 0.55, y),
                                 QPointF(x + unit * 0.55, y - unit * 3));
            }
        }
    }
    // Paper grain: a scan is never flat, which is what makes its JPEG cost its size.
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            const int value = row[x] + static_cast<int>(random.bounded(17)) - 8;
            row[x] = static_cast<uchar>(std::clamp(value, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return jpeg;
}

namespace pdf_detail {

// Collects numbered objects and writes them with their cross-reference table.
class PdfBuilder {
public:
    // Object numbers start at 1; the catalog must be object 1.
    int reserve() { return ++m_count; }
    void object(int number, const QByteArray &body)
    {
        m_objects.resize(std::max<size_t>(m_objects.size(), static_cast<size_t>(number)));
        m_objects[static_cast<size_t>(number - 1)] = body;
    }
    QByteArray bytes() const
    {
        QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::vector<qsizetype> offsets;
        for (size_t i = 0; i < m_objects.size(); ++i) {
            offsets.push_back(out.size());
            out += QByteArray::number(static_cast<qulonglong>(i + 1)) + " 0 obj\n" + m_objects[i] +
                   "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(static_cast<qulonglong>(m_objects.size() + 1)) +
               "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " +
               QByteArray::number(static_cast<qulonglong>(m_objects.size() + 1)) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    int m_count = 0;
    std::vector<QByteArray> m_objects;
};

inline QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

inline QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 2);
}

} // namespace pdf_detail

// A PDF of one page per JPEG, each image filling a page of `page` points (Letter by
// default), as a scanner writes them: the JPEG data itself, undecoded, in the file.
inline QByteArray scan_pdf(const QList<QByteArray> &jpegs, const QSizeF &page = {612, 792})
{
    using namespace pdf_detail;
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    QByteArray kids;
    for (const QByteArray &jpeg : jpegs) {
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer, "JPEG");
        const QSize size = reader.size();
        const bool gray = reader.imageFormat() == QImage::Format_Grayscale8;
        const int page_object = pdf.reserve();
        const int image_object = pdf.reserve();
        const int content_object = pdf.reserve();
        kids += QByteArray::number(page_object) + " 0 R ";
        pdf.object(page_object, "<< /Type /Page /Parent " + QByteArray::number(pages) +
                                    " 0 R /MediaBox [0 0 " + number(page.width()) + " " +
                                    number(page.height()) + "] /Resources << /XObject << /Im0 " +
                                    QByteArray::number(image_object) + " 0 R >> >> /Contents " +
                                    QByteArray::number(content_object) + " 0 R >>");
        const QByteArray colour = gray ? "/DeviceGray" : "/DeviceRGB";
        pdf.object(image_object, stream("/Type /XObject /Subtype /Image /Width " +
                                            QByteArray::number(size.width()) + " /Height " +
                                            QByteArray::number(size.height()) + " /ColorSpace " +
                                            colour + " /BitsPerComponent 8 /Filter /DCTDecode",
                                        jpeg));
        pdf.object(content_object, stream({}, "q " + number(page.width()) + " 0 0 " +
                                                  number(page.height()) + " 0 0 cm /Im0 Do Q"));
    }
    pdf.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    pdf.object(pages, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " +
                          QByteArray::number(jpegs.size()) + " >>");
    return pdf.bytes();
}

// A well-formed PDF whose page tree holds no page.
inline QByteArray empty_pdf()
{
    pdf_detail::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    pdf.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    pdf.object(pages, "<< /Type /Pages /Kids [] /Count 0 >>");
    return pdf.bytes();
}

// One page of `page` points whose content stream draws an image that its page has
// no resource for: MuPDF renders the page without it and warns.
inline QByteArray missing_image_pdf(const QSizeF &page = {200, 200})
{
    using namespace pdf_detail;
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page_object = pdf.reserve();
    const int content_object = pdf.reserve();
    pdf.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    pdf.object(pages,
               "<< /Type /Pages /Kids [" + QByteArray::number(page_object) + " 0 R] /Count 1 >>");
    pdf.object(page_object, "<< /Type /Page /Parent " + QByteArray::number(pages) +
                                " 0 R /MediaBox [0 0 " + number(page.width()) + " " +
                                number(page.height()) + "] /Contents " +
                                QByteArray::number(content_object) + " 0 R >>");
    pdf.object(content_object, stream({}, "q 10 0 0 10 0 0 cm /Missing Do Q"));
    return pdf.bytes();
}

} // namespace tw_test
