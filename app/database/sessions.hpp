// Session rows, opened and closed by the connection commands, stamped with the VIN by the
// vehicle-information read, and read back as the session history and detail. The caller holds
// the database lock. (The audit trail's writer is
// insert_diag_log in diag_logs.hpp.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

DbResult<void> set_session_notes(const Database& db, std::int64_t session_id, std::string_view notes);

// The newest `limit` sessions as row objects, each with its vehicle's make, model and
// registration and the counts of its trouble codes and coding changes.
DbResult<std::vector<nlohmann::json>> list_sessions(const Database& db, std::int64_t limit);

// The session row with its vehicle, customer, latest unit identities, the row lists of its codes,
// changes, operations and recordings, and the settings; none when there is no such session.
DbResult<std::optional<nlohmann::json>> session_detail(const Database& db, std::int64_t id);

}  // namespace karvelo
