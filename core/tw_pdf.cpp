#include "core/tw_pdf.h"

#include <QFile>
#include <QFileInfo>

#include <mupdf/fitz.h>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

// Every fz_try block below holds only C calls on plain pointers and copies the
// message into a plain buffer: fz_catch arrives by longjmp, which would skip the
// destructor of any C++ object made inside the block. Errors become TwPdfError
// only after the block has been left.

namespace {

constexpr size_t message_size = 512;

void copy_message(fz_context *ctx, char *out)
{
    const char *msg = fz_caught_message(ctx);
    std::strncpy(out, msg ? msg : "unknown error", message_size - 1);
    out[message_size - 1] = '\0';
}

// MuPDF writes warnings and repair notes to standard error by default; the
// program reports the errors that matter itself.
void quiet(void *, const char *) {}

// The MuPDF calls themselves, each in a function of its own that holds nothing but
// plain pointers and numbers, so that no local is live across the longjmp other
// than the volatile results. Each gives false with the message on failure.

// Where a document's bytes come from: the file `filename`, which MuPDF's own file
// stream reads only as far as it needs (the cross-reference table and the page tree
// for a count), or else the buffer.
struct PdfSource {
    const char *filename = nullptr;
    const unsigned char *bytes = nullptr;
    size_t size = 0;
};

// Opens the document and counts its pages. The document, also one that failed
// after it was opened, is handed to the caller, who drops it.
bool open_pdf(fz_context *ctx, const PdfSource *source, fz_document **out_doc, int *out_pages,
              char *message)
{
    fz_stream *volatile stream = nullptr;
    fz_document *volatile doc = nullptr;
    volatile int pages = 0;
    volatile bool ok = true;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        stream = source->filename ? fz_open_file(ctx, source->filename)
                                  : fz_open_memory(ctx, source->bytes, source->size);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
        pages = fz_count_pages(ctx, doc);
    }
    fz_always(ctx)
    {
        // The document keeps a reference of its own to the stream.
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx)
    {
        copy_message(ctx, message);
        ok = false;
    }
    *out_doc = doc;
    *out_pages = pages;
    return ok;
}

bool bound_page(fz_context *ctx, fz_document *doc, int index, fz_rect *out, char *message)
{
    fz_page *volatile page = nullptr;
    volatile bool ok = true;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        *out = fz_bound_page(ctx, page);
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        copy_message(ctx, message);
        ok = false;
    }
    return ok;
}

bool render_page(fz_context *ctx, fz_document *doc, int index, float zoom, fz_pixmap **out,
                 char *message)
{
    fz_pixmap *volatile pix = nullptr;
    volatile bool ok = true;
    fz_try(ctx)
    {
        pix = fz_new_pixmap_from_page_number(ctx, doc, index, fz_scale(zoom, zoom),
                                             fz_device_rgb(ctx), 0);
    }
    fz_catch(ctx)
    {
        copy_message(ctx, message);
        ok = false;
    }
    *out = pix;
    return ok;
}

// A context with MuPDF's chatter silenced, for the document `name`.
fz_context *new_context(const QString &name)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw TwPdfError(u"Cannot create a MuPDF context for '"_s % name % u"'"_s);
    fz_set_warning_callback(ctx, &quiet, nullptr);
    fz_set_error_callback(ctx, &quiet, nullptr);
    return ctx;
}

TwPdfError not_readable(const QString &name, const QString &reason)
{
    return TwPdfError(u"'"_s % name % u"' is no readable PDF: "_s % reason);
}

// The page count that open_pdf gave, or TwPdfError naming the document.
int opened_pages(bool ok, int pages, const QString &name, const char *message)
{
    if (!ok)
        throw not_readable(name, QString::fromUtf8(message));
    if (pages <= 0)
        throw not_readable(name, u"it has no pages"_s);
    return pages;
}

// What went wrong with one page (`what`: "Cannot read", "Cannot render").
TwPdfError page_error(const QString &what, int index, const QString &name, const QString &reason)
{
    return TwPdfError(what % u" page "_s % QString::number(index + 1) % u" of '"_s % name %
                      u"': "_s % reason);
}

// Opens the file for reading, refusing anything but a regular file: a named pipe
// would block the open until some writer came, and a device such as /dev/zero
// never ends. QFile gives the system's reason for a file that cannot be opened,
// which MuPDF would not.
void open_regular_file(QFile &file)
{
    const QString path = file.fileName();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw TwPdfError(u"Cannot open PDF file '"_s % path % u"': it is not a regular file"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw TwPdfError(u"Cannot open PDF file '"_s % path % u"': "_s % file.errorString());
}

} // namespace

struct TwPdfDocument::Impl {
    fz_context *ctx = nullptr;
    fz_document *doc = nullptr;
    // The document reads from this buffer for as long as it is open.
    QByteArray data;

    ~Impl()
    {
        if (ctx) {
            fz_drop_document(ctx, doc);
            fz_drop_context(ctx);
        }
    }
};

