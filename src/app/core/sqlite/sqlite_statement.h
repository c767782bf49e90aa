#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

struct sqlite3_stmt;

namespace corvane {

class SqliteDatabase;

// Owns one prepared statement (finalized on destruction). Failures throw
// SqliteError with the connection's message.
class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase& db, const QByteArray& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Advances to the next row: true when there is one, false when done.
    bool step();
    // Back to before the first row, the bound values kept; then bind anew.
    void reset();

    // Parameter values, numbered from 1. Outside text only ever reaches
    // SQLite this way.
    void bind(int index, qint64 value);
    void bind(int index, const QString& value);
    void bind(int index, std::optional<qint64> value);
    void bindNull(int index);

    // Index of the result column with this name; -1 when there is none.
    int columnIndex(const char* name) const;

    // Values of the current row. A "number" is an INTEGER or REAL value.
    // type() gives SQLite's storage class (SQLITE_INTEGER, SQLITE_FLOAT, ...).
    int type(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const;
    bool isNumber(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    // The value as text (SQLite's conversion); none for NULL.
    std::optional<QString> text(int column) const;
    // The value as UTF-8 bytes (SQLite's conversion), without a copy: valid
    // until the next step or the next access to the same column. Empty for
    // NULL.
    std::string_view utf8(int column) const;

private:
    const SqliteDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace corvane
