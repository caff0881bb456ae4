#include "app/shell/command_call.hpp"

namespace karvelo {

bool nests_deeper_than(std::string_view json_text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : json_text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

Expected<CommandCall, std::string> read_command_call(std::string_view json_text) {
    if (nests_deeper_than(json_text, kMaxCallNesting)) {
        return unexpected("a command call nests more than " + std::to_string(kMaxCallNesting) + " levels deep");
    }
    auto call = nlohmann::json::parse(json_text, nullptr, false);
    const auto name = call.is_object() ? call.find("name") : call.end();
    if (!call.is_object() || name == call.end() || !name->is_string()) {
        return unexpected(std::string("a command call is an object {name, args}"));
    }
    CommandCall out{name->get<std::string>(), nlohmann::json::object()};
    if (const auto given = call.find("args"); given != call.end() && !given->is_null()) {
        if (!given->is_object()) return unexpected(std::string("the arguments of a command call are an object"));
        out.args = std::move(*given);
    }
    return out;
}

}  // namespace karvelo
