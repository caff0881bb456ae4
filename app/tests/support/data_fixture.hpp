// A workshop database in a temporary folder behind the real command table, with a helper that
// calls a command through invoke_command and waits for its one answer.
#pragma once

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <vector>
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "temp_dir.hpp"

namespace karvelo::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files may grow to `bytes` only, as on a full disk: a longer write fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

class DataCommandTest : public ::testing::Test {
protected:
    explicit DataCommandTest(std::vector<Procedure> procedures = {}) {
        auto db = open_database(db_path().string());
        if (!db) ADD_FAILURE() << db.error().message;
        host_.state = std::make_shared<AppState>(db_path(), std::move(db).value(), std::move(procedures));
        host_.jobs = std::make_shared<JobPool>(4);
    }

    std::filesystem::path db_path() const { return dir_ / "karvelo.sqlite"; }
    AppState& state() { return *host_.state; }

    // The envelope: {"ok": value} or {"err": error object or rejection text}.
    nlohmann::ordered_json call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto promise = std::make_shared<std::promise<nlohmann::ordered_json>>();
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto future = promise->get_future();
        invoke_command(host_, name, args, [promise, answers](nlohmann::ordered_json reply) {
            if (answers->fetch_add(1) == 0) promise->set_value(std::move(reply));
        });
        auto reply = future.get();
        EXPECT_EQ(answers->load(), 1) << name;
        return reply;
    }

    // The value of a call that must succeed.
    nlohmann::ordered_json ok(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto reply = call(name, args);
        EXPECT_TRUE(reply.contains("ok")) << name << ": " << reply.dump();
        return reply.contains("ok") ? reply["ok"] : nlohmann::ordered_json();
    }

    // The error code of a call that must fail with a CommandError ("" when it did not).
    std::string code(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto reply = call(name, args);
        if (!reply.contains("err") || !reply["err"].is_object()) {
            ADD_FAILURE() << name << " did not fail with a CommandError: " << reply.dump();
            return "";
        }
        return reply["err"]["code"].get<std::string>();
    }

    // The first column of the first row (-1 when there is none, -2 when the query fails).
    std::int64_t count(const std::string& sql) {
        auto n = state().db()->query_int64(sql);
        return n ? n->value_or(-1) : -2;
    }
    void exec(const std::string& sql) {
        auto done = state().db()->exec(sql);
        ASSERT_TRUE(done) << done.error().message;
    }

    // The names in the test folder, sorted: shows that no temporary file was left behind.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    CommandHost host_;
};

}  // namespace karvelo::testing
