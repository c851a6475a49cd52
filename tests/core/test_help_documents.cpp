// The three guides as the executable carries them, read from the compiled-in
// resources: PDF 1.7, every page 595.92 x 842.88 pt, an outline whose titles, levels
// and order (and, for the two short guides, target pages) are the headings of each
// guide, the request to open with the outline shown, the page counts of the two
// short guides, and no word of text outside the page margins. MuPDF reads the
// structure; pdftotext (poppler) reads the words with their boxes, a reader that
// shares no code with the generator or with MuPDF.

#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/run_tool.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Page size and the margin every text keeps on all four sides, in points.
constexpr double page_width = 595.92;
constexpr double page_height = 842.88;
constexpr double margin = 56.69;

struct Heading {
    QString title;
    int level;
    int page; // 1-based; 0 where the guide gives no page
};

using Outline = QList<Heading>;

Outline quickstart_outline()
{
    return {
        {u"Tarnwick-Qt Quick-Start Guide"_s, 1, 1},
        {u"Terminology"_s, 2, 1},
        {u"Documentation:"_s, 2, 1},
        {u"Helper Applications"_s, 2, 2},
        {u"Configuration"_s, 2, 2},
        {u"Building the Canonical->File Map"_s, 2, 3},
        {u"With the Edit Canonical->File Tab"_s, 3, 3},
        {u"By Hand"_s, 3, 3},
        {u"Using Tarnwick"_s, 2, 4},
        {u"Keyboard Shortcuts"_s, 2, 4},
        {u"File Locations"_s, 2, 5},
    };
}

Outline configuration_outline()
{
    return {
        {u"Tarnwick-Qt Configuration Guide"_s, 1, 1},
        {u"Media Locations"_s, 2, 1},
        {u"Names of Files in the Configuration Folder"_s, 2, 2},
        {u"Random Options"_s, 2, 2},
        {u"Appearance"_s, 2, 2},
        // It runs on to page 3, the last.
        {u"External Applications"_s, 2, 2},
    };
}

Outline manual_outline()
{
    const QList<std::pair<int, QString>> rows = {
        {1, u"Tarnwick-Qt Musician's Assistant - Qt Lite Version"_s},
        {2, u"Terminology"_s},
        {3, u"Music vs Audio"_s},
        {3, u"Raw Indexes"_s},
        {3, u"Music Book Identifiers"_s},
        {3, u"Page Number, Sheet Number, Title Number"_s},
        {2, u"Foundational Concepts"_s},
        {3, u"No Protected Media Included"_s},
        {3, u"Text-based Primary Input Files"_s},
        {3, u"Multiple Raw Indexes"_s},
        {3, u"Normalized Titles"_s},
        {3, u"Screen Size"_s},
        {2, u"Features"_s},
        {3, u"Music Viewer Features"_s},
        {3, u"Other Features"_s},
        {2, u"Installation"_s},
        {2, u"Status"_s},
        {2, u"Getting Started"_s},
        {3, u"First Launch"_s},
        {4, u"File Locations"_s},
        {3, u"Operation"_s},
        {2, u"Abbreviated Reference Manual"_s},
        {3, u"Command Line (Linux only)"_s},
        {4, u"-c confdir"_s},
        {4, u"-d mysql"_s},
        {3, u"Additional Commands"_s},
        {3, u"Menus"_s},
        {4, u"File->Settings"_s},
        {5, u"Folders containing music files permitting Canon->File editing"_s},
        {5, u"Canonical->File map file(s)"_s},
        {5, u"Editable Canonical->File map file"_s},
        {5, u"Include titles missing in music files"_s},
        {4, u"Database"_s},
        {5, u"Rebuild Sheet-Offset Table, Rebuild Canonical to File Table"_s},
        {4, u"Index Management"_s},
        {5, u"Process Raw-Index Sources"_s},
        {4, u"View"_s},
        {4, u"Help"_s},
        {5, u"About Tarnwick"_s},
        {3, u"Search and Search Controls"_s},
        {4, u"Also Search Audio Title in Music"_s},
        {4, u"Browse Music"_s},
        {4, u"Audio of Title, Midi of Title"_s},
        {3, u"Tabs"_s},
        {4, u"Edit Canonical->File"_s},
        {2, u"Index Management"_s},
        {3, u"Adding A New Music Book"_s},
        {3, u"Raw-Index Source-Specific Processing"_s},
        {2, u"Future Work"_s},
        {2, u"Random Comments"_s},
        {3, u"Book Errors"_s},
        {3, u"Raw Index Independence"_s},
        {3, u"Indexes vs Indices"_s},
        {2, u"Credits"_s},
        {2, u"Dedication"_s},
    };
    Outline outline;
    for (const auto &[level, title] : rows)
        outline.push_back({title, level, 0});
    return outline;
}

