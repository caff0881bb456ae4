// Fault memory and data identifiers of one control unit: reading and storing its trouble codes,
// clearing them (recorded as a service operation), and reading one data identifier.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/data_identifier.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/registry.hpp"
#include "diag-core/clock.hpp"
#include "diag-core/hex.hpp"
#include "diag-core/text/ascii.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Result = CommandResult<ordered_json>;

Result vag_read_dtcs_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    auto codes = read_module_dtcs(*connection.interface, unit);
    if (!codes) return unexpected(command_error_from_diag(std::move(codes).error()));
    // Stored under the address as the command was given it.
    KARVELO_TRY(store_uds_dtcs(state, connection, address, *codes));
    return ordered_json(dtc_list_value(*codes));
}

// Ok([84]) or Err(<debug text of the error>): what the clear's operation row keeps.
std::string clear_outcome_debug(const DiagResult<Bytes>& outcome) {
    if (!outcome) return "Err(" + outcome.error().debug() + ")";
    return fmt::format("Ok([{}])", fmt::join(*outcome, ", "));
}

Result vag_clear_dtcs_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    auto ids = module_can_ids(unit);
    if (!ids) return unexpected(command_error_from_diag(std::move(ids).error()));
    auto outcome = uds_transact(*connection.interface, *ids, clear_all_dtcs_request());
    {
        auto db = state.db();
        auto stored = db->execute(
            "INSERT INTO service_operations (session_id, procedure_id, status, detail, is_demo, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {connection.session_id, "uds_clear_dtcs:" + address, std::string(outcome ? "ecu_accepted" : "failed"),
             clear_outcome_debug(outcome), std::int64_t{connection.info.is_demo}, now_ms()});
        if (!stored) return unexpected(command_error_from_db(std::move(stored).error()));
    }
    if (!outcome) return unexpected(command_error_from_diag(std::move(outcome).error()));
    return ordered_json(nullptr);
}

Result vag_read_did_job(ActiveConnection& connection, const std::string& address, std::uint16_t did) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    auto ids = module_can_ids(unit);
    if (!ids) return unexpected(command_error_from_diag(std::move(ids).error()));
    auto payload = read_did(*connection.interface, *ids, did);
    if (!payload) return unexpected(command_error_from_diag(std::move(payload).error()));
    return ordered_json(json{{"did", fmt::format("{:04X}", did)},
                             {"hex", hex_upper(*payload)},
                             {"ascii", printable_text(*payload)},
                             {"length", payload->size()},
                             {"is_demo", connection.info.is_demo}});
}

}  // namespace

void register_fault_memory_commands(CommandTable& table) {
    add_framed_job(table, "vag_read_dtcs", FrameCheck::Uds, with_address(vag_read_dtcs_job));
    add_framed_job(table, "vag_clear_dtcs", FrameCheck::Uds, [](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        const bool confirmed = args.boolean("confirmed");
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        return FramedBody([address = std::move(address)](AppState& state, ActiveConnection& connection) {
            return vag_clear_dtcs_job(state, connection, address);
        });
    });
    add_framed_job(table, "vag_read_did", FrameCheck::Uds, [](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        const auto did_text = args.text("did");
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        const auto did = parse_did_text(did_text);
        if (!did) return unexpected(Reply(CommandError("invalid_did")));
        return FramedBody([address = std::move(address), did = *did](AppState&, ActiveConnection& connection) {
            return vag_read_did_job(connection, address, did);
        });
    });
}

}  // namespace karvelo
