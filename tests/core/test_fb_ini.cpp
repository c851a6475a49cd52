/*
 * Feeds configuration text through parse() and compares either the resulting section tree or the
 * text that write() makes of it with literal expectations. The happy path runs from text to
 * Document to text, so a lost comment, a changed quote or a moved key shows up as a string
 * difference. Malformed text and odd encodings go through a temporary file and read_file()
 * instead, because there the reported path, line and message matter. The tests share no state:
 * each builds its own Document, and they can run in any order.
 */
#include "core/fb_ini.h"
#include "tests/support/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::read_text;

namespace {

// TW_SOURCE_DIR has to be defined as a string literal by the build, since QStringLiteral() works
// on literals. The template is thus read from the source tree, not from an installed copy.
QString template_text()
{
    return read_text(QStringLiteral(TW_SOURCE_DIR) + u"/resources/tarnwick.conf.proto"_s);
}

// Empties the raw text kept beside each value, here and in all subsections by recursion, so that
// write() has to rebuild the quoting from the value. Names come from section_names() of the same
// section, so the look-up that is dereferenced finds its section.
void forget_file_text(fb_ini::Section &section)
{
    for (fb_ini::Entry &e : section.entries())
        e.raw.clear();
    for (const QString &name : section.section_names())
        forget_file_text(*section.section(name));
}

} // namespace

class TestFbIni : public QObject {
    Q_OBJECT

private slots:
    void template_round_trip_is_byte_identical()
    {
        const QString text = template_text();
        // With an empty text the comparisons below would pass without having checked anything.
        QVERIFY(!text.isEmpty());
        fb_ini::Document doc = fb_ini::parse(text, u"tarnwick.conf.proto"_s);
        QCOMPARE(fb_ini::write(doc), text);

        // The writer's own quoting gives the template's layout too, so a file the
        // program writes from new values looks like one it was given.
        forget_file_text(doc.root);
        // Same expectation as before the raw text was cleared: this time it tests the choice of
        // quotes, the first time it tested the remembered text.
        QCOMPARE(fb_ini::write(doc), text);
    }

    void template_structure()
    {
        const fb_ini::Document doc = fb_ini::parse(template_text(), u"t"_s);
        // The list is compared in order, so sections have to come back in file order, not sorted.
        QCOMPARE(doc.root.section_names(), (QStringList{u"System"_s, u"Host"_s, u"Source"_s}));
        const fb_ini::Section *host = doc.section(u"Host"_s);
        QVERIFY(host);
        // Host itself holds no key; its settings sit one level down in a subsection. Keys of a
        // subsection must not leak into the parent's list.
        QCOMPARE(host->keys(), QStringList());
        const fb_ini::Section *proto = host->section(u"ProtoHostnameSection"_s);
        QVERIFY(proto);
        QCOMPARE(proto->depth(), 2);
        QCOMPARE(proto->keys().size(), 15);
        QCOMPARE(proto->keys().first(), u"canonical2file"_s);
        QCOMPARE(proto->keys().last(), u"browser_folders"_s);
        QCOMPARE(proto->comments.size(), 3);
        const fb_ini::Section *sys = doc.section(u"System"_s);
        // A multi-line value comes back as one string with inner line ends and none after the last
        // code, so splitting it at line ends gives no empty tail.
        QCOMPARE(sys->value(u"source_priority"_s),
                 u"Usr\nOrv\nVlk\nExt\nDnt\nSkr\nBrm\nBuf\nStm"_s);
        // A null and an empty QString compare equal, so this holds for either; it does not tell a
        // key with an empty value from one that gives a null string.
        QCOMPARE(sys->value(u"external_audio_player_options"_s), QString());
        QCOMPARE(sys->value(u"raw_index_editor_line_num"_s), u"-l ?"_s);
        QCOMPARE(doc.section(u"Source"_s)->section_names().size(), 9);
        QCOMPARE(doc.section(u"Source"_s)->section(u"Velk"_s)->keys(),
                 (QStringList{u"folder"_s, u"src"_s, u"command"_s}));
        QVERIFY(doc.final_comment.isEmpty());
    }

