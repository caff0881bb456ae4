// The answer of a data command whose work is one database call: its value, or the database
// failure as "database_error".
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/call/command_error.hpp"
#include "app/database/connection.hpp"

namespace karvelo {

template <class T>
CommandResult<T> from_db(DbResult<T> result) {
    if (!result) return unexpected(CommandError(std::move(result).error()));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(result).value();
}

// A list of row objects as one JSON array.
inline CommandResult<nlohmann::json> rows_result(DbResult<std::vector<nlohmann::json>> rows) {
    if (!rows) return unexpected(CommandError(std::move(rows).error()));
    return nlohmann::json(std::move(rows).value());
}

}  // namespace karvelo
