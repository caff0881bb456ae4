// The control-unit scan, the identification of one unit and the catalogue's unit list.
#include <fmt/format.h>

#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/call/partial.hpp"
#include "app/commands/registry.hpp"
#include "app/database/diag_logs.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Result = CommandResult<ordered_json>;

// What the scan records for a unit whose identification failed for a reason other than a lost
// adapter: no protocol, the failure's short code, not responded.
EcuIdentity substitute_identity(const ModuleDef& unit, const DiagError& failure) {
    EcuIdentity identity;
    identity.address = unit.address;
    identity.key = unit.key;
    identity.protocol.clear();
    identity.error = failure.short_code();
    return identity;
}

Result vag_scan_job(AppState& state, ActiveConnection& connection) {
    const std::int64_t start = now_ms();
    json items = json::array();
    for (const ModuleDef& unit : load_modules()) {
        auto identified = identify_ecu(*connection.interface, unit);
        if (!identified && identified.error().kind() == DiagError::Kind::Disconnected)
            return unexpected(CommandError("disconnected"));
        const EcuIdentity identity = identified ? std::move(identified).value() : substitute_identity(unit, identified.error());
        KARVELO_TRY(record_identity(state, connection, identity));

        json dtcs = nullptr;
        if (identity.responded) {
            // A failed read (a lost adapter included) is this unit's error part; the next unit's
            // identification decides whether the scan can go on.
            auto codes = read_module_dtcs(*connection.interface, unit);
            if (codes) KARVELO_TRY(store_uds_dtcs(state, connection, unit.address, *codes));
            dtcs = partial(codes, dtc_list_value);
        }
        items.push_back(json{{"ident", identity_value(identity)}, {"dtcs", std::move(dtcs)}});
    }
    {
        auto db = state.db();
        insert_diag_log(*db, connection.session_id, "info", fmt::format("full scan finished in {} ms", now_ms() - start));
    }
    return ordered_json(json{{"modules", std::move(items)}, {"duration_ms", now_ms() - start},
                             {"is_demo", connection.info.is_demo}});
}

Result vag_identify_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    KARVELO_TRY_ASSIGN(auto identity, identify_ecu(*connection.interface, unit));
    KARVELO_TRY(record_identity(state, connection, identity));
    return to_json(identity);
}

ordered_json vag_modules() {
    ordered_json list = ordered_json::array();
    for (const auto& unit : load_modules())
        list.push_back(ordered_json{{"address", unit.address}, {"key", unit.key}, {"request_id", unit.request_id},
                                    {"response_id", unit.response_id}});
    return list;
}

}  // namespace

void register_scan_commands(CommandTable& table) {
    add_framed_job(table, "vag_scan", FrameCheck::Uds, vag_scan_job);
    add_framed_job(table, "vag_identify", FrameCheck::Uds, with_address(vag_identify_job));
    table.add_immediate("vag_modules", [](AppState&, Args&) -> Reply { return vag_modules(); });
}

}  // namespace karvelo
