#include "app/database/row_json.hpp"

#include <cmath>

#include <sqlite3.h>

#include <fmt/format.h>

#include "diag-core/utf8.hpp"

namespace karvelo {

nlohmann::json row_json(const Statement& row, const std::vector<std::string>& columns) {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i);
        nlohmann::json value;
        switch (row.column_type(index)) {
            case SQLITE_INTEGER: value = row.column_int64(index); break;
            case SQLITE_FLOAT: {
                const double d = row.column_double(index);
                if (std::isfinite(d)) value = d;
                break;
            }
            case SQLITE_TEXT: value = utf8_lossy(row.column_text(index)); break;
            case SQLITE_BLOB: {
                std::string hex;
                for (auto byte : row.column_blob(index)) hex += fmt::format("{:02x}", byte);
                value = std::move(hex);
                break;
            }
            default: break;  // NULL
        }
        object[columns[i]] = std::move(value);
    }
    return object;
}

DbResult<std::vector<nlohmann::json>> query_json(const Database& db, std::string_view sql, const SqlParams& params) {
    KARVELO_TRY_ASSIGN(Statement stmt, db.prepare(sql));
    std::vector<std::string> columns;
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

}  // namespace karvelo
