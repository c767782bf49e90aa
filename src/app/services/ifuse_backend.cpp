#include "services/ifuse_backend.h"

#include "core/async/await_within.h"
#include "core/async/clock.h"
#include "core/platform/mount_registry.h"
#include "core/platform/mount_table.h"
#include "core/platform/paths.h"
#include "core/platform/unmount.h"
#include "services/afc_client_backend.h"
#include "services/process_runner.h"
#include "services/tool_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcIfuse, "corvane.ifuse")

const QString kTool = QStringLiteral("ifuse");
constexpr qsizetype kCopyChunk = 1 << 20;
constexpr std::chrono::milliseconds kCopyCheck{1000};
constexpr std::chrono::seconds kSweepLimit{60};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void throwFailure(const QString& message) {
    throw ToolFailedException(kTool, ProcessOutput{1, QString(), message});
}

// What a call that reached its limit answers: a tool time-out.
[[noreturn]] void throwTimeout(const QString& what, std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    throw ToolFailedException(kTool, ProcessOutput{-9, QString(), QStringLiteral("%1\nTimed out after %2s").arg(what).arg(seconds)});
}

template <typename T>
QCoro::Task<T> withinLimit(QFuture<T> future, std::chrono::milliseconds limit, QString what) {
    std::optional<T> result = co_await awaitWithin(future, limit);
    if (!result)
        throwTimeout(what, limit);
    co_return std::move(*result);
}

// A place on the mount: the mount point and a path below it.
struct Beneath {
    QString mountPoint;
    QString relative;  // empty: the mount point itself
};

// Opens a path below the mount point without following a symbolic link
// anywhere on the way, or answers -1 with errno set (ELOOP for a link). The
// phone's file system is outside input: a link on it (a phone that is not
// what it claims, a Photos database naming a path through a link) resolves
// on this computer, and must never lead a copy, a look-up or a removal to
// the user's own files. Kernels without openat2() refuse only a link as the
// last component.
int openBeneath(const Beneath& place, int flags) {
    const int root = ::open(encoded(place.mountPoint).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return -1;
    const QByteArray relative = place.relative.isEmpty() ? QByteArray(".") : encoded(place.relative);
    open_how how {};
    how.flags = quint64(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = int(::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    if (fd < 0 && errno == ENOSYS)
        fd = ::openat(root, relative.constData(), flags | O_CLOEXEC | O_NOFOLLOW);
    const int error = errno;
    ::close(root);
    errno = error;
    return fd;
}

bool dcimAnswers(const QString& mountPoint) {
    const QByteArray dcim = encoded(QDir(mountPoint).filePath(QStringLiteral("DCIM")));
    DIR* dir = ::opendir(dcim.constData());
    if (!dir)
        return false;
    errno = 0;
    ::readdir(dir);
    const bool readable = errno == 0;
    ::closedir(dir);
    return readable;
}

// A phone path below the mount point, without its leading slashes (empty
// for the top), or none when it would leave the mount point (".."). Phone
// paths come from the phone (listings, its Photos database). A backslash is
// an ordinary character in a name there, as it is here.
std::optional<QString> relativeOf(const QString& path) {
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return std::nullopt;
    return relative;
}

// Where a phone path is on the mount; throws before the backend is open.
std::optional<Beneath> placeOf(const QString& mountPoint, const QString& path) {
    if (mountPoint.isEmpty())
        throw std::logic_error("phone path used before the ifuse backend was opened");
    std::optional<QString> relative = relativeOf(path);
    if (!relative)
        return std::nullopt;
    return Beneath{mountPoint, std::move(*relative)};
}

struct LocalEntry {
    QString name;
    bool isDir;
    qint64 size;
    QDateTime modified;
};

// The entries of a folder on the mount; error is 0 when it could be read (a
// missing folder reads as empty), else the errno of the failure.
struct LocalListing {
    QList<LocalEntry> entries;
    int error = 0;
};

LocalListing listLocal(Beneath place) {
    LocalListing listing;
    const int opened = openBeneath(place, O_RDONLY | O_DIRECTORY);
    DIR* dir = opened >= 0 ? ::fdopendir(opened) : nullptr;
    if (!dir) {
        // A missing folder, or a link where a folder should be, lists empty.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            listing.error = errno;
        if (opened >= 0)
            ::close(opened);
        return listing;
    }
    const int fd = ::dirfd(dir);
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            listing.error = errno;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString fileName = QFile::decodeName(name);
        if (S_ISDIR(st.st_mode)) {
            listing.entries.append({fileName, true, 0, {}});
        } else if (S_ISREG(st.st_mode)) {
            const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            listing.entries.append({fileName, false, qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(ms).toLocalTime()});
        }
    }
    ::closedir(dir);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const LocalEntry& a, const LocalEntry& b) { return a.name < b.name; });
    return listing;
}

