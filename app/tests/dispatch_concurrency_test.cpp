// The command entry end to end: lookup by exact name, the shell's rejections, immediate
// commands on the calling thread, and job commands on the pool (including a body that throws).
#include "app/commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/commands/jobs.hpp"
#include "app/commands/table.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each test gets a fresh database in a temporary directory, a pool of 4 threads, and its own table
// holding one immediate command and two job commands.
class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() {
        auto db = open_database((dir_ / "karvelo.sqlite").string());
        host_.state = std::make_shared<AppState>(dir_ / "karvelo.sqlite", std::move(db).value());
        host_.jobs = std::make_shared<JobPool>(4);

        // Both arguments are read before failed() is checked, so a bad value for either key gives
        // the shell's rejection; an empty text gives a coded error instead. The reply carries the
        // thread id so tests can see which thread ran it.
        table_.add_immediate("echo", [](AppState&, Args& args) -> Reply {
            const std::string text = args.text("text");
            const bool loud = args.boolean("loud");
            if (args.failed()) return *args.rejection();
            if (text.empty()) return CommandError("empty_text");
            return json{{"text", loud ? text + "!" : text}, {"thread", thread_id()}};
        });
        // The outer lambda is the pre-check and runs before any job is queued. The JobBody it
        // returns runs later and captures limit by value, so the body needs nothing from args.
        table_.add_job("job_count", [](Args& args) -> Expected<JobBody, Reply> {
            const auto limit = args.u32("limit");
            const bool confirmed = args.boolean("confirmed");
            if (args.failed()) return unexpected(Reply(*args.rejection()));
            if (!confirmed) return unexpected(Reply(CommandError("confirmation_required")));
            return JobBody([limit](AppState& state) -> CommandResult<ordered_json> {
                auto db = state.db();
                // The sum goes through the database, so the body must take the database handle;
                // for example, limit 4 answers next 5.
                auto n = db->query_int64("SELECT ?1 + 1", {std::int64_t{limit}});
                if (!n) return unexpected(CommandError(n.error()));
                return ordered_json{{"next", **n}, {"thread", thread_id()}};
            });
        });
        // The body takes the database handle and then always throws. A later test runs a job that
        // needs the same handle, to show it was released.
        table_.add_job("job_throws", [](Args&) -> Expected<JobBody, Reply> {
            return JobBody([](AppState& state) -> CommandResult<ordered_json> {
                auto db = state.db();  // held while the body fails: must be released
                throw std::runtime_error("the \"adapter\" exploded");
            });
        });
    }

    // The thread id is returned as a string so it can be compared with the value inside a JSON
    // reply.
    static std::string thread_id() {
        std::ostringstream out;
        out << std::this_thread::get_id();
        return out.str();
    }

    // Calls a command and waits for its one answer; `handled` reports dispatch_command's result.
    ordered_json call(const std::string& name, const json& args, bool* handled = nullptr) {
        // The promise and the counter are shared_ptrs because the callback may run on a pool
        // thread. Only the first answer fulfils the promise; any later answer only raises the
        // count checked below.
        auto promise = std::make_shared<std::promise<ordered_json>>();
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto future = promise->get_future();
        invoke_command(table_, host_, name, args, [promise, answers](ordered_json reply) {
            if (answers->fetch_add(1) == 0) promise->set_value(std::move(reply));
        });
        // handled comes from looking up the table, not from what invoke_command returns.
        if (handled) *handled = table_.find(name) != nullptr;
        auto reply = future.get();
        // Once the answer has arrived, exactly one call of the callback must have been counted.
        EXPECT_EQ(answers->load(), 1);
        return reply;
    }

    testing::TempDir dir_;
    CommandHost host_;
    CommandTable table_;
};

// Different case, surrounding spaces, a prefix, a longer name and an empty name all answer
// "Command <name> not found". dispatch_command returns false for an unknown name and never calls
// the callback.
TEST_F(DispatchTest, NamesMatchExactly) {
    for (const std::string name : {"Echo", " echo", "echo ", "ech", "echoo", ""}) {
        SCOPED_TRACE(name);
        bool handled = true;
        const auto reply = call(name, json::object(), &handled);
        EXPECT_FALSE(handled);
        EXPECT_EQ(reply, (ordered_json{{"err", "Command " + name + " not found"}}));
    }
    bool dispatched = dispatch_command(table_, host_, "nope", json::object(), [](ordered_json) { FAIL(); });
    EXPECT_FALSE(dispatched);
}

// The unknown "extra" key is ignored, loud appends "!", and the command runs on the caller's own
// thread.
TEST_F(DispatchTest, ImmediateCommandsRunOnTheCallingThreadAndIgnoreExtraKeys) {
    const auto reply = call("echo", json{{"text", "hi"}, {"loud", true}, {"extra", 1}});
    EXPECT_EQ(reply["ok"]["text"], "hi!");
    EXPECT_EQ(reply["ok"]["thread"], thread_id());
    // A coded error is answered as an object whose code and message are both the error code.
    EXPECT_EQ(call("echo", json{{"text", ""}, {"loud", false}}).dump(),
              R"({"err":{"code":"empty_text","message":"empty_text"}})");
}

