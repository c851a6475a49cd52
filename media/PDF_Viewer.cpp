#include "media/PDF_Viewer.h"

#include "core/SignalManager.h"
#include "core/SignalRecorder.h"
#include "core/Store.h"
#include "core/store_hooks.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_pdf.h"
#include "media/media_signals.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// ---- pdf_view -------------------------------------------------------------------

namespace pdf_view {

double fit_zoom(const QString &fit, const QSizeF &viewport, const QSizeF &page, double zoom)
{
    const double by_width = viewport.width() / page.width();
    const double by_height = viewport.height() / page.height();
    if (fit == fit_height)
        return by_height;
    if (fit == fit_width)
        return by_width;
    if (fit == fit_both)
        return std::min(by_width, by_height);
    return zoom;
}

qint64 render_pixels(const QSizeF &page, double zoom)
{
    // MuPDF rounds the transformed rectangle out, so a side may take one pixel more
    // than its exact length; counted here as one more on each side.
    const double width = std::ceil(page.width() * zoom) + 1.0;
    const double height = std::ceil(page.height() * zoom) + 1.0;
    const double pixels = width * height;
    if (!std::isfinite(pixels) || pixels > 4e18)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(pixels);
}

bool within_render_cap(const QSizeF &page, double zoom)
{
    return render_pixels(page, zoom) <= TwPdfDocument::max_render_pixels;
}

double capped_zoom(const QSizeF &page, double zoom)
{
    if (within_render_cap(page, zoom))
        return zoom;
    const double area = page.width() * page.height();
    double capped = std::sqrt(static_cast<double>(TwPdfDocument::max_render_pixels) / area);
    // The square root ignores the rounding of the sides; a few small steps down
    // take care of it.
    while (capped > 0.0 && !within_render_cap(page, capped))
        capped *= 0.999;
    return std::min(zoom, capped);
}

KeyAction key_action(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier)
        return KeyAction::Swallow;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Space:
        return KeyAction::ScrollForward;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        return KeyAction::ScrollBack;
    case Qt::Key_Down:
        return KeyAction::ToggleFullscreen;
    case Qt::Key_Up:
        return KeyAction::ToggleFit;
    case Qt::Key_Home:
        return KeyAction::FirstPage;
    case Qt::Key_PageUp:
        return KeyAction::PreviousPage;
    case Qt::Key_PageDown:
        return KeyAction::NextPage;
    case Qt::Key_End:
        return KeyAction::LastPage;
    case Qt::Key_V:
        return KeyAction::FitHeight;
    case Qt::Key_H:
        return KeyAction::FitWidth;
    case Qt::Key_B:
        return KeyAction::FitBoth;
    default:
        return KeyAction::PassOn;
    }
}

QString out_of_range_text(int page_index, int page_count)
{
    return u"Page '"_s % QString::number(page_index + 1) % u"' out of range '1' - '"_s %
           QString::number(page_count) % u"'."_s;
}

QString render_failed_text(int page_index)
{
    return u"ERROR: get_image() failed, page: "_s % QString::number(page_index);
}

} // namespace pdf_view

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

SigMan &store_bus()
{
    SigMan *bus = Store().sigman();
    if (!bus)
        throw TracedError(u"The page viewer needs the bus, and the Store holds none"_s);
    return *bus;
}

// The document bytes that came with a load request: none, a byte string, or a
// stream (read whole, from its start, its position kept). A value of any other
// kind is a stream that cannot be read, which the load reports as such.
std::optional<QByteArray> stream_bytes(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    QIODevice *device = nullptr;
    if (value.metaType() == QMetaType::fromType<ByteStreamPtr>())
        device = value.value<ByteStreamPtr>().get();
    else if (value.metaType().flags() & QMetaType::PointerToQObject)
        device = qobject_cast<QIODevice *>(value.value<QObject *>());
    else if (value.isNull())
        return std::nullopt;
    if (!device || !device->isOpen())
        return QByteArray();
    if (device->isSequential())
        return device->peek(device->bytesAvailable());
    const qint64 position = device->pos();
    device->seek(0);
    QByteArray bytes = device->readAll();
    device->seek(position);
    return bytes;
}

// A box that is not bound (a tool without the boxes) is printed instead, so that a
// failed load is never silent.
void tell(bool shown, const QString &text)
{
    if (!shown)
        tw_io::print_line(stderr, text);
}

} // namespace

