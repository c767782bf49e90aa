#include "core/platform/scratch_dir.h"

#include "core/platform/remove_tree.h"

namespace corvane {

ScratchDir::ScratchDir() {
    dir_.setAutoRemove(false);
}

ScratchDir::ScratchDir(const QString& templatePath) : dir_(templatePath) {
    dir_.setAutoRemove(false);
}

ScratchDir::~ScratchDir() {
    remove();
}

bool ScratchDir::remove() {
    if (removed_ || !dir_.isValid())
        return removed_;
    removed_ = removeTree(dir_.path()).removed;
    return removed_;
}

}  // namespace corvane
