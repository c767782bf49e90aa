/*
 * Maps camera folders onto a directory tree and lists or deletes the files there. Listing and
 * deleting first go through diskPath(), which turns an absolute camera path into a disk path or
 * into an empty string, reported as "not_found". There is no session state: open() only checks
 * that the root exists, and every listing reads the disk anew.
 */
#include "host/camera/folder_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane::host {

namespace {

QStringList visible(const QStringList& entries) {
    QStringList out;
    for (const QString& e : entries)
        if (!e.startsWith(QLatin1Char('.')))
            out.append(e);
    return out;
}

}  // namespace

// The root is made absolute and clean once, because diskPath() compares cleaned paths with it as
// plain text.
FolderStore::FolderStore(QString root) : root_(QDir::cleanPath(QFileInfo(root).absoluteFilePath())) {}

std::optional<StoreError> FolderStore::open() {
    if (!QFileInfo(root_).isDir())
        return StoreError{QStringLiteral("folder not found: %1").arg(root_), QString()};
    return std::nullopt;
}

QString FolderStore::diskPath(const QString& folder) const {
    if (!folder.startsWith(QLatin1Char('/')))
        return QString();
    // Cleaning resolves ".." before the check. With root "/srv/phone", the folder "/a" gives
    // "/srv/phone/a" and passes, while "/../phone2" gives "/srv/phone2" and is refused. The "/"
    // added to the root in the comparison matters here, since "/srv/phone2" does start with
    // "/srv/phone".
    const QString path = QDir::cleanPath(root_ + folder);
    if (path != root_ && !path.startsWith(root_ + QLatin1Char('/')))
        return QString();
    return path;
}

bool FolderStore::listFolders(const QString& folder, QStringList& out, StoreError& error) {
    const QString path = diskPath(folder);
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        error = StoreError{QStringLiteral("no such folder"), QStringLiteral("not_found")};
        return false;
    }
    out = visible(QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name));
    return true;
}

bool FolderStore::listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) {
    const QString path = diskPath(folder);
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        error = StoreError{QStringLiteral("no such folder"), QStringLiteral("not_found")};
        return false;
    }
    // A file's capture date is its modification time, as for a camera that
    // reports no other.
    out.clear();
    // Symbolic links are left out, as in listFolders(), so a listing does not lead through a link
    // to another place.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : entries)
        if (!info.fileName().startsWith(QLatin1Char('.')))
            out.append(StoreFile{info.fileName(), info.size(), info.lastModified()});
    return true;
}

bool FolderStore::deleteFile(const QString& folder, const QString& name, StoreError& error) {
    const QString dir = diskPath(folder);
    // A name is one path component: it never reaches outside its folder.
    if (dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        error = StoreError{QStringLiteral("not a file of this camera"), QStringLiteral("not_found")};
        return false;
    }
    QFile file(dir + QLatin1Char('/') + name);
    // A missing file is told apart from a failed removal: only the former carries the "not_found"
    // reason, the latter just the system's error text.
    if (!file.exists()) {
        error = StoreError{QStringLiteral("no such file"), QStringLiteral("not_found")};
        return false;
    }
    if (!file.remove()) {
        error = StoreError{file.errorString(), QString()};
        return false;
    }
    return true;
}

}  // namespace corvane::host
