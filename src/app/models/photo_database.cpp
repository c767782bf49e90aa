/*
 * Counts hidden assets by walking the whole table on each call.
 */
#include "models/photo_database.h"

namespace corvane {

int PhotoDatabase::hiddenCount() const {
    int count = 0;
    for (const AssetMeta& meta : assets)
        count += meta.hidden ? 1 : 0;
    return count;
}

}  // namespace corvane
