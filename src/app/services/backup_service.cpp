#include "services/backup_service.h"

#include "core/platform/remove_tree.h"
#include "services/process_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <algorithm>
#include <csignal>

namespace corvane {

namespace {

QString manifestPath(const QString& root, const QString& udid) {
    return QDir(root).filePath(udid + QStringLiteral("/Manifest.db"));
}

// The password prompts of idevicebackup2's interactive mode (stderr) with
// their "*" echo, removed before the output is inspected or returned: they
// name the password in every run and would mark any failure as a wrong one.
QString withoutPrompts(const QString& text) {
    static const QRegularExpression prompt(
        QStringLiteral("Enter (new|current) backup password( \\(repeat\\))?: \\**"));
    QString cleaned = text;
    cleaned.remove(prompt);
    return cleaned;
}

// Files of this run in a backup folder: the stored files (in the
// two-character folders) written since `since`. Runs on a worker.
int countStoredFiles(const QString& folder, const QDateTime& since) {
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.dir().dirName().size() == 2 && info.lastModified() >= since)
            ++count;
    }
    return count;
}

// The lines of idevicebackup2 1.3.0 that carry a percentage (after the
// carriage returns have split them): a batch's bar, which counts the bytes
// of the batch in hand and starts at 0 for every batch,
//   "[==========      …]  19% (1.6 MB/8.4 MB)     "
// and the phone's overall percentage, printed after each request it handled:
//   "[==========      …]  18% Finished"
const QRegularExpression& overallLine() {
    static const QRegularExpression pattern(QStringLiteral("^\\[[= ]*\\]\\s*(\\d{1,3}(?:\\.\\d+)?)% Finished\\s*$"));
    return pattern;
}

const QRegularExpression& anyPercent() {
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,3}(?:\\.\\d+)?)\\s*%"));
    return pattern;
}

}  // namespace

BackupService::BackupService(ProcessRunner* runner, QObject* parent)
    : QObject(parent), runner_(runner) {}

std::optional<double> BackupService::overallFraction(const QString& line) {
    const QRegularExpressionMatch match = overallLine().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const double percent = match.captured(1).toDouble();
    if (percent <= 0)
        return std::nullopt;
    return std::min(percent, 100.0) / 100.0;
}

// Events are yielded from named locals: g++ 12 mishandles the lifetime of a
// temporary in a co_yield expression.
QCoro::AsyncGenerator<BackupProgress> BackupService::backup(QString udid, QString root) {
    QDir().mkpath(root);
    BackupProgress event;
    // A cancel that came before the tool starts (while encryption was being
    // switched off, say) stands: the flag is cleared by resetCancel() only.
    if (cancelled_) {
        event = {BackupPhase::cancelled, std::nullopt, QString(), std::nullopt};
        co_yield event;
        co_return;
    }
    const QPointer<BackupService> self(this);
    event = {BackupPhase::starting, std::nullopt, QString(), std::nullopt};
    co_yield event;
    if (!self)
        co_return;

    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("backup"),
                                   QStringLiteral("--full"), root};
    const std::unique_ptr<ToolLineStream> lines =
        runner_->stream(arguments, [self](QProcess* process) {
            if (self)
                self->process_ = process;
        });

    // The tool shows no file count while it runs; the files it stored are
    // counted on a worker now and then, between its lines.
    const QString folder = QDir(root).filePath(udid);
    const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
    QFuture<int> counting;
    bool countRunning = false;
    QElapsedTimer sinceCount;
    std::optional<int> files;

    std::optional<double> overall;
    bool failed = false;
    std::optional<int> exitCode;
    while (!exitCode) {
        const std::optional<QString> line = co_await lines->next();
        if (!self || !line)
            co_return;  // service gone, or the stream ended without an exit line
        if (line->startsWith(QLatin1String("__EXIT__:"))) {
            bool ok = false;
            const int code = line->mid(9).trimmed().toInt(&ok);
            exitCode = ok ? code : -1;
            break;
        }
        const QString lower = line->toLower();
        if (lower.contains(QLatin1String("backup failed")) ||
            lower.contains(QLatin1String("error code")) || lower.startsWith(QLatin1String("error")))
            failed = true;
        if (countRunning && counting.isFinished()) {
            files = counting.result();
            countRunning = false;
        }
        if (!countRunning && (!sinceCount.isValid() || sinceCount.elapsed() >= kCountInterval.count())) {
            sinceCount.start();
            counting = QtConcurrent::run(countStoredFiles, folder, since);
            countRunning = true;
        }
        if (const std::optional<double> fraction = overallFraction(*line))
            overall = std::max(overall.value_or(0.0), *fraction);
        const bool receiving = anyPercent().match(*line).hasMatch() ||
                               lower.contains(QLatin1String("receiving")) ||
                               lower.contains(QLatin1String("sending"));
        event = {receiving ? BackupPhase::receiving : BackupPhase::preparing, overall, *line, files};
        co_yield event;
        if (!self)
            co_return;
    }

    process_ = nullptr;
    killTimer_.cancel();
    if (killRequested_ || cancelled_) {
        killRequested_ = false;
        event = {BackupPhase::cancelled, std::nullopt, QString(), std::nullopt};
    } else if (*exitCode == 0 && !failed) {
        event = existingBackup(root, udid)
                    ? BackupProgress{BackupPhase::finished, 1.0, QString(), std::nullopt}
                    : BackupProgress{BackupPhase::failed, std::nullopt, QStringLiteral("Manifest.db missing"),
                                     std::nullopt};
    } else {
        event = {BackupPhase::failed, std::nullopt, QStringLiteral("exit %1").arg(*exitCode), std::nullopt};
    }
    co_yield event;
}

