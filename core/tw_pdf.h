#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <stdexcept>

// A small wrapper around a MuPDF document: open a PDF from a file or from memory,
// count its pages, measure a page and render it to an image. MuPDF's own error
// handling (setjmp-based) stays inside tw_pdf.cpp; callers see TwPdfError.
//
// One document is used by one thread at a time: each document has a MuPDF context
// of its own, so two documents may be used on two threads.

class TwPdfError : public std::runtime_error {
public:
    explicit TwPdfError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

class TwPdfDocument {
public:
    // Both throw TwPdfError, naming the file (or the given name), when the data is no
    // readable PDF or has no pages; open_file also when the path is no regular file
    // (a pipe or a device is refused before it is opened).
    static std::unique_ptr<TwPdfDocument> open_file(const QString &path);
    static std::unique_ptr<TwPdfDocument>
    open_data(const QByteArray &data, const QString &name = QStringLiteral("<memory>"));
    ~TwPdfDocument();
    TwPdfDocument(const TwPdfDocument &) = delete;
    TwPdfDocument &operator=(const TwPdfDocument &) = delete;

    const QString &name() const { return m_name; }
    int page_count() const { return m_pages; }
    // The page's size in points (1/72 inch), as MuPDF bounds it (rotation applied).
    QSizeF page_size(int index) const;
    // The page drawn in RGB; zoom 1 gives one pixel per point (72 dpi).
    QImage render(int index, double zoom) const;
    QImage render_dpi(int index, double dpi) const { return render(index, dpi / 72.0); }

    // ---- What the page viewer needs besides the above.

    // The viewer shows what a file holds, even a PDF without pages; the table
    // builder and the cover browser refuse one (the overloads above).
    enum class EmptyDocument { refuse, accept };
    static std::unique_ptr<TwPdfDocument> open_file(const QString &path, EmptyDocument empty);
    static std::unique_ptr<TwPdfDocument> open_data(const QByteArray &data, const QString &name,
                                                    EmptyDocument empty);

    // No render is larger than this: at a factor of 20 a Letter page alone would
    // take some 580 MB, and a wrong zoom must not ask for that. About 50 megapixels
    // still holds a Letter page at 600 dpi.
    static constexpr qint64 max_render_pixels = 50'000'000;

    // The page's rectangle in points as MuPDF bounds it (rotation applied); its
    // corner need not be at the origin.
    QRectF page_rect(int index) const;
    // The page drawn in RGB through the matrix, which must be affine: the image
    // holds the transformed page rectangle, rounded out to whole pixels. A render
    // of more than max_render_pixels, or of no pixel at all, throws TwPdfError.
    QImage render_matrix(int index, const QTransform &matrix) const;
    // MuPDF's own printing of errors and warnings to standard error; off when a
    // document is opened.
    void set_error_printing(bool on);
    bool error_printing() const { return m_error_printing; }

private:
    struct Impl;
    TwPdfDocument(std::unique_ptr<Impl> impl, const QString &name);
    void check_index(int index) const;

    std::unique_ptr<Impl> m_impl;
    QString m_name;
    int m_pages = 0;
    bool m_error_printing = false;
};

namespace tw_pdf {
// The number of pages of a PDF file, or nothing with the reason in *error. The file
// is read through MuPDF as far as the count needs, never whole; a path that is no
// regular file is refused unopened.
std::optional<int> page_count(const QString &path, QString *error = nullptr);
} // namespace tw_pdf
