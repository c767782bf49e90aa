#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The outcome of removeTree().
struct RemoveTreeResult {
    // The folder is gone (or was never there).
    bool removed = false;
    // Mount points found inside the folder and left alone, with everything
    // in them; the folders above them stay too.
    QStringList mountsLeft;
    // Paths that could not be removed for another reason.
    QStringList failed;
};

// Removes a folder and everything below it without ever entering another
// file system: a mount point inside it (a phone mounted with ifuse, a bind
// mount) and what lies under it are left untouched and reported, with a
// warning on the log. Symbolic links are removed, never followed. The only
// way the project removes a folder recursively; it may block on a slow disk,
// but it never touches a mounted file system, so a hung mount cannot stop it.
RemoveTreeResult removeTree(const QString& path);

}  // namespace corvane
