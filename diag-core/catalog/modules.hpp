// The control-unit catalogue: which units of the vehicle the system talks to over UDS, on which
// CAN ids, and the data identifier under which every unit keeps its coding. The document is
// embedded in the program and read anew on every use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

struct ModuleDef {
    std::string address;      // two upper-case hex digits, "01"
    std::string key;          // snake_case name, "engine"
    std::string request_id;   // hex text, "7E0"
    std::string response_id;  // hex text, "7E8"

    bool operator==(const ModuleDef&) const = default;
};

struct ModuleFile {
    std::string coding_did;  // hex text, "0600"
    std::vector<ModuleDef> modules;

    bool operator==(const ModuleFile&) const = default;
};

// The embedded catalogue document (indented JSON, CRLF line ends).
std::string_view module_catalogue_json();

// Reads a catalogue document strictly: every key required, other keys ignored, a key given twice
// refused.
DiagResult<ModuleFile> parse_module_file(std::string_view document);

// The units of the embedded catalogue in order, read once; an unreadable catalogue gives none.
const std::vector<ModuleDef>& load_modules();
// The coding DID of the embedded catalogue, read once; 0x0600 when it cannot be read.
std::uint16_t coding_did();
// The coding DID of a given document, with the same fallback.
std::uint16_t coding_did_of(std::string_view document);

// Hexadecimal number text: an optional "+", then one or more hex digits and nothing else, with a
// value that fits `max` (leading zeros never overflow).
std::optional<std::uint64_t> parse_hex_number(std::string_view text, std::uint64_t max);

// InvalidInput "bad CAN id {text}" when the text is not a 32-bit hex number.
DiagResult<std::uint32_t> parse_can_id(std::string_view text);
// The request id, then the response id; the first failure is returned.
DiagResult<CanIds> module_can_ids(const ModuleDef& module);

}  // namespace karvelo
