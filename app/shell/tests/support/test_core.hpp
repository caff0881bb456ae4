// The core behind both hosts' tests: a fresh database in a temporary folder, a job pool and a
// small command table delivered through the real dispatcher:
//   "echo" (immediate) answers {"i": i} with its optional integer argument i;
//   "need" (immediate) requires a text argument "name" and answers it.
// Each test adds the job commands it needs before its first call.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/commands/table.hpp"
#include "app/database/schema.hpp"
#include "app/shell/browser_host.hpp"
#include "app/state/app_state.hpp"
#include "app/tests/support/temp_dir.hpp"

namespace karvelo {
AssetTable test_assets();  // the stand-in interface, embedded for the tests
}

namespace karvelo::testing {

class TestCore {
public:
    TestCore() {
        auto db = open_database((dir_ / "karvelo.sqlite").string());
        EXPECT_TRUE(db);
        if (db) host_.state = std::make_shared<AppState>(dir_ / "karvelo.sqlite", std::move(db).value());
        host_.jobs = std::make_shared<JobPool>();
        table_.add_immediate("echo", [](AppState&, Args& args) -> Reply {
            const auto i = args.opt_integer("i");
            if (args.failed()) return *args.rejection();
            return nlohmann::ordered_json{{"i", i ? nlohmann::ordered_json(*i) : nlohmann::ordered_json(nullptr)}};
        });
        table_.add_immediate("need", [](AppState&, Args& args) -> Reply {
            auto name = args.text("name");
            if (args.failed()) return *args.rejection();
            return nlohmann::ordered_json(name);
        });
    }

    void add_immediate(std::string name, ImmediateHandler handler) { table_.add_immediate(std::move(name), std::move(handler)); }

    // A job command whose body gives the body's result.
    void add_job(std::string name, std::function<CommandResult<nlohmann::ordered_json>()> body) {
        table_.add_job(std::move(name), [body](Args&) -> Expected<JobBody, Reply> {
            return JobBody([body](AppState&) { return body(); });
        });
    }

    CommandInvoker invoker() {
        return [this](const std::string& name, const nlohmann::json& args, Responder respond) {
            invoke_command(table_, host_, name, args, std::move(respond));
        };
    }

    // Runs job calls on the calling thread, as the application's browser host does.
    JobCallRunner job_runner() {
        return [this](const std::string& name, const nlohmann::json& args, const Responder& respond) {
            return run_job_command_here(table_, host_, name, args, respond);
        };
    }

    std::size_t pool_threads() const { return host_.jobs->thread_count(); }

private:
    TempDir dir_;
    CommandTable table_;
    CommandHost host_;
};

}  // namespace karvelo::testing
