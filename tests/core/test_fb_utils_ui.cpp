// The tinted icons: the silhouette drawn in one colour, and the registry of the
// buttons whose icons follow the theme.
//
// The registry belongs to the process's one FB, so the cases run in declaration
// order and each leaves it as the next expects.

#include "core/fb_utils.h"

#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;

namespace {

// The drawing the tint tests use, on a 16-unit view box: an opaque square in the
// middle (4 to 12), a red and a blue half, and a half-transparent bar along the
// bottom (14 to 16). Everything else is empty.
constexpr char test_svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">\n"
                            "  <rect x=\"4\" y=\"4\" width=\"4\" height=\"8\" fill=\"#ff0000\"/>\n"
                            "  <rect x=\"8\" y=\"4\" width=\"4\" height=\"8\" fill=\"#0000ff\"/>\n"
                            "  <rect x=\"0\" y=\"14\" width=\"16\" height=\"2\" fill=\"#00ff00\" "
                            "fill-opacity=\"0.5\"/>\n"
                            "</svg>\n";

QImage image_of(const QIcon &icon, const QSize &size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour of a pixel as the icon shows it, ignoring its opacity.
QString rgb_at(const QImage &image, int x, int y)
{
    QColor c = image.pixelColor(x, y);
    c.setAlpha(255);
    return c.name();
}

int alpha_at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).alpha();
}

// The pixel of the inner square that a button's or a label's icon shows.
QString button_color(const QPushButton &button)
{
    if (button.icon().isNull())
        return {};
    return rgb_at(image_of(button.icon(), QSize(32, 32)), 16, 16);
}

QString label_color(const QLabel &label)
{
    const QPixmap pixmap = label.pixmap();
    if (pixmap.isNull())
        return {};
    return rgb_at(pixmap.toImage(), pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

class TestFbUtilsUi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        m_svg = m_dir.filePath(u"shape.svg"_s);
        QFile file(m_svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test_svg);
    }

    void default_colour_before_any_retint();
    void tint_inside_opaque_outside_transparent_data();
    void tint_inside_opaque_outside_transparent();
    void every_resource_icon_tints_to_one_colour();
    void icon_that_will_not_render_ends_the_program_data();
    void icon_that_will_not_render_ends_the_program();
    void registered_widgets_wait_for_their_group();
    void retint_of_unknown_group_only_sets_colour();
    void retint_without_group_reaches_every_entry();
    void unexpected_widget_kind_ends_the_program();

private:
    // The tint service's registry lives in the utilities object.
    FB m_fb;
    QTemporaryDir m_dir;
    QString m_svg;
    std::unique_ptr<QWidget> m_window;
    QPushButton *m_play = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_first_page = nullptr;
    QLabel *m_label = nullptr;
};

void TestFbUtilsUi::default_colour_before_any_retint()
{
    FB *fb = &m_fb;
    QVERIFY(fb->saveIconColor().isEmpty());
    const QImage image = image_of(fb->getColoredSvgIcon(m_svg, QSize(16, 16)), QSize(16, 16));
    QCOMPARE(rgb_at(image, 6, 8), u"#f0f0ff"_s);
    QCOMPARE(alpha_at(image, 6, 8), 255);
}

void TestFbUtilsUi::tint_inside_opaque_outside_transparent_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("color");
    for (const int size : {16, 32})
        for (const QString &color : {u"#ff8000"_s, u"#f0f0ff"_s, u"#000040"_s})
            QTest::addRow("%d px %s", size, qPrintable(color)) << size << color;
}

void TestFbUtilsUi::tint_inside_opaque_outside_transparent()
{
    QFETCH(int, size);
    QFETCH(QString, color);
    const QImage image = image_of(FB::colorSvgIcon(m_svg, QSize(size, size), color), {size, size});
    QCOMPARE(image.size(), QSize(size, size));
    const int unit = size / 16;

    int opaque = 0;
    int outside = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool in_square = x >= 4 * unit && x < 12 * unit && y >= 4 * unit && y < 12 * unit;
            const bool in_bar = y >= 14 * unit;
            if (in_square) {
                // Both halves of the drawing, whatever their colours, take the one
                // colour asked, fully opaque.
                QCOMPARE(rgb_at(image, x, y), color);
                QCOMPARE(alpha_at(image, x, y), 255);
                ++opaque;
            } else if (in_bar) {
                // A half-transparent part keeps its opacity and takes the colour.
                QVERIFY(qAbs(alpha_at(image, x, y) - 128) <= 2);
                const QColor c = image.pixelColor(x, y);
                const QColor want(color);
                QVERIFY(qAbs(c.red() - want.red()) <= 2 && qAbs(c.green() - want.green()) <= 2 &&
                        qAbs(c.blue() - want.blue()) <= 2);
            } else {
                QCOMPARE(alpha_at(image, x, y), 0);
                ++outside;
            }
        }
    }
    QCOMPARE(opaque, 64 * unit * unit);
    QVERIFY(outside > 0);
}

// Whatever the art looks like, a valid icon draws something, and its tint is
// nothing but the colour asked at one opacity or another.
void TestFbUtilsUi::every_resource_icon_tints_to_one_colour()
{
    const QStringList icons = QDir(u":NIcons"_s).entryList({u"*.svg"_s});
    QCOMPARE(icons.size(), 16);
    for (const QString &name : icons) {
        const QString path = u":NIcons/"_s % name;
        for (const int size : {16, 32}) {
            const QImage image =
                image_of(FB::colorSvgIcon(path, QSize(size, size), u"#ff8000"_s), {size, size});
            int drawn = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (alpha_at(image, x, y) >= 250) {
                        ++drawn;
                        QVERIFY2(rgb_at(image, x, y) == u"#ff8000"_s, qPrintable(name));
                    }
            QVERIFY2(drawn > 0, qPrintable(name));
        }
    }
}

