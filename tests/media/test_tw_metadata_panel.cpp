// The metadata panel on the offscreen platform, fed through a bus of the test's
// own as the PDF handler feeds it: what each box and label shows, what stays put,
// and the pixels where the look is the point (line breaks, right alignment, bold).

#include "media/tw_metadata_panel.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_services.h"
#include "core/tw_style.h"
#include "search/MyGroupBox.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The four text boxes, in the order the panel shows them, with their titles and
// how many lines each shows before it scrolls.
struct ExpectedBox {
    QString id;
    QString title;
    int lines;
};
const std::vector<ExpectedBox> expected_boxes = {
    {u"title"_s, u"Title(s)"_s, 4},
    {u"canon"_s, u"Canonical Name - Publisher"_s, 2},
    {u"local"_s, u"Local Name - Src"_s, 2},
    {u"file"_s, u"Media Filename"_s, 4},
};
const QStringList label_ids = {u"page"_s, u"sheet"_s};

// What a widget's pixels show: the area that differs from the background.
struct Ink {
    int count = 0;
    int left = -1;
    int right = -1;
    // Runs of rows with ink, top to bottom, as [first, last] row.
    std::vector<std::pair<int, int>> bands;
    int width = 0;
};

// The background is taken from the bottom-left corner, where none of the short
// texts of these tests reaches.
Ink ink_of(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QColor bg = image.pixelColor(0, image.height() - 1);
    Ink ink;
    ink.width = image.width();
    bool in_band = false;
    for (int y = 0; y < image.height(); ++y) {
        bool row_has_ink = false;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int diff =
                std::max({std::abs(c.red() - bg.red()), std::abs(c.green() - bg.green()),
                          std::abs(c.blue() - bg.blue())});
            if (diff < 40)
                continue;
            row_has_ink = true;
            ++ink.count;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
        if (row_has_ink && !in_band)
            ink.bands.emplace_back(y, y);
        if (row_has_ink)
            ink.bands.back().second = y;
        in_band = row_has_ink;
    }
    return ink;
}

// The text area of a box, without its frame.
Ink ink_of(QTextEdit &edit)
{
    return ink_of(edit.grab(edit.viewport()->geometry()).toImage());
}

// The columns with ink within one band of rows.
std::pair<int, int> columns_of_band(const QImage &source, std::pair<int, int> band)
{
    QImage rows = source.copy(0, band.first, source.width(), band.second - band.first + 1);
    // The band's background is the image's: paint a row of it below for ink_of.
    QImage padded(rows.width(), rows.height() + 1, QImage::Format_ARGB32);
    padded.fill(source.convertToFormat(QImage::Format_ARGB32).pixelColor(0, source.height() - 1));
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 0; x < rows.width(); ++x)
            padded.setPixelColor(x, y, rows.pixelColor(x, y));
    const Ink ink = ink_of(padded);
    return {ink.left, ink.right};
}

// A panel as the Viewer tab makes it (object name, fixed width) in a window of its
// own, on a bus of its own that also carries the six signals the PDF handler
// sends, each wired to its slot as the wiring table wires it. The bus's trace of
// the registrations is kept.
class PanelOnBus {
public:
    explicit PanelOnBus(bool styled = false) : m_styled(styled)
    {
        if (styled)
            qApp->setStyleSheet(tw_style::getStyle(u"Dark-Blue"_s));
        Store().set_service(u"sigman"_s, &bus);
        bus.set_output([this](const QString &line) { trace << line; });
        bus.set_verbose(true);
        window = std::make_unique<QWidget>();
        panel = new TW_Metadata_Panel(window.get());
        bus.set_verbose(false);
        panel->setObjectName(u"metadataPanel"_s);
        panel->setFixedWidth(250);
        window->resize(250, 700);
        panel->resize(250, 700);
        QStringList ids = label_ids;
        for (const ExpectedBox &box : expected_boxes)
            ids << box.id;
        for (const QString &id : ids) {
            bus.register_signal(u"sig_update_meta_"_s % id, PayloadKinds{PayloadKind::Text});
            bus.connect(u"sig_update_meta_"_s % id, u"slot_update_meta_"_s % id);
        }
    }
    ~PanelOnBus()
    {
        window.reset();
        Store().set_service<SigMan>(u"sigman"_s, nullptr);
        if (m_styled)
            qApp->setStyleSheet(QString());
    }
    PanelOnBus(const PanelOnBus &) = delete;
    PanelOnBus &operator=(const PanelOnBus &) = delete;

