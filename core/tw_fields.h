#pragma once

// Named values kept in the order they were first set, as a list of pairs: a
// Store record (DotDict) and a clicked row's record (getDataNew) are both such a
// list. They hold a handful of names, for which a linear search beats a hash.

#include <QString>

#include <utility>
#include <vector>

namespace tw_fields {

template <class V> using Fields = std::vector<std::pair<QString, V>>;

// The place of the name, or -1.
template <class V> qsizetype index_of(const Fields<V> &fields, const QString &name)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].first == name)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// Replaces the value of a name that is there, in its place; else appends the pair.
template <class V> void put(Fields<V> &fields, const QString &name, const V &value)
{
    const qsizetype i = index_of(fields, name);
    if (i >= 0)
        fields[static_cast<size_t>(i)].second = value;
    else
        fields.emplace_back(name, value);
}

} // namespace tw_fields
