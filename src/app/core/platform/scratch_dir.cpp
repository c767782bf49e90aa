#include "core/platform/scratch_dir.h"

#include "core/platform/remove_tree.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace corvane {

namespace {

// Every live scratch folder, and the lock of their removal.
QMutex g_lock;
QSet<ScratchDir*>& live() {
    static QSet<ScratchDir*> all;
    return all;
}

}  // namespace

ScratchDir::ScratchDir() {
    dir_.setAutoRemove(false);
    const QMutexLocker lock(&g_lock);
    live().insert(this);
}

ScratchDir::ScratchDir(const QString& templatePath) : dir_(templatePath) {
    dir_.setAutoRemove(false);
    const QMutexLocker lock(&g_lock);
    live().insert(this);
}

ScratchDir::~ScratchDir() {
    {
        // Once out of the list, removeAllNow() no longer reaches this folder:
        // its removal needs no lock (and holds up no other thread's folder).
        const QMutexLocker lock(&g_lock);
        live().remove(this);
    }
    removeLocked();
}

bool ScratchDir::remove() {
    const QMutexLocker lock(&g_lock);
    return removeLocked();
}

void ScratchDir::removeAllNow() {
    const QMutexLocker lock(&g_lock);
    for (ScratchDir* dir : std::as_const(live()))
        dir->removeLocked();
}

bool ScratchDir::removeLocked() {
    if (removed_ || !dir_.isValid())
        return removed_;
    removed_ = removeTree(dir_.path()).removed;
    return removed_;
}

}  // namespace corvane