    void hand_written_file_keeps_everything()
    {
        // Each line tries one layout: a blank before a comment, uneven spacing around "=", all
        // four kinds of quotes, three section depths and comments after the last key.
        const QString text = u"# initial comment\n"
                             u"\n"
                             u"top=level\n"
                             u"  # indented comment\n"
                             u"[One]\n"
                             u"a=1\n"
                             u"b =   spaced value   \n"
                             u"hash = a#b # not a comment\n"
                             u"quoted = 'it is \"so\"'   # a comment after quotes\n"
                             u"dq = \"  padded  \"\n"
                             u"empty = \"\"\n"
                             u"multi = '''first\n"
                             u"second\n"
                             u"'''\n"
                             u"utf = caf\u00e9/\u00fcber\n"
                             u"\n"
                             u"# before sub\n"
                             u"[[Sub]]\n"
                             u"x = y\n"
                             u"[[[Deep]]]\n"
                             u"z = \"\"\"three\n"
                             u"lines 'here'\n"
                             u"end\"\"\"\n"
                             u"[Two]\n"
                             u"unknown_key = kept\n"
                             u"\n"
                             u"# final comment\n"
                             u"\n"_s;
        const fb_ini::Document doc = fb_ini::parse(text, u"hand.conf"_s);
        const fb_ini::Section *one = doc.section(u"One"_s);
        QVERIFY(one);
        QCOMPARE(doc.root.value(u"top"_s), u"level"_s);
        QCOMPARE(one->value(u"b"_s), u"spaced value"_s);
        // In a bare value "#" is ordinary text up to the line's end. After a closing quote, as in
        // the "quoted" line, it starts a comment that is not part of the value.
        QCOMPARE(one->value(u"hash"_s), u"a#b # not a comment"_s);
        QCOMPARE(one->value(u"quoted"_s), u"it is \"so\""_s);
        QCOMPARE(one->value(u"dq"_s), u"  padded  "_s);
        QCOMPARE(one->value(u"empty"_s), QString());
        // The closing quotes stand on a line of their own, so the line end before them belongs to
        // the value. In "z" they follow "end" directly and the value has no final line end.
        QCOMPARE(one->value(u"multi"_s), u"first\nsecond\n"_s);
        QCOMPARE(one->value(u"utf"_s), u"caf\u00e9/\u00fcber"_s);
        const fb_ini::Section *deep = one->section(u"Sub"_s)->section(u"Deep"_s);
        QVERIFY(deep);
        QCOMPARE(deep->depth(), 3);
        QCOMPARE(deep->value(u"z"_s), u"three\nlines 'here'\nend"_s);
        // Lines after the last key belong to the document, not to section Two. Blank lines count
        // as empty entries: blank, comment, blank gives three.
        QCOMPARE(doc.final_comment, (QStringList{QString(), u"# final comment"_s, QString()}));

        // Only the spacing around "=" changes.
        const QString expected = u"# initial comment\n"
                                 u"\n"
                                 u"top = level\n"
                                 u"  # indented comment\n"
                                 u"[One]\n"
                                 u"a = 1\n"
                                 u"b = spaced value\n"
                                 u"hash = a#b # not a comment\n"
                                 u"quoted = 'it is \"so\"'   # a comment after quotes\n"
                                 u"dq = \"  padded  \"\n"
                                 u"empty = \"\"\n"
                                 u"multi = '''first\n"
                                 u"second\n"
                                 u"'''\n"
                                 u"utf = caf\u00e9/\u00fcber\n"
                                 u"\n"
                                 u"# before sub\n"
                                 u"[[Sub]]\n"
                                 u"x = y\n"
                                 u"[[[Deep]]]\n"
                                 u"z = \"\"\"three\n"
                                 u"lines 'here'\n"
                                 u"end\"\"\"\n"
                                 u"[Two]\n"
                                 u"unknown_key = kept\n"
                                 u"\n"
                                 u"# final comment\n"
                                 u"\n"_s;
        QCOMPARE(fb_ini::write(doc), expected);
        // And a second pass changes nothing more.
        QCOMPARE(fb_ini::write(fb_ini::parse(expected, u"again"_s)), expected);
    }

