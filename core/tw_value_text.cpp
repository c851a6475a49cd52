/*
 * Writes a QVariant in Python's notation as the Style asks. text() settles none first, then
 * chooses by the stored type id, and nested containers come back to it through list_text() and
 * item_text(). Strings are quoted only inside a container, so a bare string comes out without
 * quotes.
 */
#include "core/tw_value_text.h"

#include <QStringList>
#include <QVariantMap>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tw_value_text {

namespace {

// An invalid QVariant is none under every style. A null QString is none only with null_is_none;
// otherwise it goes on to the type switch in text().
bool is_none(const QVariant &value, const Style &style)
{
    return !value.isValid() || (style.null_is_none && value.isNull());
}

// An item inside a container: a text is quoted, as Python's repr of a list shows it.
QString item_text(const QVariant &item, const Style &style)
{
    if (item.typeId() == QMetaType::QString && !is_none(item, style))
        return u'\'' % item.toString() % u'\'';
    return text(item, style);
}

} // namespace

QString text(const QVariant &value, const Style &style)
{
    if (is_none(value, style))
        return style.none;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
        if (style.python_reals)
            return real_text(value.toDouble());
        break;
    case QMetaType::QStringList:
        if (style.containers != Containers::none) {
            QStringList parts;
            for (const QString &s : value.toStringList())
                parts << u'\'' % s % u'\'';
            return u'[' % parts.join(u", "_s) % u']';
        }
        break;
    case QMetaType::QVariantList:
        if (style.containers == Containers::all)
            return list_text(value.toList(), style);
        break;
    case QMetaType::QVariantMap:
        if (style.containers == Containers::all) {
            QStringList parts;
            const QVariantMap map = value.toMap();
            // QVariantMap iterates in key order, so the text doesn't depend on the order of
            // insertion: b then a gives {'a': 2, 'b': 1}.
            for (auto it = map.begin(); it != map.end(); ++it)
                parts << u'\'' % it.key() % u"': "_s % item_text(it.value(), style);
            return u'{' % parts.join(u", "_s) % u'}';
        }
        break;
    default:
        break;
    }
    QString plain = value.toString();
    if (!style.line_join.isEmpty())
        plain.replace(u'\n', style.line_join);
    return plain;
}

QString list_text(const QVariantList &items, const Style &style)
{
    QStringList parts;
    for (const QVariant &item : items)
        parts << item_text(item, style);
    return u'[' % parts.join(u", "_s) % u']';
}

QString real_text(double value)
{
    if (!std::isfinite(value))
        return u"null"_s;
    char buffer[64];
    // Without a format, to_chars gives the shortest text that reads back as the same double. It
    // writes no terminator, so the length comes from result.ptr. 3.0 arrives as "3" and leaves as
    // "3.0"; 0.5 stays as it is.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A real keeps its point, so that it reads back as a real and not an integer.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

} // namespace tw_value_text
