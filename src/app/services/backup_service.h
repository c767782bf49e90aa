#pragma once

#include "core/async/clock.h"
#include "models/backup_progress.h"
#include "services/backup_exception.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <optional>

#include <qcoroasyncgenerator.h>
#include <qcorotask.h>

namespace corvane {

class ProcessRunner;

// Everything done with idevicebackup2 and the backup folders it leaves: a
// full backup with progress and cancellation, finding, dating, deleting and
// testing a backup for encryption, and switching the phone's backup
// encryption. A backup of one phone lives in <root>/<udid>; it is present
// when Manifest.db exists there.
class BackupService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kKillDelay{5};
    static constexpr std::chrono::seconds kEncryptionTimeout{180};
    // How often the files of a running backup are counted (at most).
    static constexpr std::chrono::milliseconds kCountInterval{1500};

    explicit BackupService(ProcessRunner* runner, QObject* parent = nullptr);

    // Runs one full backup of the phone into `root`, as a stream of events:
    // starting, then preparing/receiving per output line, then finished,
    // failed or cancelled. A cancel since the last resetCancel() ends it
    // before the tool starts. The events carry the phone's overall
    // percentage once it has given one, and the number of files stored so
    // far. Throws ToolNotFoundException when the tool is missing. Ends early
    // (without a final event) if the service is destroyed.
    QCoro::AsyncGenerator<BackupProgress> backup(QString udid, QString root);

    // The overall fraction (0 < f <= 1) of an output line that carries the
    // phone's overall percentage ("[===   ]  18% Finished"); none for every
    // other line, the per-batch bars and a 0 % line included.
    static std::optional<double> overallFraction(const QString& line);

    // Asks the running backup to stop: SIGINT now, SIGKILL after 5 seconds.
    void cancel();
    void resetCancel() { cancelled_ = false; }
    bool isCancelled() const { return cancelled_; }

    static bool existingBackup(const QString& root, const QString& udid);
    // Last-modified time of the backup's Manifest.db; none without one.
    static std::optional<QDateTime> existingBackupTime(const QString& root, const QString& udid);
    // Deletes <root>/<udid> with everything in it.
    QCoro::Task<> deleteBackup(QString root, QString udid);
    // True unless the manifest is a plain SQLite database (or is absent).
    QCoro::Task<bool> isBackupEncrypted(QString root, QString udid);

    // Switches backup encryption on or off. The password goes to the tool on
    // standard input (interactive mode), never on its command line where any
    // local user could read it. Yields the tool's output; throws
    // BackupException "wrong_password" or with the tool's output.
    QCoro::Task<QString> setEncryption(QString udid, bool on, QString password);

private:
    ProcessRunner* runner_;
    QPointer<QProcess> process_;
    TimerHandle killTimer_;
    bool cancelled_ = false;
    bool killRequested_ = false;
};

}  // namespace corvane
