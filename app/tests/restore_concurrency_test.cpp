// A restore racing a connect: the restore holds the connection slot for its whole run, so a
// connect either finishes first (and the restore answers disconnect_first) or opens its session
// in the restored database. A session row never disappears under an open connection.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/database/sessions.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class RestoreConcurrencyTest : public testing::DataCommandTest {
protected:
    // A connect as the connection commands make it: the slot is held from the session insert to
    // the install, the database lock taken after it.
    std::int64_t connect() {
        auto slot = state().connection();
        auto db = state().db();
        auto id = insert_session(*db, std::nullopt, "Demo", "DEMO", "", true);
        EXPECT_TRUE(id);
        slot->emplace(ActiveConnection{AdapterInfo{}, nullptr, id ? *id : 0, {}});
        return id ? *id : 0;
    }
};

TEST_F(RestoreConcurrencyTest, AConnectNeverOpensItsSessionInTheDatabaseBeingReplaced) {
    const auto backup = dir_ / "backup.sqlite";
    ASSERT_TRUE(ok("db_backup", {{"path", backup.string()}}).is_null());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        nlohmann::ordered_json reply;
        std::int64_t session = 0;
        std::thread restore, connecting;
        {
            // Another user holds the database (a long trouble-code read, say) while the restore
            // and then a connect arrive; both queue up behind it. Nothing signals how far each
            // has come, so each is given a moment to reach its wait.
            auto busy = state().db();
            restore = std::thread([&] { reply = call("db_restore", {{"path", backup.string()}}); });
            std::this_thread::sleep_for(5ms);
            connecting = std::thread([&] { session = connect(); });
            std::this_thread::sleep_for(5ms);
        }
        restore.join();
        connecting.join();
        if (!reply.contains("ok")) {
            EXPECT_EQ(reply["err"]["code"], "disconnect_first") << reply.dump();
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = " + std::to_string(session)), 1);
        state().connection()->reset();
    }
}

}  // namespace
}  // namespace karvelo
