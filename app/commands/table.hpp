// The command table: every command by its exact name, either immediate (runs on the calling
// thread) or a job (arguments and pre-checks on the calling thread, body on the job pool).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/call/reply.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

struct AppState;

using ImmediateHandler = std::function<Reply(AppState&, Args&)>;
// The body of a job: decoded, checked values captured; runs on the job pool.
using JobBody = std::function<CommandResult<nlohmann::ordered_json>(AppState&)>;
// Decodes the arguments and runs the pre-checks; a refusal is answered without starting a job.
using JobPrepare = std::function<Expected<JobBody, Reply>(Args&)>;

class CommandTable {
public:
    struct Entry {
        ImmediateHandler immediate;
        JobPrepare job;
    };

    void add_immediate(std::string name, ImmediateHandler handler);
    void add_job(std::string name, JobPrepare prepare);
    const Entry* find(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

// The application's table, built once.
const CommandTable& command_table();

}  // namespace karvelo
