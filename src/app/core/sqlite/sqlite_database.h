#pragma once

#include <QString>

struct sqlite3;

namespace corvane {

// Owns one SQLite connection (closed on destruction), used by one thread at
// a time. Failures throw SqliteError with the library's message.
class SqliteDatabase {
public:
    // Opens an existing file; `readOnly` selects SQLITE_OPEN_READONLY, else
    // SQLITE_OPEN_READWRITE. A missing file is an error, never created.
    SqliteDatabase(const QString& path, bool readOnly);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // The connection's latest error message.
    QString errorMessage() const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace corvane
