#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// An in-memory byte stream carried by a bus signal (the data of a compiled-in PDF).
using ByteStreamPtr = std::shared_ptr<QIODevice>;

// The conversions of the interaction record file: emitted values to JSON and back,
// and the line layout of a record.
namespace signal_recorder {

// An emitted value as the record file holds it. Byte strings become text (invalid
// UTF-8 as U+FFFD), byte streams and row records become tagged objects, values of
// no JSON kind their text form.
nlohmann::ordered_json make_json_safe(const QVariant &value);
// The whole content of a stream in Base64; the read position is kept.
QString encode_bytesio(QIODevice *stream);

// One JSON value in the record layout: ", " between members and elements, ": "
// after a member name, every character outside ASCII as a \u escape, and reals in
// the shortest text that reads back the same (with ".0" when they look whole).
std::string json_text(const nlohmann::ordered_json &value);
QString number_text(double value);

// What the rebuilding of one member leaves for the playback trace: the tag of the
// last thing rebuilt and, when that was a plain value, the value.
struct TraceState {
    QString tag;
    QVariant value;
};
// A recorded value turned back into an emitted one: byte streams become new
// in-memory streams, row records new records, objects QVariantMaps, arrays lists.
QVariant unsanitize(const nlohmann::ordered_json &value, TraceState &trace);
// The text and truth of a trace value, as the second trace line shows it.
QString value_text(const QVariant &value);
bool value_truth(const QVariant &value);

} // namespace signal_recorder
