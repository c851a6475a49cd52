#include "media/tw_pdf_browser.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_pdf.h"
#include "media/media_signals.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

namespace ms = media_signals;

QString bus_name(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

const Config *config()
{
    return Store().conf();
}

QString setting_text(const QString &key)
{
    const Config *conf = config();
    return conf ? conf->val_text(key) : QString();
}

// The gap between two build steps: long enough for the window to repaint and take
// input between renders.
constexpr int build_step_ms = 30;

// Labels this far beyond the view (in view heights) get their pixels too, so that a
// scroll by a screen shows covers at once.
constexpr double preload_views = 1.0;

} // namespace

// ---- tw_pdf_browser ---------------------------------------------------------------

QString tw_pdf_browser::thumbnail_name(const QString &listed_path)
{
    const QByteArray digest =
        QCryptographicHash::hash(listed_path.toUtf8(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(digest) % u".png"_s;
}

double tw_pdf_browser::column_width(int browser_width)
{
    return static_cast<double>(browser_width) / (GRID_COLUMNS + 1);
}

QSize tw_pdf_browser::shown_size(const QSize &cover, double column)
{
    if (cover.width() <= 0 || cover.width() <= column)
        return cover;
    const int width = std::max(1, static_cast<int>(std::floor(column)));
    const int height = std::max(
        1,
        static_cast<int>(std::lround(static_cast<double>(cover.height()) * width / cover.width())));
    return {width, height};
}

QStringList tw_pdf_browser::scan_pdfs(const QString &folder)
{
    // Files and links to files, hidden ones too; without FollowSymlinks the
    // iterator does not enter a link to a folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    std::vector<std::pair<std::u32string, QString>> found;
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().endsWith(u".pdf"_s, Qt::CaseInsensitive))
            found.emplace_back(path.toStdU32String(), path);
    }
    // Code-point order: UTF-16 order would put characters beyond the first plane
    // before some of the first.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    out.reserve(static_cast<qsizetype>(found.size()));
    for (auto &entry : found)
        out << std::move(entry.second);
    return out;
}

tw_pdf_browser::Listing tw_pdf_browser::list_pdfs(const QString &root, const QStringList &folders)
{
    Listing listing;
    const QString base = QDir::fromNativeSeparators(root);
    for (const QString &entry : folders) {
        // The folder is the root joined with the entry as written, not cleaned: the
        // listed paths name the thumbnail files (by their MD5), so an entry such as
        // "." or "Books/../Books" keeps the names its covers were stored under.
        const QString folder =
            entry.isEmpty() ? base : base % u'/' % QDir::fromNativeSeparators(entry);
        const QString clean_base = QDir::cleanPath(base);
        const QString prefix = clean_base.endsWith(u'/') ? clean_base : clean_base % u'/';
        for (const QString &path : scan_pdfs(folder)) {
            listing.files << path;
            const QString clean = QDir::cleanPath(path);
            listing.relative.insert(path, clean.startsWith(prefix)
                                              ? clean.mid(prefix.size())
                                              : QDir(clean_base).relativeFilePath(clean));
        }
    }
    return listing;
}

std::optional<QString> tw_pdf_browser::badge_text(std::optional<int> count)
{
    if (!count || *count == 0)
        return std::nullopt;
    return u"Index: "_s % QString::number(*count);
}

void tw_pdf_browser::add_text_to_pixmap(QImage &cover, const QString &badge)
{
    constexpr int pad_x = 12;
    constexpr int pad_y = 4;
    constexpr int margin = 10;
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font(u"Arial"_s, 16);
    painter.setFont(font);
    const QRect bounds = painter.fontMetrics().boundingRect(badge);
    const int w = bounds.width();
    const int h = bounds.height();
    const QRect box(cover.width() - (w + 2 * pad_x) - margin,
                    cover.height() - (h + 2 * pad_y) - margin, w + 2 * pad_x, h + 2 * pad_y);
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    painter.setPen(QColor(u"#c00000"_s));
    painter.drawText(QRect(box.left() + pad_x, box.top() + pad_y, w + 10, h),
                     Qt::AlignLeft | Qt::AlignTop, badge);
}

