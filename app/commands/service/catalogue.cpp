/*
 * Holds the service catalogue as embedded JSON text, reads it into ServiceProcedure records once
 * per process, turns a record back into ordered JSON, and works out from a procedure's two flags
 * and the connection mode why it may not run. load_service_procedures parses through
 * parse_service_procedures, which hands each array element to read_procedure. A parse failure is
 * not reported and leaves the list empty for the rest of the run, so a single bad record hides
 * every procedure.
 */
#include "app/commands/service/catalogue.hpp"

#include "diag-core/catalog/strict_json.hpp"

namespace karvelo {

namespace {

// There are twelve records. The nine without the demo_ prefix have verified false and demo_only
// false. The three demo_ records have both flags true. Run through service_reasons, this means
// that with this text only the three demo records can run, and only on a demo connection. Any edit
// here must keep every field of every record present and of its type, or the whole list loads
// empty.
constexpr std::string_view kServiceCatalogue =
    "[\r\n"
    "  {\r\n"
    "    \"id\": \"oil_service_reset\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"17\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"low\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_connect\", \"step_ignition_on\", \"step_confirm\", \"step_verify_cluster\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"inspection_reset\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"17\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"low\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_connect\", \"step_ignition_on\", \"step_confirm\", \"step_verify_cluster\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"battery_registration\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"61\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"medium\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"battery_data_known\"],\r\n"
    "    \"equipment\": [\"battery_label\"],\r\n"
    "    \"steps\": [\"step_read_battery_data\", \"step_enter_new_battery\", \"step_confirm\", \"step_read_back\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"epb_service_mode\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"53\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"high\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"vehicle_secured\", \"battery_above_12_5\"],\r\n"
    "    \"equipment\": [\"wheel_chocks\"],\r\n"
    "    \"steps\": [\"step_secure_vehicle\", \"step_confirm\", \"step_wait_retract\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"steering_angle_calibration\",\r\n"
    "    \"kind\": \"basic_setting\",\r\n"
    "    \"module\": \"44\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"high\",\r\n"
    "    \"preconditions\": [\"engine_running\", \"wheels_straight\", \"vehicle_stationary\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_wheels_straight\", \"step_confirm\", \"step_wait_completion\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"throttle_adaptation\",\r\n"
    "    \"kind\": \"basic_setting\",\r\n"
    "    \"module\": \"01\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"medium\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"coolant_above_80\", \"no_throttle_dtcs\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_ignition_on\", \"step_confirm\", \"step_wait_completion\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"dpf_regeneration\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"01\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"high\",\r\n"
    "    \"preconditions\": [\"engine_running\", \"coolant_above_80\", \"fuel_above_quarter\", \"vehicle_outdoors\"],\r\n"
    "    \"equipment\": [\"fire_extinguisher\"],\r\n"
    "    \"steps\": [\"step_check_soot\", \"step_confirm\", \"step_wait_completion\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"abs_bleeding\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"03\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"high\",\r\n"
    "    \"preconditions\": [\"engine_off\", \"vehicle_lifted\", \"bleeding_equipment_connected\"],\r\n"
    "    \"equipment\": [\"brake_bleeder\"],\r\n"
    "    \"steps\": [\"step_connect_bleeder\", \"step_confirm\", \"step_follow_ecu_steps\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"output_test_cooling_fan\",\r\n"
    "    \"kind\": \"output_test\",\r\n"
    "    \"module\": \"01\",\r\n"
    "    \"verified\": false,\r\n"
    "    \"demo_only\": false,\r\n"
    "    \"risk\": \"medium\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"hands_clear_of_fan\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_confirm\", \"step_observe_component\", \"step_stop\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"demo_oil_service_reset\",\r\n"
    "    \"kind\": \"service\",\r\n"
    "    \"module\": \"17\",\r\n"
    "    \"verified\": true,\r\n"
    "    \"demo_only\": true,\r\n"
    "    \"risk\": \"low\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_connect\", \"step_ignition_on\", \"step_confirm\", \"step_verify_cluster\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"demo_throttle_adaptation\",\r\n"
    "    \"kind\": \"basic_setting\",\r\n"
    "    \"module\": \"01\",\r\n"
    "    \"verified\": true,\r\n"
    "    \"demo_only\": true,\r\n"
    "    \"risk\": \"medium\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"coolant_above_80\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_ignition_on\", \"step_confirm\", \"step_wait_completion\", \"step_verify_status\"]\r\n"
    "  },\r\n"
    "  {\r\n"
    "    \"id\": \"demo_output_test_fan\",\r\n"
    "    \"kind\": \"output_test\",\r\n"
    "    \"module\": \"01\",\r\n"
    "    \"verified\": true,\r\n"
    "    \"demo_only\": true,\r\n"
    "    \"risk\": \"medium\",\r\n"
    "    \"preconditions\": [\"ignition_on\", \"engine_off\", \"hands_clear_of_fan\"],\r\n"
    "    \"equipment\": [],\r\n"
    "    \"steps\": [\"step_confirm\", \"step_observe_component\", \"step_stop\"]\r\n"
    "  }\r\n"
    "]\r\n";

DiagResult<ServiceProcedure> read_procedure(const nlohmann::json& value) {
    // The label names the record type in the reader's errors. Each KARVELO_TRY_ASSIGN returns the
    // reader's error at the first field that fails, so the fields after it are not read and no
    // partial procedure is returned.
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(value, "struct ServiceProcedure"));
    ServiceProcedure procedure;
    KARVELO_TRY_ASSIGN(procedure.id, reader.text("id"));
    KARVELO_TRY_ASSIGN(procedure.kind, reader.text("kind"));
    KARVELO_TRY_ASSIGN(procedure.module, reader.text("module"));
    KARVELO_TRY_ASSIGN(procedure.verified, reader.boolean("verified"));
    KARVELO_TRY_ASSIGN(procedure.demo_only, reader.boolean("demo_only"));
    KARVELO_TRY_ASSIGN(procedure.risk, reader.text("risk"));
    KARVELO_TRY_ASSIGN(procedure.preconditions, reader.texts("preconditions"));
    KARVELO_TRY_ASSIGN(procedure.equipment, reader.texts("equipment"));
    KARVELO_TRY_ASSIGN(procedure.steps, reader.texts("steps"));
    return procedure;
}

}  // namespace

