// The session history, the audit trail and the session detail that the report pages are built
// from. Each command takes the database lock once for all its statements.
#include <algorithm>

#include "app/commands/registry.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/table.hpp"
#include "app/database/diag_logs.hpp"
#include "app/database/sessions.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

// Used when no limit is given. A given limit is clamped instead, and these defaults are not.
constexpr std::int64_t kDefaultSessionRows = 200;
constexpr std::int64_t kDefaultLogRows = 300;

// A given limit is clamped to 1..5000, so 0 or -3 gives 1 and 10000 gives 5000. Without one, the
// fallback is returned unchanged.
std::int64_t row_limit(std::optional<std::int64_t> given, std::int64_t fallback) {
    return given ? std::clamp<std::int64_t>(*given, 1, 5000) : fallback;
}

}  // namespace

void register_session_commands(CommandTable& table) {
    table.add_immediate("sessions_list", [](AppState& state, Args& args) -> Reply {
        const auto limit = args.opt_integer("limit");
        if (args.failed()) return *args.rejection();
        return rows_result(list_sessions(*state.db(), row_limit(limit, kDefaultSessionRows)));
    });

    table.add_immediate("session_detail", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        // An error from the database is passed on, and a session that does not exist becomes
        // not_found.
        auto detail = session_detail(*state.db(), id);
        if (!detail) return CommandError(detail.error());
        if (!*detail) return CommandError("not_found");
        return std::move(**detail);
    });

    table.add_immediate("session_update_notes", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        const std::string notes = args.text("notes");
        if (args.failed()) return *args.rejection();
        return from_db(set_session_notes(*state.db(), id, notes));
    });

    table.add_immediate("logs_list", [](AppState& state, Args& args) -> Reply {
        const auto session_id = args.opt_integer("sessionId");
        const auto limit = args.opt_integer("limit");
        if (args.failed()) return *args.rejection();
        const std::int64_t rows = row_limit(limit, kDefaultLogRows);
        // The session id is passed on as given, whether or not it is present. Only the row count
        // is bounded here.
        return rows_result(list_diag_logs(*state.db(), session_id, rows));
    });
}

}  // namespace karvelo
