/*
 * Compiles one SQL text, fills in its parameters, walks its rows and reads the columns of the
 * current row. Calls go in a fixed order: construct, bind, step until it returns false, then reset
 * before binding the next set of values. Column reads belong between a step that returned true and
 * the next step or reset. The database object is kept by reference and supplies the error texts,
 * so it must outlive the statement.
 */
#include "core/sqlite/sqlite_statement.h"

#include "core/sqlite/sqlite_database.h"
#include "core/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <cstring>

namespace corvane {

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const QByteArray& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw SqliteError(db.errorMessage());
    }
    // SQLite reports success but yields no statement for empty text or a lone comment, so the
    // return code alone does not catch this case.
    if (!stmt_)  // blank statement text
        throw SqliteError(QStringLiteral("not a statement"));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqliteError(db_.errorMessage());
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
}

void SqliteStatement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        throw SqliteError(db_.errorMessage());
}

void SqliteStatement::bind(int index, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text during the call; `bytes` is gone once this
    // method returns, before any step runs.
    if (sqlite3_bind_text(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw SqliteError(db_.errorMessage());
}

void SqliteStatement::bind(int index, std::optional<qint64> value) {
    if (value)
        bind(index, *value);
    else
        bindNull(index);
}

void SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        throw SqliteError(db_.errorMessage());
}

int SqliteStatement::columnIndex(const char* name) const {
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        const char* columnName = sqlite3_column_name(stmt_, i);
        // The comparison is case-sensitive, and of several columns with the same name the first
        // wins.
        if (columnName && std::strcmp(columnName, name) == 0)
            return i;
    }
    return -1;
}

int SqliteStatement::type(int column) const {
    return sqlite3_column_type(stmt_, column);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool SqliteStatement::isInteger(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_INTEGER;
}

bool SqliteStatement::isNumber(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::optional<QString> SqliteStatement::text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length is asked for after the text: the text call may convert the value to UTF-8, and
    // the count must be that of the converted bytes.
    const int bytes = sqlite3_column_bytes(stmt_, column);
    return QString::fromUtf8(data, bytes);
}

std::string_view SqliteStatement::utf8(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!data)
        return {};
    return {data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

}  // namespace corvane