    void crlf_lines_and_missing_final_line_end()
    {
        // CRLF inside a triple-quoted value is reduced to a single "\n" as well, otherwise "m"
        // would read back with a stray CR. The text ends straight after the closing quotes, and
        // write() supplies the missing line end.
        const fb_ini::Document doc = fb_ini::parse(u"[A]\r\nk = v\r\nm = '''1\r\n2'''"_s, u"f"_s);
        QCOMPARE(doc.section(u"A"_s)->value(u"k"_s), u"v"_s);
        QCOMPARE(doc.section(u"A"_s)->value(u"m"_s), u"1\n2"_s);
        QCOMPARE(fb_ini::write(doc), u"[A]\nk = v\nm = '''1\n2'''\n"_s);
        // Old Mac text ends its lines with a lone CR.
        const fb_ini::Document mac = fb_ini::parse(u"# c\r[A]\rk = v\rm = '''1\r2'''\r"_s, u"f"_s);
        QCOMPARE(mac.section(u"A"_s)->value(u"k"_s), u"v"_s);
        QCOMPARE(mac.section(u"A"_s)->value(u"m"_s), u"1\n2"_s);
    }

    void setting_values()
    {
        fb_ini::Document doc = fb_ini::parse(u"# head\n[A]\nx = 1\n# about y\ny = 'two'\n"
                                             u"[[Sub]]\ns = 3\n[B]\n"_s,
                                             u"f"_s);
        // The pointer leads into doc's own tree, so the changes made through it are what write()
        // sees below.
        fb_ini::Section *a = doc.section(u"A"_s);
        // A changed entry keeps its place and the comment above it, but not its old quotes: 'two'
        // becomes a bare value because the new text needs none.
        a->set(u"y"_s, u"changed value"_s);
        // A new key goes after the section's last key and before [[Sub]]. Written behind that
        // header it would belong to Sub when read again.
        a->set(u"new_key"_s, u"line 1\nline 2"_s);
        a->set(u"x"_s, u"1"_s); // unchanged: written as it stood
        doc.section(u"B"_s)->set(u"b"_s, QString());
        QCOMPARE(fb_ini::write(doc), u"# head\n[A]\nx = 1\n# about y\ny = changed value\n"
                                     u"new_key = '''line 1\nline 2'''\n[[Sub]]\ns = 3\n[B]\n"
                                     u"b = \"\"\n"_s);
    }

