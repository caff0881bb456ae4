// The command entry: a call by name with a JSON object of arguments, answered exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace karvelo {

struct AppState;
class JobPool;
class CommandTable;

// The one answer of a command call, in the form both hosts hand to the page:
// {"ok": value} or {"err": CommandError object or the shell's rejection text}. It is an
// ordered_json so that records keep their field order when written with dump().
using Responder = std::function<void(nlohmann::ordered_json reply)>;

struct CommandHost {
    std::shared_ptr<AppState> state;
    std::shared_ptr<JobPool> jobs;
};

// Finds the command by its exact name and starts it. An immediate command runs to its end on the
// calling thread and answers before this returns; a job command is handed to the job pool and
// answers later from a pool thread. Returns false, answering nothing, when no command has the name.
bool dispatch_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                      Responder respond);

// A job command run whole on the calling thread, its body included, answering before this returns;
// for a host whose calling thread has nothing else to do than wait for the answer (the browser
// host's connection threads), so that the call is not handed to the job pool and back. Returns
// false, answering nothing, for an immediate command or an unknown name.
bool run_job_command_here(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                          Responder respond);

// dispatch_command, with an unknown name answered by the shell's rejection "Command {name} not found".
void invoke_command(const CommandHost& host, const std::string& name, const nlohmann::json& args,
                    Responder respond);

// The same against another table (tests register their own commands).
bool dispatch_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                      const nlohmann::json& args, Responder respond);
void invoke_command(const CommandTable& table, const CommandHost& host, const std::string& name,
                    const nlohmann::json& args, Responder respond);
bool run_job_command_here(const CommandTable& table, const CommandHost& host, const std::string& name,
                          const nlohmann::json& args, Responder respond);

}  // namespace karvelo
