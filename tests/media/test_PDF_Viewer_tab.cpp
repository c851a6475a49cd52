// The Viewer tab, its nine control buttons and the zoom window, on the offscreen
// platform. Each case builds the tab in a window of its own on a bus of its own,
// with the names that the key filter and the application-wide holder would
// register, connected as the application's wiring connects them; the zoom
// window's keys are read back from the settings file as values.

#include "media/PDF_Viewer.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_utils.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "core/tw_style.h"
#include "media/media_signals.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/bus_spy.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

const QStringList button_names = {
    u"first_button"_s,    u"prev_button"_s,    u"next_button"_s,
    u"last_button"_s,     u"fit_h_button"_s,   u"fit_v_button"_s,
    u"zoom_out_button"_s, u"zoom_in_button"_s, u"fullscreen_button"_s,
};

QVariant setting(const QString &key)
{
    return QSettings(myMessageOnce::settings_file(), QSettings::IniFormat).value(key);
}

} // namespace

class TestPdfViewerTab : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    QString m_five; // five pages of 200 x 300 points

    std::unique_ptr<SigMan> m_bus;
    std::unique_ptr<QWidget> m_main;
    Viewer_Tab *m_tab = nullptr;
    std::unique_ptr<BusSpy> m_opened;
    std::unique_ptr<BusSpy> m_closed;
    std::unique_ptr<BusSpy> m_pages;

    PDFViewer *viewer() const { return m_tab->pdf_viewer(); }
    makeFullScreenPdfWindow *window() const { return m_tab->fullscreen_window(); }
    QPushButton *button(const QString &object_name) const
    {
        return m_tab->findChild<QPushButton *>(object_name);
    }
    // Where the viewer is: the zoom window, or the tab.
    bool viewer_in_window() const
    {
        return window() && viewer()->window() == window() && viewer()->parent() == window();
    }
    int shown() const
    {
        const QPixmap pixmap = viewer()->label()->pixmap();
        return pixmap.isNull() ? -1
                               : tw_test::marked_page(pixmap.toImage(), viewer()->zoom(),
                                                      viewer()->page_count());
    }
    QScrollBar *bar() const { return viewer()->scroll_area()->verticalScrollBar(); }
    // Lets the deferred renders and the layouts they start run to their end: on a
    // loaded machine 30 ms of wall time may pass in a single round of events.
    static void settle()
    {
        QTest::qWait(30);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    void emit_request(const char16_t *signal) { m_bus->emit_signal(name(signal)); }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        m_five = m_dir.filePath(u"five.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_five, QList<QSizeF>(5, QSizeF(200, 300))));
    }

    void init()
    {
        // The keys of an earlier case (or run) would place the first window.
        QFile::remove(myMessageOnce::settings_file());
        m_bus = std::make_unique<SigMan>();
        Store().set_service(u"sigman"_s, m_bus.get());
        for (const char16_t *signal :
             {media_signals::sig_toggle_fullscreen, media_signals::sig_do_fullscreen,
              media_signals::sig_exit_fullscreen, media_signals::sig_fullscreen_button_clicked,
              media_signals::sig_announce_do_fullscreen,
              media_signals::sig_announce_exit_fullscreen})
            m_bus->register_signal(name(signal), PayloadKinds{});
        m_bus->register_signal(QString::fromUtf16(core_signals::sig_appearance),
                               {PayloadKind::Object});

        m_main = std::make_unique<QWidget>();
        m_main->resize(900, 600);
        auto *layout = new QVBoxLayout(m_main.get());
        m_tab = new Viewer_Tab;
        layout->addWidget(m_tab);

        const std::pair<const char16_t *, const char16_t *> wiring[] = {
            {media_signals::sig_toggle_fullscreen, media_signals::slot_toggle_fullscreen},
            {media_signals::sig_do_fullscreen, media_signals::slot_do_fullscreen},
            {media_signals::sig_exit_fullscreen, media_signals::slot_exit_fullscreen},
            {media_signals::sig_fullscreen_button_clicked,
             media_signals::slot_fullscreen_button_clicked},
            {core_signals::sig_appearance, media_signals::slot_pdf_appearance},
        };
        for (const auto &[signal, slot] : wiring)
            m_bus->connect(name(signal), name(slot));
        m_opened =
            std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_announce_do_fullscreen), 0);
        m_closed =
            std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_announce_exit_fullscreen), 0);
        m_pages = std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_pdf_page_changed));

        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        viewer()->load_pdf(std::nullopt, m_five, 3);
        QCOMPARE(shown(), 2);
    }

    void cleanup()
    {
        m_main.reset();
        m_tab = nullptr;
        m_opened.reset();
        m_closed.reset();
        m_pages.reset();
        Store().set(u"window"_s, Value());
        Store().set_service(u"sigman"_s, &m_services.sigman());
        m_bus.reset();
    }

    void layout_of_the_tab()
    {
        auto *controls = m_tab->findChild<PDFControls *>(u"pdfViewerControls"_s);
        QVERIFY(controls);
        QStringList names;
        for (QPushButton *b : controls->buttons()) {
            names << b->objectName();
            QVERIFY(b->text().isEmpty() && b->toolTip().isEmpty());
            // No icon before the first tint.
            QVERIFY(b->icon().isNull());
        }
        QCOMPARE(names, button_names);
        auto *panel = m_tab->findChild<QWidget *>(u"metadataPanel"_s);
        QVERIFY(panel);
        QCOMPARE(panel->width(), 250);
        QCOMPARE(panel->minimumWidth(), panel->maximumWidth());
        // The column at the left, the viewer at the right.
        QVERIFY(controls->mapTo(m_tab, QPoint()).x() < viewer()->mapTo(m_tab, QPoint()).x());
        QVERIFY(panel->mapTo(m_tab, QPoint()).y() > controls->mapTo(m_tab, QPoint()).y());
        QCOMPARE(viewer()->parent(), m_tab);
        QVERIFY(!m_tab->fullscreen_mode());
        QVERIFY(!window());
    }

    // Eight of the buttons, from page 3 of 5 at a factor of 3 (a page taller than the
    // view); the ninth opens the window (below).
    void nine_buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page"); // the page shown after, 0-based
        QTest::addColumn<QString>("fit");
        QTest::addColumn<double>("zoom");    // 0: whatever the fit gives
        QTest::addColumn<QString>("scroll"); // where the bar is once it has settled
        QTest::newRow("first") << u"first_button"_s << 0 << u"User"_s << 3.0 << u"kept"_s;
        QTest::newRow("previous") << u"prev_button"_s << 1 << u"User"_s << 3.0 << u"bottom"_s;
        QTest::newRow("next") << u"next_button"_s << 3 << u"User"_s << 3.0 << u"top"_s;
        QTest::newRow("last") << u"last_button"_s << 4 << u"User"_s << 3.0 << u"kept"_s;
        QTest::newRow("fit width") << u"fit_h_button"_s << 2 << u"Width"_s << 0.0 << u"any"_s;
        QTest::newRow("fit height") << u"fit_v_button"_s << 2 << u"Height"_s << 0.0 << u"any"_s;
        QTest::newRow("zoom out") << u"zoom_out_button"_s << 2 << u"User"_s
                                  << 3.0 * pdf_view::zoom_out_step << u"any"_s;
        QTest::newRow("zoom in") << u"zoom_in_button"_s << 2 << u"User"_s << 3.0 * 1.2 << u"any"_s;
    }
    void nine_buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QFETCH(QString, fit);
        QFETCH(double, zoom);
        QFETCH(QString, scroll);
        viewer()->set_state(u"User"_s, 3.0);
        settle();
        QTRY_VERIFY(bar()->maximum() > 100);
        bar()->setValue(50);
        m_pages->calls.clear();

        QTest::mouseClick(this->button(button), Qt::LeftButton);
        QCOMPARE(shown(), page);
        QCOMPARE(m_pages->firsts(), QVariantList{page + 1});
        QCOMPARE(viewer()->fit(), fit);
        if (zoom > 0)
            QCOMPARE(viewer()->zoom(), zoom);
        settle();
        if (scroll == u"kept"_s)
            QCOMPARE(bar()->value(), 50);
        else if (scroll == u"top"_s)
            QCOMPARE(bar()->value(), 0);
        else if (scroll == u"bottom"_s)
            QCOMPARE(bar()->value(), bar()->maximum());
        QVERIFY(!window());
    }

    void window_button_opens_once()
    {
        QTest::mouseClick(button(u"fullscreen_button"_s), Qt::LeftButton);
        QVERIFY(m_tab->fullscreen_mode());
        QVERIFY(viewer_in_window());
        makeFullScreenPdfWindow *first = window();
        // While it is open the button, and the request to open, do nothing.
        QTest::mouseClick(button(u"fullscreen_button"_s), Qt::LeftButton);
        emit_request(media_signals::sig_do_fullscreen);
        QCOMPARE(window(), first);
        QCOMPARE(m_opened->count(), 1);
        QCOMPARE(m_closed->count(), 0);
    }

    // The Down key in the viewer opens the window and closes it again, with one
    // announcement each; the first window, with no keys stored, is 480 x 640.
    void down_opens_and_closes()
    {
        QTest::keyClick(viewer(), Qt::Key_Down);
        QVERIFY(m_tab->fullscreen_mode());
        QVERIFY(viewer_in_window());
        QCOMPARE(window()->windowTitle(), u"PDF Viewer Window"_s);
        QVERIFY(window()->isVisible());
        QCOMPARE(window()->size(), QSize(480, 640));
        QVERIFY(!window()->isMaximized() && !window()->isFullScreen());
        QCOMPARE(window()->minimumSize(), QSize(1, 1));
        QCOMPARE(m_opened->count(), 1);
        // Once laid out, the viewer renders its page for the window and says so.
        QTRY_COMPARE(m_pages->firsts(), QVariantList{3});
        QCOMPARE(shown(), 2);

        QTest::keyClick(viewer(), Qt::Key_Down);
        QVERIFY(!m_tab->fullscreen_mode());
        QCOMPARE(viewer()->parent(), m_tab);
        QVERIFY(!window()->isVisible());
        QCOMPARE(m_opened->count(), 1);
        QCOMPARE(m_closed->count(), 1);
        QTRY_VERIFY(viewer()->isVisible());
        QTRY_COMPARE(m_pages->count(), 2);
        QCOMPARE(shown(), 2);
    }

    // The four keys are written at a close and read at the next opening: the size
    // and place come back, and so do the maximised and full-screen states.
    void geometry_is_stored_and_comes_back()
    {
        emit_request(media_signals::sig_toggle_fullscreen);
        window()->resize(700, 520);
        window()->move(40, 30);
        settle();
        const QRect placed = window()->geometry();
        window()->close();
        QCOMPARE(m_closed->count(), 1);
        QVERIFY(!setting(u"PDF-geometry"_s).toByteArray().isEmpty());
        QVERIFY(!setting(u"PDF-windowState"_s).toByteArray().isEmpty());
        QCOMPARE(setting(u"PDF-isMaximized"_s).toString(), u"false"_s);
        QCOMPARE(setting(u"PDF-isFullScreen"_s).toString(), u"false"_s);

        emit_request(media_signals::sig_toggle_fullscreen);
        QCOMPARE(window()->geometry(), placed);
        window()->showMaximized();
        settle();
        emit_request(media_signals::sig_exit_fullscreen);
        QCOMPARE(setting(u"PDF-isMaximized"_s).toString(), u"true"_s);
        QCOMPARE(setting(u"PDF-isFullScreen"_s).toString(), u"false"_s);

        emit_request(media_signals::sig_do_fullscreen);
        QVERIFY(window()->isMaximized());
        window()->showFullScreen();
        settle();
        emit_request(media_signals::sig_toggle_fullscreen);
        QCOMPARE(setting(u"PDF-isFullScreen"_s).toString(), u"true"_s);
        emit_request(media_signals::sig_toggle_fullscreen);
        QVERIFY(window()->isFullScreen());
        QCOMPARE(m_opened->count(), 4);
        QCOMPARE(m_closed->count(), 3);
    }

    void flag_keys_as_text_data()
    {
        QTest::addColumn<QString>("maximized");
        QTest::addColumn<QString>("fullscreen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both true: full screen") << u"true"_s << u"true"_s << u"full screen"_s;
        QTest::newRow("maximised") << u"true"_s << u"false"_s << u"maximised"_s;
        QTest::newRow("not the text true") << u"yes"_s << u"1"_s << u"normal"_s;
    }
    void flag_keys_as_text()
    {
        QFETCH(QString, maximized);
        QFETCH(QString, fullscreen);
        QFETCH(QString, shown);
        {
            QSettings settings(myMessageOnce::settings_file(), QSettings::IniFormat);
            settings.setValue(u"PDF-isMaximized"_s, maximized);
            settings.setValue(u"PDF-isFullScreen"_s, fullscreen);
        }
        m_tab->do_fullscreen();
        QCOMPARE(window()->isFullScreen(), shown == u"full screen"_s);
        QCOMPARE(window()->isMaximized(), shown == u"maximised"_s);
        QVERIFY(window()->isVisible());
        // No geometry stored: the first size.
        if (shown == u"normal"_s)
            QCOMPARE(window()->size(), QSize(480, 640));
    }

    // What was chosen in the window stays there: back in the tab the viewer has
    // the fit and factor it had before, for the tab's size, on the page turned to.
    void fit_and_zoom_come_back()
    {
        viewer()->fit_h();
        const double tab_zoom = viewer()->zoom();
        emit_request(media_signals::sig_toggle_fullscreen);
        settle();
        viewer()->zoom_in();
        viewer()->fit_v();
        viewer()->next_page();
        QCOMPARE(viewer()->fit(), u"Height"_s);
        emit_request(media_signals::sig_toggle_fullscreen);
        QCOMPARE(viewer()->get_state(), std::make_pair(u"Width"_s, tab_zoom));
        m_pages->calls.clear();
        settle();
        QCOMPARE(m_pages->firsts(), QVariantList{4});
        QCOMPARE(shown(), 3);
        QVERIFY(qAbs(viewer()->zoom() - tab_zoom) < 1e-9);
    }

    void requests_in_each_state()
    {
        // Closed: exit and bring-to-front do nothing, and make no window.
        emit_request(media_signals::sig_exit_fullscreen);
        emit_request(media_signals::sig_fullscreen_button_clicked);
        QVERIFY(!window());
        QCOMPARE(m_closed->count(), 0);

        emit_request(media_signals::sig_do_fullscreen);
        QVERIFY(viewer_in_window());
        // Open: the bring-to-front request leaves it open, the viewer focused.
        emit_request(media_signals::sig_fullscreen_button_clicked);
        QVERIFY(window()->isVisible());
        QVERIFY(m_tab->fullscreen_mode());
        QTRY_VERIFY(viewer()->hasFocus());
        // The tab's buttons drive the viewer in the window.
        m_pages->calls.clear();
        QTest::mouseClick(button(u"next_button"_s), Qt::LeftButton);
        QCOMPARE(m_pages->firsts(), QVariantList{4});
        QVERIFY(viewer_in_window());

        emit_request(media_signals::sig_exit_fullscreen);
        QCOMPARE(viewer()->parent(), m_tab);
        QCOMPARE(m_opened->count(), 1);
        QCOMPARE(m_closed->count(), 1);
        emit_request(media_signals::sig_exit_fullscreen);
        QCOMPARE(m_closed->count(), 1);
    }

    // Closing by the window's own close button is a closing like any other; it
    // raises and activates the main window once there is one in the Store.
    void close_button_raises_the_main_window()
    {
        m_tab->do_fullscreen();
        QApplication::setActiveWindow(window());
        // No main window yet: the close goes through all the same.
        window()->close();
        QCOMPARE(m_closed->count(), 1);
        QCOMPARE(viewer()->parent(), m_tab);

        Store().set(u"window"_s, Value::object(m_main.get()));
        m_tab->do_fullscreen();
        QApplication::setActiveWindow(window());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        QVERIFY(window()->close());
        QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
        QCOMPARE(m_closed->count(), 2);
    }

    // A window that is closed while hidden writes nothing.
    void hidden_window_writes_no_keys()
    {
        m_tab->do_fullscreen();
        window()->hide();
        emit_request(media_signals::sig_exit_fullscreen);
        QCOMPARE(viewer()->parent(), m_tab);
        QVERIFY(!setting(u"PDF-geometry"_s).isValid());
        QCOMPARE(m_closed->count(), 1);
    }

    // The tab going while the window is open takes the viewer with it, once.
    void tab_destroyed_with_the_window_open()
    {
        m_tab->do_fullscreen();
        QPointer<PDFViewer> held = viewer();
        QPointer<makeFullScreenPdfWindow> open = window();
        m_main.reset();
        m_tab = nullptr;
        QVERIFY(!held);
        QVERIFY(!open);
    }

    void appearance_tints_the_nine_icons_only()
    {
        QPushButton other;
        Store().fb()->registerSvgIcon(&other, u":NIcons/view-fullscreen.svg"_s, QSize(32, 32),
                                      u"aud"_s);
        m_bus->emit_signal(QString::fromUtf16(core_signals::sig_appearance), {u"Dark"_s});
        const QString colour = tw_style::getOneStyle(u"Dark"_s, u"qwidget_text"_s);
        for (const QString &b : button_names) {
            const QIcon icon = button(b)->icon();
            QVERIFY2(!icon.isNull(), qPrintable(b));
            const QImage image = icon.pixmap(QSize(32, 32)).toImage();
            bool drawn = false;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255) {
                        QColor c = image.pixelColor(x, y);
                        QCOMPARE(c.name(), QColor(colour).name());
                        drawn = true;
                    }
            QVERIFY2(drawn, qPrintable(b));
        }
        QVERIFY(other.icon().isNull());
    }
};

QTEST_MAIN(TestPdfViewerTab)
#include "test_PDF_Viewer_tab.moc"
