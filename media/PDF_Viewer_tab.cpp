// The Viewer tab, the viewer controls and the zoom window of the PDF_Viewer module.

#include "media/PDF_Viewer.h"
#include "media/tw_metadata_panel.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_style.h"
#include "media/media_signals.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

template <class T> T &store_service(T *service, const char *what)
{
    if (!service)
        throw TracedError(u"The Viewer tab needs "_s % QString::fromLatin1(what) %
                          u", and the Store holds none"_s);
    return *service;
}

// The main window, once the start-up has put it into the Store (as a widget or a
// main window pointer); until then nothing.
QWidget *main_window()
{
    const Value window = Store().get(u"window"_s);
    if (QWidget *widget = window.object_as<QWidget *>())
        return widget;
    return window.object_as<QMainWindow *>();
}

// The zoom window's keys live in the program's settings file, beside those of the
// main window and the show-once flags.
QSettings settings_file()
{
    return QSettings(myMessageOnce::settings_file(), QSettings::IniFormat);
}

bool reads_true(const QSettings &settings, const QString &key)
{
    return settings.value(key).toString() == u"true"_s;
}

struct ButtonRow {
    const char16_t *object_name;
    const char16_t *icon;
    void (PDFControls::*signal)();
};

// The row, left to right.
const ButtonRow button_rows[] = {
    {u"first_button", u":NIcons/go-first-view-page.svg", &PDFControls::first_page_clicked},
    {u"prev_button", u":NIcons/zoom-previous.svg", &PDFControls::previous_page_clicked},
    {u"next_button", u":NIcons/zoom-next.svg", &PDFControls::next_page_clicked},
    {u"last_button", u":NIcons/go-last-view.svg", &PDFControls::last_page_clicked},
    {u"fit_h_button", u":NIcons/zoom-fit-width.svg", &PDFControls::fit_h_clicked},
    {u"fit_v_button", u":NIcons/zoom-fit-height.svg", &PDFControls::fit_v_clicked},
    {u"zoom_out_button", u":NIcons/view-zoom-out-symbolic.svg", &PDFControls::zoom_out_clicked},
    {u"zoom_in_button", u":NIcons/view-zoom-in-symbolic.svg", &PDFControls::zoom_in_clicked},
    {u"fullscreen_button", u":NIcons/view-fullscreen.svg", &PDFControls::fullscreen_clicked},
};

const QString icon_group = u"pdf"_s;
constexpr QSize icon_size(32, 32);

// The metadata panel has a module of its own; until it stands beside this one, a
// blank panel of its name and width holds its place in the control column, taking
// the column's height as the panel's boxes will.
QWidget *make_metadata_panel()
{
    return new TW_Metadata_Panel;
}

} // namespace

// ---- PDFControls ----------------------------------------------------------------

PDFControls::PDFControls(QWidget *parent) : QWidget(parent)
{
    FB &fb = store_service(Store().fb(), "the utilities");
    SigMan &bus = store_service(Store().sigman(), "the bus");

    m_button_layout = new QHBoxLayout(this);
    m_button_layout->setContentsMargins(0, 4, 0, 4);
    m_button_layout->setSpacing(5);
    m_button_layout->setAlignment(Qt::AlignLeft);
    for (const ButtonRow &row : button_rows) {
        auto *button = new QPushButton(this);
        button->setObjectName(name(row.object_name));
        m_button_layout->addWidget(button);
        fb.registerSvgIcon(button, name(row.icon), icon_size, icon_group);
        connect(button, &QPushButton::clicked, this, row.signal);
        m_buttons.push_back(button);
    }

    bus.register_slot(
        name(media_signals::slot_pdf_appearance),
        BusSlot::of(u"pdf_appearance"_s, {u"theme"_s}, [this](const QVariantList &args) {
            pdf_appearance(args.value(0).toString());
        }));
}

