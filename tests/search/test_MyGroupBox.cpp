// The titled group box on the offscreen platform: the title drawn in its frame,
// the check box only when asked for, and its place in the utilities' registry of
// group boxes that an appearance change goes through.

#include "search/MyGroupBox.h"

#include "core/Store.h"
#include "core/fb_utils.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Pixels of the box's top band that are as dark as text: the frame line is light
// grey in every style the offscreen platform offers, the window lighter still.
int dark_pixels_at_top(QWidget &box)
{
    const QImage image = box.grab().toImage();
    const int band = box.fontMetrics().height() + 4;
    int count = 0;
    for (int y = 0; y < band && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 100)
                ++count;
    return count;
}

// A box with one child, sized as a panel would lay it out.
std::unique_ptr<MyGroupBox> box_with_child(const QString &title, bool checkable)
{
    auto box = std::make_unique<MyGroupBox>(title, checkable);
    auto *layout = new QVBoxLayout(box.get());
    layout->addWidget(new QLabel(u"inside"_s, box.get()));
    box->resize(200, 80);
    return box;
}

// Puts an FB of the test's own into the Store for the life of the scope.
struct StoredFb {
    FB fb;
    StoredFb() { Store().set_service(u"fb"_s, &fb); }
    ~StoredFb() { Store().set_service<FB>(u"fb"_s, nullptr); }
    StoredFb(const StoredFb &) = delete;
    StoredFb &operator=(const StoredFb &) = delete;
};

} // namespace

class TestMyGroupBox : public QObject {
    Q_OBJECT

private slots:
    void title_is_drawn_in_the_frame()
    {
        auto titled = box_with_child(u"Media Filename"_s, false);
        auto untitled = box_with_child(QString(), false);
        QCOMPARE(titled->title(), u"Media Filename"_s);
        QCOMPARE(dark_pixels_at_top(*untitled), 0);
        QVERIFY2(dark_pixels_at_top(*titled) > 20, "no title text in the frame's top line");
    }

    void check_box_only_when_checkable_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::newRow("not checkable, as the application makes them") << false;
        QTest::newRow("checkable") << true;
    }

    // Only a checkable box's title has the check box that turns its contents off.
    void check_box_only_when_checkable()
    {
        QFETCH(bool, checkable);
        auto box = box_with_child(u"Audio Player"_s, checkable);
        auto *child = box->findChild<QLabel *>();
        QVERIFY(child);
        QCOMPARE(box->isCheckable(), checkable);
        box->setChecked(false);
        QCOMPARE(child->isEnabled(), !checkable);
    }

    // Every box joins the registry of the Store's utilities in the order made; the
    // registry outlives a box without holding on to it.
    void joins_the_registry_of_group_boxes()
    {
        StoredFb stored;
        const auto &registry = stored.fb.groupBoxRegistry();
        QVERIFY(registry.empty());

        auto first = std::make_unique<MyGroupBox>(u"Title(s)"_s, false);
        QWidget parent;
        auto *second = new MyGroupBox(u"Media"_s, false, &parent);
        QCOMPARE(registry.size(), size_t(2));
        QCOMPARE(registry[0].data(), first.get());
        QCOMPARE(registry[1].data(), second);

        first.reset();
        QCOMPARE(registry.size(), size_t(2));
        QVERIFY(registry[0].isNull());
        QCOMPARE(registry[1].data(), second);
    }

    // A box made while the Store holds no utilities (a panel built on its own) is an
    // ordinary box, and a later utilities object does not learn of it.
    void without_utilities_joins_nothing()
    {
        QVERIFY(!Store().fb());
        auto box = box_with_child(u"Media"_s, false);
        QCOMPARE(box->title(), u"Media"_s);
        StoredFb stored;
        QVERIFY(stored.fb.groupBoxRegistry().empty());
    }
};

QTEST_MAIN(TestMyGroupBox)
#include "test_MyGroupBox.moc"
