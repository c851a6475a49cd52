#pragma once

// The page viewer and its Viewer tab: PDFViewer shows one page of one PDF at a time
// in a scroll area, with the page slider PDFSlider at its left; Viewer_Tab sets the
// viewer controls PDFControls and the metadata panel beside it, and moves the viewer
// into its zoom window makeFullScreenPdfWindow and back.
//
// The decisions of the viewer that need no widget (which factor a fit gives, how
// large a render may be, what a key does) are plain functions in pdf_view, so that
// a test can check them as tables.

#include <QMainWindow>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;
class SigMan;
class TwPdfDocument;

namespace pdf_view {

// The fit modes, as get_state and set_state name them.
inline constexpr QStringView fit_width = u"Width";
inline constexpr QStringView fit_height = u"Height";
inline constexpr QStringView fit_both = u"Both";
inline constexpr QStringView fit_user = u"User";

// Each zoom step multiplies the factor by one of these; the second is the double
// nearest to 1 / 1.2, so a step in and a step out from 1 give 1 again.
inline constexpr double zoom_in_step = 1.2;
inline constexpr double zoom_out_step = 0.8333333333333334;

// The factor (pixels per point) that a fit mode gives for a page of `page` points
// in a viewport of `viewport` pixels: "Width" fits the width, "Height" the height,
// "Both" the smaller of the two; "User" (and any other text) keeps `zoom`.
double fit_zoom(const QString &fit, const QSizeF &viewport, const QSizeF &page, double zoom);

// At least the pixels of a render of the page at the factor (MuPDF rounds the
// image out to whole pixels), so a factor that passes this test renders.
qint64 render_pixels(const QSizeF &page, double zoom);
bool within_render_cap(const QSizeF &page, double zoom);
// The factor itself when it stays within the cap, else the largest that does.
double capped_zoom(const QSizeF &page, double zoom);

// What a key press does in the viewer. A key acts only without modifiers or with
// the keypad modifier alone; with any other modifier it is swallowed, so that it
// neither acts nor reaches the parent widgets. PassOn hands it on.
enum class KeyAction {
    PassOn,
    Swallow,
    ScrollForward,
    ScrollBack,
    ToggleFullscreen,
    ToggleFit,
    FirstPage,
    PreviousPage,
    NextPage,
    LastPage,
    FitHeight,
    FitWidth,
    FitBoth,
};
KeyAction key_action(int key, Qt::KeyboardModifiers modifiers);

// The label's texts in place of a page.
QString out_of_range_text(int page_index, int page_count);
QString render_failed_text(int page_index);
inline constexpr QStringView no_file_text = u"No PDF file loaded";

} // namespace pdf_view

// The vertical page slider at the viewer's left: a scroll bar whose range is the
// document's pages (0-based) and whose value follows the page shown. Only a drag of
// the handle turns a page; a click in the trough or the wheel over the bar moves
// its value and turns none.
class PDFSlider : public QWidget {
    Q_OBJECT
public:
    explicit PDFSlider(QWidget *parent = nullptr, bool vertical = false);
    QScrollBar *page_slider() const { return m_page_slider; }

    void page_changed(int page);
    // The range becomes 0 to count - 1 (0 to 0 for a document without pages, so
    // that the bottom of the range never leaves 0).
    void pdf_changed(int page_count);

signals:
    // The value the user dragged the handle to.
    void page_slider_changed(int page);

private:
    QScrollBar *m_page_slider = nullptr;
};

// The application's one page viewer. It registers its bus names in its constructor
// (the bus refuses a second registration), takes the bus from the Store, and keeps
// every error of opening or rendering to itself: a box or a text in place of the
// page, never an exception.
class PDFViewer : public QWidget {
    Q_OBJECT
public:
    explicit PDFViewer(QWidget *parent = nullptr);
    ~PDFViewer() override;
    PDFViewer(const PDFViewer &) = delete;
    PDFViewer &operator=(const PDFViewer &) = delete;

    // Opens the document and shows the 1-based page. With `stream` the bytes are the
    // document and `file` names it; without, `file` is read. A load that fails shows
    // its box and changes nothing.
    void load_pdf(const std::optional<QByteArray> &stream, const QString &file, int page);
    void change_pdf_page(int page);
    void page_slider_changed(int page);
    void first_page();
    void next_page();
    void previous_page(bool scroll_to_bottom_flag = true);
    void last_page();
    void fit_h();
    void fit_v();
    void fit_b();
    // A step that would make the current page's render pass the pixel cap changes
    // nothing and announces nothing.
    void zoom_in();
    void zoom_out();
    std::pair<QString, double> get_state() const { return {m_fit, m_zoom}; }
    // Sets both, then renders, announcing, once the event loop runs again.
    void set_state(const QString &fit, double zoom);
    void refresh(bool send_signal);
    void refresh_size();
    void scroll_to_top();
    void scroll_to_bottom();

