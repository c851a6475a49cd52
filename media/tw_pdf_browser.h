#pragma once

// The cover browser: the "Cover Browser" tab's grid of book covers, the first page
// of every PDF below the folders chosen for it, eight to a row, each with a badge
// of its book's index-entry count. A press on a cover opens the book. Covers are
// rendered only when the user asks (the Database menu's build, or the bus slot
// slot_make_thumbnails) and kept as PNG files in the thumbnail folder, so that a
// start only has to read small images.
//
// A large library must not slow the start or fill the memory: the constructor only
// lists the PDFs and the thumbnail folder, never decodes an image; the grid is laid
// out while the browser is on screen, and a cover's pixels are read from its file
// when its label comes into view (or near it). A cover held in memory is one
// 200-pixel-wide image (about 0.2 MB) plus the label's scaled copy.

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QGridLayout;
class QScrollArea;
class SigMan;

namespace tw_pdf_browser {

inline constexpr int THUMBNAIL_WIDTH = 200;
inline constexpr int GRID_COLUMNS = 8;
inline constexpr double THUMBNAIL_DPI = 150.0;

// The thumbnail file name of a listed PDF path: the MD5 of its UTF-8 bytes as 32
// lower-case hexadecimal digits, then ".png".
QString thumbnail_name(const QString &listed_path);

// The width limit of a cover in a browser this wide: one ninth, not rounded, so
// that eight covers and the gaps fit.
double column_width(int browser_width);

// The size a cover of `cover` pixels gets in a column that wide: the cover's own
// when it fits (covers are never enlarged), else the column width with the fraction
// dropped and the height in proportion.
QSize shown_size(const QSize &cover, double column_width);

// Grid cell (row, column) of the n-th cover placed.
inline std::pair<int, int> grid_cell(int n)
{
    return {n / GRID_COLUMNS, n % GRID_COLUMNS};
}

// Every file at any depth below the folder whose name ends in ".pdf" in any case
// (hidden files and links to files included, links to folders not entered), with
// forward slashes, in code-point order of the whole path. A missing folder gives
// nothing.
QStringList scan_pdfs(const QString &folder);

// The listing of all configured folders in display order: for each folder (an
// empty entry stands for the root) its sorted PDFs; and each listed path's path
// relative to the root, as the canonical-to-file map stores it.
struct Listing {
    QStringList files;
    QHash<QString, QString> relative;
};
Listing list_pdfs(const QString &root, const QStringList &folders);

// The badge's text for an index count: none for no count or 0.
std::optional<QString> badge_text(std::optional<int> count);
// Paints the badge into the bottom right corner of the cover.
void add_text_to_pixmap(QImage &cover, const QString &text);

} // namespace tw_pdf_browser

// One cover in the grid; a left press announces its PDF.
class PDFThumbnailLabel : public QLabel {
    Q_OBJECT
public:
    PDFThumbnailLabel(const QString &pdf_path, SigMan *bus, QWidget *parent = nullptr);
    const QString &pdf_path() const { return m_pdf_path; }
    // False while the label holds its place without the cover's pixels.
    bool has_cover() const { return m_has_cover; }
    void set_cover(const QPixmap &pixmap);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_pdf_path;
    SigMan *m_bus = nullptr;
    bool m_has_cover = false;
};

class PDF_Browser : public QWidget {
    Q_OBJECT
public:
    // Registers slot_make_thumbnails, makes the thumbnail folder when it is missing
    // (a folder that cannot be made is reported, and the browser then runs without
    // one), lists the PDFs and notes which have a thumbnail file.
    explicit PDF_Browser(QWidget *parent = nullptr);
    ~PDF_Browser() override;

    // What the Database menu's entry and slot_make_thumbnails start: renders every
    // listed PDF again, one per timer step, placing each cover as it comes. A
    // request while a build runs starts the build over.
    void make_thumbnails();
    bool building() const { return m_building; }

    // The thumbnail folder, or the empty text when there is none to use.
    const QString &cache_dir() const { return m_cache_dir; }
    QString get_cache_path(const QString &pdf_path) const;
    const QStringList &pdf_files() const { return m_pdf_files; }
    const QHash<QString, QString> &pdf_ppaths() const { return m_pdf_ppaths; }
    // The listed PDFs that have a cover (held or in the thumbnail folder).
    bool has_cover(const QString &pdf_path) const { return m_covers.contains(pdf_path); }
    // How many covers' pixels are in memory now.
    int decoded_covers() const;
    const QList<PDFThumbnailLabel *> &labels() const { return m_labels; }
    QLabel *no_thumbnails_label() const { return m_hint; }
    QScrollArea *scroll_area() const { return m_scroll; }
    QGridLayout *grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Cover {
        QSize size;     // known once the file's header or the render was read
        QPixmap pixmap; // null until its pixels are needed
    };

    void get_pdf_files();
    void note_cached_covers();
    void populate_grid(int width);
    void clear_grid_layout();
    PDFThumbnailLabel *place_label(const QString &pdf_path, const Cover &cover, double column,
                                   int index);
    // The covers of the labels in or near the view, read from their files.
    void schedule_visible_load();
    void load_visible_covers();
    bool load_cover_pixels(const QString &pdf_path, Cover &cover);
    QPixmap label_pixmap(const Cover &cover, const QSize &shown) const;

    void start_thumbnail_generation(int generation);
    void add_next_thumbnail(int generation);
    void end_build();
    std::optional<QImage> render_pdf_first_page(const QString &pdf_path);

    SigMan *m_bus = nullptr;
    QString m_cache_dir;
    QStringList m_pdf_files;
    QHash<QString, QString> m_pdf_ppaths;
    QHash<QString, Cover> m_covers;
    QList<PDFThumbnailLabel *> m_labels;
    QLabel *m_hint = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_container = nullptr;
    QGridLayout *m_grid = nullptr;

    // The grid waits for the browser to be on screen: a start with the tab hidden
    // lays nothing out.
    bool m_layout_pending = false;
    bool m_load_scheduled = false;

    // The running build.
    bool m_building = false;
    int m_generation = 0;
    int m_placed = 0;
    double m_column_width = 0;
    qsizetype m_pdf_iter = 0;
    QStringList m_build_placed;
};
