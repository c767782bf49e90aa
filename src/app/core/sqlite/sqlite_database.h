#pragma once

#include <QString>

#include <memory>

struct sqlite3;

namespace corvane {

// Owns one SQLite connection (closed on destruction), used by one thread at
// a time. Failures throw SqliteError with the library's message.
class SqliteDatabase {
public:
    // Opens an existing file; `readOnly` selects SQLITE_OPEN_READONLY, else
    // SQLITE_OPEN_READWRITE. A missing file is an error, never created.
    SqliteDatabase(const QString& path, bool readOnly);
    // Opens the file for reading and writing, creating it when missing.
    static std::unique_ptr<SqliteDatabase> openOrCreate(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // The connection's latest error message.
    QString errorMessage() const;
    // Runs statements without parameters or results (pragmas, schema);
    // never with outside text.
    void exec(const char* sql) const;

private:
    SqliteDatabase() = default;
    void open(const QString& path, int flags);

    sqlite3* db_ = nullptr;
};

}  // namespace corvane
