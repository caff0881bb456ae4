/*
 * Writes and reads session rows with parameterised statements on the caller's connection. The id
 * that insert_session returns is the session_id the update calls and the readers take.
 * session_detail builds one JSON object from the session row, its vehicle and customer, lists from
 * other tables and the settings, and fails whole when any read but the customer's fails.
 */
#include "app/database/sessions.hpp"

#include <string>

#include "app/database/customers_vehicles.hpp"
#include "app/database/row_json.hpp"
#include "app/database/settings.hpp"
#include "app/database/trouble_codes.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

namespace {

// Each row has the session's columns, the vehicle's three columns (null when the LEFT JOIN finds
// no vehicle) and two correlated counts; the only parameter is the row limit, newest start first.
constexpr const char* kSessionsList =
    "SELECT s.*, v.make, v.model, v.registration,\n"
    "           (SELECT COUNT(*) FROM dtc_records d WHERE d.session_id = s.id) AS dtc_count,\n"
    "           (SELECT COUNT(*) FROM coding_changes x WHERE x.session_id = s.id) AS coding_count\n"
    "         FROM sessions s LEFT JOIN vehicles v ON v.id = s.vehicle_id ORDER BY s.started_at DESC LIMIT ?";

// The customer row, or null when there is none or it cannot be read.
nlohmann::json session_customer(const Database& db, std::int64_t customer_id) {
    auto rows = query_json(db, "SELECT * FROM customers WHERE id = ?", {customer_id});
    // A failed query and a missing row both give null here, so the customer read never fails
    // session_detail.
    if (!rows || rows->empty()) return nullptr;
    return std::move(rows->front());
}

}  // namespace

DbResult<std::int64_t> insert_session(const Database& db, std::optional<std::int64_t> vehicle_id,
                                      std::string_view interface_kind, std::string_view interface_name,
                                      std::string_view protocol, bool is_demo) {
    KARVELO_TRY(db.execute("INSERT INTO sessions (vehicle_id, started_at, interface_kind, interface_name, protocol, "
                           "is_demo) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           {sql_optional(vehicle_id), now_ms(), std::string(interface_kind), std::string(interface_name),
                            std::string(protocol), std::int64_t{is_demo ? 1 : 0}}));
    // Read straight after the insert on the same connection, so it names the row just written.
    return db.last_insert_rowid();
}

DbResult<void> end_session(const Database& db, std::int64_t session_id) {
    // The IS NULL guard keeps the first end time when a session is ended twice; an unknown id
    // matches no row and changes nothing.
    return db.execute("UPDATE sessions SET ended_at = ?1 WHERE id = ?2 AND ended_at IS NULL", {now_ms(), session_id});
}

DbResult<void> set_session_vin(const Database& db, std::int64_t session_id, std::string_view vin) {
    return db.execute("UPDATE sessions SET vin = ?1 WHERE id = ?2", {std::string(vin), session_id});
}


DbResult<void> set_session_notes(const Database& db, std::int64_t session_id, std::string_view notes) {
    return db.execute("UPDATE sessions SET notes = ?1 WHERE id = ?2", {std::string(notes), session_id});
}

DbResult<std::vector<nlohmann::json>> list_sessions(const Database& db, std::int64_t limit) {
    return query_json(db, kSessionsList, {limit});
}

DbResult<std::optional<nlohmann::json>> session_detail(const Database& db, std::int64_t id) {
    KARVELO_TRY_ASSIGN(auto sessions, query_json(db, "SELECT * FROM sessions WHERE id = ?", {id}));
    // An unknown id gives an empty optional, not an error.
    if (sessions.empty()) return std::optional<nlohmann::json>();
    nlohmann::json detail = nlohmann::json::object();
    const nlohmann::json& session = detail["session"] = std::move(sessions.front());

    detail["vehicle"] = nullptr;
    detail["customer"] = nullptr;
    // A session without a vehicle_id, with one that is not an integer, or with one that matches no
    // vehicle keeps vehicle and customer null.
    if (const auto link = session.find("vehicle_id"); link != session.end() && link->is_number_integer()) {
        KARVELO_TRY_ASSIGN(auto vehicle, find_vehicle(db, link->get<std::int64_t>()));
        if (vehicle) {
            detail["vehicle"] = vehicle_json(*vehicle);
            if (vehicle->customer_id) detail["customer"] = session_customer(db, *vehicle->customer_id);
        }
    }

    KARVELO_TRY_ASSIGN(detail["modules"], latest_session_identities(db, id));
    static constexpr std::pair<const char*, const char*> kLists[] = {
        {"dtcs", "SELECT * FROM dtc_records WHERE session_id = ? ORDER BY id"},
        {"coding_changes", "SELECT * FROM coding_changes WHERE session_id = ? ORDER BY id"},
        {"adaptation_changes", "SELECT * FROM adaptation_changes WHERE session_id = ? ORDER BY id"},
        {"service_operations", "SELECT * FROM service_operations WHERE session_id = ? ORDER BY id"},
        {"recordings", "SELECT id, name, started_at, ended_at FROM live_recordings WHERE session_id = ?"},
    };
    // Each list binds only the session id; the first failing query ends the whole detail with its
    // error, and recordings have no ORDER BY.
    for (const auto& [key, sql] : kLists) {
        KARVELO_TRY_ASSIGN(auto rows, query_json(db, sql, {id}));
        detail[key] = std::move(rows);
    }
    KARVELO_TRY_ASSIGN(detail["settings"], settings_map(db));
    return std::optional<nlohmann::json>(std::move(detail));
}

}  // namespace karvelo
