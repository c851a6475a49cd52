/*
 * Turns a raw song title into the form that FbMusicIndex::add then looks up in the user's
 * corrections, so those must be keyed by the result made here. A title passes through
 * do_correction in fixed stages: whole-title replacements, titles kept as they are, the pattern
 * rules, then transliteration and capitals. The first two stages return at once and skip all that
 * follows. The tables and the transliterator are static, built on first use and shared by later
 * calls.
 */
#include "index/fb_title_correction.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace fb_title_correction {

namespace {

// Titles that the rules would get wrong, compared whole and case-sensitive.
const QHash<QString, QString> &exact_pairs()
{
    static const QHash<QString, QString> pairs = {
        {u"0 Pato"_s, u"O Pato"_s},
        {u"0 Bebado E a Equilibrista"_s, u"O Bebado E A Equilibrista"_s},
        {u"0 Bebado E A Equilibrista"_s, u"O Bebado E A Equilibrista"_s},
        {u"No.251"_s, u"No. 251"_s},
        {u"728 [Bass]"_s, u"728"_s},
        {u"728 [Eb]"_s, u"728"_s},
        {u"1919Rag1"_s, u"1919 Rag"_s},
        {u"1919Rag2"_s, u"1919 Rag"_s},
        {u"211Just One More Chance"_s, u"Just One More Chance"_s},
        {u"219Blues"_s, u"2:19 Blues"_s},
        {u"500 Miles High (1)"_s, u"500 Miles High"_s},
        {u"500 Miles High (2)"_s, u"500 Miles High"_s},
    };
    return pairs;
}

// Titles whose leading number belongs to the title: left exactly as they are.
const QStringList &prefix_exceptions()
{
    static const QStringList prefixes = {
        u"1919 Rag"_s,         u"111-44"_s,       u"26-2"_s,
        u"34 skidoo"_s,        u"9:20 Special"_s, u"4 A.M."_s,
        u"500 Miles High"_s,   u"502 Blues"_s,    u"52 Points To Remember"_s,
        u"720 In The Books"_s, u"728"_s,          u"77 Sunset Strip"_s,
        u"_TitleFirst"_s,      u"_TitleLast"_s,
    };
    return prefixes;
}

// Says how a matching rule rebuilds the title. Group2 patterns capture a leading number first and
// the title second; the patterns of the other kinds capture the title first.
enum class Result { Group2, Group1, ArticleFirst, TheFirst };

struct Rule {
    QRegularExpression re;
    Result result;
};

Rule make_rule(const QString &pattern, Result result)
{
    // Digits and white space of every script count, as the rules run before the
    // title is transliterated; a rule applies only when it matches the whole title.
    QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                          QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return {re, result};
}

const std::array<Rule, 11> &rules()
{
    // The order matters, as each rule sees what the one before it left. "Misty (Eb) (2)" loses the
    // number, then the key, and ends as "Misty"; "Misty (2) (Eb)" loses only the key, because the
    // number rule has already run by then.
    static const std::array<Rule, 11> table = {{
        make_rule(uR"re(^(\d+\s*-*\s*) (.*)$)re"_s, Result::Group2),
        make_rule(uR"re(^(\d+: \d+\s+-\s+)(.*)$)re"_s, Result::Group2),
        make_rule(uR"re(^(\d+:\s+)(.*)$)re"_s, Result::Group2),
        make_rule(uR"re(^(\d+[AB]\s*-\s+)(.*)$)re"_s, Result::Group2),
        make_rule(uR"re((.*)\s+(\(\d+\))$)re"_s, Result::Group1),
        make_rule(uR"re((.*)\s+(\[F]|\[Bb]|\[Eb]|\[Bass]|\[Ab])$)re"_s, Result::Group1),
        make_rule(
            uR"re((.*)\s+((\(C#\)|\(E\)|\(Ab\)|\(Gb\)|\(B\)|\(Bbm\)|\(Gm\)|\(Bm\)|\(Fm\)|\(D\)|\(Em\)|\(Cm\)|\(Am\)|\(Dm\)|\(G\)|\(C\)|\(F\)|\(Bb\)|\(Db\)|\(Eb\)|\(Bass\)|\(Ab\))\*?)$)re"_s,
            Result::Group1),
        make_rule(uR"re((.*?),?\s*\((A|a|An|an)\)$)re"_s, Result::ArticleFirst),
        make_rule(uR"re((.*?),?\s+(A|a|An|an)$)re"_s, Result::ArticleFirst),
        make_rule(uR"re((.*?)\s?,?\s+(\([Tt]he\))$)re"_s, Result::TheFirst),
        make_rule(uR"re((.*?)\s?,?\s+([Tt]he)$)re"_s, Result::TheFirst),
    }};
    return table;
}

// A title that does not match comes back unchanged, so the rules can be chained without a test
// between them.
QString apply(const Rule &rule, const QString &title)
{
    const QRegularExpressionMatch m = rule.re.match(title);
    if (!m.hasMatch())
        return title;
    switch (rule.result) {
    case Result::Group2:
        return m.captured(2);
    case Result::Group1:
        return m.captured(1);
    case Result::ArticleFirst:
        return m.captured(2) % u' ' % m.captured(1);
    case Result::TheFirst:
        // The article is written out rather than taken from group 2, which can hold "the" or, with
        // its brackets, "(The)".
        return u"The "_s % m.captured(1);
    }
    return title;
}

bool is_ascii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

bool is_ascii_letter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace

QString to_ascii(const QString &text)
{
    if (is_ascii(text))
        return text;

    static std::mutex guard;
    // A failed creation leaves a null pointer for the rest of the run; non-ASCII characters are
    // then dropped instead of approximated.
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; [:^ASCII:] Remove"),
            UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        return t;
    }();

    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()),
                         static_cast<int32_t>(text.size()));
    if (transliterator) {
        // ICU does not promise that one transliterator serves two threads at once.
        const std::lock_guard<std::mutex> lock(guard);
        transliterator->transliterate(u);
    }
    // The length is read from the ICU string, since transliteration can change it: "ß" becomes
    // "ss".
    QString out(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
    // Without ICU's rules, or should a rule leave anything behind, the result must
    // still be ASCII: drop what is not.
    if (!is_ascii(out)) {
        QString kept;
        kept.reserve(out.size());
        for (const QChar c : out) {
            if (c.unicode() <= 0x7f)
                kept += c;
        }
        out = kept;
    }
    return out;
}

