// The page viewer on the offscreen platform, on PDFs the test writes: marked pages
// of known sizes (QPdfWriter), full-page JPEG scans and a PDF without pages. Each
// case gets a bus of its own (the viewer registers its names once per bus) and a
// shown viewer in a window of a fixed size; the viewer's announcements are heard
// as bus slots would hear them.

#include "media/PDF_Viewer.h"

#include "core/SignalManager.h"
#include "core/SignalRecorder.h"
#include "core/Store.h"
#include "core/tw_pdf.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "tests/support/bus_spy.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using pdf_view::KeyAction;
using tw_test::BusSpy;
using tw_test::MessageBox;
using tw_test::MessageRecorder;

Q_DECLARE_METATYPE(pdf_view::KeyAction)

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The window that holds the viewer; it notes the key presses that reach it, that
// is, those the viewer handed on.
class Host : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        event->accept();
    }
};

// The viewport as the fit measures it: both bars taking their room.
QSize measured_viewport(QScrollArea *area)
{
    const auto horizontal = area->horizontalScrollBarPolicy();
    const auto vertical = area->verticalScrollBarPolicy();
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QSize size = area->viewport()->size();
    area->setHorizontalScrollBarPolicy(horizontal);
    area->setVerticalScrollBarPolicy(vertical);
    return size;
}