    // Shows the panel and lets it lay itself out, as in the window.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void send(const QString &id, const QString &text)
    {
        bus.emit_signal(u"sig_update_meta_"_s % id, {text});
    }
    QTextEdit &box(const QString &id) { return *panel->box(id); }
    // The group box that holds a box.
    QWidget &group(const QString &id) { return *panel->box(id)->parentWidget(); }
    QStringList registered_slots() const
    {
        QStringList names;
        for (const QString &line : trace)
            if (line.startsWith(u"Register Slot:"_s))
                names << line.mid(14).trimmed().section(u' ', 0, 0);
        return names;
    }

    SigMan bus;
    QStringList trace;
    std::unique_ptr<QWidget> window;
    TW_Metadata_Panel *panel = nullptr;

private:
    bool m_styled;
};

QString lines_of(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << u"Title %1"_s.arg(i);
    return lines.join(u'\n');
}

} // namespace

class TestTwMetadataPanel : public QObject {
    Q_OBJECT

private:
    // The constants that the style sheet's rendering reads.
    Services m_services;

private slots:
    void box_html_data();
    void box_html();
    void registers_six_slots_in_order();
    void second_panel_is_refused();
    void boxes_stand_in_order_under_the_media_box();
    void box_height_follows_its_lines();
    void long_text_scrolls_in_a_box_of_fixed_height_data();
    void long_text_scrolls_in_a_box_of_fixed_height();
    void each_slot_feeds_its_own_box();
    void empty_text_empties_box_and_label();
    void two_lines_show_right_aligned_in_order_data();
    void two_lines_show_right_aligned_in_order();
    void bold_markup_shows_bold();
    void page_and_sheet_labels_are_independent();
};

void TestTwMetadataPanel::box_html_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inner");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << u"Autumn Leaves"_s << u"Autumn Leaves"_s;
    QTest::newRow("two lines") << u"A\nB"_s << u"A<br>B"_s;
    QTest::newRow("CR LF is one break") << u"A\r\nB"_s << u"A<br>B"_s;
    QTest::newRow("empty line kept") << u"A\n\nB"_s << u"A<br><br>B"_s;
    QTest::newRow("trailing line end") << u"/music/Fake/\n"_s << u"/music/Fake/<br>"_s;
    // The sender's markup and its escapes pass as they are.
    QTest::newRow("markup not escaped")
        << u"<b>Body</b> &amp; Soul <i>x</i>"_s << u"<b>Body</b> &amp; Soul <i>x</i>"_s;
}

void TestTwMetadataPanel::box_html()
{
    QFETCH(QString, text);
    QFETCH(QString, inner);
    QCOMPARE(tw_metadata_panel::box_html(text),
             u"<div style=\"text-align: right;\">"_s % inner % u"</div>"_s);
}

// The wiring table connects by these names: the four boxes' in display order,
// then the page's and the sheet's.
void TestTwMetadataPanel::registers_six_slots_in_order()
{
    const QStringList expected = {u"slot_update_meta_title"_s, u"slot_update_meta_canon"_s,
                                  u"slot_update_meta_local"_s, u"slot_update_meta_file"_s,
                                  u"slot_update_meta_page"_s,  u"slot_update_meta_sheet"_s};
    PanelOnBus fixture;
    QCOMPARE(fixture.registered_slots(), expected);
    namespace names = media_signals;
    const QStringList header = {QString::fromUtf16(names::slot_update_meta_title),
                                QString::fromUtf16(names::slot_update_meta_canon),
                                QString::fromUtf16(names::slot_update_meta_local),
                                QString::fromUtf16(names::slot_update_meta_file),
                                QString::fromUtf16(names::slot_update_meta_page),
                                QString::fromUtf16(names::slot_update_meta_sheet)};
    QCOMPARE(header, expected);
}

