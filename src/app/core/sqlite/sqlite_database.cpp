#include "core/sqlite/sqlite_database.h"

#include "core/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <memory>

namespace corvane {

SqliteDatabase::SqliteDatabase(const QString& path, bool readOnly) {
    open(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openOrCreate(const QString& path) {
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase());
    db->open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return db;
}

void SqliteDatabase::open(const QString& path, int openFlags) {
    // A connection belongs to the one thread that opened it, so it needs no
    // lock of its own (every column read would otherwise take a mutex).
    const int flags = openFlags | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_))
                                    : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(message);
    }
    // The files read here come from outside: let their schema call no
    // functions with side effects.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::exec(const char* sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : errorMessage();
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

QString SqliteDatabase::errorMessage() const {
    return QString::fromUtf8(sqlite3_errmsg(db_));
}

}  // namespace corvane
