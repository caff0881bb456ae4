#include "app/commands/diag/control_units.hpp"

#include <fmt/format.h>

#include "diag-core/clock.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

CommandResult<ModuleDef> find_module(std::string_view address) {
    for (const auto& module : load_modules())
        if (equals_ignoring_ascii_case(module.address, address)) return module;
    return unexpected(CommandError("unknown_module"));
}

CommandResult<void> record_identity(AppState& state, ActiveConnection& connection, const EcuIdentity& identity) {
    {
        auto db = state.db();
        auto stored = db->execute(
            "INSERT INTO ecu_inventory (session_id, address, data, created_at) VALUES (?1, ?2, ?3, ?4)",
            {connection.session_id, identity.address, identity_json(identity), now_ms()});
        if (!stored) return unexpected(command_error_from_db(std::move(stored).error()));
    }
    connection.identities.insert_or_assign(identity.address, identity);
    return {};
}

CommandResult<void> store_uds_dtcs(AppState& state, const ActiveConnection& connection, std::string_view ecu,
                                   const std::vector<UdsDtc>& codes) {
    if (codes.empty()) return {};
    auto db = state.db();
    for (const auto& code : codes) {
        auto stored = db->execute(
            "INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) "
            "VALUES (?1, 'uds', ?2, ?3, ?4, ?5, ?6)",
            {connection.session_id, std::string(ecu), code.display, fmt::format("{:06X}", code.number),
             fmt::format("0x{:02X}", code.status), now_ms()});
        if (!stored) return unexpected(command_error_from_db(std::move(stored).error()));
    }
    return {};
}

std::string identity_json(const EcuIdentity& identity) { return to_json(identity).dump(); }

nlohmann::json identity_value(const EcuIdentity& identity) { return nlohmann::json(to_json(identity)); }

const EcuIdentity* cached_identity(const ActiveConnection& connection, std::string_view address) {
    const auto it = connection.identities.find(std::string(address));
    return it == connection.identities.end() ? nullptr : &it->second;
}

nlohmann::json dtc_list_value(const std::vector<UdsDtc>& codes) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& code : codes) items.push_back(to_json(code));
    return items;
}

FramedPrepare with_address(AddressBody body) {
    return [body = std::move(body)](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        return FramedBody([body, address = std::move(address)](AppState& state, ActiveConnection& connection) {
            return body(state, connection, address);
        });
    };
}

}  // namespace karvelo
