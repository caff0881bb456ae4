// Table rows as generic JSON objects keyed by column name (keys in byte order), for the
// commands that hand rows to the user interface without a record type of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

// One stored value as the rows show it: NULL (and a float that is not finite) as null, an integer,
// a finite float, text as valid UTF-8 (invalid sequences replaced), a blob as lower-case hex
// text. Valid text is a view into the statement's row, good until its next step; replaced text
// and hex are owned. The row objects and the streaming export both write values from this.
using StoredValue = std::variant<std::nullptr_t, std::int64_t, double, std::string_view, std::string>;
StoredValue stored_value(const Statement& row, int index);

// The row the statement stands on, one member per distinct column name (the rightmost wins).
nlohmann::json row_json(const Statement& row, const std::vector<std::string>& columns);

// Runs one statement and returns every row as an object, in SQLite's order.
DbResult<std::vector<nlohmann::json>> query_json(const Database& db, std::string_view sql,
                                                 const SqlParams& params = {});

// Every row and column of one table, ready to step ("SELECT * FROM <table>"). The table name is
// one of the program's own, never outside input.
DbResult<Statement> select_table_rows(const Database& db, std::string_view table);

}  // namespace karvelo