void PDFControls::pdf_appearance(const QString &theme)
{
    const QString color = tw_style::getOneStyle(theme, u"qwidget_text"_s);
    if (FB *fb = Store().fb())
        fb->updateSvgIcons(color, icon_group);
}

// ---- makeFullScreenPdfWindow ----------------------------------------------------

makeFullScreenPdfWindow::makeFullScreenPdfWindow(PDFViewer *viewer,
                                                 RestoreCallback restore_callback)
    : QMainWindow(nullptr)
{
    setWindowFlag(Qt::Window);
    setWindowTitle(u"PDF Viewer Window"_s);
    setCentralWidget(viewer);
    const QSettings settings = settings_file();
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (settings.contains(name(geometry_key)))
        restoreGeometry(settings.value(name(geometry_key)).toByteArray());
    else
        resize(480, 640);
    if (settings.contains(name(state_key)))
        restoreState(settings.value(name(state_key)).toByteArray());
    if (reads_true(settings, name(fullscreen_key)))
        showFullScreen();
    else if (reads_true(settings, name(maximized_key)))
        showMaximized();
    m_pdf_viewer = viewer;
    m_restore_callback = std::move(restore_callback);
    // Once the window is shown and laid out, so that a fit measures the window and
    // not the tab.
    QTimer::singleShot(0, viewer, [viewer] { viewer->refresh(true); });
}

makeFullScreenPdfWindow::~makeFullScreenPdfWindow()
{
    // A window destroyed without a close (its tab going first) must not take the
    // viewer with it.
    hand_back();
}

void makeFullScreenPdfWindow::exit_fullscreen()
{
    close();
}

void makeFullScreenPdfWindow::hand_back()
{
    if (!m_pdf_viewer || centralWidget() != m_pdf_viewer)
        return;
    PDFViewer *viewer = m_pdf_viewer;
    takeCentralWidget();
    if (m_restore_callback)
        m_restore_callback(viewer);
}

void makeFullScreenPdfWindow::closeEvent(QCloseEvent *event)
{
    hand_back();
    if (isVisible()) {
        QSettings settings = settings_file();
        settings.setValue(name(geometry_key), saveGeometry());
        settings.setValue(name(maximized_key), isMaximized());
        settings.setValue(name(fullscreen_key), isFullScreen());
        settings.setValue(name(state_key), saveState());
    }
    if (QWidget *window = main_window()) {
        window->raise();
        window->activateWindow();
        window->setFocus();
    }
    QMainWindow::closeEvent(event);
}

// ---- Viewer_Tab -----------------------------------------------------------------

