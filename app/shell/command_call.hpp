// One command call as the page sends it, read the same way by both hosts (the window's bridge
// and the browser host): a JSON object {"name": text, "args": object}, "args" optional (left out
// or null means an empty object).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "diag-core/expected.hpp"

namespace karvelo {

// How deeply arrays and objects may nest in a call, the call's own object included. No command
// takes arguments more than a few levels deep; the limit keeps every recursive walk of the value
// (copying, reading, writing, destroying it) far from the end of the stack.
inline constexpr std::size_t kMaxCallNesting = 256;

// How many values (numbers, strings, literals, arrays and objects, the call's own object included)
// a call may carry. No command takes more than a few hundred; the largest call is one long text.
// The limit keeps a call's decoded form within a small multiple of its text: decoded, a value of
// two bytes of text ("0,") takes sixteen.
inline constexpr std::size_t kMaxCallValues = std::size_t{1} << 16;

struct CommandCall {
    std::string name;
    nlohmann::json args;  // always an object
};

// True when the arrays and objects of the JSON text nest deeper than `limit`. Looks only at
// brackets outside strings, so it runs before (and whatever) the parser would say.
bool nests_deeper_than(std::string_view json_text, std::size_t limit);

// The call in `json_text`, or the reason it is refused (a text for the page).
Expected<CommandCall, std::string> read_command_call(std::string_view json_text);

}  // namespace karvelo