// ---- PDFSlider ------------------------------------------------------------------

PDFSlider::PDFSlider(QWidget *parent, bool vertical) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_page_slider = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, this);
    m_page_slider->setObjectName(u"pageSlider"_s);
    m_page_slider->setValue(1);
    m_page_slider->setRange(0, 100);
    layout->addWidget(m_page_slider);
    // Only the drag of the handle turns a page: a value set by the viewer, a click in
    // the trough or the wheel would otherwise turn pages of their own.
    connect(m_page_slider, &QScrollBar::sliderMoved, this, &PDFSlider::page_slider_changed);
}

void PDFSlider::page_changed(int page)
{
    m_page_slider->setValue(page);
}

void PDFSlider::pdf_changed(int page_count)
{
    m_page_slider->setRange(0, std::max(page_count - 1, 0));
}

// ---- PDFViewer ------------------------------------------------------------------

PDFViewer::PDFViewer(QWidget *parent)
    : QWidget(parent), m_bus(&store_bus()), m_fit(pdf_view::fit_both.toString())
{
    setFocusPolicy(Qt::StrongFocus);

    m_slider = new PDFSlider(this, true);
    m_scroll_area = new QScrollArea(this);
    m_scroll_area->setWidgetResizable(true);
    m_label = new QLabel(pdf_view::no_file_text.toString());
    m_label->setScaledContents(false);
    // Top, and no horizontal alignment: the page stands at the top left.
    m_label->setAlignment(Qt::AlignTop);
    m_scroll_area->setWidget(m_label);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_slider, 0, Qt::AlignLeft);
    layout->addWidget(m_scroll_area);

    // Made before any bus wiring exists, so the slider follows a load before any
    // slot of the bus hears of it.
    connect(m_slider, &PDFSlider::page_slider_changed, this, &PDFViewer::page_slider_changed);
    connect(this, &PDFViewer::sig_pdf_changed, m_slider, &PDFSlider::pdf_changed);
    connect(this, &PDFViewer::page_changed_signal, m_slider, &PDFSlider::page_changed);

    m_bus->register_slot(name(media_signals::slot_load_pdf),
                         BusSlot::of(u"load_pdf"_s, {u"stream"_s, u"file"_s, u"page"_s},
                                     [this](const QVariantList &args) {
                                         load_pdf(stream_bytes(args.value(0)),
                                                  args.value(1).toString(), args.value(2).toInt());
                                     }));
    m_bus->register_slot(
        name(media_signals::slot_change_pdf_page),
        BusSlot::of(u"change_pdf_page"_s, {u"page"_s},
                    [this](const QVariantList &args) { change_pdf_page(args.value(0).toInt()); }));
    m_bus->register_signal(name(media_signals::sig_pdf_page_changed), {PayloadKind::Integer});
    m_bus->register_signal(name(media_signals::sig_pdf_changed), {PayloadKind::Integer});
}

PDFViewer::~PDFViewer() = default;

void PDFViewer::load_pdf(const std::optional<QByteArray> &stream, const QString &file, int page)
{
    using Empty = TwPdfDocument::EmptyDocument;
    const QString shown = file.toHtmlEscaped();
    std::unique_ptr<TwPdfDocument> document;
    if (stream) {
        try {
            document = TwPdfDocument::open_data(*stream, file, Empty::accept);
        } catch (const TwPdfError &) {
            const QString text = u"PDF file '"_s % shown % u"' not found (A)"_s;
            tell(store_hooks::msgWarn(text), text);
            return;
        }
    } else {
        if (!QFileInfo(file).isFile()) {
            const QString text = u"PDF file '"_s % shown % u"' not found (B)"_s;
            tell(store_hooks::msgWarn(text), text);
            return;
        }
        if (!file.endsWith(u".pdf"_s, Qt::CaseInsensitive)) {
            const QString text =
                u"File: "_s % shown % u" is not a .pdf file. Please select a .pdf file"_s;
            tell(store_hooks::msgInfo(text), text);
            return;
        }
        try {
            document = TwPdfDocument::open_file(file, Empty::accept);
        } catch (const TwPdfError &e) {
            const QString text = u"Open PDF file '"_s % shown % u"' failed<br>type: TwPdfError"_s %
                                 u"<br>value: "_s % e.message().toHtmlEscaped() %
                                 u"<br>Probably not a PDF file."_s;
            tell(store_hooks::msgWarn(text), text);
            return;
        }
    }

    // The wrapper opens quietly; while the document is shown MuPDF reports what it
    // meets in a page, except while a page is only measured.
    document->set_error_printing(true);
    m_document = std::move(document);
    m_current_file = file;
    m_page_count = m_document->page_count();
    m_current_page = page - 1;
    announce_count();
    refresh(false);
}