void TestTwMetadataPanel::second_panel_is_refused()
{
    PanelOnBus fixture;
    QVERIFY_THROWS_EXCEPTION(BusError, TW_Metadata_Panel second);
}

void TestTwMetadataPanel::boxes_stand_in_order_under_the_media_box()
{
    PanelOnBus fixture;
    QVERIFY(fixture.show());
    QStringList expected_titles = {u"Media"_s};
    for (const ExpectedBox &box : expected_boxes)
        expected_titles << box.title;

    QList<MyGroupBox *> groups = fixture.panel->findChildren<MyGroupBox *>();
    std::sort(groups.begin(), groups.end(),
              [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    QStringList titles;
    for (const MyGroupBox *group : groups) {
        titles << group->title();
        QVERIFY(!group->isCheckable());
        QCOMPARE(group->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(group->width(), 250);
    }
    QCOMPARE(titles, expected_titles);
    QCOMPARE(fixture.panel->page()->parentWidget(), groups.first());
    QCOMPARE(fixture.panel->sheet()->parentWidget(), groups.first());
    for (const ExpectedBox &box : expected_boxes) {
        QVERIFY(fixture.box(box.id).isReadOnly());
        QCOMPARE(fixture.box(box.id).document()->documentMargin(), 0.0);
    }

    // A taller column leaves the boxes as they are and the space below them empty.
    QList<int> heights;
    for (const MyGroupBox *group : groups)
        heights << group->height();
    fixture.window->resize(250, 1400);
    fixture.panel->resize(250, 1400);
    QCoreApplication::processEvents();
    QCOMPARE(fixture.panel->height(), 1400);
    QList<int> taller;
    for (const MyGroupBox *group : groups)
        taller << group->height();
    QCOMPARE(taller, heights);
    QVERIFY(groups.last()->geometry().bottom() < 700);
}

void TestTwMetadataPanel::box_height_follows_its_lines()
{
    PanelOnBus fixture;
    for (const ExpectedBox &box : expected_boxes) {
        QTextEdit &edit = fixture.box(box.id);
        QCOMPARE(edit.maximumHeight(),
                 edit.fontMetrics().lineSpacing() * box.lines + 2 * edit.frameWidth() + 8);
    }
}

void TestTwMetadataPanel::long_text_scrolls_in_a_box_of_fixed_height_data()
{
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    const QString long_folder = u"/"_s % u"Collected-Fake-Books-Volume-Twelve/"_s.repeated(6);
    for (const bool styled : {false, true}) {
        const char *look = styled ? "application sheet: " : "toolkit look: ";
        const auto row = [look](const char *name) -> QTestData & {
            return QTest::newRow(QByteArray(look).append(name).constData());
        };
        row("four titles fit") << styled << u"title"_s << lines_of(4) << false;
        row("a fifth title scrolls") << styled << u"title"_s << lines_of(5) << true;
        row("many titles scroll") << styled << u"title"_s << lines_of(12) << true;
        row("canonical in two lines") << styled << u"canon"_s << lines_of(2) << false;
        row("canonical in three scrolls") << styled << u"canon"_s << lines_of(3) << true;
        row("local in two lines") << styled << u"local"_s << lines_of(2) << false;
        row("local in three scrolls") << styled << u"local"_s << lines_of(3) << true;
        row("folder and file fit")
            << styled << u"file"_s << u"/music/Fake Books/\nReal Book Vol 1.pdf"_s << false;
        row("a long folder wraps and scrolls")
            << styled << u"file"_s << long_folder % u"\nReal Book Vol 1.pdf"_s << true;
    }
}

// A box keeps the height it was made with whatever it is sent; what does not fit
// scrolls inside it.
void TestTwMetadataPanel::long_text_scrolls_in_a_box_of_fixed_height()
{
    QFETCH(bool, styled);
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    PanelOnBus fixture(styled);
    QVERIFY(fixture.show());
    QTextEdit &edit = fixture.box(id);
    const int edit_height = edit.height();
    const int group_height = fixture.group(id).height();

    fixture.send(id, text);
    QCoreApplication::processEvents();
    QCOMPARE(edit.height(), edit_height);
    QCOMPARE(fixture.group(id).height(), group_height);
    QCOMPARE(edit.verticalScrollBar()->maximum() > 0, scrolls);
}

// Each box's slot carries its own identifier: a text sent to one box reaches that
// box and leaves the others as they were.
void TestTwMetadataPanel::each_slot_feeds_its_own_box()
{
    PanelOnBus fixture;
    for (const ExpectedBox &box : expected_boxes)
        QVERIFY(fixture.box(box.id).toPlainText().isEmpty());
    QVERIFY(fixture.panel->page()->text().isEmpty());
    QVERIFY(fixture.panel->sheet()->text().isEmpty());

    // Boxes sent to earlier keep their text; later ones are still empty.
    for (size_t sent = 0; sent < expected_boxes.size(); ++sent) {
        fixture.send(expected_boxes[sent].id, u"to "_s % expected_boxes[sent].id);
        for (size_t i = 0; i < expected_boxes.size(); ++i) {
            const QString &id = expected_boxes[i].id;
            QCOMPARE(fixture.box(id).toPlainText(), i <= sent ? u"to "_s % id : QString());
        }
        QVERIFY(fixture.panel->page()->text().isEmpty());
        QVERIFY(fixture.panel->sheet()->text().isEmpty());
    }
}

void TestTwMetadataPanel::empty_text_empties_box_and_label()
{
    PanelOnBus fixture;
    QVERIFY(fixture.show());
    fixture.send(u"title"_s, u"Autumn Leaves\n<b>Blue</b> Bossa"_s);
    fixture.send(u"page"_s, u"Page: 3 of 10"_s);
    QVERIFY(ink_of(fixture.box(u"title"_s)).count > 0);

    fixture.send(u"title"_s, QString());
    fixture.send(u"page"_s, QString());
    QCOMPARE(fixture.box(u"title"_s).toPlainText(), QString());
    QCOMPARE(ink_of(fixture.box(u"title"_s)).count, 0);
    QCOMPARE(fixture.panel->page()->text(), QString());
}

void TestTwMetadataPanel::two_lines_show_right_aligned_in_order_data()
{
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("line_end");
    QTest::newRow("toolkit look, LF") << false << u"\n"_s;
    QTest::newRow("toolkit look, CR LF") << false << u"\r\n"_s;
    QTest::newRow("application sheet, LF") << true << u"\n"_s;
}

// Two lines A and B show as two lines, A above B, each against the right edge. The
// rows of ink of each line are found in the pixels; which line is which is told by
// its width, measured when each is shown alone.
void TestTwMetadataPanel::two_lines_show_right_aligned_in_order()
{
    QFETCH(bool, styled);
    QFETCH(QString, line_end);
    const QString a = u"All of Me"_s;
    const QString b = u"Body and Soul Medley"_s;
    PanelOnBus fixture(styled);
    QVERIFY(fixture.show());
    QTextEdit &edit = fixture.box(u"title"_s);

    const auto columns_alone = [&](const QString &text) {
        fixture.send(u"title"_s, text);
        const QImage image = edit.grab(edit.viewport()->geometry()).toImage();
        const Ink ink = ink_of(image);
        return ink.bands.empty() ? std::pair{-1, -1} : columns_of_band(image, ink.bands.front());
    };
    const std::pair<int, int> a_alone = columns_alone(a);
    const std::pair<int, int> b_alone = columns_alone(b);

    fixture.send(u"title"_s, a % line_end % b);
    QCOMPARE(edit.toPlainText(), a % u"\n"_s % b);
    QCOMPARE(edit.document()->firstBlock().layout()->lineCount(), 2);
    const QImage image = edit.grab(edit.viewport()->geometry()).toImage();
    const Ink ink = ink_of(image);
    QCOMPARE(ink.bands.size(), size_t(2));
    const std::pair<int, int> top = columns_of_band(image, ink.bands[0]);
    const std::pair<int, int> bottom = columns_of_band(image, ink.bands[1]);
    QCOMPARE(top, a_alone);
    QCOMPARE(bottom, b_alone);

    // Right alignment: both lines end at the right edge, the shorter starts later,
    // and the short one leaves most of the left empty.
    QVERIFY2(std::abs(top.second - bottom.second) <= 2, "the two lines end apart");
    QVERIFY2(top.second >= ink.width - 8, "the lines do not reach the right edge");
    QVERIFY(top.first > bottom.first);
    QVERIFY(top.first > ink.width / 3);
    QVERIFY(edit.document()->firstBlock().blockFormat().alignment() & Qt::AlignRight);
}

// The sender's markup is read as markup: a bold tag makes the word bold, and its
// characters do not show.
void TestTwMetadataPanel::bold_markup_shows_bold()
{
    PanelOnBus fixture;
    QVERIFY(fixture.show());
    QTextEdit &edit = fixture.box(u"canon"_s);

    fixture.send(u"canon"_s, u"Real Book"_s);
    const Ink plain = ink_of(edit);
    fixture.send(u"canon"_s, u"<b>Real Book</b>"_s);
    const Ink bold = ink_of(edit);

    QCOMPARE(edit.toPlainText(), u"Real Book"_s);
    QTextCursor cursor(edit.document());
    cursor.setPosition(2);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    // Bold strokes are heavier and the word wider, still against the right edge.
    QVERIFY2(bold.count > plain.count * 5 / 4, "the bold word has no heavier ink");
    QVERIFY(bold.right - bold.left > plain.right - plain.left);
    QVERIFY(std::abs(bold.right - plain.right) <= 2);
}

void TestTwMetadataPanel::page_and_sheet_labels_are_independent()
{
    PanelOnBus fixture;
    QVERIFY(fixture.show());
    QLabel &page = *fixture.panel->page();
    QLabel &sheet = *fixture.panel->sheet();

    fixture.send(u"page"_s, u"Page: 12 of 240"_s);
    QCOMPARE(page.text(), u"Page: 12 of 240"_s);
    QCOMPARE(sheet.text(), QString());
    fixture.send(u"sheet"_s, u"Sheet/Title: 9"_s);
    QCOMPARE(page.text(), u"Page: 12 of 240"_s);
    QCOMPARE(sheet.text(), u"Sheet/Title: 9"_s);
    fixture.send(u"page"_s, u"Page: 13 of 240"_s);
    QCOMPARE(sheet.text(), u"Sheet/Title: 9"_s);
    fixture.send(u"sheet"_s, QString());
    QCOMPARE(page.text(), u"Page: 13 of 240"_s);
    QCOMPARE(sheet.text(), QString());
    fixture.send(u"sheet"_s, u"Sheet/Title: 9"_s);
    fixture.send(u"page"_s, QString());
    QCOMPARE(page.text(), QString());
    QCOMPARE(sheet.text(), u"Sheet/Title: 9"_s);

    // The page line stands at the left of the Media box, the sheet line at its
    // right, each in its own half.
    fixture.send(u"page"_s, u"Page: 13 of 240"_s);
    QCoreApplication::processEvents();
    const Ink page_ink = ink_of(page.grab().toImage());
    const Ink sheet_ink = ink_of(sheet.grab().toImage());
    QVERIFY(page_ink.count > 0 && sheet_ink.count > 0);
    QVERIFY2(page_ink.left <= 3, "the page line does not start at the left");
    QVERIFY2(sheet_ink.right >= sheet_ink.width - 4, "the sheet line does not end at the right");
    const int right_gap = sheet_ink.width - 1 - sheet_ink.right;
    QVERIFY2(sheet_ink.left > right_gap + 10, "the sheet line is not right-aligned");
    QVERIFY(page.geometry().right() < sheet.geometry().left() + sheet_ink.left);
}

QTEST_MAIN(TestTwMetadataPanel)
#include "test_tw_metadata_panel.moc"
