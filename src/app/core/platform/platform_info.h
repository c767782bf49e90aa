#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The running system as the screens name it: "Linux" here, "macOS" on a Mac
// build. `isMac` picks the key symbols (⌘ ⇧ ⌫) over key names (Ctrl, Shift,
// Backspace) in the keyboard shortcuts list. QML: `PlatformInfo.name`.
class PlatformInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isMac READ isMac CONSTANT)

public:
    using QObject::QObject;

    static QString name();
    static bool isMac();
};

}  // namespace corvane
