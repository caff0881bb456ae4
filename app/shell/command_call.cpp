/*
 * Turns a page's call text into a name and an argument object, or a text saying why it is refused.
 * The bracket scan runs first and refuses deep nesting before any parsing. The bounded reader then
 * builds the value through the library's event-driven parser, counting each value and stopping at
 * the first one past the limit. Last, the decoded value's shape is checked: an object with a text
 * "name", and "args" absent, null or an object.
 */
#include "app/shell/command_call.hpp"

namespace karvelo {

namespace {

// Builds the value as the library's own reader does, but stops at the first value past the limit:
// a call of millions of values is refused before they are decoded, not after.
class BoundedReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
    using json = nlohmann::json;

public:
    // Exceptions are off, so a malformed text makes sax_parse return false instead of throwing.
    BoundedReader(json& out, std::size_t limit) : Base(out, false), left_(limit) {}

    // sax_parse is a template over its handler, so these hide the base's events. Keys and closing
    // brackets are not counted: {"name":"x","args":{}} takes three values.
    bool null() { return take() && Base::null(); }
    bool boolean(bool value) { return take() && Base::boolean(value); }
    bool number_integer(json::number_integer_t value) { return take() && Base::number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return take() && Base::number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return take() && Base::number_float(value, text);
    }
    bool string(json::string_t& value) { return take() && Base::string(value); }
    bool binary(json::binary_t& value) { return take() && Base::binary(value); }
    bool start_object(std::size_t size) { return take() && Base::start_object(size); }
    bool start_array(std::size_t size) { return take() && Base::start_array(size); }

    bool too_many() const { return too_many_; }

private:
    // Once the allowance is spent, the value is refused and too_many_ is set, so a count refusal
    // can be told apart from a syntax error.
    bool take() {
        if (left_ == 0) {
            too_many_ = true;
            return false;
        }
        --left_;
        return true;
    }

    std::size_t left_;
    bool too_many_ = false;
};

}  // namespace

bool nests_deeper_than(std::string_view json_text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    // Escapes are tracked so that \" does not end a string, and a stray closer never takes the
    // depth below zero. With limit 1, [[1]] gives true at its second [.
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
    nlohmann::json call;
    BoundedReader reader(call, kMaxCallValues);
    // False means either the count ran out or the text is not JSON.
    if (!nlohmann::json::sax_parse(json_text, &reader)) {
        if (reader.too_many()) {
            return unexpected("a command call carries more than " + std::to_string(kMaxCallValues) + " values");
        }
        return unexpected(std::string("a command call is an object {name, args}"));
    }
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