bool isRegularFile(Beneath place) {
    const int fd = openBeneath(place, O_PATH);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// Removes a file (a link is removed itself, never followed); true when no
// such file is there any more. The folder is reached as every other path.
bool removeLocal(Beneath place) {
    const qsizetype slash = place.relative.lastIndexOf(QLatin1Char('/'));
    const QString name = place.relative.mid(slash + 1);
    if (name.isEmpty())
        return false;
    const int folder = openBeneath({place.mountPoint, slash < 0 ? QString() : place.relative.left(slash)},
                                   O_PATH | O_DIRECTORY);
    if (folder < 0)
        return errno == ENOENT;
    const QByteArray entry = encoded(name);
    struct stat st {};
    bool removed = false;
    if (::fstatat(folder, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        removed = errno == ENOENT;
    else if (!S_ISDIR(st.st_mode))
        removed = ::unlinkat(folder, entry.constData(), 0) == 0 || errno == ENOENT;
    ::close(folder);
    return removed;
}

// Makes the mount point. In the default place its two parents are private
// to the user (0700).
bool makeMountPoint(QString mountsDir, QString mountPoint, bool privateParents) {
    if (privateParents) {
        const QString root = QFileInfo(mountsDir).absolutePath();
        QDir().mkpath(QFileInfo(root).absolutePath());
        for (const QString& dir : {root, mountsDir}) {
            const QByteArray name = encoded(dir);
            if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
                return false;
            ::chmod(name.constData(), 0700);
        }
        if (::mkdir(encoded(mountPoint).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    } else {
        QDir().mkpath(mountPoint);
    }
    struct stat st {};
    return ::lstat(encoded(mountPoint).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Unmounts, then removes the empty mount point (and this process's folder
// when empty); rmdir never removes anything inside.
bool unmountAndTidy(QString mountPoint, QString mountsDir, bool privateParents) {
    if (!unmountNow(mountPoint, IfuseBackend::kUnmountLimit))
        return false;
    ::rmdir(encoded(mountPoint).constData());
    if (privateParents)
        ::rmdir(encoded(mountsDir).constData());
    return true;
}

// Unmounts and the sweep run apart from the file calls, whose threads a
// hung mount may hold.
QThreadPool* unmountPool() {
    static QThreadPool* const threads = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return threads;
}

enum class CopyStatus { copied, missing, aborted, failed };

struct CopyResult {
    CopyStatus status = CopyStatus::failed;
    QString error;
};

}  // namespace

struct IfuseBackend::CopyJob {
    std::atomic<qint64> done{0};
    std::atomic<bool> cancel{false};
};

namespace {

bool sameFile(int fd, const QByteArray& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Copies in chunks, counting the bytes for the stall check and stopping
// between chunks when cancelled. An aborted or empty copy leaves no target.
CopyResult copyLocal(Beneath source, QString target, std::shared_ptr<IfuseBackend::CopyJob> job) {
    const QByteArray to = encoded(target);
    const int in = openBeneath(source, O_RDONLY);
    if (in < 0)
        return errno == ENOENT || errno == EISDIR || errno == ELOOP || errno == ENOTDIR
                   ? CopyResult{CopyStatus::missing, {}}
                   : CopyResult{CopyStatus::failed, errnoText(errno)};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return {CopyStatus::missing, {}};
    }
    // Read ahead as far as the kernel will (as cp asks): each read on the
    // mount is a round trip to ifuse.
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (job->cancel) {
        ::close(in);
        return {CopyStatus::aborted, {}};
    }
    ::unlink(to.constData());
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return {CopyStatus::failed, errnoText(error)};
    }
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    CopyResult result{CopyStatus::copied, {}};
    qint64 total = 0;
    while (true) {
        if (job->cancel) {
            result = {CopyStatus::aborted, {}};
            break;
        }
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = {CopyStatus::failed, errnoText(errno)};
            break;
        }
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got && result.status == CopyStatus::copied;) {
            const ssize_t n = ::write(out, buffer.constData() + written, size_t(got - written));
            if (n < 0 && errno != EINTR)
                result = {CopyStatus::failed, errnoText(errno)};
            else if (n > 0)
                written += n;
        }
        if (result.status != CopyStatus::copied)
            break;
        total += got;
        job->done = total;
    }
    ::close(in);
    if (result.status == CopyStatus::copied && total == 0)
        result = {CopyStatus::missing, {}};
    if (result.status != CopyStatus::copied) {
        // The caller may already have started again at the same path: only
        // this copy's own file goes.
        if (sameFile(out, to))
            ::unlink(to.constData());
        ::close(out);
        return result;
    }
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return {CopyStatus::failed, errnoText(error)};
    }
    return result;
}

}  // namespace

IfuseBackend::IfuseBackend(ProcessRunner* runner, QString udid, QString mountsDir)
    : runner_(runner), udid_(std::move(udid)), mountsDir_(std::move(mountsDir)) {
    if (mountsDir_.isEmpty())
        mountsDir_ = MountRegistry::processDir(Paths::mountsRoot());
}

IfuseBackend::~IfuseBackend() {
    for (const auto& job : std::as_const(copies_))
        job->cancel = true;
    // Closed normally, the mount is gone by now; this is the last line for
    // an owner that went away without closing.
    if (!mountPoint_.isEmpty() && MountRegistry::live().contains(mountPoint_)) {
        if (unmountAndTidy(mountPoint_, mountsDir_, mountsDir_ == MountRegistry::processDir(Paths::mountsRoot())))
            MountRegistry::remove(mountPoint_);
        else
            qCWarning(lcIfuse, "Could not unmount %s", qPrintable(mountPoint_));
    }
}

QThreadPool* IfuseBackend::pool() {
    static QThreadPool* const threads = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return threads;
}

QCoro::Task<> IfuseBackend::sweepStaleMounts() {
    static std::optional<QFuture<QStringList>> sweep;
    if (!sweep) {
        // Where this run mounts, and the cache's place too: a run without a
        // runtime folder (started outside a login session) mounts there.
        sweep = QtConcurrent::run(unmountPool(), [] {
            const QString root = Paths::mountsRoot();
            QStringList gone =
                MountRegistry::sweepStale(root, QDir(Paths::supportDir()).filePath(QStringLiteral("mounts")));
            if (const QString cache = Paths::cacheMountsRoot(); cache != root)
                gone += MountRegistry::sweepStale(cache, QString());
            return gone;
        });
    }
    co_await awaitWithin(*sweep, kSweepLimit);
}

QString IfuseBackend::_join(const QString& folder, const QString& name) {
    QString path = folder.startsWith(QLatin1Char('/')) ? folder : QLatin1Char('/') + folder;
    return path.endsWith(QLatin1Char('/')) ? path + name : path + QLatin1Char('/') + name;
}

std::optional<QString> IfuseBackend::_local(const QString& path) const {
    if (mountPoint_.isEmpty())
        throw std::logic_error("phone path used before the ifuse backend was opened");
    const std::optional<QString> relative = relativeOf(path);
    if (!relative)
        return std::nullopt;
    return relative->isEmpty() ? mountPoint_ : QDir(mountPoint_).filePath(*relative);
}

QCoro::Task<bool> IfuseBackend::_mountAlive(QString mountPoint, std::chrono::milliseconds limit) {
    auto future = QtConcurrent::run(pool(), dcimAnswers, mountPoint);
    const std::optional<bool> alive = co_await awaitWithin(future, limit);
    co_return alive.value_or(false);
}

QCoro::Task<bool> IfuseBackend::reachable() {
    const QString mountPoint = mountPoint_;
    const std::chrono::milliseconds limit = limits_.alive;
    ProcessRunner* runner = runner_;
    const QString udid = udid_;
    if (!mountPoint.isEmpty()) {
        const bool alive = co_await _mountAlive(mountPoint, limit);
        if (!alive)
            co_return false;
    }
    co_return co_await _listed(runner, udid);
}

QCoro::Task<> IfuseBackend::open() {
    QPointer<IfuseBackend> self(this);
    co_await sweepStaleMounts();
    if (!self)
        co_return;
    const QString mountPoint = QDir(mountsDir_).filePath(udid_);
    const bool privateParents = mountsDir_ == MountRegistry::processDir(Paths::mountsRoot());
    const Limits limits = limits_;
    mountPoint_ = mountPoint;
    if (MountTable::isMountPoint(mountPoint)) {
        const bool alive = co_await _mountAlive(mountPoint, limits.alive);
        if (!self)
            co_return;
        if (alive) {
            MountRegistry::add(mountPoint);
            co_return;
        }
        co_await close();
        if (!self)
            co_return;
    }
    // Named locals: g++ 12 destroys non-trivial temporaries of a co_await
    // operand twice.
    auto making = QtConcurrent::run(pool(), makeMountPoint, mountsDir_, mountPoint, privateParents);
    const QString what = QStringLiteral("Making the mount point ") + mountPoint;
    const bool made = co_await withinLimit(making, limits.stat, what);
    if (!self)
        co_return;
    if (!made)
        throwFailure(QStringLiteral("ERROR: could not make the mount point ") + mountPoint);
    const QStringList arguments = {mountPoint, QStringLiteral("-u"), udid_};
    const ProcessOutput output = co_await runner_->run(kTool, arguments, kMountLimit);
    if (MountTable::isMountPoint(mountPoint))
        MountRegistry::add(mountPoint);
    if (!self) {
        // The owner went away while ifuse ran: the mount goes too.
        (void)QtConcurrent::run(unmountPool(), [mountPoint, mountsDir = mountsDir_, privateParents] {
            if (unmountAndTidy(mountPoint, mountsDir, privateParents))
                MountRegistry::remove(mountPoint);
        });
        co_return;
    }
    if (output.exitCode == 0 && co_await _mountAlive(mountPoint, limits.alive))
        co_return;
    if (self)
        co_await close();
    throw ToolFailedException(kTool, output);
}

QCoro::Task<> IfuseBackend::close() {
    if (mountPoint_.isEmpty())
        co_return;
    const QString mountPoint = mountPoint_;
    const bool privateParents = mountsDir_ == MountRegistry::processDir(Paths::mountsRoot());
    auto unmounted = QtConcurrent::run(unmountPool(), unmountAndTidy, mountPoint, mountsDir_, privateParents);
    // Each unmount command has its own limit; this one only guards the wait.
    const std::optional<bool> gone = co_await awaitWithin(unmounted, kUnmountLimit * 7);
    if (gone.value_or(false))
        MountRegistry::remove(mountPoint);
    else
        qCWarning(lcIfuse, "Could not unmount %s", qPrintable(mountPoint));
}

void IfuseBackend::abortActive(const void* owner) {
    const auto jobs = copies_.values(owner);
    for (const auto& job : jobs)
        job->cancel = true;
}

QCoro::Task<QList<AfcEntry>> IfuseBackend::list(QString folder) {
    const auto local = placeOf(mountPoint_, folder);
    if (!local)
        co_return {};
    auto listing = QtConcurrent::run(pool(), listLocal, *local);
    const QString what = QStringLiteral("Listing ") + folder;
    const LocalListing found = co_await withinLimit(listing, limits_.list, what);
    if (found.error != 0)
        throwFailure(QStringLiteral("Error: Failed to read directory '%1': %2").arg(folder, errnoText(found.error)));
    QList<AfcEntry> entries;
    for (const LocalEntry& item : found.entries) {
        if (!AfcClientBackend::_safeName(item.name))
            continue;
        entries.append({_join(folder, item.name), item.name, item.isDir, item.size, item.modified});
    }
    co_return entries;
}

QCoro::Task<bool> IfuseBackend::exists(QString path) {
    const auto local = placeOf(mountPoint_, path);
    if (!local)
        co_return false;
    auto lookup = QtConcurrent::run(pool(), isRegularFile, *local);
    const QString what = QStringLiteral("Looking up ") + path;
    co_return co_await withinLimit(lookup, limits_.stat, what);
}

QCoro::Task<bool> IfuseBackend::get(QString remote, QString local, const void* owner) {
    const auto source = placeOf(mountPoint_, remote);
    if (!source)
        co_return false;
    QPointer<IfuseBackend> self(this);
    const std::chrono::milliseconds stall = limits_.copyStall;
    auto job = std::make_shared<CopyJob>();
    copies_.insert(owner, job);
    QFuture<CopyResult> future = QtConcurrent::run(pool(), copyLocal, *source, local, job);
    // Waits in short steps, so that an abort answers at once and a copy that
    // stopped moving is noticed within its stall limit.
    std::optional<CopyResult> result;
    std::chrono::milliseconds lastMove = Clock::current().now();
    qint64 seen = 0;
    bool stalled = false;
    while (!result && !job->cancel) {
        result = co_await awaitWithin(future, std::min(stall, kCopyCheck));
        if (result)
            break;
        const std::chrono::milliseconds now = Clock::current().now();
        if (const qint64 done = job->done; done != seen) {
            seen = done;
            lastMove = now;
        } else if (now - lastMove >= stall) {
            stalled = true;
            job->cancel = true;
        }
    }
    if (self)
        self->copies_.remove(owner, job);
    if (!result) {
        // The worker may still hang in the mount; what it wrote so far goes
        // now, and it leaves the target alone when it returns.
        QFile::remove(local);
        if (stalled)
            throwTimeout(QStringLiteral("Copying ") + remote, stall);
        co_return false;
    }
    switch (result->status) {
    case CopyStatus::copied:
        co_return true;
    case CopyStatus::missing:
    case CopyStatus::aborted:
        co_return false;
    case CopyStatus::failed:
        break;
    }
    throw std::runtime_error(
        QStringLiteral("Could not copy %1 to %2: %3").arg(remote, local, result->error).toStdString());
}

QCoro::Task<bool> IfuseBackend::remove(QString path) {
    const auto local = placeOf(mountPoint_, path);
    if (!local)
        co_return false;
    auto removal = QtConcurrent::run(pool(), removeLocal, *local);
    const QString what = QStringLiteral("Removing ") + path;
    co_return co_await withinLimit(removal, limits_.remove, what);
}

}  // namespace corvane
