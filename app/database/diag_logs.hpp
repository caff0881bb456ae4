// The one writer of the audit trail (diag_logs).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/database/connection.hpp"

namespace karvelo {

// Writes one row for the session with the current time. A database failure is dropped: the audit
// trail never changes the outcome of the command that writes it. The caller holds the db lock.
void insert_diag_log(const Database& db, std::int64_t session_id, std::string_view level, std::string_view message);

}  // namespace karvelo