TwPdfDocument::TwPdfDocument(std::unique_ptr<Impl> impl, const QString &name)
    : m_impl(std::move(impl)), m_name(name)
{}

TwPdfDocument::~TwPdfDocument() = default;

std::unique_ptr<TwPdfDocument> TwPdfDocument::open_file(const QString &path)
{
    return open_file(path, EmptyDocument::refuse);
}

std::unique_ptr<TwPdfDocument> TwPdfDocument::open_data(const QByteArray &data, const QString &name)
{
    return open_data(data, name, EmptyDocument::refuse);
}

void TwPdfDocument::check_index(int index) const
{
    if (index < 0 || index >= m_pages)
        throw TwPdfError(u"Page "_s % QString::number(index + 1) % u" of '"_s % m_name %
                         u"' does not exist: it has "_s % QString::number(m_pages) % u" pages"_s);
}

QSizeF TwPdfDocument::page_size(int index) const
{
    check_index(index);
    fz_rect bounds = fz_empty_rect;
    char message[message_size] = {};
    if (!bound_page(m_impl->ctx, m_impl->doc, index, &bounds, message))
        throw page_error(u"Cannot read"_s, index, m_name, QString::fromUtf8(message));
    return {static_cast<double>(bounds.x1 - bounds.x0), static_cast<double>(bounds.y1 - bounds.y0)};
}

QImage TwPdfDocument::render(int index, double zoom) const
{
    check_index(index);
    // Far beyond any screen or print use, and small enough that a wrong zoom cannot
    // ask for gigabytes.
    if (!std::isfinite(zoom) || zoom <= 0.0 || zoom > 64.0)
        throw TwPdfError(u"Cannot render '"_s % m_name % u"' at zoom "_s % QString::number(zoom));

    fz_context *ctx = m_impl->ctx;
    fz_pixmap *pix = nullptr;
    char message[message_size] = {};
    if (!render_page(ctx, m_impl->doc, index, static_cast<float>(zoom), &pix, message))
        throw page_error(u"Cannot render"_s, index, m_name, QString::fromUtf8(message));

    // These accessors do not throw; the copy is ordinary C++ again.
    const int width = fz_pixmap_width(ctx, pix);
    const int height = fz_pixmap_height(ctx, pix);
    const int components = fz_pixmap_components(ctx, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    const unsigned char *samples = fz_pixmap_samples(ctx, pix);
    QImage image(width, height, QImage::Format_RGB888);
    if (!image.isNull() && components == 3) {
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), samples + y * stride, static_cast<size_t>(width) * 3);
    }
    fz_drop_pixmap(ctx, pix);
    if (image.isNull() || components != 3)
        throw page_error(u"Cannot render"_s, index, m_name,
                         u"no image of "_s % QString::number(width) % u"x"_s %
                             QString::number(height));
    return image;
}