void PDFViewer::announce_count()
{
    emit sig_pdf_changed(m_page_count);
    m_bus->emit_signal(name(media_signals::sig_pdf_changed), {m_page_count});
}

void PDFViewer::announce_page()
{
    emit sig_pdf_page_changed(m_current_page + 1);
    m_bus->emit_signal(name(media_signals::sig_pdf_page_changed), {m_current_page + 1});
}

void PDFViewer::change_pdf_page(int page)
{
    m_current_page = page;
    refresh(true);
}

void PDFViewer::page_slider_changed(int page)
{
    m_current_page = page;
    refresh(true);
}

void PDFViewer::first_page()
{
    m_current_page = 0;
    refresh(true);
}

void PDFViewer::next_page()
{
    if (m_current_page + 1 >= m_page_count)
        return;
    ++m_current_page;
    refresh(true);
    // Once the new image is laid out, so that the bar's range is that of the page.
    QTimer::singleShot(0, this, &PDFViewer::scroll_to_top);
}

void PDFViewer::previous_page(bool scroll_to_bottom_flag)
{
    if (m_current_page - 1 < 0)
        return;
    --m_current_page;
    refresh(true);
    if (scroll_to_bottom_flag)
        QTimer::singleShot(0, this, &PDFViewer::scroll_to_bottom);
}

void PDFViewer::last_page()
{
    m_current_page = m_page_count - 1;
    refresh(true);
}

void PDFViewer::fit_h()
{
    m_fit = pdf_view::fit_width.toString();
    refresh(true);
}

void PDFViewer::fit_v()
{
    m_fit = pdf_view::fit_height.toString();
    refresh(true);
}

void PDFViewer::fit_b()
{
    m_fit = pdf_view::fit_both.toString();
    refresh(true);
}

void PDFViewer::zoom_in()
{
    zoom_by(pdf_view::zoom_in_step);
}

void PDFViewer::zoom_out()
{
    zoom_by(pdf_view::zoom_out_step);
}

void PDFViewer::zoom_by(double step)
{
    const double zoom = m_zoom * step;
    // Only a page on screen can be measured; before that the factor is only kept,
    // and the render that comes caps it.
    if (step > 1.0) {
        if (const std::optional<QSizeF> page = current_page_size();
            page && !pdf_view::within_render_cap(*page, zoom))
            return;
    }
    m_zoom = zoom;
    m_fit = pdf_view::fit_user.toString();
    refresh(true);
}

void PDFViewer::set_state(const QString &fit, double zoom)
{
    m_fit = fit;
    m_zoom = zoom;
    QTimer::singleShot(0, this, [this] { refresh(true); });
}

bool PDFViewer::current_page_inside() const
{
    return m_current_page >= 0 && m_current_page < m_page_count;
}

std::optional<QSizeF> PDFViewer::current_page_size() const
{
    if (!m_document || !current_page_inside())
        return std::nullopt;
    // Measuring is no reason to print: the render that follows reports what is wrong.
    const bool printing = m_document->error_printing();
    m_document->set_error_printing(false);
    std::optional<QSizeF> size;
    try {
        size = m_document->page_rect(m_current_page).size();
    } catch (const TwPdfError &) {
    }
    m_document->set_error_printing(printing);
    return size;
}

QSize PDFViewer::measured_viewport()
{
    // The area left when both bars take their room, whether they are needed or
    // not: a fit that needs no bar must not make one appear. A visible scroll area
    // lays itself out again at each change of policy.
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QSize size = m_scroll_area->viewport()->size();
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return size;
}

