/*
 * Turns SQLite column values into JSON. stored_value reads one column by its storage class,
 * row_json builds an object from the current row under caller-supplied names, and query_json
 * prepares, binds and steps a statement, collecting one object per row. Column names are read once
 * before stepping and reused for every row.
 */
#include "app/database/row_json.hpp"

#include <cmath>

#include <sqlite3.h>

#include "diag-core/utf8.hpp"

namespace karvelo {

StoredValue stored_value(const Statement& row, int index) {
    sqlite3_stmt* stmt = row.raw();
    switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(stmt, index)};
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(stmt, index);
            // NaN and the infinities have no JSON number form, so they become null.
            if (std::isfinite(value)) return value;
            return nullptr;
        }
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
            // The length comes from sqlite3_column_bytes, called after the text call, so text with
            // embedded NUL bytes keeps its full length.
            const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
            if (is_valid_utf8(text)) return text;
            return utf8_lossy(text);
        }
        case SQLITE_BLOB: {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, index));
            const int size = sqlite3_column_bytes(stmt, index);
            std::string hex;
            hex.reserve(static_cast<std::size_t>(size) * 2);
            for (int i = 0; i < size; ++i) {
                // Each byte gives two digits, high nibble first, so 0xA3 becomes "a3" and a blob
                // of n bytes becomes 2n characters.
                hex.push_back(kHex[bytes[i] >> 4]);
                hex.push_back(kHex[bytes[i] & 15]);
            }
            return hex;
        }
        default: return nullptr;
    }
}

nlohmann::json row_json(const Statement& row, const std::vector<std::string>& columns) {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        object[columns[i]] = std::visit(
            [](auto&& value) -> nlohmann::json {
                using T = std::decay_t<decltype(value)>;
                // A view into the row must be copied here because the next step invalidates it,
                // while the other alternatives move straight into the JSON value.
                if constexpr (std::is_same_v<T, std::string_view>) return std::string(value);
                else return std::move(value);
            },
            stored_value(row, static_cast<int>(i)));
    }
    return object;
}

DbResult<std::vector<nlohmann::json>> query_json(const Database& db, std::string_view sql, const SqlParams& params) {
    KARVELO_TRY_ASSIGN(Statement stmt, db.prepare(sql));
    std::vector<std::string> columns;
    // The names come from the prepared statement before any step, so one vector serves every row.
    for (int i = 0; i < stmt.column_count(); ++i) columns.push_back(stmt.column_name(i));
    KARVELO_TRY(stmt.bind_all(params));
    std::vector<nlohmann::json> rows;
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) break;
        rows.push_back(row_json(stmt, columns));
    }
    return rows;
}

DbResult<Statement> select_table_rows(const Database& db, std::string_view table) {
    // The table name is concatenated rather than bound because SQLite cannot bind identifiers.
    return db.prepare(std::string("SELECT * FROM ") + std::string(table));
}

}  // namespace karvelo
