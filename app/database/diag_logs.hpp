// The one writer of the audit trail (diag_logs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

// Writes one row for the session with the current time. A database failure is dropped: the audit
// trail never changes the outcome of the command that writes it. The caller holds the db lock.
void insert_diag_log(const Database& db, std::int64_t session_id, std::string_view level, std::string_view message);

struct DiagLogLine {
    std::string_view level;
    std::string message;
};
// Writes the lines in one transaction; a line that fails is dropped and the others stay.
void insert_diag_logs(const Database& db, std::int64_t session_id, const std::vector<DiagLogLine>& lines);

// The newest `limit` rows, of one session or of all, newest first, as row objects.
DbResult<std::vector<nlohmann::json>> list_diag_logs(const Database& db, std::optional<std::int64_t> session_id,
                                                     std::int64_t limit);

}  // namespace karvelo
