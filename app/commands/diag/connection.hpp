// Connecting and disconnecting an adapter: every connection is a diagnostic session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/call/command_error.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

struct ConnectRequest {
    std::string kind;  // "elm327_serial" or "demo"
    std::optional<std::string> port;
    std::optional<std::uint32_t> baud;
    std::optional<std::int64_t> vehicle_id;
    std::optional<std::uint64_t> timeout_ms;
};

// {"info": AdapterInfo, "session_id": id}
nlohmann::ordered_json connection_info_json(const AdapterInfo& info, std::int64_t session_id);

CommandResult<nlohmann::ordered_json> adapter_connect_job(AppState& state, const ConnectRequest& request);
CommandResult<void> adapter_disconnect_job(AppState& state);
// Ends the connection in the slot, if any: its session gets its end time and a "disconnected" row.
CommandResult<void> close_active_connection(AppState& state);
// null, or the ConnectionInfo of the open connection.
nlohmann::ordered_json adapter_status(AppState& state);

// The adapter time-out for an ELM327 connection: 2000 ms by default, else clamped to 200..10000.
std::uint64_t adapter_timeout_ms(std::optional<std::uint64_t> requested);

}  // namespace karvelo