// What MuPDF reads of one PDF.
struct PdfFacts {
    QString error;
    int version = 0; // 17 for 1.7
    QString page_mode;
    QList<QSizeF> page_sizes;
    Outline outline;
};

constexpr int max_pages = 400;

void flatten(const fz_outline *node, int level, Outline &out)
{
    for (; node; node = node->next) {
        out.push_back(
            {QString::fromUtf8(node->title ? node->title : ""), level, node->page.page + 1});
        flatten(node->down, level + 1, out);
    }
}

// MuPDF's errors are setjmp-based: the try block owns no object with a destructor,
// and what it finds goes into plain arrays that are turned into Qt values after it.
PdfFacts read_pdf(const QByteArray &data)
{
    PdfFacts facts;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) {
        facts.error = u"no MuPDF context"_s;
        return facts;
    }
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    fz_document *doc = nullptr;
    fz_outline *outline = nullptr;
    static fz_rect bounds[max_pages];
    int pages = 0;
    int version = 0;
    char mode[64] = {};
    char failure[256] = {};
    fz_var(buffer);
    fz_var(stream);
    fz_var(doc);
    fz_var(outline);
    fz_var(pages);
    fz_var(version);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        buffer = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(data.constData()),
            static_cast<size_t>(data.size()));
        stream = fz_open_buffer(ctx, buffer);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
        pages = fz_count_pages(ctx, doc);
        if (pages > max_pages)
            fz_throw(ctx, FZ_ERROR_GENERIC, "more than %d pages", max_pages);
        for (int i = 0; i < pages; ++i) {
            fz_page *page = fz_load_page(ctx, doc, i);
            bounds[i] = fz_bound_page(ctx, page);
            fz_drop_page(ctx, page);
        }
        pdf_document *pdf = pdf_specifics(ctx, doc);
        if (!pdf)
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
        version = pdf_version(ctx, pdf);
        pdf_obj *page_mode = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/PageMode");
        if (pdf_is_name(ctx, page_mode))
            std::strncpy(mode, pdf_to_name(ctx, page_mode), sizeof mode - 1);
        outline = fz_load_outline(ctx, doc);
    }
    fz_catch(ctx)
    {
        std::strncpy(failure, fz_caught_message(ctx), sizeof failure - 1);
    }
    facts.error = QString::fromUtf8(failure);
    facts.version = version;
    facts.page_mode = QString::fromLatin1(mode);
    for (int i = 0; i < pages; ++i)
        facts.page_sizes.push_back(
            QSizeF(bounds[i].x1 - bounds[i].x0, bounds[i].y1 - bounds[i].y0));
    flatten(outline, 1, facts.outline);
    fz_drop_outline(ctx, outline);
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, buffer);
    fz_drop_context(ctx);
    return facts;
}

QString describe(const Outline &outline)
{
    QStringList lines;
    for (const Heading &h : outline)
        lines << QString(2 * (h.level - 1), u' ') % h.title % u" @"_s % QString::number(h.page);
    return lines.join(u'\n');
}

// A word of the page and its box, top-left origin, in points.
struct Word {
    int page;
    QRectF box;
    QString text;
};