void BackupService::cancel() {
    cancelled_ = true;
    if (!process_)
        return;
    killRequested_ = true;
    if (process_->processId() > 0)
        ::kill(static_cast<pid_t>(process_->processId()), SIGINT);
    killTimer_.cancel();
    QProcess* process = process_;
    const QPointer<BackupService> self(this);
    killTimer_ = Clock::current().callAfter(kKillDelay, process, [self, process]() {
        if (self)
            self->killTimer_ = TimerHandle();
        process->kill();
    });
}

bool BackupService::existingBackup(const QString& root, const QString& udid) {
    return QFileInfo::exists(manifestPath(root, udid));
}

std::optional<QDateTime> BackupService::existingBackupTime(const QString& root,
                                                           const QString& udid) {
    const QFileInfo info(manifestPath(root, udid));
    if (!info.exists())
        return std::nullopt;
    return info.lastModified();
}

QCoro::Task<> BackupService::deleteBackup(QString root, QString udid) {
    const QString folder = QDir(root).filePath(udid);
    if (!QFileInfo(folder).isDir())
        co_return;
    auto removal = QtConcurrent::run([folder]() { removeTree(folder); });
    co_await removal;
}

QCoro::Task<bool> BackupService::isBackupEncrypted(QString root, QString udid) {
    QFile manifest(manifestPath(root, udid));
    if (!manifest.exists())
        co_return false;
    static const QByteArray sqliteHeader("SQLite format 3\0", 16);
    QByteArray head;
    if (manifest.open(QIODevice::ReadOnly))
        head = manifest.read(16);
    co_return head != sqliteHeader;
}

QCoro::Task<QString> BackupService::setEncryption(QString udid, bool on, QString password) {
    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("-i"),
                                   QStringLiteral("encryption"),
                                   on ? QStringLiteral("on") : QStringLiteral("off")};
    // The tool asks twice when switching on (new password, repeat) and once
    // when switching off; it reads each answer up to a line feed.
    QByteArray input = password.toUtf8() + '\n';
    if (on)
        input += input;
    // Named first: g++ 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    // The few bytes fit any pipe buffer: flushing them at once cannot block,
    // and makes sure the channel is closed rather than left open (the tool
    // would wait for input forever).
    ProcessCallback sendPassword = [input](QProcess* process) {
        process->write(input);
        process->waitForBytesWritten(1000);
        process->closeWriteChannel();
    };
    auto run = runner_->run(QStringLiteral("idevicebackup2"), arguments, kEncryptionTimeout, false,
                            std::move(sendPassword));
    const ProcessOutput output = co_await std::move(run);
    const QString combined =
        (output.stdOut + QLatin1Char('\n') + withoutPrompts(output.stdErr)).trimmed();
    const QString lower = combined.toLower();
    if (output.exitCode == 0 && !lower.contains(QLatin1String("error")))
        co_return combined;
    if (output.exitCode == 0 && lower.contains(QLatin1String("already")))
        co_return combined;
    // The tool refuses with a non-zero exit when encryption is already in the
    // requested state ("already enabled" / "not enabled"): that state is
    // what the caller asked for, so it is no failure.
    if (on ? lower.contains(QLatin1String("already enabled"))
           : lower.contains(QLatin1String("encryption is not enabled")))
        co_return combined;
    if (lower.contains(QLatin1String("wrong")) || lower.contains(QLatin1String("incorrect")) ||
        lower.contains(QLatin1String("password")))
        throw BackupException(QStringLiteral("wrong_password"));
    throw BackupException(combined);
}

}  // namespace corvane