std::optional<double> PDFViewer::get_zoom_from_fit()
{
    const QSize viewport = measured_viewport();
    const std::optional<QSizeF> page = current_page_size();
    if (!page || !(page->width() > 0.0) || !(page->height() > 0.0))
        return std::nullopt;
    const double zoom = pdf_view::fit_zoom(m_fit, QSizeF(viewport), *page, m_zoom);
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return std::nullopt;
    const double capped = pdf_view::capped_zoom(*page, zoom);
    if (m_fit != pdf_view::fit_user)
        m_zoom = capped;
    return capped;
}

QImage PDFViewer::get_image()
{
    const std::optional<double> zoom = get_zoom_from_fit();
    if (!zoom)
        return {};
    try {
        return m_document->render_matrix(m_current_page, QTransform::fromScale(*zoom, *zoom));
    } catch (const TwPdfError &) {
        return {};
    }
}

void PDFViewer::refresh(bool send_signal)
{
    if (!m_document)
        return;
    if (!current_page_inside()) {
        m_label->setText(pdf_view::out_of_range_text(m_current_page, m_page_count));
        return;
    }
    const QImage image = get_image();
    if (image.isNull()) {
        m_label->setText(pdf_view::render_failed_text(m_current_page));
        return;
    }
    m_label->setPixmap(QPixmap::fromImage(image));
    emit page_changed_signal(m_current_page);
    if (send_signal)
        announce_page();
}

void PDFViewer::refresh_size()
{
    if (!m_document || !current_page_inside())
        return;
    const QImage image = get_image();
    if (!image.isNull())
        m_label->setPixmap(QPixmap::fromImage(image));
}

void PDFViewer::scroll_to_top()
{
    m_scroll_area->verticalScrollBar()->setValue(0);
}

void PDFViewer::scroll_to_bottom()
{
    QScrollBar *bar = m_scroll_area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void PDFViewer::scroll_by_fraction(double fraction)
{
    QScrollBar *bar = m_scroll_area->verticalScrollBar();
    const int step = static_cast<int>(bar->pageStep() * std::abs(fraction));
    if (fraction > 0.0) {
        if (bar->value() == bar->maximum())
            next_page();
        else
            bar->setValue(bar->value() + step);
    } else {
        if (bar->value() == bar->minimum())
            previous_page(true);
        else
            bar->setValue(bar->value() - step);
    }
}

void PDFViewer::mark_gui_initialized()
{
    m_gui_initialized = true;
}

void PDFViewer::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    event->accept();
}

void PDFViewer::enterEvent(QEnterEvent *event)
{
    // The keys act as soon as the pointer is over the page, whoever had the focus.
    setFocus();
    QWidget::enterEvent(event);
}

void PDFViewer::keyPressEvent(QKeyEvent *event)
{
    using pdf_view::KeyAction;
    switch (pdf_view::key_action(event->key(), event->modifiers())) {
    case KeyAction::PassOn:
        QWidget::keyPressEvent(event);
        return;
    case KeyAction::Swallow:
        break;
    case KeyAction::ScrollForward:
        scroll_by_fraction(0.25);
        break;
    case KeyAction::ScrollBack:
        scroll_by_fraction(-0.25);
        break;
    case KeyAction::ToggleFullscreen:
        m_bus->emit_signal(name(media_signals::sig_toggle_fullscreen));
        break;
    case KeyAction::ToggleFit:
        if (m_fit == pdf_view::fit_width)
            fit_v();
        else
            fit_h();
        break;
    case KeyAction::FirstPage:
        first_page();
        break;
    case KeyAction::PreviousPage:
        previous_page(false);
        break;
    case KeyAction::NextPage:
        next_page();
        break;
    case KeyAction::LastPage:
        last_page();
        break;
    case KeyAction::FitHeight:
        fit_v();
        break;
    case KeyAction::FitWidth:
        fit_h();
        break;
    case KeyAction::FitBoth:
        fit_b();
        break;
    }
    event->accept();
}

void PDFViewer::wheelEvent(QWheelEvent *event)
{
    // Only the steps that the scroll area's bar cannot take arrive here: the page
    // has been scrolled to its end in that direction, or fits whole.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    if (delta > 0)
        previous_page(true);
    else
        next_page();
    event->accept();
}

void PDFViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window's first layout resizes the viewer several times; only the resizes
    // after it render.
    if (m_gui_initialized)
        refresh_size();
}

void PDFViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_prep_gui_initialized) {
        m_prep_gui_initialized = false;
        QTimer::singleShot(100, this, &PDFViewer::mark_gui_initialized);
    }
}
