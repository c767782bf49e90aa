#pragma once

#include <QString>

namespace corvane {

// The platform's path service. Folders come from QStandardPaths, so tests
// move them with XDG_* variables or QStandardPaths::setTestModeEnabled.
// None of them is created here.
class Paths {
public:
    // Application support folder (XDG data: ~/.local/share/Corvane/Corvane).
    static QString supportDir();
    // Application cache folder (~/.cache/Corvane/Corvane).
    static QString cacheDir();
    // The user's downloads folder, or empty when the platform has none.
    static QString downloadsDir();
    // The user's pictures folder, or empty when the platform has none.
    static QString picturesDir();
    // Where phones are mounted: "corvane" in the user's runtime folder
    // ($XDG_RUNTIME_DIR, private to the user and emptied at log-out), else
    // "mounts" in the cache folder. Never under the support folder, which
    // backups and indexers walk.
    static QString mountsRoot();
    // The cache's place for mounts, used when there is no runtime folder.
    static QString cacheMountsRoot();
    // The program's own read-only files (fonts, icons): "share/corvane"
    // beside the executable's "bin" folder. An installation is laid out so
    // (PREFIX/bin, PREFIX/share/corvane), and so is the build folder
    // (build/bin, build/share/corvane linking to the checkout's files).
    static QString dataDir();
};

}  // namespace corvane
