#include "app/database/sessions.hpp"

#include <string>

#include "diag-core/clock.hpp"

namespace karvelo {

DbResult<std::int64_t> insert_session(const Database& db, std::optional<std::int64_t> vehicle_id,
                                      std::string_view interface_kind, std::string_view interface_name,
                                      std::string_view protocol, bool is_demo) {
    const SqlValue vehicle = vehicle_id ? SqlValue(*vehicle_id) : SqlValue(nullptr);
    KARVELO_TRY(db.execute("INSERT INTO sessions (vehicle_id, started_at, interface_kind, interface_name, protocol, "
                           "is_demo) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           {vehicle, now_ms(), std::string(interface_kind), std::string(interface_name),
                            std::string(protocol), std::int64_t{is_demo ? 1 : 0}}));
    return db.last_insert_rowid();
}

DbResult<void> end_session(const Database& db, std::int64_t session_id) {
    return db.execute("UPDATE sessions SET ended_at = ?1 WHERE id = ?2 AND ended_at IS NULL", {now_ms(), session_id});
}

DbResult<void> set_session_vin(const Database& db, std::int64_t session_id, std::string_view vin) {
    return db.execute("UPDATE sessions SET vin = ?1 WHERE id = ?2", {std::string(vin), session_id});
}

}  // namespace karvelo
