/*
 * Asks the desktop portal once for its colour preference and listens for later changes on the
 * session bus. The reply and the change signal both pass through isDarkValue() and apply(), which
 * emits changed() only when the result differs.
 */
#include "core/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace corvane {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // The depth limit bounds the loop whatever the nesting; a value that is not wrapped comes back
    // as it is.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
}  // namespace

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Set without emitting known(): nobody can be connected to this object while it is still
        // being constructed.
        known_ = true;
        return;
    }
    // Subscribed before the read is sent, so a change that happens in between is not missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QVariant> reply = *w;
        // An error, including no answer within 2000 ms, leaves the preference at its present value
        // but still settles the question. The value is applied before markKnown(), so whoever
        // waits for known() then reads the final preference.
        if (!reply.isError())
            apply(isDarkValue(reply.value()));
        markKnown();
        w->deleteLater();
    });
}

bool SystemColorScheme::isDarkValue(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    return ok && scheme == 1;
}

void SystemColorScheme::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    // The signal reports changes of other portal settings too, so both namespace and key must
    // match.
    if (ns == kNamespace && key == kKey)
        apply(isDarkValue(value.variant()));
}

void SystemColorScheme::markKnown() {
    if (known_)
        return;
    known_ = true;
    Q_EMIT known();
}

void SystemColorScheme::apply(bool dark) {
    if (dark == prefersDark_)
        return;
    prefersDark_ = dark;
    Q_EMIT changed();
}

}  // namespace corvane