struct BboxPages {
    QList<QSizeF> sizes;
    QList<Word> words;
};

// pdftotext -bbox writes XHTML: a <page width height> per page, a <word xMin yMin
// xMax yMax> per word.
BboxPages parse_bbox(const QString &html)
{
    BboxPages out;
    static const QRegularExpression tag(
        u"<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.-]+)\" "
        "yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"_s);
    for (const auto &m : tag.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            out.sizes.push_back(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        const double x0 = m.captured(3).toDouble(), y0 = m.captured(4).toDouble();
        const double x1 = m.captured(5).toDouble(), y1 = m.captured(6).toDouble();
        QString text = m.captured(7);
        text.replace(u"&apos;"_s, u"'"_s)
            .replace(u"&#39;"_s, u"'"_s)
            .replace(u"&quot;"_s, u"\""_s)
            .replace(u"&lt;"_s, u"<"_s)
            .replace(u"&gt;"_s, u">"_s)
            .replace(u"&amp;"_s, u"&"_s);
        out.words.push_back(
            {int(out.sizes.size()), QRectF(QPointF(x0, y0), QPointF(x1, y1)), text});
    }
    return out;
}

QByteArray resource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestHelpDocuments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tw_resources_rc::init(); }
    void structure_data();
    void structure();
    void text_inside_margins_data();
    void text_inside_margins();
    void words_of_the_title_pages();
    void reader_sees_a_bad_outline();
};

void TestHelpDocuments::structure_data()
{
    const Const c;
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pages"); // 0: whatever the content needs
    QTest::addColumn<bool>("with_pages");
    QTest::newRow("quick-start guide") << c.QuickStartFile << 5 << true;
    QTest::newRow("configuration guide") << c.ConfigurationFile << 3 << true;
    QTest::newRow("manual") << c.DocFile << 0 << false;
}

void TestHelpDocuments::structure()
{
    QFETCH(QString, path);
    QFETCH(int, pages);
    QFETCH(bool, with_pages);
    const Const c;
    const QByteArray data = resource(path);
    QVERIFY2(data.startsWith("%PDF-1.7\n") || data.startsWith("%PDF-1.7\r"),
             data.left(10).constData());

    const PdfFacts facts = read_pdf(data);
    QCOMPARE(facts.error, QString());
    QCOMPARE(facts.version, 17);
    QCOMPARE(facts.page_mode, u"UseOutlines"_s);
    if (pages > 0)
        QCOMPARE(facts.page_sizes.size(), pages);
    else
        QVERIFY(facts.page_sizes.size() > 5);
    for (qsizetype i = 0; i < facts.page_sizes.size(); ++i) {
        const QSizeF size = facts.page_sizes.at(i);
        QVERIFY2(qAbs(size.width() - page_width) < 0.005 &&
                     qAbs(size.height() - page_height) < 0.005,
                 qPrintable(u"page %1: %2 x %3"_s.arg(i + 1).arg(size.width()).arg(size.height())));
    }

    Outline expected = path == c.QuickStartFile      ? quickstart_outline()
                       : path == c.ConfigurationFile ? configuration_outline()
                                                     : manual_outline();
    Outline actual = facts.outline;
    if (!with_pages) {
        // The manual's headings land where its content puts them: only in order.
        int previous = 1;
        for (Heading &h : actual) {
            QVERIFY2(h.page >= previous && h.page <= facts.page_sizes.size(), qPrintable(h.title));
            previous = h.page;
            h.page = 0;
        }
    }
    QCOMPARE(describe(actual), describe(expected));
}

void TestHelpDocuments::text_inside_margins_data()
{
    structure_data();
}

