/*
 * Reads the embedded procedure catalogue into Procedure records and turns them back into JSON for
 * the user interface. parse_procedures first reads the whole array through parse_record_list and
 * read_procedure, whose helpers read the nested ecu object, each change and the risk word. Only
 * then does check_procedure run on each record, so a type error anywhere is reported before any
 * rule about bytes or translations. load_procedures applies this to the embedded text.
 */
#include "diag-core/coding/procedures.hpp"

#include <fmt/format.h>

#include "diag-core/catalog/strict_json.hpp"

namespace karvelo {

namespace {

using nlohmann::json;

// Four synthetic procedures for the simulated vehicle; one of each outcome against its codings.
constexpr std::string_view kProcedureCatalogue = R"json([
  {
    "id": "demo.bcm.coming_home",
    "category": "lighting",
    "name": { "sq": "Ndriçim “Coming Home” (DEMO)", "en": "Coming Home lighting (DEMO)" },
    "description": {
      "sq": "Procedurë sintetike për automjetin DEMO. Ndryshon bitin 0.2 të modulit 09 të simuluar.",
      "en": "Synthetic procedure for the DEMO vehicle. Changes bit 0.2 of the simulated module 09."
    },
    "side_effects": { "sq": "Asnjë — vetëm simulim.", "en": "None — simulation only." },
    "ecu": { "address": "09", "part_numbers": ["DEMO09CENTRL"], "software_versions": [], "coding_length": 30 },
    "changes": [{ "byte": 0, "mask": 4, "enabled_value": 4, "disabled_value": 0 }],
    "risk": "low",
    "source": "Synthetic KARVELO demo definition (simulator only)",
    "verified": true,
    "demo_only": true
  },
  {
    "id": "demo.bcm.comfort_turn_signal",
    "category": "indicators",
    "name": { "sq": "Sinjal komforti me 5 pulsime (DEMO)", "en": "Comfort turn signal, 5 blinks (DEMO)" },
    "description": {
      "sq": "Procedurë sintetike: vendos vlerën 5 në bitet 0–3 të bajtit 4 të modulit 09 të simuluar.",
      "en": "Synthetic procedure: sets value 5 in bits 0–3 of byte 4 of the simulated module 09."
    },
    "side_effects": { "sq": "Asnjë — vetëm simulim.", "en": "None — simulation only." },
    "ecu": { "address": "09", "part_numbers": ["DEMO09CENTRL"], "software_versions": [], "coding_length": 30 },
    "changes": [{ "byte": 4, "mask": 15, "enabled_value": 5, "disabled_value": 3 }],
    "risk": "low",
    "source": "Synthetic KARVELO demo definition (simulator only)",
    "verified": true,
    "demo_only": true
  },
  {
    "id": "demo.cluster.needle_sweep",
    "category": "instruments",
    "name": { "sq": "Kalimi i akrepave në ndezje (DEMO)", "en": "Needle sweep on start-up (DEMO)" },
    "description": {
      "sq": "Procedurë sintetike: ndryshon bitin 1.0 të modulit 17 të simuluar.",
      "en": "Synthetic procedure: changes bit 1.0 of the simulated module 17."
    },
    "side_effects": { "sq": "Asnjë — vetëm simulim.", "en": "None — simulation only." },
    "ecu": { "address": "17", "part_numbers": ["DEMO17INSTRU"], "software_versions": [], "coding_length": 12 },
    "changes": [{ "byte": 1, "mask": 1, "enabled_value": 1, "disabled_value": 0 }],
    "risk": "low",
    "source": "Synthetic KARVELO demo definition (simulator only)",
    "verified": true,
    "demo_only": true
  },
  {
    "id": "demo.airbag.passenger_deactivation",
    "category": "driver_assistance",
    "name": { "sq": "Çaktivizimi i airbag-ut të pasagjerit (DEMO)", "en": "Passenger airbag deactivation (DEMO)" },
    "description": {
      "sq": "Procedurë sintetike që demonstron refuzimin nga ECU-ja (securityAccessDenied). Ndryshimet në sistemet e sigurisë kërkojnë autorizim.",
      "en": "Synthetic procedure demonstrating an ECU rejection (securityAccessDenied). Safety-system changes require authorization."
    },
    "side_effects": { "sq": "Sistem sigurie — rrezik i lartë.", "en": "Safety system — high risk." },
    "ecu": { "address": "15", "part_numbers": ["DEMO15AIRBAG"], "software_versions": [], "coding_length": 4 },
    "changes": [{ "byte": 2, "mask": 1, "enabled_value": 1, "disabled_value": 0 }],
    "risk": "high",
    "source": "Synthetic KARVELO demo definition (simulator only)",
    "verified": true,
    "demo_only": true
  }
]
)json";

