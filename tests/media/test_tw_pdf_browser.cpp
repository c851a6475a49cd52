// The cover browser on the offscreen platform, on a bus of the test's own, over
// PDFs that the test writes and the index counts of a SQLite fixture database: the
// listing of the configured folders, the thumbnail names, a build (a corrupt PDF
// among the books), the next start from the thumbnail files alone, the badges, the
// grid's rules, the covers read only as they come into view, a thumbnail folder
// that cannot be made, and a press on a cover.

#include "media/tw_pdf_browser.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "tests/search/search_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_files.h"
#include "tests/support/template_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;

namespace {

namespace ms = media_signals;

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// A browser as the main tab bar makes it, in a window of its own on a bus of its
// own (each browser registers its slot, which a bus takes once), with the status
// texts, the cover clicks, the warnings and the tab selections recorded.
class BrowserOnBus {
public:
    SigMan bus;
    std::optional<BusSpy> status;
    std::optional<BusSpy> clicks;
    tw_test::MessageRecorder warnings{tw_test::MessageBox::warn};
    QList<int> selected_tabs;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PDF_Browser *browser = nullptr;

    explicit BrowserOnBus(Services &services) : m_services(services)
    {
        Store().set_service(u"sigman"_s, &bus);
        bus.register_signal(text(core_signals::sig_search_results),
                            PayloadKinds{PayloadKind::Text});
        bus.register_signal(text(ms::sig_music_browser_clicked), PayloadKinds{PayloadKind::Text});
        status.emplace(bus, text(core_signals::sig_search_results));
        clicks.emplace(bus, text(ms::sig_music_browser_clicked));
        store_hooks::set_select_tab([this](int tab) { selected_tabs << tab; });
        browser = new PDF_Browser(window.get());
    }
    ~BrowserOnBus()
    {
        store_hooks::set_select_tab({});
        window.reset();
        Store().set_service(u"sigman"_s, &m_services.sigman());
    }
    BrowserOnBus(const BrowserOnBus &) = delete;
    BrowserOnBus &operator=(const BrowserOnBus &) = delete;

    // The browser on screen at that size, its grid laid out and the covers in view
    // read.
    bool show(int width, int height = 700)
    {
        window->resize(width, height);
        browser->resize(width, height);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    void resize(int width)
    {
        browser->resize(width, browser->height());
        QCoreApplication::processEvents();
    }
    // Starts a build and waits for its end.
    bool build()
    {
        browser->make_thumbnails();
        return QTest::qWaitFor([this] { return !browser->building(); }, 20000);
    }
    QStringList label_paths() const
    {
        QStringList out;
        for (const PDFThumbnailLabel *label : browser->labels())
            out << label->pdf_path();
        return out;
    }

private:
    Services &m_services;
};

// What a cover's bottom right corner holds: the blue outline of a badge (its left,
// right and bottom edges, as columns and rows of blue pixels) and the red pixels of
// its text. Without a badge there is neither.
struct Badge {
    int left = -1;
    int right = -1;
    int bottom = -1;
    int red = 0;
};
Badge find_badge(const QImage &cover)
{
    Badge badge;
    const QImage image = cover.convertToFormat(QImage::Format_RGB32);
    // The badge stands within the lower right corner; the page's own frame and mark
    // are grey and black.
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = image.width() / 4; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 90 && c.green() < 90) {
                badge.left = badge.left < 0 ? x : std::min(badge.left, x);
                badge.right = std::max(badge.right, x);
                badge.bottom = std::max(badge.bottom, y);
            } else if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                ++badge.red;
            }
        }
    }
    return badge;
}

// The width of a badge's box for that text: the text's width in the badge's font on
// a cover-like image, and 12 pixels of padding on each side.
int badge_box_width(const QString &badge)
{
    QImage probe(10, 10, QImage::Format_RGB888);
    return QFontMetrics(QFont(u"Arial"_s, 16), &probe).boundingRect(badge).width() + 24;
}

QImage label_image(PDFThumbnailLabel *label)
{
    return label->grab().toImage();
}

} // namespace

