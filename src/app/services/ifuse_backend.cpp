#include "services/ifuse_backend.h"

#include "core/async/await_within.h"
#include "core/platform/paths.h"
#include "core/platform/unmount.h"
#include "services/afc_client_backend.h"
#include "services/process_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <stdexcept>

namespace corvane {

namespace {

bool dcimAnswers(const QString& mountPoint) {
    const QString dcim = QDir(mountPoint).filePath(QStringLiteral("DCIM"));
    if (!QFileInfo(dcim).isDir())
        return false;
    QDirIterator entries(dcim, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.hasNext())
        entries.next();
    return true;
}

struct LocalEntry {
    QString name;
    bool isDir;
    qint64 size;
    QDateTime modified;
};

QList<LocalEntry> listLocal(const QString& dirPath) {
    QList<LocalEntry> entries;
    const QFileInfo dirInfo(dirPath);
    if (!dirInfo.isDir())
        return entries;
    const QFileInfoList infos = QDir(dirPath).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : infos) {
        if (info.isSymLink())
            continue;
        if (info.isDir())
            entries.append({info.fileName(), true, 0, {}});
        else if (info.isFile())
            entries.append({info.fileName(), false, info.size(), info.lastModified().toLocalTime()});
    }
    return entries;
}

bool isRegularFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// 1 copied, 0 no such file (or an empty one), -1 the copy failed.
int copyLocal(const QString& source, const QString& target) {
    if (!isRegularFile(source))
        return 0;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        QFile::remove(target);
        return -1;
    }
    if (QFileInfo(target).size() < 1) {
        QFile::remove(target);
        return 0;
    }
    return 1;
}

bool removeLocal(const QString& path) {
    if (!isRegularFile(path))
        return true;
    return QFile::remove(path);
}

}  // namespace

IfuseBackend::IfuseBackend(ProcessRunner* runner, QString udid, QString mountsDir)
    : runner_(runner), udid_(std::move(udid)), mountsDir_(std::move(mountsDir)) {
    if (mountsDir_.isEmpty())
        mountsDir_ = QDir(Paths::supportDir()).filePath(QStringLiteral("mounts"));
}

QString IfuseBackend::_join(const QString& folder, const QString& name) {
    QString path = folder.startsWith(QLatin1Char('/')) ? folder : QLatin1Char('/') + folder;
    return path.endsWith(QLatin1Char('/')) ? path + name : path + QLatin1Char('/') + name;
}

std::optional<QString> IfuseBackend::_local(const QString& path) const {
    if (mountPoint_.isEmpty())
        throw std::logic_error("phone path used before the ifuse backend was opened");
    QString relative = path;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // Phone paths come from the phone (listings, its Photos database): they
    // must never reach outside the mount point.
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return std::nullopt;
    return relative.isEmpty() ? mountPoint_ : QDir(mountPoint_).filePath(relative);
}

QCoro::Task<bool> IfuseBackend::_mountAlive(QString mountPoint, std::chrono::milliseconds limit) {
    auto future = QtConcurrent::run(dcimAnswers, mountPoint);
    const std::optional<bool> alive = co_await awaitWithin(future, limit);
    co_return alive.value_or(false);
}

QCoro::Task<> IfuseBackend::open() {
    QPointer<IfuseBackend> self(this);
    const QString mountPoint = QDir(mountsDir_).filePath(udid_);
    QDir().mkpath(mountPoint);
    mountPoint_ = mountPoint;
    if (co_await _mountAlive(mountPoint))
        co_return;
    if (!self)
        co_return;
    co_await close();
    if (!self)
        co_return;
    const QStringList arguments = {mountPoint, QStringLiteral("-u"), udid_};
    const ProcessOutput output = co_await runner_->run(QStringLiteral("ifuse"), arguments, kMountLimit);
    if (output.exitCode == 0 && co_await _mountAlive(mountPoint))
        co_return;
    throw ToolFailedException(QStringLiteral("ifuse"), output);
}

QCoro::Task<> IfuseBackend::close() {
    if (mountPoint_.isEmpty())
        co_return;
    ProcessRunner* runner = runner_;
    const QList<UnmountCommand> commands = unmountCommands(mountPoint_);
    for (const UnmountCommand& command : commands) {
        try {
            const ProcessOutput output = co_await runner->run(command.tool, command.arguments, kUnmountLimit);
            if (output.exitCode == 0)
                co_return;
        } catch (const std::exception&) {
            // A missing or unstartable unmount tool: try the next one.
        }
    }
}

QCoro::Task<QList<AfcEntry>> IfuseBackend::list(QString folder) {
    const auto local = _local(folder);
    if (!local)
        co_return {};
    auto future = QtConcurrent::run(listLocal, *local);
    const QList<LocalEntry> found = co_await future;
    QList<AfcEntry> entries;
    for (const LocalEntry& item : found) {
        if (!AfcClientBackend::_safeName(item.name))
            continue;
        entries.append({_join(folder, item.name), item.name, item.isDir, item.size, item.modified});
    }
    co_return entries;
}

QCoro::Task<bool> IfuseBackend::exists(QString path) {
    const auto local = _local(path);
    if (!local)
        co_return false;
    auto future = QtConcurrent::run(isRegularFile, *local);
    co_return co_await future;
}

QCoro::Task<bool> IfuseBackend::get(QString remote, QString local, const void*) {
    const auto source = _local(remote);
    if (!source)
        co_return false;
    auto future = QtConcurrent::run(copyLocal, *source, local);
    const int copied = co_await future;
    if (copied < 0)
        throw std::runtime_error(QStringLiteral("Could not copy %1 to %2").arg(remote, local).toStdString());
    co_return copied == 1;
}

QCoro::Task<bool> IfuseBackend::remove(QString path) {
    const auto local = _local(path);
    if (!local)
        co_return false;
    auto future = QtConcurrent::run(removeLocal, *local);
    co_return co_await future;
}

}  // namespace corvane
