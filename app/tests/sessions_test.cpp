// The session history, the audit trail and the session detail.
#include <gtest/gtest.h>

#include "app/database/diag_logs.hpp"
#include "app/database/sessions.hpp"
#include "diag-core/clock.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// Adds two shortcuts on top of the command fixture for filling the sessions table directly,
// without going through commands.
class SessionsTest : public testing::DataCommandTest {
protected:
    // Inserts a demo session, optionally linked to a vehicle. Its start time comes from the wall
    // clock, which several tests pin with ScopedWallClock. On failure it records a non-fatal
    // failure and returns 0, so the caller goes on with an id that matches no row.
    std::int64_t open_session(std::optional<std::int64_t> vehicle = std::nullopt) {
        auto id = insert_session(*state().db(), vehicle, "Demo", "DEMO", "", true);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }
    // Puts a recursive CTE n(i), counting from 1 to `rows`, in front of `sql`. `sql` can then
    // select from n to insert that many rows in one statement. The seed row 1 is always produced,
    // so a `rows` of 0 or less still yields one row.
    void add_rows(const std::string& sql, int rows) {
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) + ") " + sql);
    }
};

// A missing or null limit gives the default of 200. Zero and negative limits are raised to 1, and
// anything above 5000 is cut to 5000. The 5100 rows make that upper cut visible.
TEST_F(SessionsTest, ListLimitsAreClamped) {
    // started_at follows the row number from 1 to 5100, so the newest session has started_at 5100.
    add_rows("INSERT INTO sessions (started_at, interface_kind, interface_name, is_demo) SELECT i, 'Demo', 'DEMO', 1 FROM n", 5100);
    struct Case {
        json args;
        std::size_t rows;
    };
    const Case cases[] = {
        {json::object(), 200}, {{{"limit", nullptr}}, 200}, {{{"limit", 0}}, 1}, {{{"limit", -5}}, 1},
        {{{"limit", 7}}, 7},   {{{"limit", 100000}}, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(ok("sessions_list", c.args).size(), c.rows);
    }
    EXPECT_EQ(ok("sessions_list", {{"limit", 1}})[0]["started_at"], 5100);  // newest first
    // A numeric string is not converted: the argument parser rejects it, and err is plain text
    // rather than a CommandError object.
    EXPECT_EQ(call("sessions_list", {{"limit", "5"}})["err"],
              "invalid args `limit` for command `sessions_list`: invalid type: string \"5\", expected i64");
}

// Sessions that started in the same millisecond come newest start first and then by id, whatever
// the limit, both through the start-time index and in a file that does not have it yet.
TEST_F(SessionsTest, SessionsThatStartedTogetherKeepOneOrder) {
    for (int started_at : {300, 100, 300, 200, 300, 100, 200, 300, 100})
        exec("INSERT INTO sessions (started_at, interface_kind, interface_name, is_demo) VALUES (" +
             std::to_string(started_at) + ", 'Demo', 'DEMO', 1)");
    // Ids follow insertion order. So started_at 300 holds ids 1, 3, 5 and 8, 200 holds 4 and 7,
    // and 100 holds 2, 6 and 9. Within each tie the ids ascend.
    const std::vector<std::int64_t> newest_first = {1, 3, 5, 8, 4, 7, 2, 6, 9};
    const auto listed_ids = [this](int limit) {
        std::vector<std::int64_t> ids;
        for (const auto& row : ok("sessions_list", {{"limit", limit}})) ids.push_back(row["id"].get<std::int64_t>());
        return ids;
    };
    {
        // The dashboard's eight come straight from the index: the table is neither sorted nor
        // counted whole.
        auto plan = state().db()->prepare("EXPLAIN QUERY PLAN SELECT * FROM sessions ORDER BY started_at DESC LIMIT 8");
        // Column 3 of an EXPLAIN QUERY PLAN row is SQLite's detail text, and the first row must be
        // the index scan.
        ASSERT_TRUE(plan && *plan->step());
        EXPECT_EQ(plan->column_text(3), "SCAN sessions USING INDEX sessions_started_at");
        // A sort would show up as a further plan row, so a second step must find none.
        EXPECT_FALSE(*plan->step()) << "no sort step";
    }
    // The indexed pass must come first, because dropping the index cannot be undone within the
    // test.
    for (const bool indexed : {true, false}) {
        if (!indexed) exec("DROP INDEX sessions_started_at");
        for (const int limit : {1, 2, 4, 5, 9, 200}) {
            SCOPED_TRACE(::testing::Message() << "indexed " << indexed << ", limit " << limit);
            // The expected prefix is clamped to the nine rows. Limit 200 expects all nine, limit 5
            // cuts inside the 200 group after id 4, and limits 1 and 2 cut inside the 300 group.
            const auto end = newest_first.begin() + std::min<std::size_t>(limit, newest_first.size());
            EXPECT_EQ(listed_ids(limit), std::vector<std::int64_t>(newest_first.begin(), end));
        }
    }
}

TEST_F(SessionsTest, ListJoinsTheVehicleAndCountsCodesAndCodingChanges) {
    const auto vehicle = ok("vehicle_save", {{"vehicle", {{"make", "VW"}, {"model", "Golf"}, {"registration", "AA 1"}}}}).get<std::int64_t>();
    std::int64_t t = 100;
    // The clock reads t by reference. Changing t between calls gives the first session started_at
    // 100 and the second 200.
    ScopedWallClock clock([&t] { return t; });
    const auto bare = open_session();
    t = 200;
    const auto linked = open_session(vehicle);
    exec("INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) VALUES (" + std::to_string(bare) +
         ", 'obd', '7E8', 'P0171', '0171', 'confirmed', 1), (" + std::to_string(bare) + ", 'obd', '7E8', 'P0300', '0300', 'pending', 1)");
    exec("INSERT INTO coding_changes (session_id, address, before, after, status, detail, is_demo, created_at) VALUES (" +
         std::to_string(linked) + ", '09', '00', '01', 'verified', '', 1, 1)");
    // The linked session, started later, comes first. The unlinked one still appears, with null
    // vehicle columns. Counts are 0 rather than null where a session has no rows.
    EXPECT_EQ(ok("sessions_list").dump(),
              R"([{"coding_count":1,"dtc_count":0,"ended_at":null,"id":2,"interface_kind":"Demo","interface_name":"DEMO",)"
              R"("is_demo":1,"make":"VW","model":"Golf","notes":"","protocol":"","registration":"AA 1","started_at":200,)"
              R"("vehicle_id":1,"vin":""},)"
              R"({"coding_count":0,"dtc_count":2,"ended_at":null,"id":1,"interface_kind":"Demo","interface_name":"DEMO",)"
              R"("is_demo":1,"make":null,"model":null,"notes":"","protocol":"","registration":null,"started_at":100,)"
              R"("vehicle_id":null,"vin":""}])");
}

TEST_F(SessionsTest, LogsAreNewestFirstPerSessionOrAll) {
    const auto a = open_session();
    const auto b = open_session();
    {
        auto db = state().db();
        for (int i = 0; i < 400; ++i) insert_diag_log(*db, i % 2 ? a : b, "proto", "line " + std::to_string(i));
        insert_diag_log(*db, 999, "info", "no such session");  // refused by the foreign key, dropped silently
    }
    const auto all = ok("logs_list");
    // Without a limit the list returns 300 of the 400 rows, newest first, starting with the last
    // one written.
    EXPECT_EQ(all.size(), 300u);
    EXPECT_EQ(all[0]["message"], "line 399");
    // A null sessionId means no filter, the same as leaving it out.
    EXPECT_EQ(ok("logs_list", {{"sessionId", nullptr}}), all);
    const auto of_a = ok("logs_list", {{"sessionId", a}, {"limit", 3}});
    ASSERT_EQ(of_a.size(), 3u);
    EXPECT_EQ(of_a[0]["message"], "line 399");
    EXPECT_EQ(of_a[1]["message"], "line 397");
    // An unknown session gives an empty list, not an error.
    EXPECT_EQ(ok("logs_list", {{"sessionId", 12345}}).dump(), "[]");
    // A large limit returns all 400 rows, so any upper cap on this command is at least 400.
    EXPECT_EQ(ok("logs_list", {{"limit", 100000}}).size(), 400u);
}

TEST_F(SessionsTest, NotesAreStoredAsGiven) {
    const auto id = open_session();
    // Leading and trailing spaces and the newline survive the round trip unchanged.
    ok("session_update_notes", {{"id", id}, {"notes", "  brake light \n"}});
    EXPECT_EQ(ok("session_detail", {{"id", id}})["session"]["notes"], "  brake light \n");
    // Updating an id with no row still succeeds, with a null value rather than an error.
    EXPECT_TRUE(ok("session_update_notes", {{"id", 404}, {"notes", "x"}}).is_null());
}

TEST_F(SessionsTest, UnknownSessionIsNotFound) {
    // A missing session is reported as a CommandError object with code not_found, unlike the
    // plain-text rejections from argument parsing.
    EXPECT_EQ(call("session_detail", {{"id", 7}})["err"].dump(), R"({"code":"not_found","message":"not_found"})");
}

TEST_F(SessionsTest, DetailOfADemoSessionWithoutVehicle) {
    ScopedWallClock clock([] { return std::int64_t{42}; });
    const auto id = open_session();
    // On a fresh database every collection is an empty array, customer and vehicle are null and
    // settings is an empty object. started_at is the pinned clock value 42.
    EXPECT_EQ(ok("session_detail", {{"id", id}}).dump(),
              R"({"adaptation_changes":[],"coding_changes":[],"customer":null,"dtcs":[],"modules":[],"recordings":[],)"
              R"("service_operations":[],"session":{"ended_at":null,"id":1,"interface_kind":"Demo","interface_name":"DEMO",)"
              R"("is_demo":1,"notes":"","protocol":"","started_at":42,"vehicle_id":null,"vin":""},"settings":{},"vehicle":null})");
}

TEST_F(SessionsTest, DetailGathersEveryTableOfTheSession) {
    // The pinned value 7 shows up as the customer's created_at and as the session's started_at.
    ScopedWallClock clock([] { return std::int64_t{7}; });
    const auto customer = ok("customer_save", {{"customer", {{"name", "Anna"}}}}).get<std::int64_t>();
    const auto vehicle = ok("vehicle_save", {{"vehicle", {{"customer_id", customer}, {"make", "VW"}}}}).get<std::int64_t>();
    ok("settings_set", {{"key", "workshop.name"}, {"value", "Garage"}});
    const auto id = open_session(vehicle);
    const auto other = open_session();
    const std::string s = std::to_string(id), o = std::to_string(other);
    // Session s has three 09 rows, one 01 row and one 17 row whose data is not JSON, and the other
    // session has one 02 row. The expected modules hold one entry per address, with the last 09
    // row (read 3) winning, in address order. The unparsable row and the other session's row are
    // left out.
    exec("INSERT INTO ecu_inventory (session_id, address, data, created_at) VALUES "
         "(" + s + ", '09', '{\"address\":\"09\",\"read\":1}', 1), (" + s + ", '01', '{\"address\":\"01\"}', 1), "
         "(" + s + ", '09', '{\"address\":\"09\",\"read\":2}', 1), (" + s + ", '09', '{\"address\":\"09\",\"read\":3}', 1), "
         "(" + s + ", '17', 'not json', 1), (" + o + ", '02', '{\"address\":\"02\"}', 1)");
    // The second record belongs to the other session and must not appear in the detail.
    exec("INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) VALUES (" + s +
         ", 'uds', '01', 'P0171', '0171', '08', 1), (" + o + ", 'obd', '7E8', 'P0300', '0300', 'pending', 1)");
    exec("INSERT INTO coding_changes (session_id, address, before, after, status, detail, procedure_id, is_demo, created_at) "
         "VALUES (" + s + ", '09', '00', '01', 'verified', 'ok', NULL, 1, 1)");
    exec("INSERT INTO adaptation_changes (session_id, address, channel, before, after, status, is_demo, created_at) "
         "VALUES (" + s + ", '01', '5', '1', '2', 'ok', 1, 1)");
    exec("INSERT INTO service_operations (session_id, procedure_id, status, detail, is_demo, created_at) "
         "VALUES (" + s + ", 'obd_clear_dtcs', 'ecu_accepted', 'Ok', 1, 1)");
    exec("INSERT INTO live_recordings (session_id, name, started_at, ended_at, data) VALUES (" + s + ", 'idle', 1, 2, '[]')");

    // Recordings carry only id, name and the two times, without session_id or data. Settings lists
    // every stored setting. The customer is the one named by the vehicle's customer_id. The
    // vehicle's is_demo is a boolean, while the session's is 1.
    EXPECT_EQ(ok("session_detail", {{"id", id}}).dump(),
              R"({"adaptation_changes":[{"address":"01","after":"2","before":"1","channel":"5","created_at":1,"id":1,"is_demo":1,"session_id":1,"status":"ok"}],)"
              R"("coding_changes":[{"address":"09","after":"01","before":"00","created_at":1,"detail":"ok","id":1,"is_demo":1,"procedure_id":null,"session_id":1,"status":"verified"}],)"
              R"("customer":{"created_at":7,"email":"","id":1,"name":"Anna","notes":"","phone":""},)"
              R"("dtcs":[{"code":"P0171","created_at":1,"ecu":"01","id":1,"raw":"0171","session_id":1,"source":"uds","status":"08"}],)"
              R"("modules":[{"address":"01"},{"address":"09","read":3}],)"
              R"("recordings":[{"ended_at":2,"id":1,"name":"idle","started_at":1}],)"
              R"("service_operations":[{"created_at":1,"detail":"Ok","id":1,"is_demo":1,"procedure_id":"obd_clear_dtcs","session_id":1,"status":"ecu_accepted"}],)"
              R"("session":{"ended_at":null,"id":1,"interface_kind":"Demo","interface_name":"DEMO","is_demo":1,"notes":"","protocol":"","started_at":7,"vehicle_id":1,"vin":""},)"
              R"("settings":{"workshop.name":"Garage"},)"
              R"("vehicle":{"customer_id":1,"engine_code":"","engine_type":"","fuel_type":"","generation":"","id":1,"is_demo":false,"make":"VW","mileage":null,"model":"","model_year":"","notes":"","registration":"","sources":{},"transmission":"","vin":""}})");
}

TEST_F(SessionsTest, ACustomerThatCannotBeReadIsNullButOtherFailuresFailTheDetail) {
    const auto customer = ok("customer_save", {{"customer", {{"name", "Anna"}}}}).get<std::int64_t>();
    const auto vehicle = ok("vehicle_save", {{"vehicle", {{"customer_id", customer}}}}).get<std::int64_t>();
    const auto id = open_session(vehicle);
    // Foreign keys are switched off so the customer can be deleted while the vehicle still refers
    // to it, leaving a dangling customer_id.
    exec("PRAGMA foreign_keys = OFF; DELETE FROM customers;");
    // A dangling customer_id only turns customer into null, and the command still succeeds.
    EXPECT_TRUE(ok("session_detail", {{"id", id}})["customer"].is_null());
    exec("DROP TABLE service_operations");
    // Losing a table that the detail reads fails the whole command with database_error and
    // SQLite's message.
    EXPECT_EQ(call("session_detail", {{"id", id}})["err"].dump(),
              R"({"code":"database_error","message":"no such table: service_operations"})");
}

TEST_F(SessionsTest, SessionHelpersOpenCloseAndStampTheVin) {
    std::int64_t t = 10;
    ScopedWallClock clock([&t] { return t; });
    const auto id = open_session();
    t = 20;
    auto db = state().db();
    // The first end stamps ended_at with the clock's value of 20.
    ASSERT_TRUE(end_session(*db, id));
    t = 30;
    ASSERT_TRUE(end_session(*db, id));  // an ended session keeps its end time
    // Setting the VIN still works on a session that has already ended.
    ASSERT_TRUE(set_session_vin(*db, id, "ABCDEFGH123456789"));
    EXPECT_EQ(db->query_int64("SELECT ended_at FROM sessions WHERE id = ?1", {id})->value_or(0), 20);
    EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM sessions WHERE vin = 'ABCDEFGH123456789'")->value_or(0), 1);
}

}  // namespace
}  // namespace karvelo
