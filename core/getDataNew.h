#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class getDataNew;
// Records are made once and only read afterwards, so they are shared as const.
using getDataNewPtr = std::shared_ptr<const getDataNew>;

// The record of one clicked table row: one field per column, named after the
// column's header label. A record is made from a table row or, by the interaction
// playback, from named values without any table.
class getDataNew {
public:
    // From header labels and the row's cells (an invalid QVariant for a cell outside
    // the table). Labels that give the same field name make one field, which keeps
    // its first place and the value of the later column.
    static getDataNewPtr from_row(const QStringList &header_labels, const QVariantList &cells);
    // From field names and values, set by name in their order.
    static getDataNewPtr from_pairs(const std::vector<std::pair<QString, QVariant>> &pairs);

    // The field name of a header label: the label up to its first blank, in lower
    // case ("Canonical Book Name" gives "canonical").
    static QString field_name(const QString &label);

    // A field the record lacks is a programming error: this throws a TracedError.
    QVariant field(const QString &name) const;
    QString text(const QString &name) const { return field(name).toString(); }
    bool has_field(const QString &name) const { return index_of(name) >= 0; }
    QStringList field_names() const;
    const std::vector<std::pair<QString, QVariant>> &items() const { return m_fields; }

private:
    qsizetype index_of(const QString &name) const;
    void put(const QString &name, const QVariant &value);

    std::vector<std::pair<QString, QVariant>> m_fields;
};
