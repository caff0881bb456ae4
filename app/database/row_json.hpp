// Table rows as generic JSON objects keyed by column name (keys in byte order), for the
// commands that hand rows to the user interface without a record type of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

// The row the statement stands on, one member per distinct column name (the rightmost wins).
nlohmann::json row_json(const Statement& row, const std::vector<std::string>& columns);

// Runs one statement and returns every row as an object, in SQLite's order.
DbResult<std::vector<nlohmann::json>> query_json(const Database& db, std::string_view sql,
                                                 const SqlParams& params = {});

}  // namespace karvelo
