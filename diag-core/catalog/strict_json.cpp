/*
 * Gives the catalogue a stricter JSON reading than the library's default, plus a typed field
 * reader over parsed objects. parse_strict_json parses once with a watching callback and refuses
 * any document in which an object repeats a key. CatalogRecordReader is opened on an object value.
 * Each accessor then looks up one key and checks its JSON type. Errors read "invalid type: X,
 * expected Y for field `k` in R", with the type names from json_type_text. Optional accessors fall
 * back only when the key is absent; a present key of the wrong type still fails.
 */
#include "diag-core/catalog/strict_json.hpp"

#include <set>

#include <fmt/format.h>

namespace karvelo {

using nlohmann::json;

DiagResult<json> parse_strict_json(std::string_view text) {
    // One set of keys per open object; the first key seen twice is remembered and reported once
    // the parse is over (the callback cannot stop the parser without throwing).
    std::vector<std::set<std::string>> open_objects;
    // Only the first repeat is kept, so a document with several reports the one met first in parse
    // order.
    std::optional<std::string> duplicate;
    // The callback returns true for every event, so it drops nothing from the parsed document; it
    // only watches keys.
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case json::parse_event_t::object_end:
                // Objects nest, so a stack of sets keeps an inner object's keys apart from its
                // parent's. For example, {"a":{"a":1}} is accepted.
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case json::parse_event_t::key:
                // insert's second is false when the key is already in the innermost open object's
                // set. For example, {"x":1,"x":2} records x at the second key.
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
                    !duplicate)
                    duplicate = parsed.get<std::string>();
                break;
            default:
                break;
        }
        return true;
    };
    json document;
    try {
        // Syntax errors throw json::exception, and the library's message becomes the InvalidInput
        // text.
        document = json::parse(text.begin(), text.end(), watch);
    } catch (const json::exception& error) {
        return unexpected(DiagError::invalid_input(error.what()));
    }
    // The duplicate is checked only after a successful parse, so a document with both a repeat and
    // a syntax error reports the syntax error.
    if (duplicate) return unexpected(DiagError::invalid_input(fmt::format("duplicate field `{}`", *duplicate)));
    return document;
}

// Signed and unsigned integers give the same text. Value types not listed here fall to the default
// wording.
std::string_view json_type_text(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "a map";
        case json::value_t::array: return "a sequence";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer: return "an integer";
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a floating point number";
        default: return "an unknown value";
    }
}

DiagResult<CatalogRecordReader> CatalogRecordReader::open(const json& value, std::string_view record) {
    // Only objects can be records. An array or scalar fails here, with the record's name as the
    // expected type.
    if (!value.is_object())
        return unexpected(
            DiagError::invalid_input(fmt::format("invalid type: {}, expected {}", json_type_text(value), record)));
    return CatalogRecordReader(value, record);
}

DiagError CatalogRecordReader::field_error(std::string_view key, std::string_view what) const {
    return DiagError::invalid_input(fmt::format("{} for field `{}` in {}", what, key, record_));
}

DiagResult<const json*> CatalogRecordReader::value(std::string_view key) const {
    // The returned pointer refers into the JSON value the reader was opened on, which must outlive
    // both the reader and the pointer.
    const auto found = object_->find(key);
    if (found == object_->end())
        return unexpected(DiagError::invalid_input(fmt::format("missing field `{}` in {}", key, record_)));
    return &*found;
}

namespace {

DiagError type_error(const CatalogRecordReader& reader, std::string_view key, const json& found, std::string_view expected) {
    return reader.field_error(key, fmt::format("invalid type: {}, expected {}", json_type_text(found), expected));
}

}  // namespace

DiagResult<std::string> CatalogRecordReader::text(std::string_view key) const {
    KARVELO_TRY_ASSIGN(const json* found, value(key));
    if (!found->is_string()) return unexpected(type_error(*this, key, *found, "a string"));
    return found->get<std::string>();
}

DiagResult<bool> CatalogRecordReader::boolean(std::string_view key) const {
    KARVELO_TRY_ASSIGN(const json* found, value(key));
    if (!found->is_boolean()) return unexpected(type_error(*this, key, *found, "a boolean"));
    return found->get<bool>();
}

DiagResult<bool> CatalogRecordReader::optional_boolean(std::string_view key, bool fallback) const {
    // Only the key's absence gives the fallback. A key present with null or a non-boolean still
    // goes to boolean and fails.
    if (!object_->contains(key)) return fallback;
    return boolean(key);
}

DiagResult<std::uint64_t> CatalogRecordReader::unsigned_number(std::string_view key, std::uint64_t max) const {
    KARVELO_TRY_ASSIGN(const json* found, value(key));
    const auto expected = fmt::format("a whole number from 0 to {}", max);
    // The parser stores non-negative integers as unsigned, so a signed integer here is negative.
    // For example, -1 gives "invalid value: -1", while 1.0 or a string gives an invalid-type
    // error.
    if (found->is_number_integer() && !found->is_number_unsigned())
        return unexpected(field_error(key, fmt::format("invalid value: {}, expected {}", found->dump(), expected)));
    if (!found->is_number_unsigned()) return unexpected(type_error(*this, key, *found, expected));
    const auto number = found->get<std::uint64_t>();
    // With max 255, the value 256 is refused as an invalid value rather than truncated.
    if (number > max)
        return unexpected(field_error(key, fmt::format("invalid value: {}, expected {}", number, expected)));
    return number;
}

DiagResult<const json*> CatalogRecordReader::array(std::string_view key) const {
    KARVELO_TRY_ASSIGN(const json* found, value(key));
    if (!found->is_array()) return unexpected(type_error(*this, key, *found, "a sequence"));
    return found;
}

DiagResult<std::vector<std::string>> CatalogRecordReader::texts(std::string_view key) const {
    KARVELO_TRY_ASSIGN(const json* found, array(key));
    std::vector<std::string> out;
    for (const auto& item : *found) {
        // The first non-string item fails the whole list, and the message names the field, not the
        // item's position.
        if (!item.is_string()) return unexpected(type_error(*this, key, item, "a sequence of strings"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

DiagResult<std::vector<std::string>> CatalogRecordReader::optional_texts(std::string_view key) const {
    // An absent key and a present empty array both give an empty list.
    if (!object_->contains(key)) return std::vector<std::string>{};
    return texts(key);
}

DiagResult<std::map<std::string, std::string>> CatalogRecordReader::text_map(std::string_view key) const {
    KARVELO_TRY_ASSIGN(const json* found, value(key));
    if (!found->is_object()) return unexpected(type_error(*this, key, *found, "a map of strings"));
    std::map<std::string, std::string> out;
    // Keys are visited in the object's own order. Object keys are unique, so emplace never meets a
    // repeat.
    for (const auto& [name, item] : found->items()) {
        if (!item.is_string()) return unexpected(type_error(*this, key, item, "a map of strings"));
        out.emplace(name, item.get<std::string>());
    }
    return out;
}

// Error text for a value that should have been a list of records. For example, an object given
// where the record is "struct ModuleDef" reads "invalid type: a map, expected a sequence of struct
// ModuleDef".
DiagError sequence_expected(const json& value, std::string_view record) {
    return DiagError::invalid_input(
        fmt::format("invalid type: {}, expected a sequence of {}", json_type_text(value), record));
}

}  // namespace karvelo
