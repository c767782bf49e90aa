#pragma once

#include "models/binary_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace corvane {

// Finds the command-line tools: the custom tool folder first, then folders
// inside the application (an executable copy of the packaged tools first),
// then the usual package-manager folders and PATH. The folder the program was
// started from is never searched: whoever prepared it would choose the
// programs we run. A development run reaches tools kept in the source tree's
// assets/bin/linux through the build folder's packaged assets, which the build
// links there. Results, misses included,
// are cached per tool until invalidate().
//
// Every check is a file-system stat, so the operations are synchronous.
class BinaryLocator {
public:
    // Where the application lies; system() reads the running program's
    // folders, tests substitute temporary ones.
    struct Layout {
        QString executableDir;  // folder of the running executable
        QString installPrefix;  // its parent: <prefix>/lib/corvane/bin holds installed tools
        QString assetsDir;      // packaged assets; tools under <assets>/bin/linux
        QString supportDir;     // application support folder; the executable copy goes to <support>/bin
        QStringList systemDirs; // package-manager folders searched before PATH
        static Layout system();
    };

    // The tools the application checks, in the order of findAll().
    static const QStringList& toolNames();

    explicit BinaryLocator(QString customDir = {}, Layout layout = Layout::system());

    const QString& customDir() const { return customDir_; }
    // Takes effect for lookups after the next invalidate().
    void setCustomDir(const QString& dir) { customDir_ = dir; }

    BinaryInfo find(const QString& tool);
    QList<QPair<QString, BinaryInfo>> findAll();
    QStringList bundledDirs();
    QStringList extraPathDirs();
    // Shared libraries that found tools need and lack; none on this platform.
    QStringList missingRuntimeLibs() const { return {}; }
    void invalidate();

private:
    std::optional<QString> ensureExecutableCopy(const QStringList& dirs);
    QString packagedToolDir() const;

    QString customDir_;
    Layout layout_;
    std::map<QString, BinaryInfo> cache_;
    std::optional<QStringList> bundledDirs_;
    std::optional<QString> copyDir_;
};

}  // namespace corvane
