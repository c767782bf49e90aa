#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoroqmltask.h>
#include <qcorotask.h>

namespace corvane {

// What the backup dialog shows about a backup folder: whether it holds a
// backup of the phone and when that backup was last written. The folder is
// looked at off the UI thread, at most 5 seconds (a folder on a stalled
// network share counts as holding none).
class BackupFolder : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr std::chrono::milliseconds kCheckLimit{5000};

    explicit BackupFolder(QObject* parent = nullptr);

    // QML receives {exists: bool, time: date or undefined}; without a root
    // or a UDID nothing exists.
    Q_INVOKABLE QCoro::QmlTask check(const QString& root, const QString& udid);
    QCoro::Task<QVariantMap> checkTask(QString root, QString udid);
};

}  // namespace corvane
