// The coding-procedure catalogue: named one-click changes of a control unit's coding, embedded in
// the program as JSON and checked once at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/coding/bit_change.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

enum class Risk : std::uint8_t { Low = 0, Medium = 1, High = 2 };

// "low", "medium", "high".
std::string_view risk_text(Risk risk);

// Language code ("sq", "en") to text, ordered by key.
using TranslationMap = std::map<std::string, std::string>;

// The control unit a procedure applies to.
struct EcuMatch {
    std::string address;
    std::vector<std::string> part_numbers;
    std::vector<std::string> software_versions;  // empty accepts every version
    std::uint64_t coding_length = 0;

    bool operator==(const EcuMatch&) const = default;
};

struct Procedure {
    std::string id;
    std::string category;
    TranslationMap name;
    TranslationMap description;
    TranslationMap side_effects;
    EcuMatch ecu;
    std::vector<BitChange> changes;
    Risk risk = Risk::Low;
    std::string source;
    bool verified = false;
    bool demo_only = false;

    bool operator==(const Procedure&) const = default;
};

// The embedded catalogue text (UTF-8 JSON).
std::string_view procedure_catalogue_json();

// Reads and checks a catalogue text: a JSON array of procedures read strictly (a key given twice,
// a missing required key, a number out of its field's range or an unknown risk word is refused),
// then each procedure checked in order ("procedure {id} has invalid changes", "procedure {id}
// lacks translations"). Every failure is InvalidInput.
DiagResult<std::vector<Procedure>> parse_procedures(std::string_view text);

// The embedded catalogue, read and checked.
DiagResult<std::vector<Procedure>> load_procedures();

// The JSON form handed to the user interface (keys in ascending order).
nlohmann::json procedure_value(const Procedure& procedure);

}  // namespace karvelo
