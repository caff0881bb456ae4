// Strict reading of the embedded JSON catalogues: a key given twice in one object is an error
// (the JSON library would silently keep the last one), and the fields of a typed record are read
// with their type and range checked, naming the record in every error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/error.hpp"

namespace karvelo {

// Parses one JSON document; nothing but white space may follow it. Any failure, a duplicate key
// included, is InvalidInput with the reader's text.
DiagResult<nlohmann::json> parse_strict_json(std::string_view text);

// The fields of one JSON object of a catalogue file read as the record `record` (e.g. "struct
// Procedure"). Keys that the record does not ask for are ignored.
class CatalogRecordReader {
public:
    // Fails unless `value` is an object.
    static DiagResult<CatalogRecordReader> open(const nlohmann::json& value, std::string_view record);

    DiagResult<std::string> text(std::string_view key) const;
    DiagResult<bool> boolean(std::string_view key) const;
    // Absent gives `fallback`; present must be a boolean.
    DiagResult<bool> optional_boolean(std::string_view key, bool fallback) const;
    // A whole number from 0 to `max`; negative, fractional or larger numbers are refused.
    DiagResult<std::uint64_t> unsigned_number(std::string_view key, std::uint64_t max = UINT64_MAX) const;
    DiagResult<std::vector<std::string>> texts(std::string_view key) const;
    // Absent gives an empty list.
    DiagResult<std::vector<std::string>> optional_texts(std::string_view key) const;
    // An object of texts, kept ordered by key.
    DiagResult<std::map<std::string, std::string>> text_map(std::string_view key) const;
    // The raw value of a required key.
    DiagResult<const nlohmann::json*> value(std::string_view key) const;
    // An array, element by element.
    DiagResult<const nlohmann::json*> array(std::string_view key) const;

    // InvalidInput "{what} for field `{key}` in {record}".
    DiagError field_error(std::string_view key, std::string_view what) const;

private:
    CatalogRecordReader(const nlohmann::json& object, std::string_view record) : object_(&object), record_(record) {}

    const nlohmann::json* object_;
    std::string record_;
};

// "a string", "an array", ...: the JSON type of a value as the reader's errors name it.
std::string_view json_type_text(const nlohmann::json& value);

// InvalidInput "invalid type: {type}, expected a sequence of {record}".
DiagError sequence_expected(const nlohmann::json& value, std::string_view record);

// A document that is one JSON array, each element read by `read` (a JSON value to DiagResult<T>);
// the first failure is the result.
template <class T, class Read>
DiagResult<std::vector<T>> parse_record_list(std::string_view text, std::string_view record, Read read) {
    KARVELO_TRY_ASSIGN(const auto parsed, parse_strict_json(text));
    if (!parsed.is_array()) return unexpected(sequence_expected(parsed, record));
    std::vector<T> items;
    items.reserve(parsed.size());
    for (const auto& element : parsed) {
        KARVELO_TRY_ASSIGN(auto item, read(element));
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace karvelo