void TestHelpDocuments::text_inside_margins()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"guide.pdf"_s);
    const QString html = dir.filePath(u"guide.html"_s);
    {
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(resource(path));
    }
    const tw_test::Run run = tw_test::run_program(u"pdftotext"_s, {u"-bbox"_s, pdf, html});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QFile file(html);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const BboxPages pages = parse_bbox(QString::fromUtf8(file.readAll()));
    QVERIFY(!pages.sizes.isEmpty());
    QVERIFY(pages.words.size() > 100 * pages.sizes.size() / 2);
    const QRectF inside(margin, margin, page_width - 2 * margin, page_height - 2 * margin);
    // pdftotext gives boxes to the micro-point; a tenth of a point of play keeps
    // rounding from failing a word that the layout put on the line.
    const QRectF allowed = inside.adjusted(-0.1, -0.1, 0.1, 0.1);
    QStringList outside;
    for (const Word &w : pages.words)
        if (!allowed.contains(w.box))
            outside << u"page %1: '%2' at %3,%4-%5,%6"_s.arg(w.page)
                           .arg(w.text)
                           .arg(w.box.left())
                           .arg(w.box.top())
                           .arg(w.box.right())
                           .arg(w.box.bottom());
    QVERIFY2(outside.isEmpty(), qPrintable(outside.mid(0, 10).join(u'\n')));
}

// The first words of page 1 are the guide's title, with nothing but the icon (no
// word) to the left of it.
void TestHelpDocuments::words_of_the_title_pages()
{
    const Const c;
    const QList<std::pair<QString, QString>> guides = {
        {c.QuickStartFile, u"Tarnwick-Qt Quick-Start Guide"_s},
        {c.ConfigurationFile, u"Tarnwick-Qt Configuration Guide"_s},
        {c.DocFile, u"Tarnwick-Qt Musician's Assistant - Qt Lite Version"_s},
    };
    for (const auto &[path, title] : guides) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"guide.pdf"_s);
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(resource(path));
        out.close();
        const tw_test::Run run = tw_test::run_program(
            u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-bbox"_s, pdf, u"-"_s});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const BboxPages page = parse_bbox(run.out);
        QStringList first;
        double title_left = 0;
        for (const Word &w : page.words.mid(0, title.count(u' ') + 1)) {
            first << w.text;
            if (title_left == 0)
                title_left = w.box.left();
        }
        QCOMPARE(first.join(u' '), title);
        // The icon stands between the margin and the title.
        QVERIFY2(title_left > margin + 30, qPrintable(title));
    }
}

// The reader finds what the checks compare: on a PDF of our own with an ISO A4 page,
// version 1.4, no page mode and a nested outline it reports each of them.
void TestHelpDocuments::reader_sees_a_bad_outline()
{
    const QByteArray pdf =
        "%PDF-1.4\n"
        "1 0 obj <</Type/Catalog/Pages 2 0 R/Outlines 4 0 R>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 595.28 841.89]>> endobj\n"
        "4 0 obj <</Type/Outlines/First 5 0 R/Last 7 0 R/Count 3>> endobj\n"
        "5 0 obj <</Title(Top)/Parent 4 0 R/Next 7 0 R/First 6 0 R/Last 6 0 R/Count 1"
        "/Dest[3 0 R/Fit]>> endobj\n"
        "6 0 obj <</Title(Child)/Parent 5 0 R/Dest[3 0 R/Fit]>> endobj\n"
        "7 0 obj <</Title(Second)/Parent 4 0 R/Prev 5 0 R/Dest[3 0 R/Fit]>> endobj\n"
        "trailer <</Root 1 0 R>>\n%%EOF\n";
    const PdfFacts facts = read_pdf(pdf);
    QCOMPARE(facts.error, QString());
    QCOMPARE(facts.version, 14);
    QCOMPARE(facts.page_mode, QString());
    QCOMPARE(facts.page_sizes.size(), 1);
    QVERIFY(qAbs(facts.page_sizes.at(0).width() - 595.28) < 0.005);
    QCOMPARE(describe(facts.outline), u"Top @1\n  Child @1\nSecond @1"_s);
}

QTEST_APPLESS_MAIN(TestHelpDocuments)
#include "test_help_documents.moc"