// ---- PDFThumbnailLabel --------------------------------------------------------------

PDFThumbnailLabel::PDFThumbnailLabel(const QString &pdf_path, SigMan *bus, QWidget *parent)
    : QLabel(parent), m_pdf_path(pdf_path), m_bus(bus)
{
    setToolTip(QFileInfo(pdf_path).fileName());
}

void PDFThumbnailLabel::set_cover(const QPixmap &pixmap)
{
    setPixmap(pixmap);
    m_has_cover = true;
}

void PDFThumbnailLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_bus) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_bus->emit_signal(bus_name(ms::sig_music_browser_clicked),
                       {QDir::fromNativeSeparators(m_pdf_path)});
}

// ---- PDF_Browser ----------------------------------------------------------------------

PDF_Browser::PDF_Browser(QWidget *parent) : QWidget(parent), m_bus(Store().sigman())
{
    if (!m_bus)
        throw TracedError(u"The cover browser is built before the bus"_s);
    m_bus->register_slot(bus_name(ms::slot_make_thumbnails),
                         BusSlot::of(u"slot_make_thumbnails"_s, [this] { make_thumbnails(); }));

    // An empty setting means the default folder: the user data directory would
    // otherwise fill with PNG files.
    QString dir = setting_text(u"thumbnail_dir"_s);
    if (dir.isEmpty() && config())
        dir = Config::join_path(config()->userdatadir, u"Thumbnails"_s);
    if (!dir.isEmpty() && QDir().mkpath(dir) && QFileInfo(dir).isDir()) {
        m_cache_dir = dir;
    } else {
        // Without a folder the browser still shows what a build renders, for this
        // run; the start goes on.
        store_hooks::msgWarn(u"Cannot make the cover browser's thumbnail folder '"_s %
                             dir.toHtmlEscaped() % u"'; covers built in this run are not kept."_s);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_container = new QWidget;
    m_grid = new QGridLayout(m_container);
    // Covers stand from the top left, however few there are.
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_container);
    layout->addWidget(m_scroll);
    m_hint = new QLabel(u"No cover browser thumbnails.\n"
                        "Please configure the 'Folders to show in Cover Browser' option and be "
                        "sure that\n"
                        "the 'Root of music files' option is configured. Then: \n"
                        "'Database->Build Cover Browser Thumbnails'"_s,
                        this);
    layout->addWidget(m_hint);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { schedule_visible_load(); });

    get_pdf_files();
    note_cached_covers();
    if (!m_covers.isEmpty())
        m_hint->hide();
}

PDF_Browser::~PDF_Browser()
{
    if (m_building)
        QApplication::restoreOverrideCursor();
}

QString PDF_Browser::get_cache_path(const QString &pdf_path) const
{
    if (m_cache_dir.isEmpty())
        return {};
    return m_cache_dir % u'/' % tw_pdf_browser::thumbnail_name(pdf_path);
}

int PDF_Browser::decoded_covers() const
{
    return static_cast<int>(std::count_if(m_covers.cbegin(), m_covers.cend(),
                                          [](const Cover &c) { return !c.pixmap.isNull(); }));
}

void PDF_Browser::get_pdf_files()
{
    const Config *conf = config();
    const QString root = setting_text(u"music_file_root"_s);
    const QStringList folders = conf ? conf->val_list(u"browser_folders"_s) : QStringList();
    tw_pdf_browser::Listing listing = tw_pdf_browser::list_pdfs(root, folders);
    m_pdf_files = std::move(listing.files);
    m_pdf_ppaths = std::move(listing.relative);
}