void TestFbUtilsUi::icon_that_will_not_render_ends_the_program_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not SVG") << u"broken.svg"_s << QByteArray("<svg><rect");
    QTest::newRow("missing") << u"missing.svg"_s << QByteArray();
}

void TestFbUtilsUi::icon_that_will_not_render_ends_the_program()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(file);
    if (!content.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // Qt's own complaint comes first; the program's line is what must be there.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot (read|open) file"_s));
    const Outcome outcome =
        run_captured([&] { FB::colorSvgIcon(path, QSize(32, 32), u"#ffffff"_s); });
    QCOMPARE(outcome.status, 1);
    QCOMPARE(outcome.out, u"ERROR-DEV: SVG icon '"_s % path %
                              u"' cannot be rendered at "
                              "colorSvgIcon()\n"_s);
}

void TestFbUtilsUi::registered_widgets_wait_for_their_group()
{
    FB *fb = &m_fb;
    m_window = std::make_unique<QWidget>();
    m_play = new QPushButton(m_window.get());
    m_stop = new QPushButton(m_window.get());
    m_first_page = new QPushButton(m_window.get());
    m_label = new QLabel(m_window.get());
    const QSize size(32, 32);
    fb->registerSvgIcon(m_play, m_svg, size, u"aud"_s);
    fb->registerSvgIcon(m_stop, m_svg, size, u"aud"_s);
    fb->registerSvgIcon(m_first_page, m_svg, size, u"pdf"_s);
    fb->registerSvgIcon(m_label, m_svg, QSize(16, 16), u"pdf"_s);
    // Registered twice, kept twice.
    fb->registerSvgIcon(m_stop, m_svg, size, u"aud"_s);
    QCOMPARE(fb->svgRegistry().size(), size_t(5));
    QCOMPARE(fb->svgRegistry().at(2).group, u"pdf"_s);

    // Registration draws nothing.
    QVERIFY(m_play->icon().isNull());
    QVERIFY(m_label->pixmap().isNull());
    QVERIFY(fb->saveIconColor().isEmpty());

    fb->updateSvgIcons(u"#7f7f7f"_s, u"aud"_s);
    QCOMPARE(button_color(*m_play), u"#7f7f7f"_s);
    QCOMPARE(button_color(*m_stop), u"#7f7f7f"_s);
    QVERIFY(m_first_page->icon().isNull());
    QVERIFY(m_label->pixmap().isNull());
    // The re-tint of one group sets the colour of icons made later.
    QCOMPARE(fb->saveIconColor(), u"#7f7f7f"_s);
    const QImage later = image_of(fb->getColoredSvgIcon(m_svg, QSize(16, 16)), QSize(16, 16));
    QCOMPARE(rgb_at(later, 6, 8), u"#7f7f7f"_s);

    fb->updateSvgIcons(u"#f0f0ff"_s, u"pdf"_s);
    QCOMPARE(button_color(*m_first_page), u"#f0f0ff"_s);
    // A label gets the image at its entry's size.
    QCOMPARE(m_label->pixmap().size(), QSize(16, 16));
    QCOMPARE(label_color(*m_label), u"#f0f0ff"_s);
    QCOMPARE(button_color(*m_play), u"#7f7f7f"_s);
}

void TestFbUtilsUi::retint_of_unknown_group_only_sets_colour()
{
    FB *fb = &m_fb;
    fb->updateSvgIcons(u"#123456"_s, u"nobody"_s);
    QCOMPARE(fb->saveIconColor(), u"#123456"_s);
    QCOMPARE(button_color(*m_play), u"#7f7f7f"_s);
    QCOMPARE(button_color(*m_first_page), u"#f0f0ff"_s);
}

void TestFbUtilsUi::retint_without_group_reaches_every_entry()
{
    FB *fb = &m_fb;
    fb->updateSvgIcons(u"#00ff00"_s);
    for (const QPushButton *button : {m_play, m_stop, m_first_page})
        QCOMPARE(button_color(*button), u"#00ff00"_s);
    QCOMPARE(label_color(*m_label), u"#00ff00"_s);
    QCOMPARE(fb->saveIconColor(), u"#00ff00"_s);
}

void TestFbUtilsUi::unexpected_widget_kind_ends_the_program()
{
    FB *fb = &m_fb;
    auto *edit = new QLineEdit(m_window.get());
    fb->registerSvgIcon(edit, m_svg, QSize(32, 32), u"odd"_s);
    const Outcome outcome = run_captured([&] { fb->updateSvgIcons(u"#ffffff"_s, u"odd"_s); });
    QCOMPARE(outcome.status, 1);
    QCOMPARE(outcome.out, u"ERROR-DEV: Unexpected widget type QLineEdit at updateSvgIcons()\n"_s);
    // The other groups' widgets were not touched.
    QCOMPARE(button_color(*m_play), u"#00ff00"_s);

    // Once the widget is gone its entry has nothing to show and is passed over.
    delete edit;
    fb->updateSvgIcons(u"#ff0000"_s);
    QCOMPARE(button_color(*m_play), u"#ff0000"_s);
}

QTEST_MAIN(TestFbUtilsUi)
#include "test_fb_utils_ui.moc"
