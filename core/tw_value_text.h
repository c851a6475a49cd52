#pragma once

// The text form of a stored value as the program has always shown it: Python's
// way (True, None, ['a', 'b'], {'k': 'v'}), since the stored values, the
// configuration dump, the constants listing and the playback trace are read
// beside the texts of earlier versions. Each output needs a slightly different
// form; the differences are the named options below, so one output never changes
// when another does.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tw_value_text {

// Which values are written as Python's containers.
enum class Containers {
    // None: every value other than a truth value is its QVariant text.
    none,
    // A string list as ['a', 'b']; other lists and maps as their QVariant text.
    string_lists,
    // String lists, lists as [1, 'a'] and maps as {'k': 'v'}, nested ones too; a
    // string inside is quoted, any other value written by these same rules.
    all,
};

struct Style {
    // The text of a value that holds nothing (Python's None).
    QString none = QStringLiteral("None");
    // Also a null value of some type (a null text, a null number) is none.
    bool null_is_none = false;
    Containers containers = Containers::all;
    // A real as Python writes it (see real_text); otherwise as QVariant writes it.
    bool python_reals = false;
    // Not empty: each line end in a text is replaced by this, so that the value
    // stays on its line.
    QString line_join{};
};

QString text(const QVariant &value, const Style &style = {});
// The items of a list as Python's list writes them, by the style's rules.
QString list_text(const QVariantList &items, const Style &style = {});

// A real in the shortest form that reads back as the same number, with ".0" when
// it looks whole, so that it reads back as a real; "null" for one that is not
// finite (the record file's JSON has no other word for it).
QString real_text(double value);

} // namespace tw_value_text
