// Parts of a multi-part read: each is {"ok": value} or {"error": CommandError object}, so a part
// the vehicle refuses or does not answer does not fail the whole command.
#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/call/command_error.hpp"

namespace karvelo {

inline nlohmann::json error_part(const DiagError& error) {
    return nlohmann::json{{"error", nlohmann::json(CommandError(error).serialize())}};
}

template <class T, class ToJson>
nlohmann::json partial(const DiagResult<T>& result, ToJson&& to_value) {
    if (!result) return error_part(result.error());
    return nlohmann::json{{"ok", to_value(*result)}};
}

}  // namespace karvelo
