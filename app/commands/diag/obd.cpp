// The generic OBD-II commands: supported PIDs and live values, battery voltage, trouble codes
// with the freeze frame, clearing, vehicle information and monitor tests. Each runs in the
// diagnostic job frame.

#include "app/commands/diag/frame.hpp"
#include "app/commands/call/partial.hpp"
#include "app/commands/registry.hpp"
#include "app/database/service_operations.hpp"
#include "app/database/sessions.hpp"
#include "app/database/trouble_codes.hpp"
#include "diag-core/obd/dtc.hpp"
#include "diag-core/obd/pid.hpp"
#include "diag-core/obd/services.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Result = CommandResult<ordered_json>;

// The limit is checked in the prepare step of obd_read_pids: 32 PIDs are accepted and 33 are
// rejected with too_many_pids before the frame runs.
constexpr std::size_t kMaxPidsPerRead = 32;

// A unit whose answer was cut short, as a failed read of that unit: {"ecu", "error"}.
json unit_error(const UnitFailure& unit) {
    // The entry starts as error_part of the unit's error, and the unit's header is added under
    // "ecu".
    json entry = error_part(unit.error);
    entry["ecu"] = unit.header;
    return entry;
}

// A part of a read sent to every unit, with the units cut short beside the others' value:
// {"ok": ..., "unit_errors": [...]} (the list only when there are such units).
template <class T, class ToJson>
json partial_by_unit(const DiagResult<T>& result, const std::vector<UnitFailure>& failed_units, ToJson&& to_value) {
    json part = partial(result, std::forward<ToJson>(to_value));
    // unit_errors is added only when the read as a whole succeeded; on failure the part holds just
    // the error, and the failed units are ignored.
    if (result && !failed_units.empty()) {
        json errors = json::array();
        for (const UnitFailure& unit : failed_units) errors.push_back(unit_error(unit));
        part["unit_errors"] = std::move(errors);
    }
    return part;
}

Result obd_supported_pids_job(AppState&, ActiveConnection& connection) {
    KARVELO_TRY_ASSIGN(auto pids, read_supported_pids(*connection.interface));
    ordered_json out = ordered_json::array();
    // Each supported PID gets an entry. A PID with no definition still appears, with key
    // "unknown", empty unit and name, min and max 0, and decodable false.
    for (std::uint8_t pid : pids) {
        const PidDef* def = pid_def(pid);
        ordered_json info;
        info["pid"] = pid;
        info["key"] = def ? std::string(def->key) : "unknown";
        info["unit"] = def ? std::string(def->unit) : "";
        info["name_en"] = def ? std::string(def->name) : "";
        info["min"] = def ? def->min : 0.0;
        info["max"] = def ? def->max : 0.0;
        info["decodable"] = def != nullptr;
        out.push_back(std::move(info));
    }
    return out;
}

Result obd_read_pids_job(ActiveConnection& connection, const std::vector<std::uint8_t>& pids) {
    json readings = json::array();
    json errors = json::array();
    // Each PID is read on its own, and its failure becomes an entry in errors, so one bad PID does
    // not fail the command.
    for (std::uint8_t pid : pids) {
        std::vector<UnitFailure> failed_units;
        auto read = read_pid(*connection.interface, pid, &failed_units);
        if (read) {
            // read_pid yields a list, and each of its readings is appended in order.
            for (const auto& reading : *read) readings.push_back(to_json(reading));
            // The PID's error entry, for the one unit that failed it.
            for (const UnitFailure& unit : failed_units) {
                json entry = unit_error(unit);
                entry["pid"] = pid;
                errors.push_back(std::move(entry));
            }
        } else if (read.error().kind() == DiagError::Kind::Disconnected) {
            // A disconnect ends the whole command, and the readings gathered so far are dropped;
            // the frame then writes the error row.
            return unexpected(CommandError("disconnected"));
        } else {
            // Any other failure becomes an entry tagged with its pid, and the loop goes on to the
            // next PID.
            json entry = error_part(read.error());
            entry["pid"] = pid;
            errors.push_back(std::move(entry));
        }
    }
    return json{{"readings", std::move(readings)}, {"errors", std::move(errors)}, {"is_demo", connection.info.is_demo}};
}

Result adapter_voltage_job(AppState&, ActiveConnection& connection) {
    KARVELO_TRY_ASSIGN(auto volts, connection.interface->battery_voltage());
    return volts ? ordered_json(*volts) : ordered_json(nullptr);
}

Result obd_read_dtcs_job(AppState& state, ActiveConnection& connection) {
    // The whole reading runs under the database lock, so its rows land beside the traffic.
    auto db = state.db();
    json out;
    // The three kinds are read in this order. A failed read only marks its own part, but a failed
    // insert ends the command with that error.
    for (ObdDtcKind kind : {ObdDtcKind::Confirmed, ObdDtcKind::Pending, ObdDtcKind::Permanent}) {
        std::vector<UnitFailure> failed_units;
        auto codes = read_dtcs(*connection.interface, kind, &failed_units);
        if (codes) {
            std::vector<DtcRecord> records;
            // Each record carries its kind, so the confirmed, pending and permanent codes of one
            // session stay apart.
            for (const auto& dtc : *codes) records.push_back(obd_dtc_record(dtc, kind));
            KARVELO_TRY(insert_dtc_records(*db, connection.session_id, DtcSource::Obd, records));
        }
        // The part is set even when the read failed, keyed by the kind's text, so the answer holds
        // all three keys.
        out[std::string(obd_dtc_kind_text(kind))] = partial_by_unit(codes, failed_units, [](const std::vector<ObdDtc>& list) {
            json items = json::array();
            for (const auto& dtc : list) items.push_back(to_json(dtc));
            return items;
        });
    }
    // The freeze frame is read once after the codes, still under the lock. Its error stays in its
    // part, with no unit_errors because no failed units are collected for it.
    out["freeze_frame"] = partial(read_freeze_frame(*connection.interface), [](const FreezeFrame& f) { return to_json(f); });
    out["is_demo"] = connection.info.is_demo;
    return ordered_json(out);
}

