// A restore racing a connect: the restore holds the connection slot for its whole run, so a
// connect either finishes first (and the restore answers disconnect_first) or opens its session
// in the restored database. A session row never disappears under an open connection. And a
// restore racing a writer on another connection: the writer waits for the restore, and what it
// saved is never overwritten.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/commands/data/backup.hpp"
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

// Another connection to the live file (another run of the program, a tool) saves a customer
// while the restore holds the database, after its safety copy and before the first page: the
// save waits for the restore, then lands in the restored workshop. Saved in that gap without the
// write lock, it was answered and then overwritten by the copy, in neither file afterwards.
TEST_F(RestoreConcurrencyTest, AWriteFromAnotherConnectionDuringARestoreWaitsAndIsKept) {
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    const auto backup = dir_ / "backup.sqlite";
    ASSERT_TRUE(ok("db_backup", {{"path", backup.string()}}).is_null());
    ok("customer_save", {{"customer", {{"name", "Bert"}}}});

    // What each side has come to, each step told to the other as it happens.
    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;        // the restore holds the live database
        bool waiting = false;     // the writer found the database locked
        bool written = false;     // the writer's insert ended
        bool restored = false;    // the restore ended
        void set(bool Progress::*flag) {
            {
                std::lock_guard lock(mutex);
                this->*flag = true;
            }
            changed.notify_all();
        }
        void wait_for(const std::function<bool()>& ready) {
            std::unique_lock lock(mutex);
            changed.wait(lock, ready);
        }
    } progress;

    auto writer = Database::open(db_path().string());
    ASSERT_TRUE(writer);
    // Told that the database is locked, the writer says so and tries again once the restore has
    // ended; a lock that outlasts the restore is not waited out for long.
    sqlite3_busy_handler(writer->raw(), [](void* data, int tries) -> int {
        auto& p = *static_cast<Progress*>(data);
        p.set(&Progress::waiting);
        p.wait_for([&] { return p.restored; });
        return tries < 100;
    }, &progress);
    DbResult<void> inserted;
    std::thread writing([&] {
        progress.wait_for([&] { return progress.held; });
        inserted = writer->exec("INSERT INTO customers (name, created_at) VALUES ('Carla', 3)");
        progress.set(&Progress::written);
    });

    auto restored = db_restore_job(state(), backup, kRestoreBusyLimit, [&] {
        progress.set(&Progress::held);
        progress.wait_for([&] { return progress.waiting || progress.written; });
    });
    progress.set(&Progress::restored);
    writing.join();
    ASSERT_TRUE(restored) << restored.error().message;
    ASSERT_TRUE(inserted) << inserted.error().message;

    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Carla'"), 1);  // in the restored workshop
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Bert'"), 0);
    auto safety = Database::open(safety_copy_path(db_path()).string());
    ASSERT_TRUE(safety);
    EXPECT_EQ(safety->query_int64("SELECT COUNT(*) FROM customers WHERE name = 'Bert'")->value_or(0), 1);
}

}  // namespace
}  // namespace karvelo
