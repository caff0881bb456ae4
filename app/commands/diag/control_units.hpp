// What every control-unit command shares: the catalogue lookup of an address argument, the
// recording of an identity (inventory row and the connection's identity cache), the storing of a
// unit's trouble codes, and the two JSON forms of an identity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/diag/frame.hpp"
#include "app/commands/call/command_error.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/catalog/modules.hpp"
#include "diag-core/uds/fault_memory.hpp"
#include "diag-core/uds/identify.hpp"

namespace karvelo {

// The first catalogue unit whose address equals `address` with ASCII case ignored; the argument
// is neither trimmed nor padded. "unknown_module" when none does.
CommandResult<ModuleDef> find_module(std::string_view address);

// One ecu_inventory row for the connection's session, then the identity into the cache under its
// own address (replacing what was there). A failed insert leaves the cache alone.
CommandResult<void> record_identity(AppState& state, ActiveConnection& connection, const EcuIdentity& identity);

// One dtc_records row per code, in list order, under one hold of the database lock; the first
// failing insert ends the loop (the rows before it stay).
CommandResult<void> store_uds_dtcs(AppState& state, const ActiveConnection& connection, std::string_view ecu,
                                   const std::vector<UdsDtc>& codes);

// The compact JSON text of an identity, keys in field order (inventory rows).
std::string identity_json(const EcuIdentity& identity);
// The identity as a JSON value inside the assembled results.
nlohmann::json identity_value(const EcuIdentity& identity);

// The identity the cache holds under `address` exactly as given, or none.
const EcuIdentity* cached_identity(const ActiveConnection& connection, std::string_view address);

// A unit's trouble codes as a JSON array, in the unit's order.
nlohmann::json dtc_list_value(const std::vector<UdsDtc>& codes);

// The prepare step of a framed command whose only argument is the text `address`.
using AddressBody = std::function<CommandResult<nlohmann::ordered_json>(AppState&, ActiveConnection&, const std::string&)>;
FramedPrepare with_address(AddressBody body);

// The prepare step of a framed command that changes a unit: the text `address`, then the
// command's own arguments (read by `read_more`, in their order), then the boolean `confirmed`,
// checked before anything else is. `read_more` returns what finishes the step from the address.
using ConfirmedFinish = std::function<Expected<FramedBody, Reply>(std::string address)>;
FramedPrepare with_confirmed_address(std::function<ConfirmedFinish(Args&)> read_more);

}  // namespace karvelo
