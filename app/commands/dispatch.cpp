/*
 * Routes a command call by name to its runner and makes sure the responder answers it once. An
 * immediate entry runs and answers inline. A job entry first has its arguments decoded into a body
 * by entry.job. Only a body that passes gets a task number and runs, either on the job pool or on
 * the caller's thread. run_job turns any exception thrown by a body into an internal_error answer,
 * so a failing body still answers. The overloads without a table argument go to command_table().
 */
#include "app/commands/dispatch.hpp"

#include <atomic>
#include <exception>

#include <fmt/format.h>

#include "app/commands/jobs.hpp"
#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

// Task numbers start at 1, and fetch_add gives each started job its own number even across
// threads. Calls rejected by their pre-check never take one.
std::atomic<std::uint64_t> g_next_task{1};

// The answer for a body that ended by an exception: "internal_error", its message naming the task
// by its number and quoting the exception's text when there is one.
Reply abnormal_end(std::uint64_t task, const char* what) {
    // dump() of a json string gives the text quoted and escaped, so a message with quotes or
    // newlines stays one readable value.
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

enum class JobPlace { Pool, CallingThread };

// A job command: its arguments and pre-checks here, then its body where `place` says.
void start_job(const CommandTable::Entry& entry, const CommandHost& host, const std::string& name,
               const nlohmann::json& args, Responder respond, JobPlace place) {
    Args decoded(name, args);
    // The entry decodes and checks the arguments here, before any thread is chosen. A refusal is
    // answered at once on the calling thread, even for a pool job.
    auto prepared = entry.job(decoded);
    if (!prepared) {
        respond(prepared.error().envelope());
        return;
    }
    const std::uint64_t task = g_next_task.fetch_add(1);
    if (place == JobPlace::CallingThread) return run_job(host.state, *prepared, task, respond);
    // The lambda captures a copy of the shared_ptr, so the AppState stays alive until the queued
    // job has run. The body and responder are moved in, so the pool thread owns them.
    host.jobs->submit([state = host.state, body = std::move(prepared).value(), task, respond = std::move(respond)] {
        run_job(state, body, task, respond);
    });
}

}  // namespace

bool dispatch_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                      const nlohmann::json& args, Responder respond) {
    const CommandTable::Entry* entry = table.find(name);
    if (!entry) return false;
    if (entry->immediate) {
        Args decoded(name, args);
        respond(entry->immediate(*host.state, decoded).envelope());
        return true;
    }
    start_job(*entry, host, name, args, std::move(respond), JobPlace::Pool);
    return true;
}

bool run_job_command_here(const CommandTable& table, const CommandHost& host, const std::string& name,
                          const nlohmann::json& args, Responder respond) {
    const CommandTable::Entry* entry = table.find(name);
    if (!entry || entry->immediate) return false;
    start_job(*entry, host, name, args, std::move(respond), JobPlace::CallingThread);
    return true;
}

bool run_job_command_here(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                          Responder respond) {
    return run_job_command_here(command_table(), host, name, args, std::move(respond));
}

bool dispatch_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                      Responder respond) {
    return dispatch_command(command_table(), host, name, args, std::move(respond));
}

void invoke_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                    const nlohmann::json& args, Responder respond) {
    if (dispatch_command(table, host, name, args, respond)) return;
    // An unknown name gets a Rejection rather than a CommandError, so the answer carries plain
    // text in its err part.
    respond(Reply(Rejection{fmt::format("Command {} not found", name)}).envelope());
}

void invoke_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                    Responder respond) {
    invoke_command(command_table(), host, name, args, std::move(respond));
}

}  // namespace karvelo
