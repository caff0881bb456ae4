/*
 * Holds the helpers that every control-unit command shares: finding the catalogue unit for an
 * address, recording an identity, storing a unit's trouble codes, two JSON forms of an identity,
 * and two prepare-step builders. The builders read the arguments when the command is called and
 * capture the address by value in a FramedBody closure. That closure runs later, inside the frame,
 * with the live connection. Database writes happen before the connection's cache is changed, so a
 * failed write leaves the cache as it was.
 */
#include "app/commands/diag/control_units.hpp"

#include "app/database/trouble_codes.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

CommandResult<ModuleDef> find_module(std::string_view address) {
    for (const auto& module : load_modules())
        if (equals_ignoring_ascii_case(module.address, address)) return module;
    return unexpected(CommandError("unknown_module"));
}

CommandResult<void> record_identity(AppState& state, ActiveConnection& connection, const EcuIdentity& identity) {
    KARVELO_TRY(insert_ecu_identity(*state.db(), connection.session_id, identity.address, identity_json(identity)));
    connection.identities.insert_or_assign(identity.address, identity);
    return {};
}

CommandResult<void> store_uds_dtcs(AppState& state, const ActiveConnection& connection, std::string_view ecu,
                                   const std::vector<UdsDtc>& codes) {
    // An empty list returns success at once, without taking the database lock or calling the
    // insert.
    if (codes.empty()) return {};
    std::vector<DtcRecord> records;
    // All records are built first so that the whole list goes in through a single insert call.
    for (const auto& code : codes) records.push_back(uds_dtc_record(ecu, code));
    KARVELO_TRY(insert_dtc_records(*state.db(), connection.session_id, DtcSource::Uds, records));
    return {};
}

std::string identity_json(const EcuIdentity& identity) { return to_json(identity).dump(); }

nlohmann::json identity_value(const EcuIdentity& identity) { return nlohmann::json(to_json(identity)); }

const EcuIdentity* cached_identity(const ActiveConnection& connection, std::string_view address) {
    // This is an exact, case-sensitive match on the map's std::string key, unlike the ASCII
    // case-insensitive match in find_module.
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
        // Reading the argument never throws; a missing or mistyped address is found here and its
        // rejection becomes the Reply, so no body is built.
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        return FramedBody([body, address = std::move(address)](AppState& state, ActiveConnection& connection) {
            return body(state, connection, address);
        });
    };
}

FramedPrepare with_confirmed_address(std::function<ConfirmedFinish(Args&)> read_more) {
    return [read_more = std::move(read_more)](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        // The finish step is obtained now but called only after decoded_and_confirmed passes, so
        // an unconfirmed call never builds a FramedBody.
        const ConfirmedFinish finish = read_more(args);
        const bool confirmed = args.boolean("confirmed");
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        return finish(std::move(address));
    };
}

}  // namespace karvelo