void PDF_Browser::note_cached_covers()
{
    // One listing of the folder instead of a look-up per PDF; the images are read
    // when they are shown.
    if (m_cache_dir.isEmpty())
        return;
    const QStringList names = QDir(m_cache_dir).entryList({u"*.png"_s}, QDir::Files);
    const QSet<QString> present(names.cbegin(), names.cend());
    for (const QString &path : std::as_const(m_pdf_files)) {
        if (!m_covers.contains(path) && present.contains(tw_pdf_browser::thumbnail_name(path)))
            m_covers.insert(path, Cover{});
    }
}

void PDF_Browser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        populate_grid(width());
    else
        m_layout_pending = true;
}

void PDF_Browser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_layout_pending) {
        m_layout_pending = false;
        populate_grid(width());
    }
}

void PDF_Browser::clear_grid_layout()
{
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_labels.clear();
}

PDFThumbnailLabel *PDF_Browser::place_label(const QString &pdf_path, const Cover &cover,
                                            double column, int index)
{
    auto *label = new PDFThumbnailLabel(pdf_path, m_bus, m_container);
    const QSize shown = tw_pdf_browser::shown_size(cover.size, column);
    label->setFixedSize(shown);
    if (!cover.pixmap.isNull())
        label->set_cover(label_pixmap(cover, shown));
    const auto [row, col] = tw_pdf_browser::grid_cell(index);
    m_grid->addWidget(label, row, col);
    m_labels << label;
    return label;
}

void PDF_Browser::populate_grid(int browser_width)
{
    clear_grid_layout();
    const double column = tw_pdf_browser::column_width(browser_width);
    int index = 0;
    if (m_building) {
        // A build shows what it has made so far and goes on from there, so that no
        // two covers share a cell.
        m_column_width = column;
        for (const QString &path : std::as_const(m_build_placed))
            place_label(path, m_covers[path], column, index++);
        m_placed = index;
        schedule_visible_load();
        return;
    }
    for (const QString &path : std::as_const(m_pdf_files)) {
        auto it = m_covers.find(path);
        if (it == m_covers.end())
            continue;
        if (!it->size.isValid()) {
            // The header is enough to hold the cover's place; a file that is no
            // readable image gives no cover.
            QImageReader reader(get_cache_path(path), "png");
            const QSize size = reader.size();
            if (!size.isValid()) {
                m_covers.erase(it);
                continue;
            }
            it->size = size;
        }
        place_label(path, *it, column, index++);
    }
    schedule_visible_load();
}

void PDF_Browser::schedule_visible_load()
{
    if (m_load_scheduled)
        return;
    m_load_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_load_scheduled = false;
        load_visible_covers();
    });
}

void PDF_Browser::load_visible_covers()
{
    if (m_labels.isEmpty() || !isVisible())
        return;
    const QWidget *viewport = m_scroll->viewport();
    // The scroll area gives the container its height only when it handles the
    // layout's request; until then every label would seem to be in view.
    m_grid->activate();
    const QSize needed = m_container->minimumSizeHint().expandedTo(viewport->size());
    if (m_container->height() < needed.height()) {
        m_container->resize(std::max(m_container->width(), needed.width()), needed.height());
        m_grid->activate();
    }
    const int reach = static_cast<int>(viewport->height() * preload_views);
    const QPoint origin = m_container->mapFrom(viewport, QPoint(0, 0));
    const QRect wanted(origin.x(), origin.y() - reach, viewport->width(),
                       viewport->height() + 2 * reach);
    // Labels are in display order, so those on screen come before those below.
    for (PDFThumbnailLabel *label : std::as_const(m_labels)) {
        if (label->has_cover() || !label->geometry().intersects(wanted))
            continue;
        auto it = m_covers.find(label->pdf_path());
        if (it == m_covers.end() || !load_cover_pixels(label->pdf_path(), *it))
            continue;
        label->set_cover(label_pixmap(*it, label->size()));
    }
}

