/*
 * Writes audit rows for a session, stamped with now_ms, and reads them back newest first as row
 * objects. A batch write reuses the single-row insert, wrapped in one transaction when BEGIN
 * succeeds, and every insert's database result is discarded.
 */
#include "app/database/diag_logs.hpp"

#include <string>

#include "app/database/row_json.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

void insert_diag_log(const Database& db, std::int64_t session_id, std::string_view level, std::string_view message) {
    (void)db.execute("INSERT INTO diag_logs (session_id, level, message, created_at) VALUES (?1, ?2, ?3, ?4)",
                     {session_id, std::string(level), std::string(message), now_ms()});
}

void insert_diag_logs(const Database& db, std::int64_t session_id, const std::vector<DiagLogLine>& lines) {
    // When BEGIN fails, the lines are still written, each committing on its own, and neither
    // COMMIT nor ROLLBACK is sent.
    const bool in_transaction = db.exec("BEGIN").has_value();
    for (const auto& line : lines) insert_diag_log(db, session_id, line.level, line.message);
    if (in_transaction && !db.exec("COMMIT")) (void)db.exec("ROLLBACK");
}

DbResult<std::vector<nlohmann::json>> list_diag_logs(const Database& db, std::optional<std::int64_t> session_id,
                                                     std::int64_t limit) {
    if (session_id)
        return query_json(db, "SELECT * FROM diag_logs WHERE session_id = ? ORDER BY id DESC LIMIT ?",
                          {*session_id, limit});
    return query_json(db, "SELECT * FROM diag_logs ORDER BY id DESC LIMIT ?", {limit});
}

}  // namespace karvelo
