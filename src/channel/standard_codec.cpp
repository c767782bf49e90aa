/*
 * Turns QVariant trees into tagged bytes and back through two recursive functions that mirror each
 * other, so a change to one needs the same change in the other. The writer appends to a shared
 * buffer, while the reader moves a checked position through the message. Both measure float
 * padding from the first byte of the whole buffer, which lets several values, or a leading status
 * byte, share one message. A failure at any depth ends the whole operation.
 */
#include "channel/standard_codec.h"

#include <QMetaType>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <limits>

namespace channel {

namespace {

// These numbers are the tag bytes on the wire, so changing one breaks exchange with a peer that
// keeps the old value. A tag not listed here is refused on reading.
enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

template <typename T>
void writeRaw(QByteArray& out, T value) {
    // The wire format is little-endian; convert explicitly so the encoding
    // does not depend on the machine.
    unsigned char bytes[sizeof(T)];
    // The 64-bit scratch value limits T to eight bytes. The int32 value 258 is written as 02 01 00
    // 00.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Sizes below 254 take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows.
// So 253 is FD, 300 is FE 2C 01, and 65536 is FF 00 00 01 00.
void writeSize(QByteArray& out, quint32 size) {
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        writeRaw<quint16>(out, static_cast<quint16>(size));
    } else {
        out.append(static_cast<char>(255));
        writeRaw<quint32>(out, size);
    }
}

// Pads with zeros up to the next multiple of the alignment. A float at the start of a message has
// its tag at offset 0, seven zeros, and its payload at offset 8.
void writeAlignment(QByteArray& out, qsizetype alignment) {
    const qsizetype mod = out.size() % alignment;
    if (mod != 0)
        out.append(QByteArray(alignment - mod, '\0'));
}

bool writeValueAt(QByteArray& out, const QVariant& value, int depth) {
    // The outermost value has depth 0, so a value inside 64 containers still passes and one inside
    // 65 is refused.
    if (depth > StandardMessageCodec::kMaxDepth)
        return false;
    // Must come before the switch, where an invalid QVariant would reach the default case and be
    // refused.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr) {
        out.append(static_cast<char>(kNull));
        return true;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out.append(static_cast<char>(value.toBool() ? kTrue : kFalse));
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Narrower integers are widened to 32 bits and read back as int, not as their original
        // type.
        out.append(static_cast<char>(kInt32));
        writeRaw<qint32>(out, value.toInt());
        return true;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        // An unsigned int can exceed the int32 range, for example 3000000000, so it travels as 64
        // bits and reads back as qlonglong.
        out.append(static_cast<char>(kInt64));
        writeRaw<qint64>(out, value.toLongLong());
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        // The wire integer is signed; a value above 2^63 - 1 would turn negative in the cast.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return false;
        out.append(static_cast<char>(kInt64));
        writeRaw<qint64>(out, static_cast<qint64>(v));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(static_cast<char>(kFloat64));
        // The padding follows the tag, so the reader must take the tag before it aligns.
        writeAlignment(out, 8);
        writeRaw<double>(out, value.toDouble());
        return true;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        out.append(static_cast<char>(kString));
        // The size counts UTF-8 bytes, not characters: a single é has size 2. A null QString is
        // written as an empty string, not as null.
        writeSize(out, static_cast<quint32>(utf8.size()));
        out.append(utf8);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(static_cast<char>(kBytes));
        writeSize(out, static_cast<quint32>(bytes.size()));
        out.append(bytes);
        return true;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        out.append(static_cast<char>(kList));
        writeSize(out, static_cast<quint32>(list.size()));
        for (const QString& s : list) {
            if (!writeValueAt(out, s, depth + 1))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out.append(static_cast<char>(kList));
        writeSize(out, static_cast<quint32>(list.size()));
        for (const QVariant& item : list) {
            if (!writeValueAt(out, item, depth + 1))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(static_cast<char>(kMap));
        writeSize(out, static_cast<quint32>(map.size()));
        // QVariantMap iterates in key order, so the order of insertion does not affect the bytes.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!writeValueAt(out, it.key(), depth + 1) || !writeValueAt(out, it.value(), depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// A bounds-checked reader over the message.
class Reader {
public:
    // The reader keeps a reference, so the byte array must outlive it, and pos must lie between 0
    // and the array's size.
    Reader(const QByteArray& in, qsizetype pos) : in_(in), pos_(pos) {}
    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return in_.size() - pos_; }

    bool byte(quint8& v) {
        if (remaining() < 1)
            return false;
        v = static_cast<quint8>(in_.at(pos_++));
        return true;
    }
    template <typename T>
    bool raw(T& v) {
        if (remaining() < static_cast<qsizetype>(sizeof(T)))
            return false;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::uint64_t>(static_cast<quint8>(in_.at(pos_ + i))) << (8 * i);
        std::memcpy(&v, &bits, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    // Reverses writeSize but does not insist on the shortest form: FE 05 00 reads as 5.
    bool size(quint32& v) {
        quint8 first = 0;
        if (!byte(first))
            return false;
        if (first < 254) {
            v = first;
            return true;
        }
        if (first == 254) {
            quint16 s = 0;
            if (!raw(s))
                return false;
            v = s;
            return true;
        }
        return raw(v);
    }
    // Skips the writer's padding without checking that it is zero. From position 1 with alignment
    // 8 it moves to 8.
    bool align(qsizetype alignment) {
        const qsizetype mod = pos_ % alignment;
        if (mod == 0)
            return true;
        const qsizetype skip = alignment - mod;
        if (remaining() < skip)
            return false;
        pos_ += skip;
        return true;
    }
    bool bytes(quint32 count, QByteArray& v) {
        // Checked first because mid() would silently return fewer bytes than asked for.
        if (remaining() < static_cast<qsizetype>(count))
            return false;
        v = in_.mid(pos_, count);
        pos_ += count;
        return true;
    }

private:
    const QByteArray& in_;
    qsizetype pos_;
};

// Sets value only once the whole value has been read, so a failure leaves the caller's variable
// unchanged.
bool readValueAt(Reader& r, QVariant& value, int depth) {
    if (depth > StandardMessageCodec::kMaxDepth)
        return false;
    quint8 type = 0;
    if (!r.byte(type))
        return false;
    switch (type) {
    case kNull:
        value = QVariant();
        return true;
    case kTrue:
        value = true;
        return true;
    case kFalse:
        value = false;
        return true;
    case kInt32: {
        qint32 v = 0;
        if (!r.raw(v))
            return false;
        value = static_cast<int>(v);
        return true;
    }
    case kInt64: {
        qint64 v = 0;
        if (!r.raw(v))
            return false;
        value = static_cast<qlonglong>(v);
        return true;
    }
    case kFloat64: {
        double v = 0;
        if (!r.align(8) || !r.raw(v))
            return false;
        value = v;
        return true;
    }
    case kString: {
        quint32 size = 0;
        QByteArray utf8;
        if (!r.size(size) || !r.bytes(size, utf8))
            return false;
        value = QString::fromUtf8(utf8);
        return true;
    }
    case kBytes: {
        quint32 size = 0;
        QByteArray bytes;
        if (!r.size(size) || !r.bytes(size, bytes))
            return false;
        value = bytes;
        return true;
    }
    case kList: {
        quint32 count = 0;
        if (!r.size(count))
            return false;
        // Every element takes at least one byte: a count beyond what is left
        // is a lie, refused before anything is allocated.
        if (static_cast<qsizetype>(count) > r.remaining())
            return false;
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!readValueAt(r, item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    case kMap: {
        quint32 count = 0;
        if (!r.size(count))
            return false;
        // An entry needs at least two bytes, one tag each for key and value, so 10 remaining bytes
        // allow at most 5 entries.
        if (static_cast<qsizetype>(count) > r.remaining() / 2)
            return false;
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            QVariant key;
            QVariant item;
            if (!readValueAt(r, key, depth + 1) || key.metaType().id() != QMetaType::QString)
                return false;
            if (!readValueAt(r, item, depth + 1))
                return false;
            // When a key is repeated, the later entry replaces the earlier one.
            map.insert(key.toString(), item);
        }
        value = map;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// On failure, out may already hold part of the value, so the caller must discard it.
bool StandardMessageCodec::writeValue(QByteArray& out, const QVariant& value) {
    return writeValueAt(out, value, 0);
}

bool StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos, QVariant& value) {
    if (pos < 0 || pos > in.size())
        return false;
    Reader reader(in, pos);
    if (!readValueAt(reader, value, 0))
        return false;
    // The position advances only on success. A pos equal to the size passes the range check but
    // fails when the tag is read.
    pos = reader.pos();
    return true;
}

std::optional<QByteArray> StandardMessageCodec::encode(const QVariant& value) {
    QByteArray out;
    if (!writeValue(out, value))
        return std::nullopt;
    return out;
}

std::optional<QVariant> StandardMessageCodec::decode(const QByteArray& message) {
    qsizetype pos = 0;
    QVariant value;
    // The message must be used up: 00 00 holds one null and a leftover byte, so it is refused.
    if (!readValue(message, pos, value) || pos != message.size())
        return std::nullopt;
    return value;
}

}  // namespace channel
