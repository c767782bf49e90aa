#pragma once

#include <QString>
#include <QVariant>

namespace channel {

// The outcome of a method call as the caller sees it.
struct MethodResponse {
    enum class Kind {
        Success,         // `value` holds the result
        Error,           // `code`, `message` (may be null) and `details`
        NotImplemented,  // no handler on the other side, or it does not know the method
        Malformed,       // the reply could not be decoded
    };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodResponse success(const QVariant& value) {
        MethodResponse r;
        r.kind = Kind::Success;
        r.value = value;
        return r;
    }
    static MethodResponse error(const QString& code, const QString& message = QString(),
                                const QVariant& details = QVariant()) {
        MethodResponse r;
        r.kind = Kind::Error;
        r.code = code;
        r.message = message;
        r.details = details;
        return r;
    }
    static MethodResponse notImplemented() { return MethodResponse(); }
    static MethodResponse malformed() {
        MethodResponse r;
        r.kind = Kind::Malformed;
        return r;
    }
};

}  // namespace channel
