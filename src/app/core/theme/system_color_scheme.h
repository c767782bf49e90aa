#pragma once

#include <QDBusVariant>
#include <QObject>

namespace corvane {

// The desktop's light/dark preference, read from the XDG desktop portal
// (org.freedesktop.appearance "color-scheme") and followed while it changes.
// Unknown (no session bus, no portal, "no preference") counts as light. The
// portal is asked asynchronously, so the UI thread never waits on D-Bus.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject* parent = nullptr);

    bool prefersDark() const { return prefersDark_; }
    // Portal value: 1 prefers dark, 2 prefers light, 0 or anything else none.
    static bool isDarkValue(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void apply(bool dark);

    bool prefersDark_ = false;
};

}  // namespace corvane
