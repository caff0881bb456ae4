// The session history, the audit trail and the session detail that the report pages are built
// from. Each command takes the database lock once for all its statements.
#include "app/database/sessions.hpp"

#include <algorithm>

#include <sqlite3.h>

#include "app/commands/registry.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/table.hpp"
#include "app/database/customers_vehicles.hpp"
#include "app/database/row_json.hpp"
#include "app/database/settings.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

constexpr std::int64_t kDefaultSessionRows = 200;
constexpr std::int64_t kDefaultLogRows = 300;

std::int64_t row_limit(std::optional<std::int64_t> given, std::int64_t fallback) {
    return given ? std::clamp<std::int64_t>(*given, 1, 5000) : fallback;
}

constexpr const char* kSessionsList =
    "SELECT s.*, v.make, v.model, v.registration,\n"
    "           (SELECT COUNT(*) FROM dtc_records d WHERE d.session_id = s.id) AS dtc_count,\n"
    "           (SELECT COUNT(*) FROM coding_changes x WHERE x.session_id = s.id) AS coding_count\n"
    "         FROM sessions s LEFT JOIN vehicles v ON v.id = s.vehicle_id ORDER BY s.started_at DESC LIMIT ?";

// The latest identity document of each control unit of the session, in address order; a row
// whose data is not JSON text is left out.
DbResult<nlohmann::json> session_modules(const Database& db, std::int64_t id) {
    KARVELO_TRY_ASSIGN(Statement stmt,
                       db.prepare("SELECT data FROM ecu_inventory WHERE id IN (SELECT MAX(id) FROM ecu_inventory "
                                  "WHERE session_id = ? GROUP BY address) ORDER BY address"));
    KARVELO_TRY(stmt.bind_all({id}));
    nlohmann::json modules = nlohmann::json::array();
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) return modules;
        if (stmt.column_type(0) != SQLITE_TEXT) continue;
        auto parsed = nlohmann::json::parse(stmt.column_text(0), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded()) modules.push_back(std::move(parsed));
    }
}

// The customer row, or null when there is none or it cannot be read.
nlohmann::json session_customer(const Database& db, std::int64_t customer_id) {
    auto rows = query_json(db, "SELECT * FROM customers WHERE id = ?", {customer_id});
    if (!rows || rows->empty()) return nullptr;
    return std::move(rows->front());
}

DbResult<std::optional<nlohmann::json>> session_detail(const Database& db, std::int64_t id) {
    KARVELO_TRY_ASSIGN(auto sessions, query_json(db, "SELECT * FROM sessions WHERE id = ?", {id}));
    if (sessions.empty()) return std::optional<nlohmann::json>();
    nlohmann::json detail = nlohmann::json::object();
    const nlohmann::json& session = detail["session"] = std::move(sessions.front());

    detail["vehicle"] = nullptr;
    detail["customer"] = nullptr;
    if (const auto link = session.find("vehicle_id"); link != session.end() && link->is_number_integer()) {
        KARVELO_TRY_ASSIGN(auto vehicle, find_vehicle(db, link->get<std::int64_t>()));
        if (vehicle) {
            detail["vehicle"] = vehicle_json(*vehicle);
            if (vehicle->customer_id) detail["customer"] = session_customer(db, *vehicle->customer_id);
        }
    }

    KARVELO_TRY_ASSIGN(detail["modules"], session_modules(db, id));
    static constexpr std::pair<const char*, const char*> kLists[] = {
        {"dtcs", "SELECT * FROM dtc_records WHERE session_id = ? ORDER BY id"},
        {"coding_changes", "SELECT * FROM coding_changes WHERE session_id = ? ORDER BY id"},
        {"adaptation_changes", "SELECT * FROM adaptation_changes WHERE session_id = ? ORDER BY id"},
        {"service_operations", "SELECT * FROM service_operations WHERE session_id = ? ORDER BY id"},
        {"recordings", "SELECT id, name, started_at, ended_at FROM live_recordings WHERE session_id = ?"},
    };
    for (const auto& [key, sql] : kLists) {
        KARVELO_TRY_ASSIGN(auto rows, query_json(db, sql, {id}));
        detail[key] = std::move(rows);
    }
    KARVELO_TRY_ASSIGN(detail["settings"], settings_map(db));
    return std::optional<nlohmann::json>(std::move(detail));
}

}  // namespace

void register_session_commands(CommandTable& table) {
    table.add_immediate("sessions_list", [](AppState& state, Args& args) -> Reply {
        const auto limit = args.opt_integer("limit");
        if (args.failed()) return *args.rejection();
        return rows_result(query_json(*state.db(), kSessionsList, {row_limit(limit, kDefaultSessionRows)}));
    });

    table.add_immediate("session_detail", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        auto detail = session_detail(*state.db(), id);
        if (!detail) return command_error_from_db(std::move(detail).error());
        if (!*detail) return CommandError("not_found");
        return std::move(**detail);
    });

    table.add_immediate("session_update_notes", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        const std::string notes = args.text("notes");
        if (args.failed()) return *args.rejection();
        return from_db(state.db()->execute("UPDATE sessions SET notes = ?1 WHERE id = ?2", {notes, id}));
    });

    table.add_immediate("logs_list", [](AppState& state, Args& args) -> Reply {
        const auto session_id = args.opt_integer("sessionId");
        const auto limit = args.opt_integer("limit");
        if (args.failed()) return *args.rejection();
        const std::int64_t rows = row_limit(limit, kDefaultLogRows);
        if (session_id)
            return rows_result(query_json(*state.db(), "SELECT * FROM diag_logs WHERE session_id = ? ORDER BY id DESC LIMIT ?",
                                          {*session_id, rows}));
        return rows_result(query_json(*state.db(), "SELECT * FROM diag_logs ORDER BY id DESC LIMIT ?", {rows}));
    });
}

}  // namespace karvelo
