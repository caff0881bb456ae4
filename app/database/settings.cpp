/*
 * Keeps the settings table: a check of a key against the fixed list, an upsert of one row, and a
 * read of every row into one JSON object. is_allowed_setting is a linear search, and the upsert's
 * ON CONFLICT(key) needs key to be unique in the table.
 */
#include "app/database/settings.hpp"

#include <algorithm>

#include <sqlite3.h>

#include <fmt/format.h>

#include "diag-core/utf8.hpp"

namespace karvelo {

bool is_allowed_setting(std::string_view key) {
    return std::find(ALLOWED_SETTINGS.begin(), ALLOWED_SETTINGS.end(), key) != ALLOWED_SETTINGS.end();
}

DbResult<void> put_setting(const Database& db, std::string_view key, std::string_view value) {
    return db.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      {std::string(key), std::string(value)});
}

DbResult<nlohmann::json> settings_map(const Database& db) {
    KARVELO_TRY_ASSIGN(Statement stmt, db.prepare("SELECT key, value FROM settings"));
    nlohmann::json object = nlohmann::json::object();
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) break;
        for (int column : {0, 1}) {
            // Both columns are checked before either is read, so a row whose key or value is a
            // number, blob or null fails the read instead of being coerced to text.
            if (stmt.column_type(column) != SQLITE_TEXT)
                return unexpected(DbError{SQLITE_MISMATCH, fmt::format("settings column {} holds a value that is not text",
                                                                       stmt.column_name(column))});
        }
        object[utf8_lossy(stmt.column_text(0))] = utf8_lossy(stmt.column_text(1));
    }
    return object;
}

}  // namespace karvelo
