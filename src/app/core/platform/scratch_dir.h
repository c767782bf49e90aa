#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvane {

// A temporary folder that is removed with removeTree() when it goes out of
// scope, so that removing it never reaches into a file system mounted inside
// it (QTemporaryDir's own removal would). Same calls as QTemporaryDir.
class ScratchDir {
public:
    ScratchDir();
    // templatePath as for QTemporaryDir ("…/name-XXXXXX").
    explicit ScratchDir(const QString& templatePath);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString errorString() const { return dir_.errorString(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& fileName) const { return dir_.filePath(fileName); }
    // Removes the folder now; false when something stayed (a mount inside
    // it included).
    bool remove();
    // Removes every scratch folder that still exists, for a program that
    // ends by a signal without running its destructors. Unmount first.
    static void removeAllNow();

private:
    bool removeLocked();

    QTemporaryDir dir_;
    bool removed_ = false;
};

}  // namespace corvane
