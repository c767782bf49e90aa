#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace channel {

// The standard message codec: a self-describing binary encoding of plain
// values. Each value is a type byte followed by its payload, little-endian,
// with 64-bit floats aligned to 8 bytes from the start of the message.
//
// Values map to QVariant as follows:
//   null      <-> invalid QVariant (or std::nullptr_t)
//   bool      <-> bool
//   int32     <-> int
//   int64     <-> qlonglong
//   float64   <-> double
//   string    <-> QString (UTF-8 on the wire)
//   bytes     <-> QByteArray
//   list      <-> QVariantList (QStringList encodes as a list of strings)
//   map       <-> QVariantMap (string keys only)
class StandardMessageCodec {
public:
    // Nesting deeper than this is refused on both sides, so hostile input
    // cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Encodes one value. Fails (nullopt) for a type the codec cannot carry.
    static std::optional<QByteArray> encode(const QVariant& value);
    // Decodes a message holding exactly one value. Fails (nullopt) for
    // truncated, malformed or trailing bytes; never reads out of bounds.
    static std::optional<QVariant> decode(const QByteArray& message);

    // Building blocks for the method codec, which chains several values in
    // one message.
    static bool writeValue(QByteArray& out, const QVariant& value);
    // Reads one value at pos and advances pos; false on malformed input.
    static bool readValue(const QByteArray& in, qsizetype& pos, QVariant& value);
};

}  // namespace channel
