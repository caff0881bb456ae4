// Fault memory and data identifiers of one control unit: reading and storing its trouble codes,
// clearing them (recorded as a service operation), and reading one data identifier.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/data_identifier.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/registry.hpp"
#include "app/database/service_operations.hpp"
#include "diag-core/hex.hpp"
#include "diag-core/text/ascii.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Result = CommandResult<ordered_json>;

Result vag_read_dtcs_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    // An address that is not in the catalogue fails here, before any adapter traffic or database
    // row.
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    // A failed read returns its error before anything is stored, so no partial list is kept.
    KARVELO_TRY_ASSIGN(auto codes, read_module_dtcs(*connection.interface, unit));
    // Stored under the address as the command was given it.
    KARVELO_TRY(store_uds_dtcs(state, connection, address, codes));
    // An empty list is still returned as an empty array, and store_uds_dtcs writes nothing for it.
    return ordered_json(dtc_list_value(codes));
}

// Ok([84]) or Err(<debug text of the error>): what the clear's operation row keeps.
std::string clear_outcome_debug(const DiagResult<Bytes>& outcome) {
    if (!outcome) return "Err(" + outcome.error().debug() + ")";
    return fmt::format("Ok([{}])", fmt::join(*outcome, ", "));
}

Result vag_clear_dtcs_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    KARVELO_TRY_ASSIGN(auto ids, module_can_ids(unit));
    // The outcome is kept rather than returned early, so the operation row is written whether the
    // unit accepted the clear or not.
    auto outcome = uds_transact(*connection.interface, ids, clear_all_dtcs_request());
    // The row goes in before the outcome is checked; if this insert fails, its error is returned
    // in place of the clear's outcome.
    KARVELO_TRY(insert_service_operation(*state.db(), {connection.session_id, "uds_clear_dtcs:" + address,
                                                       outcome ? "ecu_accepted" : "failed",
                                                       clear_outcome_debug(outcome), connection.info.is_demo}));
    // A refused or failed clear becomes the command's error only after its row is stored; a
    // success returns null.
    KARVELO_TRY(outcome);
    return ordered_json(nullptr);
}

// Nothing goes into the database here; the payload is only returned, and the frame's audit tail
// keeps the exchange itself.
Result vag_read_did_job(ActiveConnection& connection, const std::string& address, std::uint16_t did) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    KARVELO_TRY_ASSIGN(auto ids, module_can_ids(unit));
    KARVELO_TRY_ASSIGN(auto payload, read_did(*connection.interface, ids, did));
    // The did is shown as four upper-case hex digits, so 0xAB gives "00AB"; length is the
    // payload's byte count.
    return ordered_json(json{{"did", fmt::format("{:04X}", did)},
                             {"hex", hex_upper(payload)},
                             {"ascii", printable_text(payload)},
                             {"length", payload.size()},
                             {"is_demo", connection.info.is_demo}});
}

}  // namespace

void register_fault_memory_commands(CommandTable& table) {
    add_framed_job(table, "vag_read_dtcs", FrameCheck::Uds, with_address(vag_read_dtcs_job));
    // This read_more reads nothing, because vag_clear_dtcs takes only the address and confirmed.
    add_framed_job(table, "vag_clear_dtcs", FrameCheck::Uds, with_confirmed_address([](Args&) -> ConfirmedFinish {
        return [](std::string address) -> Expected<FramedBody, Reply> {
            return FramedBody([address = std::move(address)](AppState& state, ActiveConnection& connection) {
                return vag_clear_dtcs_job(state, connection, address);
            });
        };
    }));
    add_framed_job(table, "vag_read_did", FrameCheck::Uds, [](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        const auto did_text = args.text("did");
        // A missing or mistyped argument is rejected before the did text is parsed, so it never
        // reports invalid_did.
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        const auto did = parse_did_text(did_text);
        // The did is checked while the command is being prepared, so bad text fails without a
        // connection check, frame or audit rows.
        if (!did) return unexpected(Reply(CommandError("invalid_did")));
        return FramedBody([address = std::move(address), did = *did](AppState&, ActiveConnection& connection) {
            return vag_read_did_job(connection, address, did);
        });
    });
}

}  // namespace karvelo
