/*
 * Keeps a row's values as an ordered list of name and value pairs. Both factories fill a fresh
 * record through put before it goes out as a pointer to const, and field finds a value again
 * through index_of.
 */
#include "core/getDataNew.h"

#include "core/tw_errors.h"
#include "core/tw_fields.h"

using namespace Qt::StringLiterals;

getDataNewPtr getDataNew::from_row(const QStringList &header_labels, const QVariantList &cells)
{
    auto record = std::make_shared<getDataNew>();
    // The labels decide the number of fields: a missing cell still leaves its field present, and
    // cells beyond the last label are dropped.
    for (qsizetype i = 0; i < header_labels.size(); ++i)
        record->put(field_name(header_labels[i]), i < cells.size() ? cells[i] : QVariant());
    return record;
}

getDataNewPtr getDataNew::from_pairs(const std::vector<std::pair<QString, QVariant>> &pairs)
{
    auto record = std::make_shared<getDataNew>();
    for (const auto &[name, value] : pairs)
        record->put(name, value);
    return record;
}

QString getDataNew::field_name(const QString &label)
{
    const qsizetype blank = label.indexOf(u' ');
    // Without a blank, indexOf gives -1 and the whole label is kept; a label that begins with a
    // blank gives an empty name.
    return (blank < 0 ? label : label.left(blank)).toLower();
}

QVariant getDataNew::field(const QString &name) const
{
    const qsizetype i = index_of(name);
    // Only a missing name throws. A field that holds an invalid QVariant exists and is returned as
    // it is.
    if (i < 0)
        throw TracedError(u"getDataNew record has no field '"_s % name % u"' (fields: "_s %
                          field_names().join(u", "_s) % u")"_s);
    return m_fields[static_cast<size_t>(i)].second;
}

QStringList getDataNew::field_names() const
{
    QStringList names;
    for (const auto &field : m_fields)
        names << field.first;
    return names;
}

qsizetype getDataNew::index_of(const QString &name) const
{
    return tw_fields::index_of(m_fields, name);
}

void getDataNew::put(const QString &name, const QVariant &value)
{
    tw_fields::put(m_fields, name, value);
}
