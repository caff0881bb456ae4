/*
 * Wraps a SQLite connection and its prepared statements as move-only owners that finalize or close
 * their handle when destroyed, and turns failing result codes into DbError values.
 * Database::prepare hands out a Statement bound to its connection. execute and query_int64 chain
 * prepare, bind_all and step, so each error carries the connection's latest message.
 */
#include "app/database/connection.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace karvelo {

namespace {
DbError error_of(sqlite3* db, int rc) {
    // With a connection, its latest message is used; without one (a failed open can leave none),
    // SQLite's generic text for the code is used.
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return DbError{rc, message ? message : sqlite3_errstr(rc)};
}
}  // namespace

// ---- Statement

Statement& Statement::operator=(Statement&& other) noexcept {
    // The statement already owned is finalized before the other's is taken, and self-assignment is
    // skipped so a handle is not finalized and then kept.
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

DbError Statement::last_error(int rc) const { return error_of(db_, rc); }

DbResult<void> Statement::bind_all(const SqlParams& params) {
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // sqlite3_bind_parameter_count gives the highest parameter index, so SQL that uses ?16 twice
    // takes sixteen values, not seventeen.
    if (static_cast<int>(params.size()) != expected)
        return unexpected(DbError{SQLITE_RANGE, fmt::format("wrong number of parameters: the statement takes {}, "
                                                            "{} were given", expected, params.size())});
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        const SqlValue& value = params[i];
        if (std::holds_alternative<std::nullptr_t>(value)) {
            rc = sqlite3_bind_null(stmt_, index);
        } else if (auto* n = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt_, index, *n);
        } else if (auto* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt_, index, *d);
        } else if (auto* s = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the parameter vector may be
            // destroyed before the statement steps; the size is passed, so embedded NUL bytes are
            // kept.
            rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (auto* b = std::get_if<Blob>(&value)) {
            rc = sqlite3_bind_blob64(stmt_, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return unexpected(last_error(rc));
    }
    return {};
}

DbResult<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return unexpected(last_error(rc));
}

DbResult<void> Statement::run() {
    for (;;) {
        auto stepped = step();
        if (!stepped) return unexpected(std::move(stepped).error());
        if (!*stepped) return {};
    }
}

DbResult<void> Statement::reset() {
    const int rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) return unexpected(last_error(rc));
    return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

bool Statement::column_is_null(int index) const { return column_type(index) == SQLITE_NULL; }

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }

double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

std::string Statement::column_text(int index) const {
    // The text is fetched before its byte count, the order SQLite needs for the count to match the
    // converted text; NULL reads as an empty string.
    const auto* text = sqlite3_column_text(stmt_, index);
    const int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

std::vector<std::uint8_t> Statement::column_blob(int index) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

std::optional<std::int64_t> Statement::column_optional_int64(int index) const {
    if (column_is_null(index)) return std::nullopt;
    return column_int64(index);
}

// ---- Database

DbResult<Database> Database::open(const std::string& path) {
    sqlite3* raw = nullptr;
    // NOMUTEX leaves the connection without its own locking, so callers must not use it from two
    // threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbError error = error_of(raw, rc);
        // sqlite3_open_v2 can hand back a handle even when it fails; the message is read from it
        // before it is closed.
        sqlite3_close_v2(raw);
        return unexpected(std::move(error));
    }
    // Extended codes let callers tell failures apart, such as SQLITE_CONSTRAINT_TRIGGER in
    // refused_as_immutable.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(kBusyTimeout.count()));
    return Database(raw);
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

DbError Database::last_error(int rc) const { return error_of(db_, rc); }

DbResult<Statement> Database::prepare(std::string_view sql) const {
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of sql is compiled and the rest is not read, so batches go through
    // exec.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt) sqlite3_finalize(stmt);
        return unexpected(last_error(rc));
    }
    // SQL made only of whitespace or comments compiles to no statement and is reported as misuse.
    if (!stmt) return unexpected(DbError{SQLITE_MISUSE, "empty statement"});
    return Statement(stmt, db_);
}

DbResult<void> Database::exec(const std::string& sql) const {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The extended code comes from the connection, and the message SQLite allocated is freed
        // once copied.
        DbError error{sqlite3_extended_errcode(db_), message ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        return unexpected(std::move(error));
    }
    return {};
}

DbResult<void> Database::execute(std::string_view sql, const SqlParams& params) const {
    KARVELO_TRY_ASSIGN(Statement stmt, prepare(sql));
    KARVELO_TRY(stmt.bind_all(params));
    return stmt.run();
}

DbResult<std::optional<std::int64_t>> Database::query_int64(std::string_view sql, const SqlParams& params) const {
    KARVELO_TRY_ASSIGN(Statement stmt, prepare(sql));
    KARVELO_TRY(stmt.bind_all(params));
    KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
    // No row and a NULL first column both come back as an empty optional.
    if (!has_row) return std::optional<std::int64_t>();
    return stmt.column_optional_int64(0);
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace karvelo