// The string "true" is not coerced to a boolean. A missing required key is reported in the shell's
// text format, not as a coded error.
TEST_F(DispatchTest, BadArgumentsAreRejectedWithTheShellText) {
    EXPECT_EQ(call("echo", json{{"text", "hi"}, {"loud", "true"}}),
              (ordered_json{{"err", "invalid args `loud` for command `echo`: invalid type: string \"true\", expected a boolean"}}));
    EXPECT_EQ(call("job_count", json{{"confirmed", false}}),
              (ordered_json{{"err", "invalid args `limit` for command `job_count`: command job_count missing required key limit"}}));
}

TEST_F(DispatchTest, JobsRunOnThePoolAfterTheirPreChecks) {
    EXPECT_EQ(call("job_count", json{{"limit", 4}, {"confirmed", false}}).dump(),
              R"({"err":{"code":"confirmation_required","message":"confirmation_required"}})");
    // After a refused pre-check the pool has started no thread.
    EXPECT_EQ(host_.jobs->thread_count(), 0u);  // a refused pre-check starts no job

    // With limit 4 the job answers 5, computed on a thread other than the caller's.
    const auto reply = call("job_count", json{{"limit", 4}, {"confirmed", true}});
    EXPECT_EQ(reply["ok"]["next"], 5);
    EXPECT_NE(reply["ok"]["thread"], thread_id());
}

// A throwing body answers internal_error with a message that starts with "task " and quotes the
// exception text with its inner quotes intact.
TEST_F(DispatchTest, ABodyThatThrowsAnswersInternalErrorAndReleasesItsLocks) {
    const auto reply = call("job_throws", json::object());
    const std::string message = reply["err"]["message"];
    EXPECT_EQ(reply["err"]["code"], "internal_error");
    EXPECT_TRUE(message.rfind("task ", 0) == 0) << message;
    EXPECT_NE(message.find(R"( panicked with message "the \"adapter\" exploded")"), std::string::npos) << message;
    // The database lock the body held is free again: the next job gets it.
    EXPECT_EQ(call("job_count", json{{"limit", 1}, {"confirmed", true}})["ok"]["next"], 2);
}

// A host whose calling thread only waits for the answer runs a job there whole: the same checks,
// the same answers (an abnormal end included), and the pool is never used; any other call is left
// to the host, unanswered.
TEST_F(DispatchTest, AJobRunHereAnswersOnTheCallingThreadBeforeReturning) {
    // Gathers every answer given during the call, so the test can see both whether the job ran
    // here and how many answers it gave.
    const auto run_here = [this](const std::string& name, const json& args) {
        std::vector<ordered_json> answers;
        const bool ran = run_job_command_here(table_, host_, name, args,
                                              [&answers](ordered_json reply) { answers.push_back(std::move(reply)); });
        return std::make_pair(ran, answers);
    };
    // Immediate commands and unknown names return false and get no answer.
    for (const char* other : {"echo", "nope"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(run_here(other, json{{"text", "hi"}}), std::make_pair(false, std::vector<ordered_json>{}));
    }

    // The job runs whole on the calling thread and answers before run_job_command_here returns.
    auto [ran, answers] = run_here("job_count", json{{"limit", 4}, {"confirmed", true}});
    EXPECT_TRUE(ran);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["ok"]["next"], 5);
    EXPECT_EQ(answers[0]["ok"]["thread"], thread_id());

    std::tie(ran, answers) = run_here("job_count", json{{"limit", 4}, {"confirmed", false}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].dump(), R"({"err":{"code":"confirmation_required","message":"confirmation_required"}})");
    std::tie(ran, answers) = run_here("job_count", json{{"confirmed", true}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["err"], "invalid args `limit` for command `job_count`: command job_count missing required key limit");
    std::tie(ran, answers) = run_here("job_throws", json::object());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["err"]["code"], "internal_error");
    EXPECT_NE(answers[0]["err"]["message"].get<std::string>().find(R"( panicked with message "the \"adapter\" exploded")"),
              std::string::npos);

    // None of the runs above started a pool thread.
    EXPECT_EQ(host_.jobs->thread_count(), 0u);
}

// Sixteen callers run at once; each gets its own limit plus one, and the pool never grows past its
// 4 threads.
TEST_F(DispatchTest, ManyJobsInFlightEachAnswerOnce) {
    std::vector<std::future<ordered_json>> replies;
    for (int i = 0; i < 16; ++i)
        replies.push_back(std::async(std::launch::async, [this, i] {
            return call("job_count", json{{"limit", i}, {"confirmed", true}});
        }));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(replies[i].get()["ok"]["next"], i + 1);
    EXPECT_LE(host_.jobs->thread_count(), 4u);
}

// Whoever replaces what the jobs work on (a test's scratch workshop) waits until no job is left
// holding it, not merely until the answers are out.
TEST(JobPoolTest, WaitIdleReturnsOnlyWhenEveryJobAndWhatItHeldIsGone) {
    // Eight tasks on three threads each hold a copy of held and wait on started, so they all end
    // up queued or blocked until go is set.
    JobPool pool(3);
    auto held = std::make_shared<int>(0);
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    // ran is captured by reference; this works because wait_idle returns only after every task is
    // done with it.
    std::atomic<int> ran = 0;
    for (int i = 0; i < 8; ++i)
        pool.submit([held, started, &ran] {
            started.wait();
            ++ran;
        });
    go.set_value();
    pool.wait_idle();
    EXPECT_EQ(ran, 8);
    // A use count of 1 shows that every task's copy of held was destroyed before wait_idle
    // returned, not merely that the task ran.
    EXPECT_EQ(held.use_count(), 1);
    pool.wait_idle();  // an idle pool answers at once
}

}  // namespace
}  // namespace karvelo
