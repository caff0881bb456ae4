// A thin RAII layer over SQLite: one connection, prepared statements with parameters bound by
// position, and the database error as a value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diag-core/expected.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace karvelo {

struct DbError {
    int code = 0;  // SQLite's extended result code; 0 for failures of this layer's own checks
    std::string message;

    bool operator==(const DbError&) const = default;
};

template <class T>
using DbResult = Expected<T, DbError>;

struct Blob {
    std::vector<std::uint8_t> bytes;
};

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;
using SqlParams = std::vector<SqlValue>;

// An optional integer as a statement parameter: NULL when absent.
inline SqlValue sql_optional(const std::optional<std::int64_t>& n) { return n ? SqlValue(*n) : SqlValue(nullptr); }

class Database;

class Statement {
public:
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Binds every parameter by position; a count that differs from the statement's is an error.
    DbResult<void> bind_all(const SqlParams& params);
    // Steps once: true when a row is ready, false when the statement is done.
    DbResult<bool> step();
    // Steps to the end, ignoring rows.
    DbResult<void> run();
    DbResult<void> reset();

    int column_count() const;
    std::string column_name(int index) const;
    int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool column_is_null(int index) const;
    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;  // the stored bytes as they are
    std::vector<std::uint8_t> column_blob(int index) const;
    std::optional<std::int64_t> column_optional_int64(int index) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    DbError last_error(int rc) const;

    sqlite3_stmt* stmt_;
    sqlite3* db_;
};

// How long a statement waits for a lock another connection holds.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Database {
public:
    // Opens (creating when missing) with read-write, create, URI names, no per-connection mutex
    // and extended result codes; the busy time-out is kBusyTimeout.
    static DbResult<Database> open(const std::string& path);

    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Database& operator=(Database&& other) noexcept;
    ~Database();

    DbResult<Statement> prepare(std::string_view sql) const;
    // Runs a batch of statements, ignoring any rows they return.
    DbResult<void> exec(const std::string& sql) const;
    // Prepares, binds and runs one statement to its end.
    DbResult<void> execute(std::string_view sql, const SqlParams& params = {}) const;
    // The first column of the first row, or none when there is no row.
    DbResult<std::optional<std::int64_t>> query_int64(std::string_view sql, const SqlParams& params = {}) const;

    std::int64_t last_insert_rowid() const;

    sqlite3* raw() const { return db_; }
    DbError last_error(int rc) const;

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back when it fails.
template <class Fn>
auto in_transaction(const Database& db, Fn&& body) -> decltype(body()) {
    if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return unexpected(std::move(begun).error());
    auto result = body();
    if (!result) {
        (void)db.exec("ROLLBACK");
        return result;
    }
    if (auto committed = db.exec("COMMIT"); !committed) {
        (void)db.exec("ROLLBACK");
        return unexpected(std::move(committed).error());
    }
    return result;
}

}  // namespace karvelo