bool PDF_Browser::load_cover_pixels(const QString &pdf_path, Cover &cover)
{
    if (!cover.pixmap.isNull())
        return true;
    QImage image(get_cache_path(pdf_path), "png");
    if (image.isNull())
        return false;
    cover.size = image.size();
    cover.pixmap = QPixmap::fromImage(std::move(image));
    return true;
}

QPixmap PDF_Browser::label_pixmap(const Cover &cover, const QSize &shown) const
{
    if (shown == cover.pixmap.size())
        return cover.pixmap;
    return cover.pixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PDF_Browser::make_thumbnails()
{
    // A second request starts over; the first one's next step sees that it is no
    // longer the current build and ends without a word.
    if (!m_building)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_building = true;
    const int generation = ++m_generation;
    get_pdf_files();
    if (!m_pdf_files.isEmpty())
        m_hint->hide();
    QCoreApplication::processEvents();
    QTimer::singleShot(0, this, [this, generation] { start_thumbnail_generation(generation); });
}

void PDF_Browser::start_thumbnail_generation(int generation)
{
    if (generation != m_generation)
        return;
    store_hooks::selectTab(MT::Browser);
    m_bus->emit_signal(bus_name(core_signals::sig_search_results),
                       {u"Building browser thumbnails"_s});
    clear_grid_layout();
    m_build_placed.clear();
    m_placed = 0;
    // The same width rule as every layout, so that the build's covers do not
    // change size at the next one.
    m_column_width = tw_pdf_browser::column_width(width());
    m_pdf_iter = 0;
    add_next_thumbnail(generation);
}

void PDF_Browser::add_next_thumbnail(int generation)
{
    if (generation != m_generation || !m_building)
        return;
    if (m_pdf_iter >= m_pdf_files.size()) {
        end_build();
        return;
    }
    const QString path = m_pdf_files.at(m_pdf_iter++);
    if (std::optional<QImage> image = render_pdf_first_page(path)) {
        Cover cover{image->size(), QPixmap::fromImage(std::move(*image))};
        m_covers.insert(path, cover);
        m_build_placed << path;
        place_label(path, cover, m_column_width, m_placed++);
        m_grid->activate();
        m_container->adjustSize();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    QTimer::singleShot(build_step_ms, this, [this, generation] { add_next_thumbnail(generation); });
}

void PDF_Browser::end_build()
{
    m_building = false;
    m_build_placed.clear();
    QApplication::restoreOverrideCursor();
    m_bus->emit_signal(bus_name(core_signals::sig_search_results),
                       {u"Build browser thumbnails completed"_s});
}

std::optional<QImage> PDF_Browser::render_pdf_first_page(const QString &pdf_path)
{
    QImage page;
    try {
        const std::unique_ptr<TwPdfDocument> document = TwPdfDocument::open_file(pdf_path);
        page = document->render_dpi(0, tw_pdf_browser::THUMBNAIL_DPI);
    } catch (const TwPdfError &e) {
        store_hooks::msgWarn(u"File "_s % pdf_path.toHtmlEscaped() %
                             u" appears corrupted, type: 'TwPdfError', value: '"_s %
                             e.message().toHtmlEscaped() % u"', ignoring"_s);
        return std::nullopt;
    }
    QImage cover = page.scaledToWidth(tw_pdf_browser::THUMBNAIL_WIDTH, Qt::SmoothTransformation);

    std::optional<int> count;
    if (FB *fb = Store().fb()) {
        try {
            count = fb->get_index_count_from_file(m_pdf_ppaths.value(pdf_path)).first;
        } catch (const DbError &) {
            // Without a database there is nothing to count; the cover goes without a
            // badge.
        }
    }
    if (const std::optional<QString> badge = tw_pdf_browser::badge_text(count))
        tw_pdf_browser::add_text_to_pixmap(cover, *badge);

    const QString file = get_cache_path(pdf_path);
    if (!file.isEmpty()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A cover that cannot be kept is still shown in this run.
        if (cover.save(&buffer, "PNG"))
            (void)tw_io::try_save_file(file, png);
    }
    return cover;
}
