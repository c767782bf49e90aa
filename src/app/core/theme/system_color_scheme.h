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
    // Whether the first answer is in (or there is no one to ask); `known()`
    // is emitted once when that happens later than construction.
    bool isKnown() const { return known_; }
    // Portal value: 1 prefers dark, 2 prefers light, 0 or anything else none.
    static bool isDarkValue(const QVariant& value);

Q_SIGNALS:
    void changed();
    void known();

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void apply(bool dark);

    void markKnown();

    bool prefersDark_ = false;
    bool known_ = false;
};

}  // namespace corvane