Viewer_Tab::Viewer_Tab(QWidget *parent)
    : QWidget(parent), m_bus(&store_service(Store().sigman(), "the bus"))
{
    m_pdf_viewer = new PDFViewer(this);
    m_pdf_viewer_layout = new QVBoxLayout;
    m_pdf_viewer_layout->addWidget(m_pdf_viewer);

    auto *controls = new PDFControls(this);
    controls->setObjectName(u"pdfViewerControls"_s);

    QWidget *metadata = make_metadata_panel();
    metadata->setParent(this);
    metadata->setObjectName(u"metadataPanel"_s);
    const Const *constants = Store().constants();
    metadata->setFixedWidth(constants ? constants->metaDataPanelWidth : Const().metaDataPanelWidth);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(8);
    column->addWidget(controls, 0, Qt::AlignLeft);
    column->addWidget(metadata, 0, Qt::AlignLeft);

    m_viewer_layout = new QHBoxLayout;
    m_viewer_layout->setContentsMargins(0, 0, 0, 0);
    m_viewer_layout->setSpacing(0);
    m_viewer_layout->addLayout(column);
    m_viewer_layout->addLayout(m_pdf_viewer_layout);
    setLayout(m_viewer_layout);

    PDFViewer *viewer = m_pdf_viewer;
    connect(controls, &PDFControls::first_page_clicked, viewer, &PDFViewer::first_page);
    connect(controls, &PDFControls::previous_page_clicked, viewer,
            [viewer] { viewer->previous_page(); });
    connect(controls, &PDFControls::next_page_clicked, viewer, &PDFViewer::next_page);
    connect(controls, &PDFControls::last_page_clicked, viewer, &PDFViewer::last_page);
    connect(controls, &PDFControls::fit_h_clicked, viewer, &PDFViewer::fit_h);
    connect(controls, &PDFControls::fit_v_clicked, viewer, &PDFViewer::fit_v);
    connect(controls, &PDFControls::zoom_out_clicked, viewer, &PDFViewer::zoom_out);
    connect(controls, &PDFControls::zoom_in_clicked, viewer, &PDFViewer::zoom_in);
    connect(controls, &PDFControls::fullscreen_clicked, this, &Viewer_Tab::slot_do_fullscreen);

    // Each slot runs the method of its own name.
    const auto slot = [this](const char16_t *slot_name, void (Viewer_Tab::*run)()) {
        m_bus->register_slot(name(slot_name),
                             BusSlot::of(name(slot_name), [this, run] { (this->*run)(); }));
    };
    slot(media_signals::slot_toggle_fullscreen, &Viewer_Tab::slot_toggle_fullscreen);
    slot(media_signals::slot_do_fullscreen, &Viewer_Tab::slot_do_fullscreen);
    slot(media_signals::slot_exit_fullscreen, &Viewer_Tab::slot_exit_fullscreen);
    slot(media_signals::slot_fullscreen_button_clicked,
         &Viewer_Tab::slot_fullscreen_button_clicked);

    m_fullscreen_mode = false;
}

Viewer_Tab::~Viewer_Tab()
{
    // The viewer is the tab's: an open zoom window gives it up before it goes, and
    // the viewer goes with the tab, once, with nothing announced any more.
    if (m_fullscreen_window && m_fullscreen_window->centralWidget() == m_pdf_viewer) {
        m_fullscreen_window->takeCentralWidget();
        delete m_pdf_viewer;
    }
    m_fullscreen_window.reset();
}

void Viewer_Tab::do_fullscreen()
{
    m_fullscreen_mode = true;
    std::tie(m_fit, m_zoom) = m_pdf_viewer->get_state();
    m_pdf_viewer_layout->removeWidget(m_pdf_viewer);
    // The window of the opening before, closed since, goes now.
    m_fullscreen_window = std::make_unique<makeFullScreenPdfWindow>(
        m_pdf_viewer, [this](PDFViewer *viewer) { restore_callback(viewer); });
    m_fullscreen_window->setFocusPolicy(Qt::StrongFocus);
    m_fullscreen_window->show();
    m_bus->emit_signal(name(media_signals::sig_announce_do_fullscreen));
}

void Viewer_Tab::restore_callback(PDFViewer *viewer)
{
    m_fullscreen_mode = false;
    m_pdf_viewer_layout->addWidget(viewer);
    // A fit or zoom chosen in the window is the window's: the tab gets its own back.
    viewer->set_state(m_fit, m_zoom);
    m_bus->emit_signal(name(media_signals::sig_announce_exit_fullscreen));
}

void Viewer_Tab::slot_toggle_fullscreen()
{
    if (!m_fullscreen_mode) {
        do_fullscreen();
        return;
    }
    m_fullscreen_mode = false;
    m_fullscreen_window->exit_fullscreen();
}

void Viewer_Tab::slot_do_fullscreen()
{
    if (!m_fullscreen_mode)
        do_fullscreen();
}

void Viewer_Tab::slot_exit_fullscreen()
{
    if (!m_fullscreen_mode)
        return;
    m_fullscreen_mode = false;
    m_fullscreen_window->exit_fullscreen();
}

void Viewer_Tab::slot_fullscreen_button_clicked()
{
    if (!m_fullscreen_mode)
        return;
    m_fullscreen_window->raise();
    m_fullscreen_window->activateWindow();
    m_fullscreen_window->setFocus();
    m_pdf_viewer->setFocus();
}
