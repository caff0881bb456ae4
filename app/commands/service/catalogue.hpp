// The catalogue of guided service procedures (service resets, basic settings, output tests),
// embedded in the program as JSON and read strictly on every use, and the rule that decides
// whether one may run on the current connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/error.hpp"

namespace karvelo {

struct ServiceProcedure {
    std::string id;
    std::string kind;    // "service", "basic_setting" or "output_test"
    std::string module;  // control-unit address, "17"
    bool verified = false;
    bool demo_only = false;
    std::string risk;                        // "low", "medium" or "high"
    std::vector<std::string> preconditions;  // to be confirmed by the technician before a run
    std::vector<std::string> equipment;
    std::vector<std::string> steps;

    bool operator==(const ServiceProcedure&) const = default;
};

// The embedded catalogue text (CRLF line ends).
std::string_view service_catalogue_json();

// A JSON array of procedures, every field required and of its type, no key given twice.
DiagResult<std::vector<ServiceProcedure>> parse_service_procedures(std::string_view text);

// The embedded catalogue, read once; an unreadable text gives no procedures.
const std::vector<ServiceProcedure>& load_service_procedures();

// The nine fields in their order.
nlohmann::ordered_json to_json(const ServiceProcedure& procedure);

enum class ConnectionMode { None, Real, Demo };

// Why a procedure may not run in the mode, in order: "not_connected", "proc_demo_only",
// "proc_real_vehicle_only", then "proc_no_verified_definition". Empty means it may run.
std::vector<std::string> service_reasons(bool verified, bool demo_only, ConnectionMode mode);

}  // namespace karvelo
