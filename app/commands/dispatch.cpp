#include "app/commands/dispatch.hpp"

#include <atomic>
#include <exception>

#include <fmt/format.h>

#include "app/commands/jobs.hpp"
#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

std::atomic<std::uint64_t> g_next_task{1};

// The answer for a body that ended abnormally, worded as the runtime describes a failed task.
Reply abnormal_end(std::uint64_t task, const char* what) {
    const std::string message = what ? fmt::format("task {} panicked with message {}", task, nlohmann::json(what).dump())
                                     : fmt::format("task {} panicked", task);
    return CommandError::with_message("internal_error", message);
}

void run_job(const std::shared_ptr<AppState>& state, const JobBody& body, std::uint64_t task, const Responder& respond) {
    std::optional<Reply> reply;
    try {
        reply.emplace(body(*state));
    } catch (const std::exception& e) {
        reply.emplace(abnormal_end(task, e.what()));
    } catch (...) {
        reply.emplace(abnormal_end(task, nullptr));
    }
    respond(reply->envelope());
}

}  // namespace

bool dispatch_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                      const nlohmann::json& args, Responder respond) {
    const CommandTable::Entry* entry = table.find(name);
    if (!entry) return false;
    Args decoded(name, args);
    if (entry->immediate) {
        respond(entry->immediate(*host.state, decoded).envelope());
        return true;
    }
    auto prepared = entry->job(decoded);
    if (!prepared) {
        respond(prepared.error().envelope());
        return true;
    }
    const std::uint64_t task = g_next_task.fetch_add(1);
    host.jobs->submit([state = host.state, body = std::move(prepared).value(), task, respond = std::move(respond)] {
        run_job(state, body, task, respond);
    });
    return true;
}

bool dispatch_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                      Responder respond) {
    return dispatch_command(command_table(), host, name, args, std::move(respond));
}

void invoke_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                    const nlohmann::json& args, Responder respond) {
    if (dispatch_command(table, host, name, args, respond)) return;
    respond(Reply(Rejection{fmt::format("Command {} not found", name)}).envelope());
}

void invoke_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                    Responder respond) {
    invoke_command(command_table(), host, name, args, std::move(respond));
}

}  // namespace karvelo