// The byte index may be any unsigned number here; its bound against the unit's coding length is
// left to check_procedure. Mask and values are limited to 0xFF by the reader, so the narrowing
// casts lose nothing; a mask of 256 is refused rather than wrapping to 0.
DiagResult<BitChange> read_change(const json& value) {
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(value, "struct BitChange"));
    BitChange change;
    KARVELO_TRY_ASSIGN(change.byte, reader.unsigned_number("byte"));
    KARVELO_TRY_ASSIGN(const auto mask, reader.unsigned_number("mask", 0xFF));
    KARVELO_TRY_ASSIGN(const auto enabled, reader.unsigned_number("enabled_value", 0xFF));
    KARVELO_TRY_ASSIGN(const auto disabled, reader.unsigned_number("disabled_value", 0xFF));
    change.mask = static_cast<std::uint8_t>(mask);
    change.enabled_value = static_cast<std::uint8_t>(enabled);
    change.disabled_value = static_cast<std::uint8_t>(disabled);
    return change;
}

// software_versions may be absent and then reads as empty, which EcuMatch treats as accepting
// every version; part_numbers is required but may be an empty array.
DiagResult<EcuMatch> read_ecu(const json& value) {
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(value, "struct EcuMatch"));
    EcuMatch ecu;
    KARVELO_TRY_ASSIGN(ecu.address, reader.text("address"));
    KARVELO_TRY_ASSIGN(ecu.part_numbers, reader.texts("part_numbers"));
    KARVELO_TRY_ASSIGN(ecu.software_versions, reader.optional_texts("software_versions"));
    KARVELO_TRY_ASSIGN(ecu.coding_length, reader.unsigned_number("coding_length"));
    return ecu;
}

// Compares the word with risk_text of each variant, so accepted words stay in step with the
// written ones; the match is case-sensitive, so "Low" is refused with a field error naming struct
// Procedure.
DiagResult<Risk> read_risk(const CatalogRecordReader& reader) {
    KARVELO_TRY_ASSIGN(const auto word, reader.text("risk"));
    for (const auto risk : {Risk::Low, Risk::Medium, Risk::High})
        if (word == risk_text(risk)) return risk;
    return unexpected(reader.field_error(
        "risk", fmt::format("unknown variant `{}`, expected one of `low`, `medium`, `high`", word)));
}

