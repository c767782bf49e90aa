/*
 * Checks the binary message format and the method channel built on it. The first tests take values
 * through StandardMessageCodec, compare exact bytes and feed it broken input; the next does the
 * same for calls and reply envelopes in StandardMethodCodec. The last test joins two channels of
 * the same name through one BinaryMessenger and follows calls to the handler and back. Replies
 * arrive through the event loop, so that test must process events before it looks at them. Refusal
 * shows as an empty optional, or as a Malformed kind for envelopes.
 */
#include "channel/method_channel.h"
#include "channel/standard_codec.h"
#include "channel/standard_method_codec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPoint>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using channel::MethodResponse;
using channel::StandardMessageCodec;
using channel::StandardMethodCodec;

namespace {

// value_or() keeps a failed step from reading an empty optional; the test then reports the failure
// and goes on with the next value.
QVariant roundTrip(const QVariant& value) {
    const auto bytes = StandardMessageCodec::encode(value);
    EXPECT_TRUE(bytes.has_value());
    const auto back = StandardMessageCodec::decode(bytes.value_or(QByteArray()));
    EXPECT_TRUE(back.has_value());
    return back.value_or(QVariant());
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

}  // namespace

TEST(StandardCodec, RoundTripKeepsEveryTypeAndNesting) {
    // Each of these characters takes two bytes in UTF-8, so the text is 140000 bytes, more than a
    // 16-bit size can hold.
    const QString longText(70000, QChar(0x0641));  // forces the 4-byte size form
    const QVariant values[] = {
        QVariant(),
        true,
        false,
        0,
        -1,
        std::numeric_limits<int>::min(),
        qlonglong(1) << 40,
        std::numeric_limits<qlonglong>::min(),
        3.25,
        -0.0,
        QString(),
        QStringLiteral("IMG_0001.HEIC"),
        QStringLiteral("عکس ۱"),
        QString(300, QLatin1Char('x')),  // 2-byte size form
        longText,
        QByteArray("\x00\x01\xff", 3),
        QVariantList{},
        QVariantList{1, QStringLiteral("a"), QVariant(), 2.5, QVariantList{true, QVariantMap{{"k", 7}}}},
        QVariantMap{},
        QVariantMap{{"files", QVariantList{QVariantMap{{"name", "IMG_1.JPG"}, {"month", "202403"}}}},
                    {"n", qlonglong(9)},
                    {"bytes", QByteArray("ab")}},
    };
    for (const QVariant& value : values) {
        const QVariant back = roundTrip(value);
        // Types are compared separately because QVariant treats numbers of different types as
        // equal: an int that came back as qlonglong would pass the value check alone.
        EXPECT_EQ(back.metaType(), value.metaType()) << value.typeName();
        EXPECT_EQ(back, value) << value.typeName();
    }
    // A string list travels as a list of strings.
    EXPECT_EQ(roundTrip(QStringList{"A", "B"}), (QVariantList{"A", "B"}));
}

TEST(StandardCodec, WireFormatMatchesTheStandardLayout) {
    EXPECT_EQ(*StandardMessageCodec::encode(QVariant()), hex("00"));
    EXPECT_EQ(*StandardMessageCodec::encode(true), hex("01"));
    // 258 is 0x0102, written low byte first after the tag 03: 02 01 00 00.
    EXPECT_EQ(*StandardMessageCodec::encode(258), hex("0302010000"));
    EXPECT_EQ(*StandardMessageCodec::encode(QStringLiteral("ab")), hex("07026162"));
    // A float is aligned to 8 bytes from the start of the message.
    EXPECT_EQ(*StandardMessageCodec::encode(1.0), hex("0600000000000000000000000000f03f"));
    // The list tag, the count and the float tag fill offsets 0 to 2, so 5 padding bytes lead to
    // offset 8. The bare float above needs 7 after its single tag byte.
    EXPECT_EQ(*StandardMessageCodec::encode(QVariantList{1.0}), hex("0c01060000000000000000000000f03f"));
}

TEST(StandardCodec, HostileAndTruncatedInputIsRefused) {
    // Sizes and counts come from the message itself, so they have to be checked against the bytes
    // that are left before being used. The last case holds a complete null value, yet one extra
    // byte is enough to refuse the whole message.
    const char* cases[] = {
        "",                  // nothing
        "03010203",          // int32 short by one byte
        "0701",              // string claims one byte, none follow
        "07ff",              // 4-byte size form without its bytes
        "07ffffffff7f61",    // string claims 2 GB
        "0cffffffff7f",      // list claims 2 G elements
        "0d0103",            // map entry cut off
        "0d01030100000007",  // map key that is not a string
        "0601",              // float without padding and payload
        "09",                // a typed list the channel does not carry
        "63",                // unknown type
        "0000",              // trailing byte after a complete value
    };
    for (const char* c : cases)
        EXPECT_FALSE(StandardMessageCodec::decode(hex(c)).has_value()) << c;

    // Nesting beyond the limit fails instead of exhausting the stack.
    QByteArray nested;
    // Each pair opens a list with one element, and the final null closes the innermost one. The
    // message is complete and well formed, so only the depth can be the reason for the refusal.
    for (int i = 0; i < 100000; ++i)
        nested.append("\x0c\x01", 2);
    nested.append('\x00');
    EXPECT_FALSE(StandardMessageCodec::decode(nested).has_value());

    // Every prefix of a valid message is refused.
    const QByteArray full = *StandardMessageCodec::encode(
        QVariantMap{{"files", QVariantList{QVariantMap{{"name", "IMG_1.JPG"}}, 2.5, qlonglong(5)}}});
    // Stops one byte short of the full message. The map holds strings, a float with its padding
    // and a 64-bit number, so the cuts fall inside each of these.
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_FALSE(StandardMessageCodec::decode(full.left(n)).has_value()) << n;

    // Values the codec cannot carry are refused on encoding.
    EXPECT_FALSE(StandardMessageCodec::encode(QVariant::fromValue(QPoint(1, 2))).has_value());
}

TEST(StandardMethodCodec, EnvelopesRoundTripAndMalformedRepliesAreFlagged) {
    const auto call = StandardMethodCodec::decodeMethodCall(
        *StandardMethodCodec::encodeMethodCall({QStringLiteral("deleteFiles"), QVariantMap{{"files", QVariantList{}}}}));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, QStringLiteral("deleteFiles"));
    EXPECT_EQ(call->arguments, QVariant(QVariantMap{{"files", QVariantList{}}}));
    // The first message starts with an int32 where the name belongs; the second holds the name "a"
    // and then ends.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex("0300000000")).has_value());  // name not a string
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex("070161")).has_value());      // no arguments

    const MethodResponse ok = StandardMethodCodec::decodeEnvelope(
        *StandardMethodCodec::encodeSuccessEnvelope(QVariantList{"IMG_1.JPG"}));
    EXPECT_EQ(ok.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(ok.value, QVariant(QVariantList{"IMG_1.JPG"}));

    const MethodResponse err = StandardMethodCodec::decodeEnvelope(
        *StandardMethodCodec::encodeErrorEnvelope("ptp_failed", "not_found", QVariant()));
    EXPECT_EQ(err.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(err.code, QStringLiteral("ptp_failed"));
    EXPECT_EQ(err.message, QStringLiteral("not_found"));
    const MethodResponse noMessage = StandardMethodCodec::decodeEnvelope(
        *StandardMethodCodec::encodeErrorEnvelope("x", QString(), 5));
    // A null message stays null rather than turning into an empty string, so a caller can tell
    // that none was given.
    EXPECT_TRUE(noMessage.message.isNull());
    EXPECT_EQ(noMessage.details, QVariant(5));

    // An empty reply is a meaning of its own, not a malformed one: nobody handled the call.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(QByteArray()).kind, MethodResponse::Kind::NotImplemented);
    // In order: unknown first byte, success value cut off, error with a null code and nothing
    // after it, message cut off, a number as message with no details, and an extra byte after a
    // complete success value.
    for (const char* c : {"02", "0003", "0100", "0107016103", "010701610300000000", "000000"})
        EXPECT_EQ(StandardMethodCodec::decodeEnvelope(hex(c)).kind, MethodResponse::Kind::Malformed) << c;
}

TEST(MethodChannel, CallsReachTheHandlerAndRepliesComeBackOnTheEventLoop) {
    channel::BinaryMessenger messenger;
    channel::MethodChannel host(messenger, QStringLiteral("test/ch"));
    channel::MethodChannel app(messenger, QStringLiteral("test/ch"));
    // The handler answers through `result`, and only the first answer counts. The QPoint cannot be
    // encoded, so the caller gets an encode_failed error in its place instead of waiting for a
    // reply that never comes.
    host.setMethodCallHandler([](const channel::MethodCall& call, channel::MethodChannel::Result result) {
        if (call.method == QStringLiteral("echo")) {
            result(MethodResponse::success(call.arguments));
            result(MethodResponse::success(QStringLiteral("second answer is ignored")));
        } else if (call.method == QStringLiteral("fail")) {
            result(MethodResponse::error("bad", "why"));
        } else if (call.method == QStringLiteral("unencodable")) {
            result(MethodResponse::success(QVariant::fromValue(QPoint(1, 1))));
        } else {
            result(MethodResponse::notImplemented());
        }
    });
    std::vector<MethodResponse> replies;
    // Stays true while the calls are made, so a reply delivered from inside invokeMethod() fails
    // the check in `collect`.
    bool inCall = true;
    auto collect = [&](const MethodResponse& r) {
        EXPECT_FALSE(inCall);  // never delivered re-entrantly
        replies.push_back(r);
    };
    app.invokeMethod("echo", QVariantMap{{"a", 1}}, collect);
    app.invokeMethod("fail", QVariant(), collect);
    app.invokeMethod("other", QVariant(), collect);
    app.invokeMethod("unencodable", QVariant(), collect);
    // No handler is set under this name, so the call is answered as not implemented.
    channel::MethodChannel absent(messenger, QStringLiteral("test/none"));
    absent.invokeMethod("echo", QVariant(), collect);
    inCall = false;
    // The limit of 10 rounds turns a lost reply into a failed size check below instead of an
    // endless loop.
    for (int i = 0; i < 10 && replies.size() < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Stops the test here if a reply is missing, since the lines below index the vector. Replies
    // are expected in the order of the calls.
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].kind, MethodResponse::Kind::Success);
    EXPECT_EQ(replies[0].value, QVariant(QVariantMap{{"a", 1}}));
    EXPECT_EQ(replies[1].kind, MethodResponse::Kind::Error);
    EXPECT_EQ(replies[1].message, QStringLiteral("why"));
    EXPECT_EQ(replies[2].kind, MethodResponse::Kind::NotImplemented);
    EXPECT_EQ(replies[3].kind, MethodResponse::Kind::Error);
    EXPECT_EQ(replies[3].code, QStringLiteral("encode_failed"));
    EXPECT_EQ(replies[4].kind, MethodResponse::Kind::NotImplemented);

    // A raw message that is not a method call gets an error, not a crash.
    QByteArray raw;
    // The bytes announce a list of five elements and then end. The loop below waits for a
    // non-empty reply, which an error envelope is.
    messenger.send("test/ch", hex("0c05"), [&](const QByteArray& reply) { raw = reply; });
    for (int i = 0; i < 10 && raw.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(raw).code, QStringLiteral("malformed_call"));
}