    // What the viewer holds, for its tab and for tests.
    bool has_document() const { return static_cast<bool>(m_document); }
    const QString &current_file() const { return m_current_file; }
    int page_count() const { return m_page_count; }
    int current_page() const { return m_current_page; }
    const QString &fit() const { return m_fit; }
    double zoom() const { return m_zoom; }
    bool gui_initialized() const { return m_gui_initialized; }
    bool prep_gui_initialized() const { return m_prep_gui_initialized; }
    QLabel *label() const { return m_label; }
    QScrollArea *scroll_area() const { return m_scroll_area; }
    PDFSlider *slider() const { return m_slider; }

signals:
    void sig_pdf_changed(int page_count);
    void sig_pdf_page_changed(int page);
    void page_changed_signal(int page);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void announce_count();
    void announce_page();
    // The measured viewport with both scroll bars taking their room.
    QSize measured_viewport();
    // The factor of the next render of the current page, stored in the fit modes;
    // nothing when the page cannot be measured.
    std::optional<double> get_zoom_from_fit();
    QImage get_image();
    bool current_page_inside() const;
    std::optional<QSizeF> current_page_size() const;
    void scroll_by_fraction(double fraction);
    void zoom_by(double step);
    void mark_gui_initialized();

    SigMan *m_bus = nullptr;
    std::unique_ptr<TwPdfDocument> m_document;
    QString m_current_file;
    int m_page_count = 0;
    int m_current_page = 0;
    QString m_fit;
    double m_zoom = 1.0;
    bool m_prep_gui_initialized = true;
    bool m_gui_initialized = false;

    PDFSlider *m_slider = nullptr;
    QScrollArea *m_scroll_area = nullptr;
    QLabel *m_label = nullptr;
};

// One row of nine icon buttons that drive the viewer. The buttons get their icons
// at the first tint of the group "pdf".
class PDFControls : public QWidget {
    Q_OBJECT
public:
    explicit PDFControls(QWidget *parent = nullptr);

    // Re-tints the nine icons in the theme's text colour.
    void pdf_appearance(const QString &theme);
    // In the order of the row.
    const std::vector<QPushButton *> &buttons() const { return m_buttons; }

signals:
    void first_page_clicked();
    void next_page_clicked();
    void previous_page_clicked();
    void last_page_clicked();
    void fit_h_clicked();
    void fit_v_clicked();
    void zoom_in_clicked();
    void zoom_out_clicked();
    void fullscreen_clicked();

private:
    QHBoxLayout *m_button_layout = nullptr;
    std::vector<QPushButton *> m_buttons;
};

// The zoom window: a top-level window of its own that holds the viewer while it is
// open, at the size and place where the last one closed. Closing it in any way
// hands the viewer back first, so closing or destroying it never destroys the
// viewer.
class makeFullScreenPdfWindow : public QMainWindow {
    Q_OBJECT
public:
    using RestoreCallback = std::function<void(PDFViewer *)>;
    makeFullScreenPdfWindow(PDFViewer *viewer, RestoreCallback restore_callback);
    ~makeFullScreenPdfWindow() override;

    void exit_fullscreen();

    // The settings keys of the zoom window.
    static constexpr char16_t geometry_key[] = u"PDF-geometry";
    static constexpr char16_t maximized_key[] = u"PDF-isMaximized";
    static constexpr char16_t fullscreen_key[] = u"PDF-isFullScreen";
    static constexpr char16_t state_key[] = u"PDF-windowState";

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Takes the viewer out of the window and hands it to the restore operation.
    void hand_back();

    QPointer<PDFViewer> m_pdf_viewer;
    RestoreCallback m_restore_callback;
};

// The page of the main tab "Viewer": the control column (controls above the
// metadata panel) at the left, the viewer at the right, and the zoom window.
class Viewer_Tab : public QWidget {
    Q_OBJECT
public:
    explicit Viewer_Tab(QWidget *parent = nullptr);
    ~Viewer_Tab() override;

    PDFViewer *pdf_viewer() const { return m_pdf_viewer; }
    bool fullscreen_mode() const { return m_fullscreen_mode; }
    // The window of the latest opening; it is shown only while fullscreen_mode.
    makeFullScreenPdfWindow *fullscreen_window() const { return m_fullscreen_window.get(); }

    void do_fullscreen();
    void restore_callback(PDFViewer *viewer);

    void slot_toggle_fullscreen();
    void slot_do_fullscreen();
    void slot_exit_fullscreen();
    void slot_fullscreen_button_clicked();

private:
    SigMan *m_bus = nullptr;
    PDFViewer *m_pdf_viewer = nullptr;
    QVBoxLayout *m_pdf_viewer_layout = nullptr;
    QHBoxLayout *m_viewer_layout = nullptr;
    bool m_fullscreen_mode = false;
    std::unique_ptr<makeFullScreenPdfWindow> m_fullscreen_window;
    QString m_fit;
    double m_zoom = 1.0;
};
