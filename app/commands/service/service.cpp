// The guided service procedures: the catalogue with what may run on the current connection, and a
// run, which sends nothing to the vehicle. It checks the technician's confirmations and the
// connection, records the operation and answers the ladder of stages.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/commands/registry.hpp"
#include "app/commands/service/catalogue.hpp"
#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"
#include "app/database/service_operations.hpp"

namespace karvelo {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class Connection>
ConnectionMode mode_of(const std::optional<Connection>& connection) {
    if (!connection) return ConnectionMode::None;
    return connection->info.is_demo ? ConnectionMode::Demo : ConnectionMode::Real;
}

ordered_json service_list(AppState& state, const std::optional<std::string>& kind) {
    // The description, not the slot: a running job does not hold up the list.
    const ConnectionMode mode = mode_of(state.connection_description());
    json items = json::array();
    for (const auto& procedure : load_service_procedures()) {
        if (kind && *kind != procedure.kind) continue;
        const auto reasons = service_reasons(procedure.verified, procedure.demo_only, mode);
        items.push_back(json{{"procedure", json(to_json(procedure))}, {"executable", reasons.empty()}, {"reasons", reasons}});
    }
    return ordered_json(items);
}

// ["a", "b"]: the reasons as the refusal's message.
std::string reasons_text(const std::vector<std::string>& reasons) {
    std::vector<std::string> quoted;
    for (const auto& reason : reasons) quoted.push_back(json(reason).dump());
    return fmt::format("[{}]", fmt::join(quoted, ", "));
}

CommandResult<ordered_json> service_run_job(AppState& state, const std::string& id, const std::vector<std::string>& confirmed) {
    const auto& procedures = load_service_procedures();
    const auto procedure = std::find_if(procedures.begin(), procedures.end(),
                                        [&](const ServiceProcedure& p) { return p.id == id; });
    if (procedure == procedures.end()) return unexpected(CommandError("unknown_procedure"));
    for (const auto& precondition : procedure->preconditions)
        if (std::find(confirmed.begin(), confirmed.end(), precondition) == confirmed.end())
            return unexpected(CommandError("preconditions_not_confirmed"));

    // Held to the end so the connection cannot change under the run.
    auto slot = state.connection();
    if (!slot->has_value()) return unexpected(CommandError("not_connected"));
    const auto reasons = service_reasons(procedure->verified, procedure->demo_only, mode_of(*slot));
    if (!reasons.empty()) return unexpected(CommandError(reasons.front(), reasons_text(reasons)));
    KARVELO_TRY(insert_service_operation(*state.db(), {(*slot)->session_id, procedure->id, "verified", "simulated", true}));
    return ordered_json(json{{"final", "verified"},
                             {"is_demo", true},
                             {"ladder", {"request_sent", "ecu_accepted", "running", "ecu_reported_completion", "verified"}}});
}

}  // namespace

void register_service_commands(CommandTable& table) {
    table.add_immediate("service_list", [](AppState& state, Args& args) -> Reply {
        const auto kind = args.opt_text("kind");
        if (args.failed()) return *args.rejection();
        return service_list(state, kind);
    });
    table.add_job("service_run", [](Args& args) -> Expected<JobBody, Reply> {
        auto id = args.text("id");
        const bool confirmed = args.boolean("confirmed");
        auto preconditions = args.text_list("preconditionsConfirmed");
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        return JobBody([id = std::move(id), preconditions = std::move(preconditions)](AppState& state) {
            return service_run_job(state, id, preconditions);
        });
    });
}

}  // namespace karvelo
