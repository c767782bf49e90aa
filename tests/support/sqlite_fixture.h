#pragma once

#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace corvane::test {

// Builds small SQLite files for tests: opens (creating) a file and runs
// statements, failing loudly on any error.
class SqliteFixture {
public:
    explicit SqliteFixture(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path.toStdString());
    }
    ~SqliteFixture() { sqlite3_close(db_); }
    SqliteFixture(const SqliteFixture&) = delete;
    SqliteFixture& operator=(const SqliteFixture&) = delete;

    SqliteFixture& exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql);
        }
        return *this;
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace corvane::test