// Ok(["7E8", "7E9"]) or Err(<debug text of the error>): what the clear's operation row keeps.
std::string clear_outcome_debug(const DiagResult<std::vector<std::string>>& outcome) {
    if (!outcome) return "Err(" + outcome.error().debug() + ")";
    std::string list;
    // The separator goes only between headers, so one header gives Ok(["7E8"]) and an empty list
    // gives "Ok([])".
    for (const auto& header : *outcome) list += (list.empty() ? "" : ", ") + debug_quoted(header);
    return "Ok([" + list + "])";
}

Result obd_clear_dtcs_job(AppState& state, ActiveConnection& connection) {
    // The outcome is kept rather than returned early, so the operation row is written for a failed
    // clear too.
    DiagResult<std::vector<std::string>> outcome = clear_dtcs(*connection.interface);
    // If the insert fails, its error is returned and the clear's outcome is not reported.
    KARVELO_TRY(insert_service_operation(*state.db(), {connection.session_id, "obd_clear_dtcs",
                                                       outcome ? "ecu_accepted" : "failed",
                                                       clear_outcome_debug(outcome), connection.info.is_demo}));
    KARVELO_TRY(outcome);
    // On success the answer is the header list as a JSON array of strings.
    return ordered_json(*outcome);
}

Result obd_vehicle_info_job(AppState& state, ActiveConnection& connection) {
    std::vector<UnitFailure> vin_failed_units;
    // The VIN's failed units are gathered separately from the calibration read's, so each part
    // lists only its own units.
    auto vin = read_vin(*connection.interface, &vin_failed_units);
    if (vin) {
        // The lock is held only for the session update inside this block and is released before
        // the calibration read.
        auto db = state.db();
        // A failure to store the VIN fails the whole command, even though the VIN was read.
        KARVELO_TRY(set_session_vin(*db, connection.session_id, *vin));
    }
    const auto text = [](const std::string& value) { return json(value); };
    json out;
    out["vin"] = partial_by_unit(vin, vin_failed_units, text);
    std::vector<UnitFailure> calibration_failed_units;
    // The calibration read does not depend on the VIN; its failure stays inside its own part.
    auto calibration = read_mode09_text(*connection.interface, kMode09CalibrationId, &calibration_failed_units);
    out["calibration_id"] = partial_by_unit(calibration, calibration_failed_units, text);
    // The protocol comes from the connection info, and is null when the info has none.
    out["protocol"] = connection.info.protocol ? json(*connection.info.protocol) : json(nullptr);
    out["is_demo"] = connection.info.is_demo;
    return ordered_json(out);
}

Result obd_monitor_tests_job(AppState&, ActiveConnection& connection) {
    // Unlike the other reads, a failed monitor-test read fails the whole command, with no partial
    // answer.
    KARVELO_TRY_ASSIGN(auto tests, read_monitor_tests(*connection.interface));
    json list = json::array();
    for (const auto& test : tests) list.push_back(to_json(test));
    return ordered_json(json{{"tests", std::move(list)}, {"is_demo", connection.info.is_demo}});
}

}  // namespace

void register_obd_commands(CommandTable& table) {
    // Every OBD command uses FrameCheck::None, so it runs on a connection without uds_read; only
    // the UDS commands ask for that capability.
    add_framed_job(table, "adapter_voltage", FrameCheck::None, adapter_voltage_job);
    add_framed_job(table, "obd_supported_pids", FrameCheck::None, obd_supported_pids_job);
    add_framed_job(table, "obd_read_pids", FrameCheck::None, [](Args& args) -> Expected<FramedBody, Reply> {
        auto pids = args.byte_list("pids");
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        // The size is checked only after the arguments decoded. An empty list passes and gives
        // empty readings and errors.
        if (pids.size() > kMaxPidsPerRead) return unexpected(Reply(CommandError("too_many_pids")));
        // The PID list moves into the body, which runs later inside the frame.
        return FramedBody([pids = std::move(pids)](AppState&, ActiveConnection& c) { return obd_read_pids_job(c, pids); });
    });
    add_framed_job(table, "obd_read_dtcs", FrameCheck::None, obd_read_dtcs_job);
    add_framed_job(table, "obd_clear_dtcs", FrameCheck::None, [](Args& args) -> Expected<FramedBody, Reply> {
        const bool confirmed = args.boolean("confirmed");
        // obd_clear_dtcs takes only confirmed; without it no body is built and nothing reaches the
        // adapter.
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        return FramedBody(obd_clear_dtcs_job);
    });
    add_framed_job(table, "obd_vehicle_info", FrameCheck::None, obd_vehicle_info_job);
    add_framed_job(table, "obd_monitor_tests", FrameCheck::None, obd_monitor_tests_job);
}

}  // namespace karvelo
