// The one-click coding procedures: each catalogue procedure with its verdict for the connected
// vehicle (may it run here, and is it now on, off or neither), and applying one through the
// common coding write.
#include <algorithm>

#include "app/commands/diag/coding.hpp"
#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/registry.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/text/ascii.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Result = CommandResult<ordered_json>;

bool matches_any(const std::vector<std::string>& accepted, const std::optional<std::string>& value) {
    // An absent value never matches, and neither does an empty accepted list; the comparison
    // ignores ASCII case.
    return value && std::any_of(accepted.begin(), accepted.end(),
                                [&](const std::string& entry) { return equals_ignoring_ascii_case(entry, *value); });
}

// "enabled" when every masked byte holds its enabled value, else "disabled" when every one holds
// its disabled value, else "other"; null when the coding is missing, of another length than the
// procedure's, or too short for a change.
json current_state(const Procedure& procedure, const std::optional<Bytes>& coding) {
    if (!coding || coding->size() != procedure.ecu.coding_length) return nullptr;
    bool enabled = true;
    bool disabled = true;
    for (const BitChange& change : procedure.changes) {
        if (change.byte >= coding->size()) return nullptr;
        const std::uint8_t masked = (*coding)[change.byte] & change.mask;
        // Both stored values are masked first, so their bits outside the mask do not count. With
        // mask 0x0C, enabled_value 0x04 and a byte of 0x05, masked is 0x04 and the change counts
        // as enabled.
        enabled = enabled && masked == (change.enabled_value & change.mask);
        disabled = disabled && masked == (change.disabled_value & change.mask);
    }
    // With an empty change list both flags stay true, so the answer is "enabled".
    return enabled ? "enabled" : disabled ? "disabled" : "other";
}

std::vector<std::string> reasons_against(const Procedure& procedure, const ActiveConnection& connection,
                                         const std::optional<EcuIdentity>& identity, const std::optional<Bytes>& coding) {
    // Every reason that applies is collected in a fixed order, not just the first; the procedure
    // may run only when the list is empty.
    std::vector<std::string> reasons;
    if (!procedure.verified) reasons.emplace_back("proc_not_verified");
    if (procedure.demo_only && !connection.info.is_demo) reasons.emplace_back("proc_demo_only");
    const std::optional<std::string> part_number = identity ? identity->part_number : std::nullopt;
    // No identity, or an identity without a part number, counts as not identified; otherwise the
    // part number must equal one of the procedure's part numbers.
    if (!part_number) reasons.emplace_back("proc_ecu_not_identified");
    else if (!matches_any(procedure.ecu.part_numbers, part_number)) reasons.emplace_back("proc_part_number_mismatch");
    // The software version is checked only when the procedure lists any versions; with none
    // listed, any version passes.
    if (!procedure.ecu.software_versions.empty() &&
        !matches_any(procedure.ecu.software_versions, identity ? identity->software_version : std::nullopt))
        reasons.emplace_back("proc_software_mismatch");
    if (!coding) reasons.emplace_back("proc_coding_not_read");
    else if (coding->size() != procedure.ecu.coding_length) reasons.emplace_back("proc_coding_length_mismatch");
    // The interface check depends only on the connection info and the coding length, so it is made
    // even when the coding is missing.
    if (!can_write_did(connection.info, procedure.ecu.coding_length)) reasons.emplace_back("proc_interface_cannot_write");
    return reasons;
}

// The identity the cache shows when it holds none: empty texts, nothing responded.
json empty_identity_value() {
    EcuIdentity empty;
    // The protocol is cleared explicitly so that the placeholder shows empty text there too,
    // whatever a default EcuIdentity holds.
    empty.protocol.clear();
    return identity_value(empty);
}

json compatibility(bool executable, const std::vector<std::string>& reasons, json state) {
    return json{{"executable", executable}, {"reasons", reasons}, {"current_state", std::move(state)}};
}

CommandResult<json> evaluate_procedure(AppState& state, ActiveConnection& connection, const Procedure& procedure) {
    const std::string& address = procedure.ecu.address;
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    std::optional<EcuIdentity> identity;
    // The cache is tried first, so a unit already identified on this connection is not asked
    // again.
    if (const EcuIdentity* cached = cached_identity(connection, address)) {
        identity = *cached;
    } else if (auto fresh = identify_ecu(*connection.interface, unit)) {
        // A unit that cannot be identified is judged without an identity.
        KARVELO_TRY(record_identity(state, connection, *fresh));
        identity = std::move(fresh).value();
    }
    std::optional<Bytes> coding;
    if (identity && identity->coding) {
        // Coding text that does not parse counts as no coding, which gives proc_coding_not_read.
        if (auto parsed = parse_coding_hex(*identity->coding)) coding = std::move(parsed).value();
    }
    const auto reasons = reasons_against(procedure, connection, identity, coding);
    // The shown identity is looked up again after any recording; when identification failed, the
    // empty placeholder is shown instead.
    const EcuIdentity* shown = cached_identity(connection, address);
    return json{{"procedure", procedure_value(procedure)},
                {"compatibility", compatibility(reasons.empty(), reasons, current_state(procedure, coding))},
                {"ident", shown ? identity_value(*shown) : empty_identity_value()}};
}