class TestPdfBrowser : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Services m_services;
    QString m_datadir;
    QString m_music;

    // The browser's three settings, the others as the template has them.
    void configure(const QString &folders, const QString &thumbnail_dir)
    {
        tw_test::write_template_config(m_services.conf(), {{u"music_file_root"_s, m_music},
                                                           {u"browser_folders"_s, folders},
                                                           {u"thumbnail_dir"_s, thumbnail_dir}});
    }

    QString music(const QString &relative) const { return m_music % u'/' % relative; }

    static void write_pdf(const QString &path, const QSizeF &page = {300, 400})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY2(tw_test::marked_pdf(path, {page}), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString confdir = m_dir.filePath(u"conf"_s);
        m_datadir = m_dir.filePath(u"data"_s);
        tw_test::make_first_start(confdir, m_datadir);
        m_services.start(confdir, m_datadir);
        m_services.conf().get_config();
        m_services.conf().set_class_variables();
        m_music = m_dir.filePath(u"music"_s);

        // The index counts: the fixture's "Real Book" (9 entries of its largest
        // source) and "Other Book" (120), the latter under a second file name.
        fb_utils::set_driver(u"sqlite"_s);
        auto connection = DbConnection::open_sqlite(m_dir.filePath(u"Tarnwick.db"_s));
        QVERIFY(connection);
        search_fixture::create(*connection);
        connection->cursor(false)->execute(
            fb_utils::fix_query(u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s),
            {u"Other Book"_s, u"Books/Other.pdf"_s});
        m_services.fb().set_database(std::move(connection));

        // The books of the build: one in "Real", three in "Books", one of them no PDF
        // inside.
        write_pdf(music(u"Real/RealBook.pdf"_s));
        write_pdf(music(u"Books/Other.pdf"_s), {300, 450});
        write_pdf(music(u"Books/NoIndex.pdf"_s));
        tw_test::write_bytes(music(u"Books/Broken.pdf"_s), "%PDF-1.4\nnot a PDF after all\n");
    }

    void thumbnail_names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // The MD5 digests of the paths' UTF-8 bytes, worked out apart from the program.
        QTest::newRow("plain") << u"/music/Real/RealBook.pdf"_s
                               << u"268b6e262d95375dd6b78393d0eae325.png"_s;
        QTest::newRow("another case is another file")
            << u"/music/real/RealBook.pdf"_s << u"caf515a64d54af984d1d18d43e92d6eb.png"_s;
        QTest::newRow("UTF-8, not Latin-1")
            << u"/music/Caf\u00e9 Songs.pdf"_s << u"4d8fa229d910fea49545d3070121d591.png"_s;
        QTest::newRow("forward slashes on every platform")
            << u"C:/Music/Book.pdf"_s << u"9732cb444492f66dd61fabc6e1e4374f.png"_s;
    }
    void thumbnail_names()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(tw_pdf_browser::thumbnail_name(path), name);
    }

    void grid_sizes_data()
    {
        QTest::addColumn<int>("browser_width");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("900 px: a ninth is 100") << 900 << QSize(200, 267) << QSize(100, 134);
        QTest::newRow("1000 px: the fraction of 111.1 dropped")
            << 1000 << QSize(200, 300) << QSize(111, 167);
        QTest::newRow("1800 px: exactly fits") << 1800 << QSize(200, 267) << QSize(200, 267);
        QTest::newRow("2000 px: never enlarged") << 2000 << QSize(200, 267) << QSize(200, 267);
        QTest::newRow("a narrow cover in a narrow browser stays")
            << 900 << QSize(80, 120) << QSize(80, 120);
    }
    void grid_sizes()
    {
        QFETCH(int, browser_width);
        QFETCH(QSize, cover);
        QFETCH(QSize, shown);
        QCOMPARE(tw_pdf_browser::shown_size(cover, tw_pdf_browser::column_width(browser_width)),
                 shown);
    }

    void the_listing_of_the_folders()
    {
        const QString root = m_dir.filePath(u"listing"_s);
        for (const QString &name :
             {u"Lib/A.pdf"_s, u"Lib/b.PDF"_s, u"Lib/.hidden.pdf"_s, u"Lib/Sub/c.pdf"_s,
              u"Lib/d.pdf.bak"_s, u"Lib/notes.txt"_s, u"Elsewhere/x.pdf"_s})
            tw_test::write_bytes(root % u'/' % name, "%PDF");
        QVERIFY(QFile::link(root % u"/Lib/A.pdf"_s, root % u"/Lib/link.pdf"_s));
        QVERIFY(QFile::link(root % u"/Elsewhere"_s, root % u"/Lib/folder-link"_s));

        // "Lib/Sub" lists c.pdf a second time; a missing folder gives nothing.
        const tw_pdf_browser::Listing listing =
            tw_pdf_browser::list_pdfs(root, {u"Lib"_s, u"Missing"_s, u"Lib/Sub"_s});
        const QStringList relative = {u"Lib/.hidden.pdf"_s, u"Lib/A.pdf"_s,    u"Lib/Sub/c.pdf"_s,
                                      u"Lib/b.PDF"_s,       u"Lib/link.pdf"_s, u"Lib/Sub/c.pdf"_s};
        QStringList expected;
        for (const QString &path : relative)
            expected << root % u'/' % path;
        QCOMPARE(listing.files, expected);
        for (qsizetype i = 0; i < relative.size(); ++i)
            QCOMPARE(listing.relative.value(expected[i]), relative[i]);

        // An empty entry stands for the root itself; a trailing separator of the
        // root makes no doubled one.
        const tw_pdf_browser::Listing whole = tw_pdf_browser::list_pdfs(root % u'/', {QString()});
        QCOMPARE(whole.files.first(), root % u"/Elsewhere/x.pdf"_s);
        QCOMPARE(whole.relative.value(whole.files.first()), u"Elsewhere/x.pdf"_s);
    }

    void no_folder_configured()
    {
        configure(QString(), u"Thumbs-none"_s);
        BrowserOnBus on(m_services);
        QVERIFY(on.show(900));
        QVERIFY(on.browser->pdf_files().isEmpty());
        QVERIFY(!on.browser->no_thumbnails_label()->isHidden());
        QCOMPARE(on.browser->no_thumbnails_label()->text().split(u'\n').size(), 4);

        QVERIFY(on.build());
        QCOMPARE(on.status->firsts(), (QVariantList{u"Building browser thumbnails"_s,
                                                    u"Build browser thumbnails completed"_s}));
        QCOMPARE(on.selected_tabs, QList<int>{MT::Browser});
        QVERIFY(on.browser->labels().isEmpty());
        QVERIFY(!on.browser->no_thumbnails_label()->isHidden());
        QVERIFY(on.warnings.texts.isEmpty());
    }

    // One build, then a start from its thumbnail files with every PDF spoilt: the
    // covers can only come from the files.
    void a_build_and_the_next_start()
    {
        configure(u"Real\nBooks"_s, u"Thumbs-build"_s);
        const QString thumbs = m_datadir % u"/Thumbs-build"_s;
        const QStringList covered = {music(u"Real/RealBook.pdf"_s), music(u"Books/NoIndex.pdf"_s),
                                     music(u"Books/Other.pdf"_s)};
        {
            BrowserOnBus on(m_services);
            QCOMPARE(on.browser->cache_dir(), thumbs);
            QVERIFY(QFileInfo(thumbs).isDir());
            QVERIFY(on.show(2000));
            QCOMPARE(on.browser->pdf_files(),
                     (QStringList{music(u"Real/RealBook.pdf"_s), music(u"Books/Broken.pdf"_s),
                                  music(u"Books/NoIndex.pdf"_s), music(u"Books/Other.pdf"_s)}));
            QVERIFY(on.browser->labels().isEmpty());
            QVERIFY(!on.browser->no_thumbnails_label()->isHidden());

            QVERIFY(on.build());
            // One warning, for the one PDF that will not open; the others go on.
            QCOMPARE(on.warnings.texts.size(), 1);
            QVERIFY2(on.warnings.texts[0].startsWith(u"File "_s % music(u"Books/Broken.pdf"_s) %
                                                     u" appears corrupted, type: '"_s),
                     qPrintable(on.warnings.texts[0]));
            QVERIFY(on.warnings.texts[0].endsWith(u"', ignoring"_s));
            QCOMPARE(on.status->firsts(), (QVariantList{u"Building browser thumbnails"_s,
                                                        u"Build browser thumbnails completed"_s}));
            QCOMPARE(on.selected_tabs, QList<int>{MT::Browser});
            QVERIFY(on.browser->no_thumbnails_label()->isHidden());
            QCOMPARE(on.label_paths(), covered);

            // One PNG per cover, named by the path, 200 pixels wide with the
            // page's proportions (300 x 400 and 300 x 450 points).
            QStringList names;
            for (const QString &path : covered)
                names << tw_pdf_browser::thumbnail_name(path);
            names.sort();
            QCOMPARE(QDir(thumbs).entryList(QDir::Files, QDir::Name), names);
            QCOMPARE(QImage(on.browser->get_cache_path(covered[0])).size(), QSize(200, 267));
            QCOMPARE(QImage(on.browser->get_cache_path(covered[2])).size(), QSize(200, 300));
            QCOMPARE(on.browser->labels()[2]->size(), QSize(200, 300));
        }

        for (const QString &path : covered)
            tw_test::write_bytes(path, "%PDF-1.4\nspoilt after the build\n");
        BrowserOnBus on(m_services);
        // Nothing is read at construction: the covers wait for the screen.
        QCOMPARE(on.browser->decoded_covers(), 0);
        QVERIFY(on.browser->no_thumbnails_label()->isHidden());
        QVERIFY(on.show(2000));
        QCOMPARE(on.label_paths(), covered);
        QTRY_VERIFY(on.browser->labels()[2]->has_cover());
        QVERIFY(on.warnings.texts.isEmpty());
        for (PDFThumbnailLabel *label : on.browser->labels()) {
            const QImage file = QImage(on.browser->get_cache_path(label->pdf_path()))
                                    .convertToFormat(QImage::Format_RGB32);
            QCOMPARE(label_image(label).convertToFormat(QImage::Format_RGB32), file);
        }

        // The badges at their rectangles: "Index: 9" on the Real Book, none on the
        // book without entries, "Index: 120" on the other.
        const struct {
            int label;
            std::optional<QString> badge;
        } expected[] = {{0, u"Index: 9"_s}, {1, std::nullopt}, {2, u"Index: 120"_s}};
        for (const auto &e : expected) {
            const QImage image = label_image(on.browser->labels()[e.label]);
            const Badge badge = find_badge(image);
            if (!e.badge) {
                QCOMPARE(badge.right, -1);
                QCOMPARE(badge.red, 0);
                continue;
            }
            // The outline 10 pixels from the right and bottom edges (a pen of 2 on
            // the box's edges), the box as wide as its text and the padding.
            QVERIFY2(std::abs(badge.right - (image.width() - 10)) <= 1,
                     qPrintable(QString::number(badge.right)));
            QVERIFY2(std::abs(badge.bottom - (image.height() - 10)) <= 1,
                     qPrintable(QString::number(badge.bottom)));
            const int box = badge.right - badge.left - 1;
            QVERIFY2(std::abs(box - badge_box_width(*e.badge)) <= 2,
                     qPrintable(QString::number(box) % u" for "_s % *e.badge));
            QVERIFY2(badge.red > 20, qPrintable(QString::number(badge.red)));
        }

        // A build now meets only spoilt PDFs: each is reported, each keeps the cover
        // it has for later layouts, and its thumbnail file stays as it was.
        const QByteArray before = tw_test::read_bytes(on.browser->get_cache_path(covered[0]));
        QVERIFY(on.build());
        QCOMPARE(on.warnings.texts.size(), 4);
        QVERIFY(on.browser->labels().isEmpty());
        QCOMPARE(tw_test::read_bytes(on.browser->get_cache_path(covered[0])), before);
        on.resize(1999);
        QCOMPARE(on.label_paths(), covered);

        write_pdf(covered[0]);
        write_pdf(covered[1]);
        write_pdf(covered[2], {300, 450});
    }

    void the_grid_rules_data()
    {
        QTest::addColumn<int>("browser_width");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("900 px") << 900 << QSize(100, 133);
        QTest::newRow("2000 px") << 2000 << QSize(200, 266);
    }
    void the_grid_rules()
    {
        QFETCH(int, browser_width);
        QFETCH(QSize, shown);
        configure(u"Nine"_s, u"Thumbs-nine"_s);
        for (int i = 1; i <= 9; ++i)
            write_pdf(music(u"Nine/Book %1.pdf"_s.arg(i)), {300, 399});
        BrowserOnBus on(m_services);
        QVERIFY(on.show(browser_width));
        QVERIFY(on.build());
        // Eight to a row, the ninth in column 0 of the next; after a size change too.
        for (bool relaid : {false, true}) {
            if (relaid)
                on.resize(browser_width + 1);
            QCOMPARE(on.browser->labels().size(), 9);
            for (int i = 0; i < 9; ++i) {
                PDFThumbnailLabel *label = on.browser->labels()[i];
                QCOMPARE(label->pdf_path(), music(u"Nine/Book %1.pdf"_s.arg(i + 1)));
                QCOMPARE(label->toolTip(), u"Book %1.pdf"_s.arg(i + 1));
                int row = -1, column = -1, rows = 0, columns = 0;
                on.browser->grid()->getItemPosition(on.browser->grid()->indexOf(label), &row,
                                                    &column, &rows, &columns);
                QCOMPARE(row, i / 8);
                QCOMPARE(column, i % 8);
                QCOMPARE(label->size(), shown);
            }
        }
    }

    // Many covers in a small window: those in view are read first, the others when
    // the user scrolls to them. The PDFs are never opened, so any bytes will do.
    void covers_are_read_as_they_come_into_view()
    {
        configure(u"Many"_s, u"Thumbs-many"_s);
        const QString thumbs = m_datadir % u"/Thumbs-many"_s;
        QDir().mkpath(thumbs);
        QImage cover(200, 260, QImage::Format_RGB32);
        cover.fill(Qt::darkGreen);
        for (int i = 0; i < 160; ++i) {
            const QString path = music(u"Many/Book %1.pdf"_s.arg(i, 3, 10, QChar(u'0')));
            tw_test::write_bytes(path, "%PDF");
            QVERIFY(cover.save(thumbs % u'/' % tw_pdf_browser::thumbnail_name(path), "PNG"));
        }
        BrowserOnBus on(m_services);
        QCOMPARE(on.browser->decoded_covers(), 0);
        QVERIFY(on.show(1800, 600));
        QCOMPARE(on.browser->labels().size(), 160);
        QTRY_VERIFY(on.browser->labels().first()->has_cover());
        const int first_view = on.browser->decoded_covers();
        QVERIFY2(first_view < 160, qPrintable(QString::number(first_view)));
        QVERIFY(!on.browser->labels().last()->has_cover());

        QScrollBar *bar = on.browser->scroll_area()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(on.browser->labels().last()->has_cover());
        QCOMPARE(label_image(on.browser->labels().last()).pixelColor(100, 130),
                 QColor(Qt::darkGreen));
    }

    void the_thumbnail_folder_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty means Thumbnails") << QString() << u"{data}/Thumbnails"_s;
        QTest::newRow("relative to the user data") << u"Covers"_s << u"{data}/Covers"_s;
        QTest::newRow("absolute, parents made")
            << u"{tmp}/elsewhere/deep/Covers"_s << u"{tmp}/elsewhere/deep/Covers"_s;
    }
    void the_thumbnail_folder()
    {
        QFETCH(QString, setting);
        QFETCH(QString, folder);
        const auto fill = [this](QString path) {
            return path.replace(u"{data}"_s, m_datadir).replace(u"{tmp}"_s, m_dir.path());
        };
        configure(u"Real"_s, fill(setting));
        BrowserOnBus on(m_services);
        QCOMPARE(on.browser->cache_dir(), fill(folder));
        QVERIFY(QFileInfo(fill(folder)).isDir());
        QVERIFY(on.warnings.texts.isEmpty());
    }

    // A folder under a regular file cannot be made: one warning naming it, and the
    // browser runs without a cache, still showing what a build renders.
    void a_thumbnail_folder_that_cannot_be_made()
    {
        const QString blocker = m_dir.filePath(u"a-file"_s);
        tw_test::write_bytes(blocker, "not a folder");
        const QString wanted = blocker % u"/Thumbs"_s;
        configure(u"Real"_s, wanted);
        BrowserOnBus on(m_services);
        QCOMPARE(on.warnings.texts.size(), 1);
        QVERIFY2(on.warnings.texts[0].contains(wanted), qPrintable(on.warnings.texts[0]));
        QCOMPARE(on.browser->cache_dir(), QString());
        QCOMPARE(on.browser->get_cache_path(music(u"Real/RealBook.pdf"_s)), QString());

        QVERIFY(on.show(1800));
        QVERIFY(on.build());
        QCOMPARE(on.warnings.texts.size(), 1);
        QCOMPARE(on.label_paths(), QStringList{music(u"Real/RealBook.pdf"_s)});
        QVERIFY(on.browser->labels()[0]->has_cover());
        QCOMPARE(find_badge(label_image(on.browser->labels()[0])).red > 20, true);
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void a_press_on_a_cover()
    {
        configure(u"Real"_s, u"Thumbs-click"_s);
        BrowserOnBus on(m_services);
        QVERIFY(on.show(1800));
        QVERIFY(on.build());
        QCOMPARE(on.browser->labels().size(), 1);
        PDFThumbnailLabel *label = on.browser->labels()[0];
        QTest::mouseClick(label, Qt::RightButton);
        QTest::mouseClick(label, Qt::MiddleButton);
        QCOMPARE(on.clicks->count(), 0);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(on.clicks->firsts(), QVariantList{music(u"Real/RealBook.pdf"_s)});
        QVERIFY(QDir::isAbsolutePath(on.clicks->firsts().first().toString()));
    }
};

QTEST_MAIN(TestPdfBrowser)
#include "test_tw_pdf_browser.moc"