// Fields are read in the order below, so with several faults the first one in this order is
// reported. The ecu object and each change are opened by their own readers, so a non-object there
// is reported against struct EcuMatch or struct BitChange.
DiagResult<Procedure> read_procedure(const json& value) {
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(value, "struct Procedure"));
    Procedure procedure;
    KARVELO_TRY_ASSIGN(procedure.id, reader.text("id"));
    KARVELO_TRY_ASSIGN(procedure.category, reader.text("category"));
    KARVELO_TRY_ASSIGN(procedure.name, reader.text_map("name"));
    KARVELO_TRY_ASSIGN(procedure.description, reader.text_map("description"));
    KARVELO_TRY_ASSIGN(procedure.side_effects, reader.text_map("side_effects"));
    KARVELO_TRY_ASSIGN(const auto* ecu, reader.value("ecu"));
    KARVELO_TRY_ASSIGN(procedure.ecu, read_ecu(*ecu));
    // An empty changes array reads fine here and is refused later by check_procedure.
    KARVELO_TRY_ASSIGN(const auto* changes, reader.array("changes"));
    for (const auto& item : *changes) {
        KARVELO_TRY_ASSIGN(auto change, read_change(item));
        procedure.changes.push_back(change);
    }
    KARVELO_TRY_ASSIGN(procedure.risk, read_risk(reader));
    KARVELO_TRY_ASSIGN(procedure.source, reader.text("source"));
    KARVELO_TRY_ASSIGN(procedure.verified, reader.boolean("verified"));
    // demo_only is the only optional field of a Procedure; absent, it is false.
    KARVELO_TRY_ASSIGN(procedure.demo_only, reader.optional_boolean("demo_only", false));
    return procedure;
}

// Changes must be non-empty, each byte below coding_length and each mask non-zero; e.g. byte 30
// with coding_length 30 fails, byte 29 passes. Only the name map must hold both sq and en.
DiagResult<void> check_procedure(const Procedure& procedure) {
    // Any bad change gives the same message, without naming which change it was.
    bool changes_valid = !procedure.changes.empty();
    for (const auto& change : procedure.changes)
        if (change.byte >= procedure.ecu.coding_length || change.mask == 0) changes_valid = false;
    if (!changes_valid)
        return unexpected(DiagError::invalid_input(fmt::format("procedure {} has invalid changes", procedure.id)));
    if (!procedure.name.contains("sq") || !procedure.name.contains("en"))
        return unexpected(DiagError::invalid_input(fmt::format("procedure {} lacks translations", procedure.id)));
    return {};
}

}  // namespace

std::string_view risk_text(Risk risk) {
    switch (risk) {
        case Risk::Low: return "low";
        case Risk::Medium: return "medium";
        case Risk::High: return "high";
    }
    // Each enumerator returns inside the switch; this line serves only a value outside the enum,
    // e.g. one cast from a number.
    return "low";
}

std::string_view procedure_catalogue_json() { return kProcedureCatalogue; }

DiagResult<std::vector<Procedure>> parse_procedures(std::string_view text) {
    KARVELO_TRY_ASSIGN(auto procedures, parse_record_list<Procedure>(text, "struct Procedure", read_procedure));
    for (const auto& procedure : procedures) KARVELO_TRY(check_procedure(procedure));
    return procedures;
}

DiagResult<std::vector<Procedure>> load_procedures() { return parse_procedures(procedure_catalogue_json()); }

// nlohmann::json keeps object keys sorted, so the output is alphabetical whatever the order below;
// the key names match what read_procedure asks for.
json procedure_value(const Procedure& procedure) {
    // An explicit empty array makes a procedure without changes serialize changes as [] rather
    // than null.
    json changes = json::array();
    for (const auto& change : procedure.changes)
        changes.push_back({{"byte", change.byte},
                           {"mask", change.mask},
                           {"enabled_value", change.enabled_value},
                           {"disabled_value", change.disabled_value}});
    return {
        {"id", procedure.id},
        {"category", procedure.category},
        {"name", procedure.name},
        {"description", procedure.description},
        {"side_effects", procedure.side_effects},
        {"ecu",
         {{"address", procedure.ecu.address},
          {"part_numbers", procedure.ecu.part_numbers},
          {"software_versions", procedure.ecu.software_versions},
          {"coding_length", procedure.ecu.coding_length}}},
        {"changes", changes},
        {"risk", risk_text(procedure.risk)},
        {"source", procedure.source},
        {"verified", procedure.verified},
        {"demo_only", procedure.demo_only},
    };
}

}  // namespace karvelo