    void formatted_values_read_back_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // The rows from here pin down when a value is quoted. Text stays bare unless it is empty,
        // has a blank at either end, starts with a quote or spans lines; bare, these would read
        // back differently or not at all.
        QTest::newRow("empty") << QString() << u"\"\""_s;
        QTest::newRow("plain") << u"Built-in Player"_s << u"Built-in Player"_s;
        QTest::newRow("comma") << u"Ext FluidSynth Conversion, Built-in Player"_s
                               << u"Ext FluidSynth Conversion, Built-in Player"_s;
        // No quotes needed, as the parser takes "#" in a bare value for text.
        QTest::newRow("hash") << u"/music/#1 hits"_s << u"/music/#1 hits"_s;
        QTest::newRow("leading blank") << u" x"_s << u"\" x\""_s;
        QTest::newRow("trailing blank") << u"x "_s << u"\"x \""_s;
        QTest::newRow("starts with quote") << u"'quoted' rest"_s << u"\"'quoted' rest\""_s;
        QTest::newRow("starts with dquote") << u"\"a\" b"_s << u"'\"a\" b'"_s;
        // The leading blank calls for quotes, but the value holds both kinds, so neither can
        // enclose it singly and triple quotes are used even on one line.
        QTest::newRow("both quotes") << u" a'b\"c"_s << u"''' a'b\"c'''"_s;
        QTest::newRow("two lines") << u"a\nb"_s << u"'''a\nb'''"_s;
        QTest::newRow("final line end") << u"a\nb\n"_s << u"'''a\nb\n'''"_s;
        // Triple single quotes would put four in a row at the end, and the first three would close
        // the value one character early. The double kind avoids that.
        QTest::newRow("ends with quote") << u"a\nit's'"_s << u"\"\"\"a\nit's'\"\"\""_s;
        QTest::newRow("holds triple") << u"a'''\nb"_s << u"\"\"\"a'''\nb\"\"\""_s;
        // The line becomes "k = a = b"; splitting at the first "=" gives the whole value back.
        QTest::newRow("equals sign") << u"a = b"_s << u"a = b"_s;
        QTest::newRow("non-ascii")
            << u"/m\u00fcsik/\u65e5\u672c"_s << u"/m\u00fcsik/\u65e5\u672c"_s;
    }
    void formatted_values_read_back()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(fb_ini::format_value(value), written);
        fb_ini::Document doc;
        // add_section() returns the new section itself, so the value lands in the document's tree
        // and not in a copy.
        doc.root.add_section(u"S"_s).set(u"k"_s, value);
        const QString text = fb_ini::write(doc);
        QCOMPARE(text, u"[S]\nk = "_s + written + u"\n"_s);
        // The decisive check: whatever form was chosen, parsing has to give the starting value
        // again.
        QCOMPARE(fb_ini::parse(text, u"f"_s).section(u"S"_s)->value(u"k"_s), value);
    }

    void value_no_quoting_can_carry()
    {
        // The line break forces triple quotes, and the value holds both triple kinds, so either
        // would be closed too early. The function throws instead of writing a value that reads
        // back changed.
        QVERIFY_THROWS_EXCEPTION(TracedError, fb_ini::format_value(u"a'''\nb\"\"\""_s));
    }

    void malformed_files_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("what");
        // The line expected is the one with the opening quotes, 3, not the end of the text where
        // the search gave up.
        QTest::newRow("unclosed triple")
            << u"[A]\nok = 1\nk = '''one\ntwo\n"_s << 3 << u"never closed"_s;
        // The quotes that seem to close it open a later value, or text follows them:
        // the line named is where the value was left open.
        QTest::newRow("unclosed triple before another")
            << u"[A]\nk = '''one\nb = x\nc = '''other'''\n"_s << 2 << u"never closed"_s;
        QTest::newRow("unclosed triple before a multi-line one")
            << u"[A]\nk = '''one\nb = x\nc = '''\nsecond\n'''\n"_s << 2 << u"never closed"_s;
        QTest::newRow("unclosed quote") << u"[A]\nk = \"open\n"_s << 2 << u"never closed"_s;
        // The count of brackets on both sides must agree: two open here and one closes.
        QTest::newRow("mismatched brackets") << u"[A]\n[[B]\n"_s << 2 << u"mismatched brackets"_s;
        QTest::newRow("unclosed header") << u"[A\n"_s << 1 << u"mismatched brackets"_s;
        QTest::newRow("empty header") << u"# c\n[]\n"_s << 2 << u"mismatched brackets"_s;
        QTest::newRow("neither") << u"[A]\nk = v\njust words\n"_s << 3 << u"neither"_s;
        QTest::newRow("no key") << u"[A]\n = v\n"_s << 2 << u"without a key"_s;
        // A section may go only one level below its parent. [[[C]]] is at depth 3 directly under
        // [A] at depth 1, with no depth 2 between.
        QTest::newRow("too deep") << u"[A]\n[[[C]]]\n"_s << 2 << u"nested deeper"_s;
        QTest::newRow("text after quotes") << u"[A]\nk = 'a' b\n"_s << 2 << u"unexpected text"_s;
        QTest::newRow("duplicate key") << u"[A]\nk = 1\nk = 2\n"_s << 3 << u"duplicate key"_s;
        QTest::newRow("duplicate section") << u"[A]\n[B]\n[A]\n"_s << 3 << u"duplicate section"_s;
    }
    void malformed_files()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"broken.conf"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closing flushes the buffered bytes; read_file() opens the path anew and could otherwise
        // find the file still empty.
        f.close();
        try {
            fb_ini::read_file(path);
            // QFAIL leaves the function, so a file that is wrongly accepted cannot pass silently.
            // Catching by hand gives access to the error's file, line and text.
            QFAIL("no error");
        } catch (const fb_ini::IniError &e) {
            QCOMPARE(e.file(), path);
            QCOMPARE(e.line(), line);
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.startsWith(u"Error in configuration file '"_s + path +
                                        u"' at line "_s + QString::number(line) + u": "_s),
                     qPrintable(message));
            QVERIFY2(message.contains(what), qPrintable(message));
        }
    }

    void encodings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"enc.conf"_s);
        // The QFile is local to the lambda, so the file is flushed and closed when the call
        // returns and can be read at once. Opening with WriteOnly drops the earlier content.
        auto write = [&path](const QByteArray &bytes) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        };
        // A byte-order mark at the start is not part of the first line.
        write("\xEF\xBB\xBF# comment\n[A]\nk = caf\xC3\xA9\n");
        fb_ini::Document doc = fb_ini::read_file(path);
        QCOMPARE(doc.section(u"A"_s)->value(u"k"_s), u"caf\u00e9"_s);
        // The mark is not written back either: the output starts with the comment itself.
        QCOMPARE(fb_ini::write(doc), u"# comment\n[A]\nk = caf\u00e9\n"_s);
        // A byte-order mark before a later line (a file pasted into this one) is no
        // part of the key or header behind it.
        write("[A]\nk = 1\n\xEF\xBB\xBFm = 2\n  \xEF\xBB\xBF[B]\nn = 3\n");
        doc = fb_ini::read_file(path);
        // If the mark stayed in the key, the second name would look like "m" but not equal it. The
        // same holds for the header, whose mark follows two blanks.
        QCOMPARE(doc.section(u"A"_s)->keys(), (QStringList{u"k"_s, u"m"_s}));
        QCOMPARE(doc.section(u"A"_s)->value(u"m"_s), u"2"_s);
        QVERIFY(doc.section(u"B"_s));
        QCOMPARE(doc.section(u"B"_s)->value(u"n"_s), u"3"_s);
    }

    // Bytes that are not UTF-8 would not survive a rewrite: refused, naming the line
    // that holds them, a character cut off at a line's end or the file's included.
    void bytes_that_are_not_utf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("Latin-1") << QByteArray("[A]\nok = 1\nk = /m\xFCsik\n") << 3;
        QTest::newRow("Latin-1, CR line ends") << QByteArray("[A]\rok = 1\rk = /m\xFCsik\r") << 3;
        QTest::newRow("cut at a line end") << QByteArray("[A]\nk = caf\xC3\nm = 2\nn = 3\n") << 2;
        QTest::newRow("cut at the file end") << QByteArray("[A]\nm = 2\nk = caf\xE2\x82") << 3;
        // C0 AF is "/" spread over two bytes; UTF-8 allows only the shortest form, so a strict
        // decoder refuses it.
        QTest::newRow("overlong") << QByteArray("[A]\nk = \xC0\xAF\n") << 2;
    }
    void bytes_that_are_not_utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"enc.conf"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        try {
            fb_ini::read_file(path);
            QFAIL("no error");
        } catch (const fb_ini::IniError &e) {
            QCOMPARE(e.line(), line);
            QVERIFY(QString::fromUtf8(e.what()).contains(u"not UTF-8"_s));
        }
    }

    void unreadable_file_names_it()
    {
        try {
            // The path does not exist, so this fails before any line is read; the check is only
            // that the message names the file.
            fb_ini::read_file(u"/nonexistent/tarnwick_qt.conf"_s);
            QFAIL("no error");
        } catch (const TracedError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(u"/nonexistent/tarnwick_qt.conf"_s));
        }
    }

    void sections_refuse_names_the_syntax_cannot_carry()
    {
        fb_ini::Document doc;
        doc.root.add_section(u"A"_s);
        // A second "A" would write a file that the parser refuses as a duplicate section. "]"
        // would end the header early, and an empty name would give "[]", refused as mismatched
        // brackets.
        QVERIFY_THROWS_EXCEPTION(TracedError, doc.root.add_section(u"A"_s));
        QVERIFY_THROWS_EXCEPTION(TracedError, doc.root.add_section(u"x]y"_s));
        QVERIFY_THROWS_EXCEPTION(TracedError, doc.root.add_section(QString()));
    }
};

// No application object is created; parsing and file access here run without one.
QTEST_APPLESS_MAIN(TestFbIni)
#include "test_fb_ini.moc"