// Only ASCII letters form words, so this runs after to_ascii. "rock'n'roll" gives "Rock'n'Roll":
// the first word takes one apostrophe part, and the second apostrophe starts a new word.
QString titlecase(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    qsizetype i = 0;
    while (i < n) {
        if (!is_ascii_letter(out[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && is_ascii_letter(out[i]))
            ++i;
        // One apostrophe part belongs to the word when letters follow it.
        if (i + 1 < n && out[i] == u'\'' && is_ascii_letter(out[i + 1])) {
            ++i;
            while (i < n && is_ascii_letter(out[i]))
                ++i;
        }
        out[start] = out[start].toUpper();
        for (qsizetype k = start + 1; k < i; ++k)
            out[k] = out[k].toLower();
    }
    return out;
}

std::optional<QString> do_correction(const QString &raw)
{
    QString title = raw.trimmed();
    if (title.isEmpty())
        return std::nullopt;

    // Must come before the prefix test: "500 Miles High (1)" also starts with a kept prefix and
    // would come back with its "(1)".
    const auto pair = exact_pairs().constFind(title);
    if (pair != exact_pairs().constEnd())
        return *pair;

    // Without this, the first rule would cut "502 Blues" to "Blues". Longer titles with such a
    // prefix are kept too, including their case and non-ASCII characters.
    for (const QString &prefix : prefix_exceptions()) {
        if (title.startsWith(prefix))
            return title;
    }

    // Each rule once, in order, on what the rule before it left.
    for (const Rule &rule : rules())
        title = apply(rule, title);

    return titlecase(to_ascii(title));
}

} // namespace fb_title_correction
