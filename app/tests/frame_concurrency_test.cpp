// The diagnostic job frame: connection slot, capability check and the audit trail it leaves,
// including two framed commands started together.
#include "app/commands/diag/frame.hpp"

#include <gtest/gtest.h>

#include <future>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/database/row_json.hpp"
#include "app/database/schema.hpp"
#include "support/fake_adapter.hpp"
#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Fixture that builds its own AppState over a temporary database with a pool of four jobs and
// session 7. It registers two framed jobs on a private command table.
class FrameTest : public ::testing::Test {
protected:
    FrameTest() {
        auto db = open_database((dir_ / "karvelo.sqlite").string());
        host_.state = std::make_shared<AppState>(dir_ / "karvelo.sqlite", std::move(db).value());
        host_.jobs = std::make_shared<JobPool>(4);
        (void)host_.state->db()->exec(
            "INSERT INTO sessions (id, started_at, interface_kind, interface_name, is_demo) VALUES (7, 1, 'Elm327Serial', 'x', 0)");

        // "probe": one OBD request per call, then success or the failure the request gave.
        add_framed_job(table_, "probe", FrameCheck::None, [](AppState&, ActiveConnection& c) -> CommandResult<ordered_json> {
            // Sends 01 00 once per call. A failure is turned into a CommandError, and the frame
            // writes it as an error row.
            auto answer = c.interface->obd_request({0x01, 0x00});
            if (!answer) return unexpected(CommandError(answer.error()));
            return ordered_json("done");
        });
        // With FrameCheck::Uds the capability is checked before the body runs, so without uds_read
        // the body's request is never sent.
        add_framed_job(table_, "uds_probe", FrameCheck::Uds, [](AppState&, ActiveConnection& c) -> CommandResult<ordered_json> {
            (void)c.interface->obd_request({0x22});
            return ordered_json(nullptr);
        });
    }

    // Installs a FakeAdapter as the active connection for session 7. The returned reference points
    // into the connection, which owns the adapter, and stays valid only as long as that connection
    // does.
    testing::FakeAdapter& connect(AdapterInfo info = testing::FakeAdapter::can11_info()) {
        auto adapter = std::make_unique<testing::FakeAdapter>(info);
        auto* raw = adapter.get();
        *host_.state->connection() = ActiveConnection{info, std::move(adapter), 7, {}};
        return *raw;
    }

    // invoke_command answers through a callback, which may run on a job thread; the promise turns
    // this into a blocking call.
    ordered_json call(const std::string& name) {
        std::promise<ordered_json> reply;
        auto future = reply.get_future();
        invoke_command(table_, host_, name, json::object(), [&reply](ordered_json r) { reply.set_value(std::move(r)); });
        return future.get();
    }

    // Formats each row as session|level|message. session_id is dumped as JSON so that a null id
    // stays visible.
    std::vector<std::string> log_rows() {
        auto db = host_.state->db();
        auto rows = query_json(*db, "SELECT session_id, level, message FROM diag_logs ORDER BY id");
        std::vector<std::string> out;
        for (const auto& row : *rows)
            out.push_back(fmt::format("{}|{}|{}", row["session_id"].dump(), row["level"].get<std::string>(),
                                      row["message"].get<std::string>()));
        return out;
    }

    testing::TempDir dir_;
    CommandHost host_;
    CommandTable table_;
};

TEST_F(FrameTest, WithoutAConnectionNothingRunsAndNothingIsWritten) {
    EXPECT_EQ(call("probe").dump(), R"({"err":{"code":"not_connected","message":"not_connected"}})");
    EXPECT_TRUE(log_rows().empty());
}

TEST_F(FrameTest, EarlierExchangesAndTheCommandsOwnBecomeProtoRowsInOrder) {
    auto& adapter = connect();
    // The recorded exchange precedes the command and becomes the first proto row.
    adapter.record("ATZ", "ELM327 v1.5");  // left over from the initialisation
    // An empty frame list is logged as "OK" and counts as success.
    adapter.on_obd = [](const Bytes&) -> DiagResult<std::vector<RawFrame>> { return std::vector<RawFrame>{}; };
    EXPECT_EQ(call("probe").dump(), R"({"ok":"done"})");
    EXPECT_EQ(log_rows(), (std::vector<std::string>{"7|proto|> ATZ\n< ELM327 v1.5", "7|proto|> 0100\n< OK"}));
    EXPECT_EQ(call("probe").dump(), R"({"ok":"done"})");
    // The second call adds only its own exchange, because the recorded one was already written.
    EXPECT_EQ(log_rows().size(), 3u);  // only the new exchange
    // The tail's own commits do not wait for the disk; every later one does again.
    EXPECT_EQ(host_.state->db()->query_int64("PRAGMA synchronous")->value_or(-1), 2);
}

TEST_F(FrameTest, AFailureWritesItsErrorRowAfterTheProtoRows) {
    // Without on_obd set, the fake answers NO DATA, which fails the probe.
    connect();
    EXPECT_EQ(call("probe").dump(),
              R"j({"err":{"code":"no_data","message":"no data returned (ECU did not respond or request not supported)"}})j");
    EXPECT_EQ(log_rows(),
              (std::vector<std::string>{"7|proto|> 0100\n< NO DATA",
                                        "7|error|no_data: no data returned (ECU did not respond or request not supported)"}));
}

TEST_F(FrameTest, UdsCommandsNeedTheCapabilityAndSendNothingWithoutIt) {
    auto info = testing::FakeAdapter::can11_info();
    info.capabilities.uds_read = false;
    auto& adapter = connect(info);
    adapter.record("ATZ", "ELM327 v1.5");
    EXPECT_EQ(call("uds_probe").dump(),
              R"({"err":{"code":"not_supported.uds_requires_can11","message":"not_supported.uds_requires_can11"}})");
    EXPECT_EQ(log_rows(), (std::vector<std::string>{
                              "7|proto|> ATZ\n< ELM327 v1.5",
                              "7|error|not_supported.uds_requires_can11: not_supported.uds_requires_can11"}));
}

// A second framed command waits for the slot, and it sends only after the first one's rows are
// written.
TEST_F(FrameTest, FramedCommandsRunOneAfterTheOtherWithTheirRowsWrittenFirst) {
    auto& adapter = connect();
    std::promise<void> first_entered;
    std::promise<void> release_first;
    auto release = release_first.get_future().share();
    std::atomic<int> calls{0};
    adapter.on_obd = [&](const Bytes&) -> DiagResult<std::vector<RawFrame>> {
        // The first call signals that it has entered, then blocks until it is released.
        if (calls.fetch_add(1) == 0) {
            first_entered.set_value();
            release.wait();
        } else {
            // The second command sends only after the first one's tail: its row is already there.
            EXPECT_EQ(log_rows().size(), 1u);
        }
        return std::vector<RawFrame>{};
    };
    auto first = std::async(std::launch::async, [this] { return call("probe"); });
    first_entered.get_future().wait();
    auto second = std::async(std::launch::async, [this] { return call("probe"); });
    // While the first holds the slot the second cannot have sent anything.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(calls.load(), 1);
    release_first.set_value();
    EXPECT_EQ(first.get().dump(), R"({"ok":"done"})");
    EXPECT_EQ(second.get().dump(), R"({"ok":"done"})");
    // There are exactly two rows, one proto row per command.
    EXPECT_EQ(log_rows().size(), 2u);
}

}  // namespace
}  // namespace karvelo