Result procedures_list_job(AppState& state, ActiveConnection& connection) {
    json list = json::array();
    // Procedures are evaluated in catalogue order, and the first error ends the whole list with
    // that error.
    for (const Procedure& procedure : state.procedures) {
        KARVELO_TRY_ASSIGN(auto evaluation, evaluate_procedure(state, connection, procedure));
        list.push_back(std::move(evaluation));
    }
    return ordered_json(list);
}

// Without a connection nothing can run, and nothing is sent or written.
ordered_json procedures_without_connection(const AppState& state) {
    json list = json::array();
    // The entries carry no "ident", and each has the single reason not_connected with a null
    // current_state.
    for (const Procedure& procedure : state.procedures)
        list.push_back(json{{"procedure", procedure_value(procedure)},
                            {"compatibility", compatibility(false, {"not_connected"}, nullptr)}});
    return ordered_json(list);
}

Result procedure_apply_job(AppState& state, ActiveConnection& connection, const Procedure& procedure, bool enable) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(procedure.ecu.address));
    // Always identified afresh: the write starts from the coding the unit holds now.
    KARVELO_TRY_ASSIGN(auto identity, identify_ecu(*connection.interface, unit));
    KARVELO_TRY(record_identity(state, connection, identity));

    // The evaluation now works from the identity just recorded, so its verdict reflects the coding
    // the unit holds now.
    KARVELO_TRY_ASSIGN(const json evaluation, evaluate_procedure(state, connection, procedure));
    const json& verdict = evaluation["compatibility"];
    // The message is the reasons array as JSON text, for example ["proc_not_verified"].
    if (verdict["executable"] != true) return unexpected(CommandError("procedure_not_executable", verdict["reasons"].dump()));

    // The coding is parsed again from the fresh identity; a parse error is returned as the
    // command's error.
    KARVELO_TRY_ASSIGN(auto current, parse_coding_hex(identity.coding.value_or("")));
    // enable picks the enabled or the disabled value of each change, applied to the current
    // coding.
    KARVELO_TRY_ASSIGN(auto changed, apply_bit_changes(current, procedure.changes, enable));
    // write_coding receives both the old and the new coding with the procedure's id, and
    // report_result shapes its outcome into the answer.
    return report_result(write_coding(state, connection, procedure.ecu.address, current, changed, procedure.id));
}

const Procedure* find_procedure(const AppState& state, std::string_view id) {
    const auto it = std::find_if(state.procedures.begin(), state.procedures.end(),
                                 [&](const Procedure& procedure) { return procedure.id == id; });
    // The id must match exactly, and the first procedure with that id wins; an unknown id gives
    // null.
    return it == state.procedures.end() ? nullptr : &*it;
}

}  // namespace

void register_procedure_commands(CommandTable& table) {
    table.add_job("procedures_list", [](Args&) -> Expected<JobBody, Reply> {
        return JobBody([](AppState& state) -> Result {
            auto slot = state.connection();
            // Without a connection the list is built outside the frame, so no adapter traffic and
            // no audit rows occur.
            if (!slot->has_value()) return procedures_without_connection(state);
            // The slot stays held from the check through the run. A connection without uds_read
            // fails the whole list with the frame's not_supported error rather than giving
            // per-procedure reasons.
            return run_on_connection(state, **slot, FrameCheck::Uds, procedures_list_job);
        });
    });
    table.add_job("procedure_apply", [](Args& args) -> Expected<JobBody, Reply> {
        auto id = args.text("id");
        const bool enable = args.boolean("enable");
        const bool confirmed = args.boolean("confirmed");
        // The arguments are read in the order id, enable, confirmed, and then checked together, so
        // an unconfirmed apply never builds a job body.
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        return JobBody([id = std::move(id), enable](AppState& state) -> Result {
            // The catalogue is fixed after start-up: an unknown id needs no connection and no row.
            const Procedure* procedure = find_procedure(state, id);
            if (!procedure) return unexpected(CommandError("unknown_procedure"));
            // The body captures a pointer into state.procedures, so the procedure is not copied.
            return run_in_frame(state, FrameCheck::Uds, [procedure, enable](AppState& s, ActiveConnection& connection) {
                return procedure_apply_job(s, connection, *procedure, enable);
            });
        });
    });
}

}  // namespace karvelo
