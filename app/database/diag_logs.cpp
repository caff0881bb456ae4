#include "app/database/diag_logs.hpp"

#include <string>

#include "diag-core/clock.hpp"

namespace karvelo {

void insert_diag_log(const Database& db, std::int64_t session_id, std::string_view level, std::string_view message) {
    (void)db.execute("INSERT INTO diag_logs (session_id, level, message, created_at) VALUES (?1, ?2, ?3, ?4)",
                     {session_id, std::string(level), std::string(message), now_ms()});
}

}  // namespace karvelo