// Returns a view of the constant itself, which has static storage, so the view stays valid for the
// life of the program.
std::string_view service_catalogue_json() { return kServiceCatalogue; }

DiagResult<std::vector<ServiceProcedure>> parse_service_procedures(std::string_view text) {
    return parse_record_list<ServiceProcedure>(text, "struct ServiceProcedure", read_procedure);
}

const std::vector<ServiceProcedure>& load_service_procedures() {
    // A function-local static is initialised once, and C++ makes that thread-safe, so concurrent
    // first calls parse only once. The error from a failed parse is dropped here: callers then see
    // no procedures, so service_run answers unknown_procedure for every id.
    static const std::vector<ServiceProcedure> procedures = [] {
        auto read = parse_service_procedures(service_catalogue_json());
        return read ? std::move(read).value() : std::vector<ServiceProcedure>{};
    }();
    return procedures;
}

nlohmann::ordered_json to_json(const ServiceProcedure& procedure) {
    // ordered_json keeps insertion order, so the written fields follow the struct's order
    // regardless of key names. The service list passes this object on inside each item.
    return nlohmann::ordered_json{{"id", procedure.id},
                                  {"kind", procedure.kind},
                                  {"module", procedure.module},
                                  {"verified", procedure.verified},
                                  {"demo_only", procedure.demo_only},
                                  {"risk", procedure.risk},
                                  {"preconditions", procedure.preconditions},
                                  {"equipment", procedure.equipment},
                                  {"steps", procedure.steps}};
}

// Returns the reasons in the order they are checked: the mode first, then the verified flag, so
// every mode adds proc_no_verified_definition for an unverified procedure.
std::vector<std::string> service_reasons(bool verified, bool demo_only, ConnectionMode mode) {
    std::vector<std::string> reasons;
    switch (mode) {
        // With no connection, demo_only is not looked at. oil_service_reset (verified false) gives
        // ["not_connected", "proc_no_verified_definition"].
        case ConnectionMode::None: reasons.emplace_back("not_connected"); break;
        case ConnectionMode::Real:
            if (demo_only) reasons.emplace_back("proc_demo_only");
            break;
        // On a demo connection, oil_service_reset gives ["proc_real_vehicle_only",
        // "proc_no_verified_definition"], while demo_oil_service_reset (both flags true) gives an
        // empty list and may run.
        case ConnectionMode::Demo:
            if (!demo_only) reasons.emplace_back("proc_real_vehicle_only");
            break;
    }
    // On a real connection, every record in the embedded text is refused: the demo_ ones by
    // proc_demo_only, the others by this line.
    if (!verified) reasons.emplace_back("proc_no_verified_definition");
    return reasons;
}

}  // namespace karvelo
