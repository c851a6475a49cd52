#pragma once

#include <QString>

#include <optional>

// The normal form under which the index stores a song title, so that the many ways
// the sources write one title meet: leading item numbers, trailing sequence numbers
// and keys, moved articles, accents and free capitalisation are all undone.
namespace fb_title_correction {

// The normalised title, or no value when nothing is left of it once trimmed.
std::optional<QString> do_correction(const QString &title);

// Every run of ASCII letters (with at most one apostrophe part behind it) with its
// first letter in upper case and the rest in lower case; all else unchanged.
QString titlecase(const QString &text);

// The ASCII approximation of a text: each non-ASCII character becomes zero or more
// ASCII characters; ASCII stays as it is. The transliterator is made once per
// process, on first use, because making it costs far more than using it.
QString to_ascii(const QString &text);

} // namespace fb_title_correction
