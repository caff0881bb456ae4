/*
 * Checks query_json, which runs SQL with parameters on a Database and returns each row as a JSON
 * object, or an error with its message. memory_db gives each test its own empty in-memory
 * database, and rows_text turns either outcome into one string to compare. The cases fix how each
 * SQLite storage class maps to JSON. They also check that keys follow byte order with the last
 * duplicate winning, and that a failure on any row drops every row.
 */
#include "app/database/row_json.hpp"

#include <gtest/gtest.h>

namespace karvelo {
namespace {

Database memory_db() { return std::move(Database::open(":memory:")).value(); }

// The "error: " prefix keeps a failure from matching any JSON text.
std::string rows_text(const Database& db, const std::string& sql, const SqlParams& params = {}) {
    auto rows = query_json(db, sql, params);
    if (!rows) return "error: " + rows.error().message;
    return nlohmann::json(*rows).dump();
}

TEST(RowJsonTest, EachStorageClassMapsToItsJsonValue) {
    auto db = memory_db();
    struct Case {
        const char* select;
        const char* json;
    };
    const Case cases[] = {
        {"SELECT NULL AS v", R"([{"v":null}])"},
        {"SELECT 9223372036854775807 AS v", R"([{"v":9223372036854775807}])"},
        {"SELECT -9223372036854775808 AS v", R"([{"v":-9223372036854775808}])"},
        {"SELECT 1.5 AS v", R"([{"v":1.5}])"},
        {"SELECT 2.0 AS v", R"([{"v":2.0}])"},
        {"SELECT 0.1 AS v", R"([{"v":0.1}])"},
        {"SELECT 1e999 AS v", R"([{"v":null}])"},
        {"SELECT -1e999 AS v", R"([{"v":null}])"},
        {"SELECT 'çë' AS v", R"([{"v":"çë"}])"},
        {"SELECT CAST(X'416200FF' AS TEXT) AS v", "[{\"v\":\"Ab\\u0000\xEF\xBF\xBD\"}]"},
        {"SELECT X'00AB' AS v", R"([{"v":"00ab"}])"},
        {"SELECT X'' AS v", R"([{"v":""}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        EXPECT_EQ(rows_text(db, c.select), c.json);
    }
}

TEST(RowJsonTest, ValuesFollowTheStoredClassNotTheColumn) {
    auto db = memory_db();
    ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t (v) VALUES (5);"
                        "INSERT INTO t (v) VALUES ('5'); CREATE TABLE u (id INTEGER PRIMARY KEY, v);"
                        "INSERT INTO u (v) VALUES (5); INSERT INTO u (v) VALUES ('5');"));
    // A TEXT column converts the integer on the way in; an untyped column keeps what it was given.
    EXPECT_EQ(rows_text(db, "SELECT v FROM t ORDER BY id"), R"([{"v":"5"},{"v":"5"}])");
    EXPECT_EQ(rows_text(db, "SELECT v FROM u ORDER BY id"), R"([{"v":5},{"v":"5"}])");
    // ?1 is bound to 5 and no row has an id above 5, so the result is an empty array, not an
    // error.
    EXPECT_EQ(rows_text(db, "SELECT v FROM u WHERE id > ?1", {std::int64_t{5}}), "[]");
}

TEST(RowJsonTest, KeysAreInByteOrderAndTheRightmostDuplicateWins) {
    auto db = memory_db();
    // Keys sort by bytes, not by their place in the select list.
    EXPECT_EQ(rows_text(db, "SELECT 1 AS b, 2 AS a"), R"([{"a":2,"b":1}])");
    EXPECT_EQ(rows_text(db, "SELECT 1 AS x, 2 AS x"), R"([{"x":2}])");
    // "session_id" sorts before "sessions" because '_' (0x5F) is below 's' (0x73). "Z" leads
    // because upper case comes before lower case.
    EXPECT_EQ(rows_text(db, "SELECT 1 AS sessions, 2 AS session_id, 3 AS a, 4 AS Z"),
              R"([{"Z":4,"a":3,"session_id":2,"sessions":1}])");
}

TEST(RowJsonTest, ErrorsComeBackAndPartialRowsAreDropped) {
    auto db = memory_db();
    EXPECT_EQ(rows_text(db, "SELECT * FROM missing"), "error: no such table: missing");
    // A missing parameter is reported as a count mismatch, not bound as null.
    EXPECT_EQ(rows_text(db, "SELECT ?1"), "error: wrong number of parameters: the statement takes 1, 0 were given");
    // The second row fails while stepping (integer overflow in abs()): no rows come back.
    EXPECT_EQ(rows_text(db, "SELECT abs(v) FROM (SELECT 1 AS v UNION ALL SELECT -9223372036854775808)"),
              "error: integer overflow");
}

}  // namespace
}  // namespace karvelo
