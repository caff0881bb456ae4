// Session rows, opened and closed by the connection commands and stamped with the VIN by the
// vehicle-information read. The caller holds the database lock. (The audit trail's writer is
// insert_diag_log in diag_logs.hpp.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/database/connection.hpp"

namespace karvelo {

// Opens a session row started now_ms; returns its id.
DbResult<std::int64_t> insert_session(const Database& db, std::optional<std::int64_t> vehicle_id,
                                      std::string_view interface_kind, std::string_view interface_name,
                                      std::string_view protocol, bool is_demo);

// Sets the session's end time to now_ms unless it already has one.
DbResult<void> end_session(const Database& db, std::int64_t session_id);

// Records the VIN read from the vehicle on the session row.
DbResult<void> set_session_vin(const Database& db, std::int64_t session_id, std::string_view vin);

}  // namespace karvelo
