/*
 * Finds the command-line tools the app runs and remembers where each one is. A lookup tries the
 * custom folder, then the bundled folders, then the system folders and PATH, and the first match
 * wins. Working out the bundled folders also copies the packaged tools into the support folder, so
 * a first lookup can write to disk. Answers stay cached until invalidate() is called.
 */
#include "services/binary_locator.h"

#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {

namespace {

// Links are followed, so a dangling link counts as absent. The execute permission is not looked
// at.
bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The empty test matters for packagedToolDir(), which returns an empty string when the layout has
// no assets folder.
bool isDir(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QString join(const QString& dir, const QString& name) { return QDir(dir).filePath(name); }

void markExecutable(const QString& path) {
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

}  // namespace

BinaryLocator::Layout BinaryLocator::Layout::system() {
    Layout layout;
    layout.executableDir = QCoreApplication::applicationDirPath();
    // Resolved as text: "/usr/bin/.." becomes "/usr", which puts the assets in
    // "/usr/share/corvane/assets".
    layout.installPrefix = QDir::cleanPath(layout.executableDir + QStringLiteral("/.."));
    layout.assetsDir = join(layout.installPrefix, QStringLiteral("share/corvane/assets"));
    layout.supportDir = Paths::supportDir();
    layout.systemDirs = {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                         QStringLiteral("/opt/local/bin")};
    return layout;
}

const QStringList& BinaryLocator::toolNames() {
    static const QStringList names = {QStringLiteral("idevice_id"),     QStringLiteral("ideviceinfo"),
                                      QStringLiteral("idevicepair"),    QStringLiteral("idevicebackup2"),
                                      QStringLiteral("afcclient"),      QStringLiteral("ifuse")};
    return names;
}

BinaryLocator::BinaryLocator(QString customDir, Layout layout)
    : customDir_(std::move(customDir)), layout_(std::move(layout)) {}

BinaryInfo BinaryLocator::find(const QString& tool) {
    if (const auto it = cache_.find(tool); it != cache_.end())
        return it->second;

    BinaryInfo result;
    if (!customDir_.isEmpty() && isFile(join(customDir_, tool)))
        result = {join(customDir_, tool), BinarySource::custom};
    if (!result.found()) {
        for (const QString& dir : bundledDirs()) {
            if (isFile(join(dir, tool))) {
                result = {join(dir, tool), BinarySource::bundled};
                break;
            }
        }
    }
    if (!result.found()) {
        QStringList dirs = layout_.systemDirs;
        // PATH comes after the fixed folders, so it decides only when none of them has the tool.
        // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
        dirs << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& dir : dirs) {
            if (isFile(join(dir, tool))) {
                result = {join(dir, tool), BinarySource::system};
                break;
            }
        }
    }
    // A miss is cached as well, so a tool installed later is not seen before invalidate().
    cache_[tool] = result;
    return result;
}

QList<QPair<QString, BinaryInfo>> BinaryLocator::findAll() {
    QList<QPair<QString, BinaryInfo>> all;
    for (const QString& tool : toolNames())
        all.append({tool, find(tool)});
    return all;
}

QString BinaryLocator::packagedToolDir() const {
    return layout_.assetsDir.isEmpty() ? QString() : join(layout_.assetsDir, QStringLiteral("bin/linux"));
}

QStringList BinaryLocator::bundledDirs() {
    if (bundledDirs_)
        return *bundledDirs_;
    QStringList candidates;
    if (!layout_.executableDir.isEmpty())
        candidates << join(layout_.executableDir, QStringLiteral("bin"));
    if (!layout_.installPrefix.isEmpty())
        candidates << join(layout_.installPrefix, QStringLiteral("lib/corvane/bin"));
    candidates << packagedToolDir();

    QStringList kept;
    for (const QString& dir : candidates)
        if (isDir(dir))
            kept << dir;

    QStringList result;
    // The copy goes ahead of every other bundled folder, so its executable files win over the
    // packaged ones. If copying fails, the folders in `kept` still serve.
    if (const auto copy = ensureExecutableCopy(kept))
        result << *copy;
    result << kept;
    bundledDirs_ = result;
    return result;
}

std::optional<QString> BinaryLocator::ensureExecutableCopy(const QStringList& dirs) {
    if (copyDir_)
        return copyDir_;
    const QString packaged = packagedToolDir();
    QStringList sources;
    // Only the packaged folder is copied. Both sides are cleaned so that a trailing slash does not
    // make equal paths differ.
    for (const QString& dir : dirs)
        if (!packaged.isEmpty() && QDir::cleanPath(dir) == QDir::cleanPath(packaged))
            sources << dir;
    if (sources.isEmpty() || layout_.supportDir.isEmpty())
        return std::nullopt;

    const QString copyDir = join(layout_.supportDir, QStringLiteral("bin"));
    if (!QDir().mkpath(copyDir))
        return std::nullopt;
    for (const QString& source : sources) {
        const QDir dir(source);
        if (!dir.exists())
            return std::nullopt;
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (name.startsWith(QLatin1Char('.')) || name.toLower().endsWith(QStringLiteral(".txt")))
                continue;
            const QString target = join(copyDir, name);
            const QFileInfo existing(target);
            // A copy made at 10:05 from a file of 10:00 is kept if the sizes match; a source
            // changed at 11:00 replaces it.
            const bool current = existing.exists() && existing.size() == entry.size() &&
                                 existing.lastModified() >= entry.lastModified();
            if (!current) {
                // QFile::copy never overwrites, so an outdated target has to go first.
                QFile::remove(target);
                if (!QFile::copy(entry.absoluteFilePath(), target))
                    return std::nullopt;
            }
            // Done for kept copies too, which restores a permission lost since the last run.
            markExecutable(target);
        }
    }
    copyDir_ = copyDir;
    return copyDir_;
}

// Keeps the search order of find() but leaves out PATH itself.
QStringList BinaryLocator::extraPathDirs() {
    QStringList dirs;
    if (!customDir_.isEmpty())
        dirs << customDir_;
    dirs << bundledDirs() << layout_.systemDirs;
    QStringList kept;
    for (const QString& dir : dirs)
        if (isDir(dir))
            kept << dir;
    return kept;
}

// All three go together: cached answers derive from the folder list, which in turn holds the
// copy's folder. Files on disk stay.
void BinaryLocator::invalidate() {
    cache_.clear();
    bundledDirs_.reset();
    copyDir_.reset();
}

}  // namespace corvane
