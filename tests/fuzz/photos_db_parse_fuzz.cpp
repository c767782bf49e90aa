// Fuzzes the Photos database reader with damaged database files: a small,
// valid database in the phone's layout is patched at the offsets the input
// names (3 bytes per patch: offset high, offset low, new value) and parsed.
// Every outcome must be a PhotoDatabase or a PhotosDbException.
#include "core/platform/scratch_dir.h"
#include "services/photos_db_parser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Both are set up by the first call and kept for the life of the process. The bytes in base are
// never patched themselves, so one input's damage can't carry over into the next.
corvane::ScratchDir* work = nullptr;
QByteArray base;

// Creates the database at path and returns the file's bytes. The read comes after sqlite3_close,
// when SQLite is done writing.
QByteArray buildBase(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The page size has to come before the first CREATE TABLE, since SQLite fixes it once the
    // database has content. In a raw string the backslash of DCIM\100APPLE stays a backslash and
    // is not read as an octal escape.
    const char* sql = R"(
PRAGMA page_size=512;
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR, ZDIRECTORY VARCHAR,
  ZHIDDEN INTEGER, ZFAVORITE INTEGER, ZTRASHEDSTATE INTEGER, ZDATECREATED TIMESTAMP,
  ZWIDTH INTEGER, ZHEIGHT INTEGER, ZDURATION FLOAT, ZLATITUDE FLOAT, ZLONGITUDE FLOAT);
CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZASSET INTEGER,
  ZORIGINALFILESIZE INTEGER);
CREATE INDEX ZAAA_ZASSET ON ZADDITIONALASSETATTRIBUTES (ZASSET);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR, ZKIND INTEGER,
  ZTRASHEDSTATE INTEGER);
CREATE TABLE Z_28ASSETS (Z_28ALBUMS INTEGER, Z_3ASSETS INTEGER, Z_FOK_3ASSETS INTEGER,
  PRIMARY KEY (Z_28ALBUMS, Z_3ASSETS));
INSERT INTO ZASSET VALUES
  (1, 'IMG_0001.HEIC', 'DCIM/100APPLE', 0, 1, 0, 600000000.5, 4032, 3024, NULL, 35.7, 51.4),
  (2, 'IMG_0002.MOV', 'DCIM\100APPLE', 1, 0, 1, 123456789012345, 1920, 1080, 3.5, -180.0, -180.0),
  (3, 'IMG_0003.JPG', NULL, 0, 0, 0, 0, NULL, NULL, NULL, 0.0, 0.0);
INSERT INTO ZADDITIONALASSETATTRIBUTES VALUES (1, 1, 2500000), (2, 2, 900000);
INSERT INTO ZGENERICALBUM VALUES (10, 'Trip', 2, 0), (11, 'Selfies', 1505, 0), (12, 'Box', 3999, 0);
INSERT INTO Z_28ASSETS VALUES (10, 1, 1), (10, 2, 2), (11, 3, 3);
)";
    // Without a valid base every later run would test nothing but broken input, so a failed script
    // stops the fuzzer.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!work) {
        work = new corvane::ScratchDir;
        base = buildBase(work->filePath(QStringLiteral("base.sqlite")));
    }
    QByteArray bytes = base;
    // One or two bytes left over at the end are ignored, and an input shorter than three bytes
    // parses the undamaged base.
    for (size_t i = 0; i + 2 < size; i += 3) {
        // Bytes 0x12 0x34 name offset 4660, which the modulo wraps into the file. When two patches
        // hit the same offset the later one wins.
        const qsizetype offset = ((data[i] << 8) | data[i + 1]) % bytes.size();
        bytes[offset] = static_cast<char>(data[i + 2]);
    }
    const QString path = work->filePath(QStringLiteral("Photos.sqlite"));
    // SQLite would apply side files left by an earlier input to the new database, and the outcome
    // would then depend on more than this input.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        // The inner scope closes the file, which flushes the bytes to disk before the parser opens
        // it by path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    try {
        const corvane::PhotoDatabase db = corvane::PhotosDbParser().parse(path);
        if (db.albums.size() < 2)  // Hidden and Favorites are always there
            std::abort();
    } catch (const corvane::PhotosDbException&) {
    }
    return 0;
}
