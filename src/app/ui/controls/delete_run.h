#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoroqmltask.h>
#include <qcorotask.h>

namespace corvane {

class PeriodicTimer;

// The delete dialog's link to the device session: the delete channel's
// availability and catalogue state for one phone, and one delete run at a
// time over the session's deleteItems.
//
// While a run is under way the host's catalogue state is asked every
// 2 seconds on the clock seam, never with two calls in flight; the last
// answer is `status` ({hasCamera, sessionOpen, ready, percent, files,
// answered}; empty before the first). `progress(done, total)` follows the
// run item by item.
class DeleteRun : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QVariantMap status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool statusBusy READ statusBusy NOTIFY statusChanged)

public:
    static constexpr std::chrono::milliseconds kStatusInterval{2000};

    explicit DeleteRun(QObject* parent = nullptr);
    ~DeleteRun() override;

    bool running() const { return running_; }
    QVariantMap status() const { return status_; }
    bool statusBusy() const { return statusBusy_; }

    // Whether the phone with this UDID can be deleted from through the
    // camera connection; QML receives a bool.
    Q_INVOKABLE QCoro::QmlTask available(const QString& udid);
    // Deletes the items of the open library with these paths; QML receives
    // the paths that were not deleted (paths no longer in the library count
    // as not deleted). Does nothing and yields every path while a run is
    // under way.
    Q_INVOKABLE QCoro::QmlTask run(const QStringList& paths);

    QCoro::Task<bool> availableTask(QString udid);
    QCoro::Task<QStringList> runTask(QStringList paths);

Q_SIGNALS:
    void runningChanged();
    void statusChanged();
    void progress(int done, int total);

private:
    void pollStatus();
    QCoro::Task<> askStatus(QString udid);
    void setRunning(bool on);

    bool running_ = false;
    bool statusBusy_ = false;
    QVariantMap status_;
    QString udid_;
    PeriodicTimer* timer_;
};

}  // namespace corvane
