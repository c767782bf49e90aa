#pragma once

#include "models/photo_database.h"
#include "services/photos_db_exception.h"

#include <QString>

namespace corvane {

// Reads the phone's Photos.sqlite into a PhotoDatabase. Holds no state.
class PhotosDbParser {
public:
    // Opens the SQLite file at `path` (read-write, as SQLite needs to apply a
    // write-ahead log: pass a working copy, never the original) and reads
    // assets and albums. Throws PhotosDbException. Runs on a worker thread.
    PhotoDatabase parse(const QString& path) const;
};

}  // namespace corvane
