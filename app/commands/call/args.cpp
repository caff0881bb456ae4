/*
 * Reads a command's JSON arguments key by key, with strict type and range checks, and keeps the
 * first refusal inside the reader. Every accessor goes through find, which stops answering once a
 * refusal exists. A command can therefore read all its keys in order and check failed() once at
 * the end. Refused or missing values come back as empty, zero, false or nullopt, and the refusal
 * texts are worded through describe_json_value.
 */
#include "app/commands/call/args.hpp"

#include <limits>

#include <fmt/format.h>

namespace karvelo {

// Strings and floats are dumped again through the JSON library, so they appear quoted and escaped
// as JSON would write them; a string holding a quote comes out escaped, inside double quotes.
std::string describe_json_value(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null: return "null";
        case T::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case T::string: return "string " + nlohmann::json(value.get<std::string>()).dump();
        case T::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case T::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case T::number_float: return fmt::format("floating point `{}`", nlohmann::json(value.get<double>()).dump());
        case T::array: return "sequence";
        case T::object: return "map";
        default: return "value";
    }
}

namespace {

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

bool is_integer(const nlohmann::json& v) { return v.is_number_integer(); }  // signed or unsigned, no fraction

// An unsigned value within `max`, or the reason it is refused.
std::optional<std::string> check_unsigned(const nlohmann::json& v, std::uint64_t max, std::string_view name) {
    // The library counts both signed and unsigned integers as number_integer, so only floats and
    // non-numbers are refused as a type here; 3.5 for a u8 gives invalid type: floating point
    // `3.5`, expected u8.
    if (!is_integer(v)) return invalid_type(v, name);
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > max) return invalid_value(v, name);
        return std::nullopt;
    }
    // A signed value is refused when it is negative or above max; -1 against max 255 gives invalid
    // value: integer `-1`, expected u8.
    const auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return invalid_value(v, name);
    return std::nullopt;
}

}  // namespace

void Args::reject(std::string_view key, std::string_view reason) {
    // Only the first refusal is kept, so the reason reported belongs to the earliest bad key in
    // the command's reading order.
    if (!rejection_)
        rejection_ = Rejection{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason)};
}

const nlohmann::json* Args::find(std::string_view key, bool optional) {
    // After any refusal, every lookup answers nothing, which is why later reads give empty values.
    if (failed()) return nullptr;
    if (args_.is_object()) {
        auto it = args_.find(key);
        // A present key is returned as it is, even when null on a required read, so the caller's
        // type check then refuses it as invalid type: null.
        if (it != args_.end() && !(optional && it->is_null())) return &*it;
        if (it != args_.end()) return nullptr;  // optional and null: none
    }
    // Arguments that are not an object also reach this point and are treated as having no keys.
    if (!optional) reject(key, fmt::format("command {} missing required key {}", command_, key));
    return nullptr;
}

std::string Args::text(std::string_view key) {
    const auto* v = find(key, false);
    if (!v) return {};
    // The comma operator records the refusal and returns the empty result in one statement; every
    // accessor uses this pattern.
    if (!v->is_string()) return reject(key, invalid_type(*v, "a string")), std::string();
    return v->get<std::string>();
}

std::optional<std::string> Args::opt_text(std::string_view key) {
    const auto* v = find(key, true);
    if (!v) return std::nullopt;
    if (!v->is_string()) return reject(key, invalid_type(*v, "a string")), std::nullopt;
    return v->get<std::string>();
}

bool Args::boolean(std::string_view key) {
    const auto* v = find(key, false);
    if (!v) return false;
    if (!v->is_boolean()) return reject(key, invalid_type(*v, "a boolean")), false;
    return v->get<bool>();
}

namespace {
std::optional<std::int64_t> read_i64(Args& args, std::string_view key, const nlohmann::json* v) {
    if (!v) return std::nullopt;
    if (!is_integer(*v)) return args.reject(key, invalid_type(*v, "i64")), std::nullopt;
    // An unsigned value above the signed maximum, such as 2^63, cannot fit an int64 and is refused
    // as a value, not as a type.
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return args.reject(key, invalid_value(*v, "i64")), std::nullopt;
    return v->get<std::int64_t>();
}

template <class U>
std::optional<U> read_unsigned(Args& args, std::string_view key, const nlohmann::json* v, std::string_view name) {
    if (!v) return std::nullopt;
    if (auto reason = check_unsigned(*v, std::numeric_limits<U>::max(), name))
        return args.reject(key, *reason), std::nullopt;
    // The check has already excluded negatives and anything above U's maximum, so the cast cannot
    // truncate.
    return static_cast<U>(v->get<std::uint64_t>());
}
}  // namespace

// A failed required read gives 0, which looks like a real 0 until failed() is checked.
std::int64_t Args::integer(std::string_view key) { return read_i64(*this, key, find(key, false)).value_or(0); }
std::optional<std::int64_t> Args::opt_integer(std::string_view key) { return read_i64(*this, key, find(key, true)); }

std::uint32_t Args::u32(std::string_view key) {
    return read_unsigned<std::uint32_t>(*this, key, find(key, false), "u32").value_or(0);
}
std::optional<std::uint32_t> Args::opt_u32(std::string_view key) {
    return read_unsigned<std::uint32_t>(*this, key, find(key, true), "u32");
}
std::uint64_t Args::u64(std::string_view key) {
    return read_unsigned<std::uint64_t>(*this, key, find(key, false), "u64").value_or(0);
}
std::optional<std::uint64_t> Args::opt_u64(std::string_view key) {
    return read_unsigned<std::uint64_t>(*this, key, find(key, true), "u64");
}

std::vector<std::uint8_t> Args::byte_list(std::string_view key) {
    const auto* v = find(key, false);
    if (!v) return {};
    if (!v->is_array()) return reject(key, invalid_type(*v, "a sequence")), std::vector<std::uint8_t>();
    std::vector<std::uint8_t> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        // One bad element refuses the whole list and returns it empty; [1, 300] is refused at 300.
        if (auto reason = check_unsigned(item, 255, "u8")) return reject(key, *reason), std::vector<std::uint8_t>();
        out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return out;
}

std::vector<std::string> Args::text_list(std::string_view key) {
    const auto* v = find(key, false);
    if (!v) return {};
    if (!v->is_array()) return reject(key, invalid_type(*v, "a sequence")), std::vector<std::string>();
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        if (!item.is_string()) return reject(key, invalid_type(item, "a string")), std::vector<std::string>();
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The pointer points into the caller's arguments, so it is valid only as long as they are.
const nlohmann::json* Args::object(std::string_view key) {
    const auto* v = find(key, false);
    if (!v) return nullptr;
    if (!v->is_object()) return reject(key, invalid_type(*v, "struct")), nullptr;
    return v;
}

}  // namespace karvelo