QWheelEvent wheel_event(QWidget *target, int delta)
{
    const QPointF at = QRectF(target->rect()).center();
    return QWheelEvent(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

// A wheel step over the page. A wheel event that the test sends is not spontaneous,
// and Qt hands such an event to no parent; so the step goes where a real one goes
// first, the scroll area's viewport (whose bar takes it while it can move), and,
// when nothing took it, on to the viewer, as the application would pass it.
void wheel_over_page(PDFViewer *viewer, int delta)
{
    QWidget *viewport = viewer->scroll_area()->viewport();
    QWheelEvent event = wheel_event(viewport, delta);
    QApplication::sendEvent(viewport, &event);
    if (!event.isAccepted()) {
        QWheelEvent passed = wheel_event(viewer, delta);
        QApplication::sendEvent(viewer, &passed);
    }
}

void wheel(QWidget *target, int delta)
{
    QWheelEvent event = wheel_event(target, delta);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestPdfViewer : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    QString m_three; // three pages of 200 x 300 points
    QString m_five;  // five pages of 200 x 300 points
    QString m_mixed; // a wide page (400 x 100) and a tall one (100 x 400)
    QString m_small; // one page of 10 x 10 points
    QString m_scan;  // two full-page JPEG scans on Letter pages

    std::unique_ptr<SigMan> m_bus;
    std::unique_ptr<Host> m_host;
    PDFViewer *m_viewer = nullptr;
    std::unique_ptr<BusSpy> m_counts;
    std::unique_ptr<BusSpy> m_pages;
    std::unique_ptr<BusSpy> m_toggles;
    std::unique_ptr<MessageRecorder> m_warn;
    std::unique_ptr<MessageRecorder> m_info;

    // A fresh bus with the names that others register (the key filter's toggle),
    // and a new viewer in its window, shown or not.
    void make_viewer(bool show)
    {
        m_bus = std::make_unique<SigMan>();
        Store().set_service(u"sigman"_s, m_bus.get());
        m_bus->register_signal(name(media_signals::sig_toggle_fullscreen), PayloadKinds{});
        m_host = std::make_unique<Host>();
        m_host->resize(500, 400);
        auto *layout = new QVBoxLayout(m_host.get());
        m_viewer = new PDFViewer;
        layout->addWidget(m_viewer);
        m_counts = std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_pdf_changed));
        m_pages = std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_pdf_page_changed));
        m_toggles = std::make_unique<BusSpy>(*m_bus, name(media_signals::sig_toggle_fullscreen), 0);
        m_warn = std::make_unique<MessageRecorder>(MessageBox::warn);
        m_info = std::make_unique<MessageRecorder>(MessageBox::info);
        if (show) {
            m_host->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        }
    }

    void drop_viewer()
    {
        m_host.reset();
        m_viewer = nullptr;
        m_counts.reset();
        m_pages.reset();
        m_toggles.reset();
        m_warn.reset();
        m_info.reset();
        Store().set_service(u"sigman"_s, &m_services.sigman());
        m_bus.reset();
    }

    QLabel *label() const { return m_viewer->label(); }
    QScrollBar *bar() const { return m_viewer->scroll_area()->verticalScrollBar(); }
    QScrollBar *slider() const { return m_viewer->slider()->page_slider(); }

    // The page the label shows by its mark, or -1 when it shows none (a text).
    int shown() const
    {
        const QPixmap pixmap = label()->pixmap();
        if (pixmap.isNull())
            return -1;
        return tw_test::marked_page(pixmap.toImage(), m_viewer->zoom(), m_viewer->page_count());
    }
    QString text() const { return label()->pixmap().isNull() ? label()->text() : QString(); }
    QVariantList pages() const { return m_pages->firsts(); }

    void load(const QString &file, int page) { m_viewer->load_pdf(std::nullopt, file, page); }

    // Lets the deferred scrolls and renders run.
    // Lets the deferred renders and the layouts they start run to their end: on a
    // loaded machine 20 ms of wall time may pass in a single round of events.
    static void settle()
    {
        QTest::qWait(20);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        m_three = m_dir.filePath(u"three.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_three, {{200, 300}, {200, 300}, {200, 300}}));
        m_five = m_dir.filePath(u"five.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_five, QList<QSizeF>(5, QSizeF(200, 300))));
        m_mixed = m_dir.filePath(u"mixed.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_mixed, {{400, 100}, {100, 400}}));
        m_small = m_dir.filePath(u"small.pdf"_s);
        QVERIFY(tw_test::marked_pdf(m_small, {{48, 48}}));
        m_scan = m_dir.filePath(u"scan.pdf"_s);
        QFile scan(m_scan);
        QVERIFY(scan.open(QIODevice::WriteOnly));
        scan.write(tw_test::scan_pdf(
            {tw_test::synthetic_scan(850, 1100, 1), tw_test::synthetic_scan(850, 1100, 2)}));
    }

    void init() { make_viewer(true); }
    void cleanup() { drop_viewer(); }

    // ---- loading

    void empty_viewer()
    {
        QCOMPARE(text(), u"No PDF file loaded"_s);
        QVERIFY(!m_viewer->has_document());
        QCOMPARE(m_viewer->page_count(), 0);
        QCOMPARE(m_viewer->current_page(), 0);
        QCOMPARE(m_viewer->get_state(), std::make_pair(u"Both"_s, 1.0));
        QCOMPARE(m_viewer->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(slider()->objectName(), u"pageSlider"_s);
        QCOMPARE(slider()->orientation(), Qt::Vertical);
        QCOMPARE(slider()->value(), 1);
        QCOMPARE(slider()->maximum(), 100);
    }

    void load_from_file_and_memory_data()
    {
        QTest::addColumn<bool>("from_memory");
        QTest::newRow("file") << false;
        QTest::newRow("memory") << true;
    }
    void load_from_file_and_memory()
    {
        QFETCH(bool, from_memory);
        // What the slider and the label show when the count arrives: the slider,
        // connected first, already has its range; the page is not drawn yet.
        int maximum_then = -1;
        QString text_then;
        BusSpy heard(*m_bus, name(media_signals::sig_pdf_changed), 1, [&](const QVariantList &) {
            maximum_then = slider()->maximum();
            text_then = text();
        });
        if (from_memory)
            m_viewer->load_pdf(tw_test::read_bytes(m_three), u"memory name"_s, 1);
        else
            load(m_three, 1);
        QCOMPARE(m_counts->firsts(), QVariantList{3});
        QCOMPARE(maximum_then, 2);
        QCOMPARE(text_then, u"No PDF file loaded"_s);
        QCOMPARE(pages(), QVariantList());
        QCOMPARE(shown(), 0);
        QCOMPARE(m_viewer->current_file(), from_memory ? u"memory name"_s : m_three);
        QCOMPARE(m_viewer->current_page(), 0);
        QCOMPARE(slider()->minimum(), 0);
        QCOMPARE(slider()->maximum(), 2);
        QCOMPARE(slider()->value(), 0);
    }

    // The PDF handler's requests through the bus: the bytes as a stream (as a
    // recorded run replays them), as a byte string, or none.
    void load_and_page_requests_through_the_bus()
    {
        m_bus->register_signal(name(media_signals::sig_load_pdf),
                               {PayloadKind::Object, PayloadKind::Text, PayloadKind::Integer});
        m_bus->register_signal(name(media_signals::sig_change_pdf_page), {PayloadKind::Integer});
        m_bus->connect(name(media_signals::sig_load_pdf), name(media_signals::slot_load_pdf));
        m_bus->connect(name(media_signals::sig_change_pdf_page),
                       name(media_signals::slot_change_pdf_page));

        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(tw_test::read_bytes(m_five));
        buffer->open(QIODevice::ReadOnly);
        buffer->seek(10);
        m_bus->emit_signal(name(media_signals::sig_load_pdf),
                           {QVariant::fromValue(ByteStreamPtr(buffer)), u":/manual.pdf"_s, 2});
        QCOMPARE(m_viewer->current_file(), u":/manual.pdf"_s);
        QCOMPARE(shown(), 1);
        QCOMPARE(buffer->pos(), 10);

        m_bus->emit_signal(name(media_signals::sig_load_pdf),
                           {tw_test::read_bytes(m_three), u"bytes"_s, 3});
        QCOMPARE(shown(), 2);
        m_bus->emit_signal(name(media_signals::sig_load_pdf), {QVariant(), m_five, 4});
        QCOMPARE(shown(), 3);
        QCOMPARE(m_counts->firsts(), (QVariantList{5, 3, 5}));

        m_bus->emit_signal(name(media_signals::sig_change_pdf_page), {0});
        QCOMPARE(shown(), 0);
        QCOMPARE(pages(), QVariantList{1});
        QVERIFY(m_warn->texts.isEmpty());
    }

    // A temporary PDF is deleted by its maker as soon as its show returns.
    void deleted_file_still_renders()
    {
        const QString path = m_dir.filePath(u"temporary.pdf"_s);
        QVERIFY(QFile::copy(m_scan, path));
        load(path, 1);
        const QImage first = label()->pixmap().toImage();
        QVERIFY(!first.isNull());
        QVERIFY(QFile::remove(path));
        m_viewer->last_page();
        QCOMPARE(pages(), QVariantList{2});
        const QImage last = label()->pixmap().toImage();
        QVERIFY(!last.isNull());
        QVERIFY(last != first);
        // A full-page scan: the paper of the JPEG, not an empty white page.
        const QColor paper = last.pixelColor(last.width() / 2, last.height() - 4);
        QVERIFY2(paper.red() < 250, qPrintable(paper.name()));
    }

    void document_without_pages_data()
    {
        QTest::addColumn<bool>("from_memory");
        QTest::newRow("file") << false;
        QTest::newRow("memory") << true;
    }
    void document_without_pages()
    {
        QFETCH(bool, from_memory);
        const QString path = m_dir.filePath(u"none.pdf"_s);
        QVERIFY(tw_test::try_write_bytes(path, tw_test::empty_pdf()));
        if (from_memory)
            m_viewer->load_pdf(tw_test::empty_pdf(), path, 1);
        else
            load(path, 1);
        QCOMPARE(m_counts->firsts(), QVariantList{0});
        QCOMPARE(text(), u"Page '1' out of range '1' - '0'."_s);
        QCOMPARE(slider()->minimum(), 0);
        QCOMPARE(slider()->maximum(), 0);
        // Nothing to move to, and nothing breaks.
        m_viewer->next_page();
        m_viewer->last_page();
        QCOMPARE(text(), u"Page '0' out of range '1' - '0'."_s);
        m_viewer->zoom_in();
        QCOMPARE(pages(), QVariantList());
        QVERIFY(m_warn->texts.isEmpty());
        // The next document shows as usual.
        load(m_three, 1);
        QCOMPARE(shown(), 0);
        QCOMPARE(slider()->maximum(), 2);
    }

    void page_count_announced_once_per_load()
    {
        load(m_three, 1);
        load(m_five, 2);
        load(m_dir.filePath(u"missing.pdf"_s), 1);
        load(m_three, 3);
        QCOMPARE(m_counts->firsts(), (QVariantList{3, 5, 3}));
        QCOMPARE(pages(), QVariantList());
    }

    void out_of_range_data()
    {
        QTest::addColumn<int>("load_page");
        QTest::addColumn<QString>("expected");
        // What PageDown then does: one page on, while that is before the count.
        QTest::addColumn<QVariantList>("page_down");
        QTest::newRow("beyond") << 5 << u"Page '5' out of range '1' - '3'."_s << QVariantList();
        QTest::newRow("zero") << 0 << u"Page '0' out of range '1' - '3'."_s << QVariantList{1};
        QTest::newRow("negative") << -2 << u"Page '-2' out of range '1' - '3'."_s << QVariantList();
    }
    void out_of_range()
    {
        QFETCH(int, load_page);
        QFETCH(QString, expected);
        QFETCH(QVariantList, page_down);
        load(m_three, load_page);
        QCOMPARE(m_counts->firsts(), QVariantList{3});
        QCOMPARE(text(), expected);
        QCOMPARE(m_viewer->current_page(), load_page - 1);
        // The slider has its range, and keeps the value it had.
        QCOMPARE(slider()->maximum(), 2);
        QCOMPARE(slider()->value(), 1);
        QTest::keyClick(m_viewer, Qt::Key_PageDown);
        QCOMPARE(pages(), page_down);
        m_pages->calls.clear();
        QTest::keyClick(m_viewer, Qt::Key_Home);
        QCOMPARE(shown(), 0);
        QCOMPARE(pages(), QVariantList{1});
    }

    void change_request_out_of_range()
    {
        load(m_three, 2);
        m_viewer->change_pdf_page(9);
        QCOMPARE(text(), u"Page '10' out of range '1' - '3'."_s);
        QCOMPARE(m_viewer->current_page(), 9);
        QCOMPARE(slider()->value(), 1);
        m_viewer->change_pdf_page(-1);
        QCOMPARE(text(), u"Page '0' out of range '1' - '3'."_s);
        QCOMPARE(pages(), QVariantList());
        m_viewer->change_pdf_page(2);
        QCOMPARE(shown(), 2);
        QCOMPARE(pages(), QVariantList{3});
        QCOMPARE(slider()->value(), 2);
    }

    // Every failure shows its box and leaves what was on screen as it was.
    void failed_loads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // written to `file` unless null
        QTest::addColumn<bool>("as_stream");
        QTest::addColumn<QString>("box"); // "warn" or "info"
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        QTest::newRow("empty stream")
            << u"empty & stream.pdf"_s << QByteArray() << true << u"warn"_s
            << u"PDF file 'empty &amp; stream.pdf' not found (A)"_s << QString();
        QTest::newRow("stream of no PDF")
            << u"junk.pdf"_s << QByteArray("no PDF at all") << true << u"warn"_s
            << u"PDF file 'junk.pdf' not found (A)"_s << QString();
        QTest::newRow("missing file")
            << u"<missing>.pdf"_s << QByteArray() << false << u"warn"_s
            << u"PDF file '@/&lt;missing&gt;.pdf' not found (B)"_s << QString();
        QTest::newRow("a folder") << u"folder.pdf"_s << QByteArray("<dir>") << false << u"warn"_s
                                  << u"PDF file '@/folder.pdf' not found (B)"_s << QString();
        QTest::newRow("not .pdf") << u"notes.txt"_s << QByteArray("%PDF-1.4") << false << u"info"_s
                                  << u"File: @/notes.txt is not a .pdf file. Please select a .pdf "
                                     u"file"_s
                                  << QString();
        QTest::newRow("damaged") << u"damaged.pdf"_s << QByteArray("%PDF-1.4\n%%EOF\n") << false
                                 << u"warn"_s
                                 << u"Open PDF file '@/damaged.pdf' failed<br>type: TwPdfError"
                                    u"<br>value: '@/damaged.pdf' is no readable PDF: "_s
                                 << u"<br>Probably not a PDF file."_s;
    }
    void failed_loads()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, as_stream);
        QFETCH(QString, box);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        const QString folder = m_dir.filePath(u"failures"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = as_stream ? file : folder % u"/"_s % file;
        if (content == "<dir>")
            QVERIFY(QDir().mkpath(path));
        else if (!as_stream && !content.isNull())
            QVERIFY(tw_test::try_write_bytes(path, content));

        for (const bool loaded_before : {false, true}) {
            if (loaded_before) {
                load(m_three, 2);
                m_viewer->fit_h();
                m_viewer->zoom_in();
            }
            m_counts->calls.clear();
            m_pages->calls.clear();
            const QPixmap before = label()->pixmap();
            const QString text_before = label()->text();
            const auto state = m_viewer->get_state();
            const QString file_before = m_viewer->current_file();

            if (as_stream)
                m_viewer->load_pdf(content, path, 1);
            else
                load(path, 1);

            QStringList &texts = box == u"warn"_s ? m_warn->texts : m_info->texts;
            QCOMPARE(texts.size(), 1);
            const QString shown_text = texts.takeFirst();
            const QString want = QString(begins).replace(u'@', folder.toHtmlEscaped());
            QVERIFY2(shown_text.startsWith(want), qPrintable(shown_text));
            QVERIFY2(shown_text.endsWith(ends), qPrintable(shown_text));
            QVERIFY(m_warn->texts.isEmpty() && m_info->texts.isEmpty());

            QCOMPARE(m_counts->count(), 0);
            QCOMPARE(m_pages->count(), 0);
            QCOMPARE(m_viewer->current_file(), file_before);
            QCOMPARE(m_viewer->get_state(), state);
            QCOMPARE(label()->pixmap().cacheKey(), before.cacheKey());
            QCOMPARE(label()->text(), text_before);
            if (loaded_before) {
                QCOMPARE(m_viewer->page_count(), 3);
                QCOMPARE(m_viewer->current_page(), 1);
            } else {
                QVERIFY(!m_viewer->has_document());
                QCOMPARE(text(), u"No PDF file loaded"_s);
            }
        }
    }

    // Before any document, moves, fits, zooms and resizes only change the fields;
    // the first document is then shown at the factor they left.
    void empty_viewer_only_keeps_fields()
    {
        QTest::qWait(150);
        QTest::keyClick(m_viewer, Qt::Key_PageDown);
        QTest::keyClick(m_viewer, Qt::Key_End);
        QTest::keyClick(m_viewer, Qt::Key_H);
        m_host->resize(520, 420);
        settle();
        m_viewer->zoom_in();
        m_viewer->zoom_out();
        QCOMPARE(text(), u"No PDF file loaded"_s);
        QCOMPARE(pages(), QVariantList());
        // In, then out, from 1 is 1 exactly.
        QCOMPARE(m_viewer->get_state(), std::make_pair(u"User"_s, 1.0));
        load(m_three, 1);
        QCOMPARE(label()->pixmap().width(), 200);
        QCOMPARE(shown(), 0);
    }

    // ---- keys

    void key_table_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<KeyAction>("action");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
        const struct {
            const char *label;
            int key;
            KeyAction action;
        } keys[] = {
            {"Right", Qt::Key_Right, KeyAction::ScrollForward},
            {"Space", Qt::Key_Space, KeyAction::ScrollForward},
            {"Left", Qt::Key_Left, KeyAction::ScrollBack},
            {"Backspace", Qt::Key_Backspace, KeyAction::ScrollBack},
            {"Down", Qt::Key_Down, KeyAction::ToggleFullscreen},
            {"Up", Qt::Key_Up, KeyAction::ToggleFit},
            {"Home", Qt::Key_Home, KeyAction::FirstPage},
            {"PageUp", Qt::Key_PageUp, KeyAction::PreviousPage},
            {"PageDown", Qt::Key_PageDown, KeyAction::NextPage},
            {"End", Qt::Key_End, KeyAction::LastPage},
            {"V", Qt::Key_V, KeyAction::FitHeight},
            {"H", Qt::Key_H, KeyAction::FitWidth},
            {"B", Qt::Key_B, KeyAction::FitBoth},
            {"X", Qt::Key_X, KeyAction::PassOn},
            {"Escape", Qt::Key_Escape, KeyAction::PassOn},
        };
        for (const auto &k : keys) {
            QTest::addRow("%s", k.label) << k.key << none << k.action;
            QTest::addRow("keypad %s", k.label) << k.key << keypad << k.action;
            for (const auto modifier :
                 {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
                QTest::addRow("%s + %x", k.label, unsigned(modifier))
                    << k.key << Qt::KeyboardModifiers(modifier) << KeyAction::Swallow;
                QTest::addRow("keypad %s + %x", k.label, unsigned(modifier))
                    << k.key << (modifier | keypad) << KeyAction::Swallow;
            }
        }
        QTest::newRow("Control + Shift + End")
            << int(Qt::Key_End) << (Qt::ControlModifier | Qt::ShiftModifier) << KeyAction::Swallow;
    }
    void key_table()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(KeyAction, action);
        QCOMPARE(pdf_view::key_action(key, modifiers), action);
    }

    // What reaches the widget: a key with a modifier is swallowed (neither acts
    // nor reaches the window), an unknown key travels on, the keypad's arrows act.
    void keys_in_the_viewer()
    {
        load(m_three, 2);
        m_viewer->fit_b();
        settle();
        m_pages->calls.clear();
        QTest::keyClick(m_viewer, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(m_viewer, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(m_viewer, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(m_viewer, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_host->keys, QList<int>());
        QCOMPARE(pages(), QVariantList());
        QCOMPARE(m_toggles->count(), 0);

        QTest::keyClick(m_viewer, Qt::Key_X);
        QTest::keyClick(m_viewer, Qt::Key_Escape);
        QCOMPARE(m_host->keys, (QList<int>{Qt::Key_X, Qt::Key_Escape}));

        // The page fits whole: the keypad's Right turns a page, its Left turns back.
        QTest::keyClick(m_viewer, Qt::Key_Right, Qt::KeypadModifier);
        QCOMPARE(shown(), 2);
        QTest::keyClick(m_viewer, Qt::Key_Left, Qt::KeypadModifier);
        QCOMPARE(shown(), 1);
        QTest::keyClick(m_viewer, Qt::Key_Down, Qt::KeypadModifier);
        QCOMPARE(m_toggles->count(), 1);
        QTest::keyClick(m_viewer, Qt::Key_End);
        QTest::keyClick(m_viewer, Qt::Key_Home);
        QTest::keyClick(m_viewer, Qt::Key_Home);
        QTest::keyClick(m_viewer, Qt::Key_PageDown);
        QCOMPARE(pages(), (QVariantList{3, 2, 3, 1, 1, 2}));
        QCOMPARE(m_host->keys.size(), 2);
    }

    void down_toggles_in_either_state()
    {
        QTest::keyClick(m_viewer, Qt::Key_Down);
        load(m_three, 1);
        QTest::keyClick(m_viewer, Qt::Key_Down);
        QCOMPARE(m_toggles->count(), 2);
        QCOMPARE(pages(), QVariantList());
    }

    void fit_keys()
    {
        load(m_three, 1);
        QTest::keyClick(m_viewer, Qt::Key_Up);
        QCOMPARE(m_viewer->fit(), u"Width"_s);
        QTest::keyClick(m_viewer, Qt::Key_Up);
        QCOMPARE(m_viewer->fit(), u"Height"_s);
        QTest::keyClick(m_viewer, Qt::Key_Up);
        QCOMPARE(m_viewer->fit(), u"Width"_s);
        QTest::keyClick(m_viewer, Qt::Key_B);
        QCOMPARE(m_viewer->fit(), u"Both"_s);
        QTest::keyClick(m_viewer, Qt::Key_V);
        QCOMPARE(m_viewer->fit(), u"Height"_s);
        QTest::keyClick(m_viewer, Qt::Key_H);
        QCOMPARE(m_viewer->fit(), u"Width"_s);
        // Each fit shows the page on screen again, and says so.
        QCOMPARE(pages(), QVariantList(6, 1));
        QCOMPARE(shown(), 0);
    }

    // A page taller than the visible area is read in quarter steps; the press
    // after the bar has reached its end turns the page.
    void scrolling_keys_turn_at_the_ends()
    {
        load(m_three, 2);
        m_viewer->fit_h();
        settle();
        QVERIFY2(bar()->maximum() > bar()->pageStep() / 4, "the page must be taller than the view");
        m_pages->calls.clear();

        bar()->setValue(0);
        QTest::keyClick(m_viewer, Qt::Key_Space);
        QCOMPARE(bar()->value(), bar()->pageStep() / 4);
        QCOMPARE(pages(), QVariantList());

        m_viewer->scroll_to_bottom();
        QTest::keyClick(m_viewer, Qt::Key_Right);
        QCOMPARE(shown(), 2);
        QCOMPARE(pages(), QVariantList{3});
        QTRY_COMPARE(bar()->value(), 0);

        QTest::keyClick(m_viewer, Qt::Key_Left);
        QCOMPARE(shown(), 1);
        QCOMPARE(pages(), (QVariantList{3, 2}));
        settle();
        QVERIFY(bar()->maximum() > 0);
        QCOMPARE(bar()->value(), bar()->maximum());

        // Back within the page: a quarter step up, no turn.
        QTest::keyClick(m_viewer, Qt::Key_Backspace);
        QCOMPARE(bar()->value(), bar()->maximum() - bar()->pageStep() / 4);
        QCOMPARE(pages().size(), 2);

        // PageUp turns back and keeps the bar where it was.
        m_viewer->change_pdf_page(2);
        bar()->setValue(7);
        QTest::keyClick(m_viewer, Qt::Key_PageUp);
        QCOMPARE(shown(), 1);
        settle();
        QCOMPARE(bar()->value(), 7);

        // At the bottom of the last page nothing moves on, and nothing is said.
        m_viewer->last_page();
        m_viewer->scroll_to_bottom();
        m_pages->calls.clear();
        QTest::keyClick(m_viewer, Qt::Key_PageDown);
        QTest::keyClick(m_viewer, Qt::Key_Right);
        wheel_over_page(m_viewer, -120);
        // And at the top of the first page, back does nothing.
        m_viewer->first_page();
        bar()->setValue(0);
        QTest::keyClick(m_viewer, Qt::Key_Left);
        wheel_over_page(m_viewer, 120);
        settle();
        QCOMPARE(pages(), QVariantList{1});
        QCOMPARE(shown(), 0);
    }

    void page_that_fits_turns_at_every_press()
    {
        load(m_three, 1);
        m_viewer->fit_b();
        settle();
        QCOMPARE(bar()->maximum(), 0);
        m_pages->calls.clear();
        QTest::keyClick(m_viewer, Qt::Key_Right);
        QTest::keyClick(m_viewer, Qt::Key_Space);
        QTest::keyClick(m_viewer, Qt::Key_Backspace);
        wheel_over_page(m_viewer, -120);
        wheel_over_page(m_viewer, 120);
        wheel_over_page(m_viewer, 120);
        QCOMPARE(pages(), (QVariantList{2, 3, 2, 3, 2, 1}));
    }

    // ---- the wheel

    void wheel_scrolls_then_turns()
    {
        load(m_three, 1);
        m_viewer->fit_h();
        settle();
        m_pages->calls.clear();
        bar()->setValue(0);
        wheel_over_page(m_viewer, -120);
        QVERIFY(bar()->value() > 0);
        QCOMPARE(pages(), QVariantList());

        // At the bottom the next step turns to the next page, shown from its top.
        m_viewer->scroll_to_bottom();
        wheel_over_page(m_viewer, -120);
        QCOMPARE(pages(), QVariantList{2});
        QTRY_COMPARE(bar()->value(), 0);
        // At the top a step up turns back, to the bottom of the page before.
        wheel_over_page(m_viewer, 120);
        QCOMPARE(pages(), (QVariantList{2, 1}));
        settle();
        QCOMPARE(bar()->value(), bar()->maximum());
        // A wheel step without a vertical part does nothing.
        wheel_over_page(m_viewer, 0);
        QCOMPARE(pages().size(), 2);
    }

    // ---- the slider

    void slider_drag_turns_pages()
    {
        load(m_five, 1);
        // A drag from 0 that reports 1, 2 and 3.
        slider()->setSliderDown(true);
        for (const int value : {1, 2, 3})
            slider()->setSliderPosition(value);
        slider()->setSliderDown(false);
        QCOMPARE(pages(), (QVariantList{2, 3, 4}));
        QCOMPARE(shown(), 3);

        // Values that are not a drag turn no page.
        slider()->setValue(0);
        slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        wheel(slider(), -120);
        QCOMPARE(pages(), (QVariantList{2, 3, 4}));
        QCOMPARE(shown(), 3);
        // The viewer sets the value after each render.
        m_viewer->change_pdf_page(1);
        QCOMPARE(slider()->value(), 1);
    }

    // ---- fits and zoom

    void fit_formulas_data()
    {
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("expected");
        const QSizeF view(450, 360);
        const QSizeF wide(400, 100);
        const QSizeF tall(100, 400);
        QTest::newRow("Width wide") << u"Width"_s << view << wide << 3.0 << 450.0 / 400;
        QTest::newRow("Width tall") << u"Width"_s << view << tall << 3.0 << 450.0 / 100;
        QTest::newRow("Height wide") << u"Height"_s << view << wide << 3.0 << 360.0 / 100;
        QTest::newRow("Height tall") << u"Height"_s << view << tall << 3.0 << 360.0 / 400;
        QTest::newRow("Both wide: the width") << u"Both"_s << view << wide << 3.0 << 450.0 / 400;
        QTest::newRow("Both tall: the height") << u"Both"_s << view << tall << 3.0 << 360.0 / 400;
        QTest::newRow("User keeps") << u"User"_s << view << tall << 3.0 << 3.0;
        QTest::newRow("Letter at 1000")
            << u"Width"_s << QSizeF(1000, 700) << QSizeF(612, 792) << 1.0 << 1000.0 / 612;
    }
    void fit_formulas()
    {
        QFETCH(QString, fit);
        QFETCH(QSizeF, viewport);
        QFETCH(QSizeF, page);
        QFETCH(double, zoom);
        QFETCH(double, expected);
        QCOMPARE(pdf_view::fit_zoom(fit, viewport, page, zoom), expected);
    }

    // The same in the widget: the factor comes from the viewport as measured with
    // both bars in place, and the image takes the size that factor gives.
    void fit_modes_in_the_viewer_data()
    {
        QTest::addColumn<QString>("fit");
        QTest::addColumn<int>("page");
        for (const QString &fit : {u"Width"_s, u"Height"_s, u"Both"_s})
            for (const int page : {0, 1})
                QTest::addRow("%s %s", qPrintable(fit), page == 0 ? "wide" : "tall") << fit << page;
    }
    void fit_modes_in_the_viewer()
    {
        QFETCH(QString, fit);
        QFETCH(int, page);
        load(m_mixed, page + 1);
        if (fit == u"Width"_s)
            m_viewer->fit_h();
        else if (fit == u"Height"_s)
            m_viewer->fit_v();
        else
            m_viewer->fit_b();
        const QSizeF size = page == 0 ? QSizeF(400, 100) : QSizeF(100, 400);
        const QSize view = measured_viewport(m_viewer->scroll_area());
        const double expected = pdf_view::fit_zoom(fit, QSizeF(view), size, 0.0);
        QVERIFY(qAbs(m_viewer->zoom() - expected) < 1e-9);
        const QSize image = label()->pixmap().size();
        QVERIFY2(qAbs(image.width() - size.width() * expected) <= 1.0 &&
                     qAbs(image.height() - size.height() * expected) <= 1.0,
                 qPrintable(u"%1x%2 at %3"_s.arg(image.width()).arg(image.height()).arg(expected)));
        QCOMPARE(shown(), page);
        QCOMPARE(pages(), QVariantList{page + 1});
    }

    void zoom_steps()
    {
        QTest::qWait(150); // past the first-show latch, so that resizes render
        load(m_three, 1);
        m_viewer->fit_h();
        const double fitted = m_viewer->zoom();
        m_viewer->zoom_in();
        QCOMPARE(m_viewer->get_state(), std::make_pair(u"User"_s, fitted * 1.2));
        QVERIFY(qAbs(label()->pixmap().width() - 200 * fitted * 1.2) <= 1.0);
        // A resize keeps a chosen factor.
        m_host->resize(380, 330);
        settle();
        QCOMPARE(m_viewer->zoom(), fitted * 1.2);
        QVERIFY(qAbs(label()->pixmap().width() - 200 * fitted * 1.2) <= 1.0);
        m_viewer->zoom_out();
        QCOMPARE(m_viewer->zoom(), fitted * 1.2 * pdf_view::zoom_out_step);
        // H fits the width again, for the new size.
        QTest::keyClick(m_viewer, Qt::Key_H);
        const double refitted = m_viewer->zoom();
        QVERIFY(refitted < fitted);
        QCOMPARE(m_viewer->fit(), u"Width"_s);
        QCOMPARE(pages(), (QVariantList{1, 1, 1, 1}));
    }

    void render_cap_table_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("within");
        const QSizeF letter(612, 792);
        QTest::newRow("Letter at fit width") << letter << 1000.0 / 612 << true;
        QTest::newRow("Letter at 600 dpi") << letter << 600.0 / 72 << true;
        QTest::newRow("Letter at 20") << letter << 20.0 << false;
        QTest::newRow("a strip at 500") << QSizeF(1, 100) << 500.0 << true;
        QTest::newRow("infinite") << letter << qInf() << false;
    }
    void render_cap_table()
    {
        QFETCH(QSizeF, page);
        QFETCH(double, zoom);
        QFETCH(bool, within);
        QCOMPARE(pdf_view::within_render_cap(page, zoom), within);
        // The capped factor is the factor itself, or the largest one that passes.
        const double capped = pdf_view::capped_zoom(page, zoom);
        QVERIFY(pdf_view::within_render_cap(page, capped));
        if (within)
            QCOMPARE(capped, zoom);
        else
            QVERIFY(!pdf_view::within_render_cap(page, capped * 1.01));
    }

    // A step in that would pass the cap changes nothing and says nothing; a step
    // within it goes on as usual.
    void zoom_in_stops_at_the_cap()
    {
        load(m_small, 1);
        settle();
        m_pages->calls.clear();
        // The render that set_state asks for comes only when the event loop runs,
        // so no large page is drawn before the step is tried.
        const double near_cap = std::sqrt(double(TwPdfDocument::max_render_pixels)) / 48 / 1.1;
        m_viewer->set_state(u"User"_s, near_cap);
        m_viewer->zoom_in();
        QCOMPARE(m_viewer->get_state(), std::make_pair(u"User"_s, near_cap));
        QCOMPARE(pages(), QVariantList());
        m_viewer->set_state(u"User"_s, 2.0);
        m_viewer->zoom_in();
        QCOMPARE(m_viewer->zoom(), 2.4);
        QCOMPARE(pages(), QVariantList{1});
        // The two deferred renders of set_state come now, at the factor of the step.
        settle();
        QCOMPARE(pages(), (QVariantList{1, 1, 1}));
        QVERIFY(qAbs(label()->pixmap().width() - 48 * 2.4) <= 1.0);
    }

    // ---- the first show, the resizes and the focus

    void first_show_latch()
    {
        drop_viewer();
        make_viewer(false);
        load(m_three, 1);
        m_viewer->fit_b();
        QVERIFY(m_viewer->prep_gui_initialized());
        QVERIFY(!m_viewer->gui_initialized());
        m_host->show();
        QVERIFY(!m_viewer->prep_gui_initialized());
        QVERIFY(!m_viewer->gui_initialized());
        // The resizes of the first 100 ms render nothing.
        const qint64 first = label()->pixmap().cacheKey();
        m_host->resize(300, 250);
        QCoreApplication::processEvents();
        QCOMPARE(label()->pixmap().cacheKey(), first);
        QTRY_VERIFY(m_viewer->gui_initialized());
        // Later ones fit the page again, and announce nothing.
        m_pages->calls.clear();
        m_host->resize(520, 460);
        QTRY_VERIFY(label()->pixmap().cacheKey() != first);
        const QSize view = measured_viewport(m_viewer->scroll_area());
        QCOMPARE(m_viewer->zoom(), pdf_view::fit_zoom(u"Both"_s, QSizeF(view), {200, 300}, 0));
        QCOMPARE(pages(), QVariantList());
        // A later show starts no timer again; the latch stays open.
        m_host->hide();
        m_host->show();
        QVERIFY(m_viewer->gui_initialized());
        QVERIFY(!m_viewer->prep_gui_initialized());
    }

    void resize_keeps_text_in_place_of_a_page()
    {
        QTest::qWait(150);
        load(m_three, 7);
        m_host->resize(450, 380);
        settle();
        QCOMPARE(text(), u"Page '7' out of range '1' - '3'."_s);
        QCOMPARE(pages(), QVariantList());
    }

    void focus_follows_the_pointer()
    {
        auto *other = new QLineEdit(m_host.get());
        m_host->layout()->addWidget(other);
        QApplication::setActiveWindow(m_host.get());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), m_viewer->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(m_viewer, &enter);
        QVERIFY(m_viewer->hasFocus());
        other->setFocus();
        QTest::mouseClick(label(), Qt::LeftButton);
        QVERIFY(m_viewer->hasFocus());
    }
};

QTEST_MAIN(TestPdfViewer)
#include "test_PDF_Viewer.moc"