namespace tw_pdf {

namespace {

// A whole library's page counts are taken in one run, so a count reads no more of
// a file than MuPDF needs: the file is never loaded into memory.
int count_file_pages(const QString &path)
{
    {
        QFile file(path);
        open_regular_file(file);
        if (file.size() == 0)
            throw not_readable(path, u"it is empty"_s);
    }
    fz_context *ctx = new_context(path);
    const QByteArray name = QFile::encodeName(path);
    const PdfSource source{name.constData()};
    fz_document *doc = nullptr;
    int pages = 0;
    char message[message_size] = {};
    const bool ok = open_pdf(ctx, &source, &doc, &pages, message);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return opened_pages(ok, pages, path, message);
}

} // namespace

std::optional<int> page_count(const QString &path, QString *error)
{
    try {
        return count_file_pages(path);
    } catch (const TwPdfError &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

} // namespace tw_pdf

// ---- What the page viewer needs besides the above: a document without pages, the
// page's rectangle, a render through a matrix with a bound on its pixels, and
// MuPDF's own printing switched on and off. Its fz_try blocks follow the rules at
// the top of this file.

namespace {

// Loads the page, bounds it and draws it through `ctm` into a new RGB pixmap on
// white. The pixmap's size is checked before it is allocated: *too_large is set
// (and nothing drawn) when it would hold no pixel or more than `max_pixels`.
bool draw_page(fz_context *ctx, fz_document *doc, int index, fz_matrix ctm, qint64 max_pixels,
               fz_pixmap **out, bool *too_large, char *message)
{
    fz_page *volatile page = nullptr;
    fz_device *volatile dev = nullptr;
    fz_pixmap *volatile pix = nullptr;
    volatile bool ok = true;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        const qint64 width = static_cast<qint64>(box.x1) - box.x0;
        const qint64 height = static_cast<qint64>(box.y1) - box.y0;
        if (width <= 0 || height <= 0 || width * height > max_pixels) {
            *too_large = true;
        } else {
            pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
            fz_clear_pixmap_with_value(ctx, pix, 0xff);
            dev = fz_new_draw_device(ctx, fz_identity, pix);
            fz_run_page(ctx, page, dev, ctm, nullptr);
            fz_close_device(ctx, dev);
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
        copy_message(ctx, message);
        ok = false;
    }
    *out = pix;
    return ok;
}

} // namespace

std::unique_ptr<TwPdfDocument> TwPdfDocument::open_file(const QString &path, EmptyDocument empty)
{
    QFile file(path);
    open_regular_file(file);
    // Held whole in memory, so that a file deleted after the opening (a temporary
    // PDF of a conversion) still renders every page.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TwPdfError(u"Cannot read PDF file '"_s % path % u"': "_s % file.errorString());
    return open_data(data, path, empty);
}

std::unique_ptr<TwPdfDocument> TwPdfDocument::open_data(const QByteArray &data, const QString &name,
                                                        EmptyDocument empty)
{
    if (data.isEmpty())
        throw not_readable(name, u"it is empty"_s);

    auto impl = std::make_unique<Impl>();
    impl->data = data;
    impl->ctx = new_context(name);

    const PdfSource source{nullptr, reinterpret_cast<const unsigned char *>(impl->data.constData()),
                           static_cast<size_t>(impl->data.size())};
    fz_document *doc = nullptr;
    int pages = 0;
    char message[message_size] = {};
    const bool ok = open_pdf(impl->ctx, &source, &doc, &pages, message);
    impl->doc = doc;
    if (empty == EmptyDocument::refuse)
        pages = opened_pages(ok, pages, name, message);
    else if (!ok)
        throw not_readable(name, QString::fromUtf8(message));

    std::unique_ptr<TwPdfDocument> document(new TwPdfDocument(std::move(impl), name));
    document->m_pages = pages < 0 ? 0 : pages;
    return document;
}

QRectF TwPdfDocument::page_rect(int index) const
{
    check_index(index);
    fz_rect bounds = fz_empty_rect;
    char message[message_size] = {};
    if (!bound_page(m_impl->ctx, m_impl->doc, index, &bounds, message))
        throw TwPdfError(u"Cannot read page "_s % QString::number(index + 1) % u" of '"_s % m_name %
                         u"': "_s % QString::fromUtf8(message));
    return QRectF(QPointF(bounds.x0, bounds.y0), QPointF(bounds.x1, bounds.y1));
}

QImage TwPdfDocument::render_matrix(int index, const QTransform &matrix) const
{
    check_index(index);
    const auto page_text = [&]() -> QString {
        return QString::number(index + 1) % u" of '"_s % m_name;
    };
    if (!matrix.isAffine() || !std::isfinite(matrix.m11()) || !std::isfinite(matrix.m12()) ||
        !std::isfinite(matrix.m21()) || !std::isfinite(matrix.m22()) ||
        !std::isfinite(matrix.dx()) || !std::isfinite(matrix.dy()))
        throw TwPdfError(u"Cannot render page "_s % page_text() % u"': not an affine matrix"_s);

    const fz_matrix ctm = {static_cast<float>(matrix.m11()), static_cast<float>(matrix.m12()),
                           static_cast<float>(matrix.m21()), static_cast<float>(matrix.m22()),
                           static_cast<float>(matrix.dx()),  static_cast<float>(matrix.dy())};
    fz_context *ctx = m_impl->ctx;
    fz_pixmap *pix = nullptr;
    bool too_large = false;
    char message[message_size] = {};
    if (!draw_page(ctx, m_impl->doc, index, ctm, max_render_pixels, &pix, &too_large, message))
        throw TwPdfError(u"Cannot render page "_s % page_text() % u"': "_s %
                         QString::fromUtf8(message));
    if (too_large)
        throw TwPdfError(u"Cannot render page "_s % page_text() %
                         u"': the image would have no pixel or more than "_s %
                         QString::number(max_render_pixels));

    // The image owns its pixels: the pixmap goes with the document's context.
    const int width = fz_pixmap_width(ctx, pix);
    const int height = fz_pixmap_height(ctx, pix);
    const int components = fz_pixmap_components(ctx, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    const unsigned char *samples = fz_pixmap_samples(ctx, pix);
    QImage image(width, height, QImage::Format_RGB888);
    if (!image.isNull() && components == 3) {
        const size_t row = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), samples + y * stride, row);
    }
    fz_drop_pixmap(ctx, pix);
    if (image.isNull() || components != 3)
        throw TwPdfError(u"Cannot render page "_s % page_text() % u"': no image of "_s %
                         QString::number(width) % u"x"_s % QString::number(height));
    return image;
}

void TwPdfDocument::set_error_printing(bool on)
{
    fz_context *ctx = m_impl->ctx;
    if (on) {
        fz_set_warning_callback(ctx, &fz_default_warning_callback, nullptr);
        fz_set_error_callback(ctx, &fz_default_error_callback, nullptr);
    } else {
        fz_set_warning_callback(ctx, &quiet, nullptr);
        fz_set_error_callback(ctx, &quiet, nullptr);
    }
    m_error_printing = on;
}
