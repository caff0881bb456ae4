/*
 * Checks the database layer end to end. open_database is checked for creating schema version 1 on
 * a new file, adding lookup indexes to an older version-1 file, leaving other versions alone,
 * rolling back a failing migration, and refusing text or damaged files. Further checks cover the
 * synchronous setting under UnsyncedCommits, the coding-backup triggers and foreign keys,
 * backup_database, statement parameter counts, normalised_sql and check_workshop_schema. The
 * helpers below read the version, list schema object names and find lookups that would scan a
 * whole table. Each test works in its own TempDir, so no file is shared between tests.
 */
#include "app/database/backup_restore.hpp"
#include "app/database/schema.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

using testing::TempDir;

std::int64_t user_version(const Database& db) { return db.query_int64("PRAGMA user_version")->value_or(-99); }

std::vector<std::string> names_of(const Database& db, const char* type) {
    // Sorted by name so the comparisons do not depend on creation order. The type is pasted into
    // the SQL text and is only ever given literals.
    auto stmt = db.prepare(std::string("SELECT name FROM sqlite_master WHERE type = '") + type + "' ORDER BY name");
    std::vector<std::string> names;
    while (*stmt->step()) names.push_back(stmt->column_text(0));
    return names;
}

// The lookups that would read a whole table without an index: by each column that points at
// another row (every foreign key, as the session detail, the history and the deletes look rows up
// by their session, vehicle or customer), and the session list, newest first.
std::vector<std::string> lookups_by_scan(const Database& db) {
    // Joins the detail column (index 3) of every EXPLAIN QUERY PLAN row, each followed by "; ".
    const auto plan_of = [&db](const std::string& query) {
        auto plan = db.prepare("EXPLAIN QUERY PLAN " + query);
        std::string steps;
        while (*plan->step()) steps += plan->column_text(3) + "; ";
        return steps;
    };
    std::vector<std::string> scans;
    for (const std::string& table : names_of(db, "table")) {
        // Lists each foreign-key column of the table. An equality lookup on it whose plan lacks "
        // INDEX " is reported as a scan, as "table.column: plan".
        auto keys = db.prepare("SELECT \"from\" FROM pragma_foreign_key_list('" + table + "')");
        while (*keys->step()) {
            const std::string column = keys->column_text(0);
            const std::string plan = plan_of("SELECT * FROM " + table + " WHERE " + column + " = 1");
            if (plan.find(" INDEX ") == std::string::npos) scans.push_back(table + "." + column + ": " + plan);
        }
    }
    // A TEMP B-TREE step means the newest-first order is sorted in memory instead of read from an
    // index.
    const std::string newest = plan_of("SELECT * FROM sessions ORDER BY started_at DESC LIMIT 8");
    if (newest.find("TEMP B-TREE") != std::string::npos) scans.push_back("sessions by start: " + newest);
    return scans;
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode returns the bytes unchanged; an unreadable path gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DatabaseTest, NewFileGetsVersionOneWithFifteenTablesAndTwoTriggers) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(user_version(*db), 1);
    EXPECT_EQ(names_of(*db, "table"),
              (std::vector<std::string>{"adaptation_changes", "adapter_profiles", "coding_backups", "coding_changes",
                                        "customers", "diag_logs", "dtc_records", "ecu_inventory", "imported_datasets",
                                        "live_recordings", "reports", "service_operations", "sessions", "settings",
                                        "vehicles"}));
    EXPECT_EQ(names_of(*db, "trigger"),
              (std::vector<std::string>{"coding_backups_original_no_delete", "coding_backups_original_no_update"}));
    // An empty list means every foreign-key column and the newest-first session order have an
    // index.
    EXPECT_EQ(lookups_by_scan(*db), std::vector<std::string>{});
    // Foreign keys are on for connections from open_database; a raw Database::open is not checked
    // for this.
    EXPECT_EQ(db->query_int64("PRAGMA foreign_keys")->value_or(0), 1);
}

// A file written before the lookup indexes existed gains them on its next open; its version, its
// data and its schema otherwise stay as they were.
TEST(DatabaseTest, AnOlderFileGainsTheLookupIndexesAndKeepsItsVersion) {
    TempDir dir;
    const auto path = (dir / "karvelo.sqlite").string();
    std::vector<std::string> tables;
    {
        auto raw = Database::open(path);
        // The first migration alone, with the version set to 1 and a row in two tables, recreates
        // a file from before the indexes.
        ASSERT_TRUE(raw->exec(MIGRATIONS[0]));
        ASSERT_TRUE(raw->exec("PRAGMA user_version=1"));
        ASSERT_TRUE(raw->exec("INSERT INTO sessions (started_at, interface_kind, interface_name, is_demo) "
                              "VALUES (1, 'Demo', 'DEMO', 1)"));
        ASSERT_TRUE(raw->exec("INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) "
                              "VALUES (1, 'obd', '7E8', 'P0171', '0171', 'confirmed', 2)"));
        // The only index is SQLite's automatic one for the settings key.
        EXPECT_EQ(names_of(*raw, "index"), std::vector<std::string>{"sqlite_autoindex_settings_1"});
        // Twelve or more lookups scan before the upgrade.
        EXPECT_GE(lookups_by_scan(*raw).size(), 12u);
        tables = names_of(*raw, "table");
    }
    // Opened twice: the first open adds the indexes; the second must find nothing to do and still
    // pass every check.
    for (int open = 0; open < 2; ++open) {
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().message;
        EXPECT_EQ(user_version(*db), 1);
        EXPECT_EQ(lookups_by_scan(*db), std::vector<std::string>{});
        // Only indexes were added; the table list matches the one taken before.
        EXPECT_EQ(names_of(*db, "table"), tables);
        EXPECT_EQ(db->query_int64("SELECT count(*) FROM dtc_records WHERE session_id = 1")->value_or(0), 1);
        // The count of the session list finds its rows through the index, not by a scan.
        auto plan = db->prepare("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM dtc_records WHERE session_id = 1");
        ASSERT_TRUE(plan && *plan->step());
        EXPECT_NE(plan->column_text(3).find(" INDEX "), std::string::npos) << plan->column_text(3);
    }
}

// Commits wait for the disk (synchronous FULL), except while UnsyncedCommits lives, on every
// connection open_database makes.
TEST(DatabaseTest, CommitsWaitForTheDiskExceptUnderUnsyncedCommits) {
    TempDir dir;
    const auto path = (dir / "karvelo.sqlite").string();
    // Checked on two separate opens, since each connection must set the mode itself.
    for (int open = 0; open < 2; ++open) {
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().message;
        const auto synchronous = [&db] { return db->query_int64("PRAGMA synchronous")->value_or(-1); };
        // 2 is SQLite's FULL and 1 its NORMAL.
        EXPECT_EQ(synchronous(), 2);
        {
            const UnsyncedCommits unsynced(*db);
            EXPECT_EQ(synchronous(), 1);
            // A distinct key per pass, so the count of open + 1 also shows the first pass's commit
            // survived reopening.
            ASSERT_TRUE(db->exec("INSERT INTO settings (key, value) VALUES ('k" + std::to_string(open) + "', 'v')"));
        }
        // FULL returns once the guard is destroyed.
        EXPECT_EQ(synchronous(), 2);
        EXPECT_EQ(db->query_int64("SELECT count(*) FROM settings")->value_or(0), open + 1);
    }
}

TEST(DatabaseTest, ReopeningKeepsTheData) {
    TempDir dir;
    const auto path = (dir / "karvelo.sqlite").string();
    {
        auto db = open_database(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute("INSERT INTO settings (key, value) VALUES ('language', 'en')"));
    }
    auto db = open_database(path);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(user_version(*db), 1);
    EXPECT_EQ(db->query_int64("SELECT count(*) FROM settings")->value_or(0), 1);
}

TEST(DatabaseTest, OtherVersionsRunNoMigration) {
    // Version 2 and version -1 are neither migrated nor refused; the files stay without tables.
    for (int version : {2, -1}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const auto path = (dir / "karvelo.sqlite").string();
        {
            auto raw = Database::open(path);
            ASSERT_TRUE(raw->exec("PRAGMA user_version=" + std::to_string(version)));
        }
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().message;
        EXPECT_EQ(user_version(*db), version);
        EXPECT_TRUE(names_of(*db, "table").empty());
    }
}

TEST(DatabaseTest, FailingMigrationRollsBackAndKeepsVersionZero) {
    TempDir dir;
    const auto path = (dir / "karvelo.sqlite").string();
    {
        auto raw = Database::open(path);
        // An existing settings table makes the migration's CREATE fail.
        ASSERT_TRUE(raw->exec("CREATE TABLE settings (x); INSERT INTO settings VALUES (42);"));
    }
    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message, "table settings already exists");
    auto raw = Database::open(path);
    // The whole migration rolled back: the version stays 0, only the old table remains, and its
    // value 42 is intact.
    EXPECT_EQ(user_version(*raw), 0);
    EXPECT_EQ(names_of(*raw, "table"), std::vector<std::string>{"settings"});
    EXPECT_EQ(raw->query_int64("SELECT x FROM settings")->value_or(0), 42);
}

TEST(DatabaseTest, TextFileIsRefusedAndLeftUnchanged) {
    TempDir dir;
    const std::string contents = "this is a plain text file, not a database\n";
    const auto path = dir.write("notes.txt", contents);
    auto db = open_database(path.string());
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message, "file is not a database");
    // The refused file is left byte for byte as it was.
    EXPECT_EQ(read_file(path), contents);
}

TEST(DatabaseTest, CorruptedFileIsRefused) {
    TempDir dir;
    const auto path = dir / "karvelo.sqlite";
    {
        auto db = open_database(path.string());
        ASSERT_TRUE(db);
        // With DELETE journaling, the committed rows sit in the main file once it is closed.
        ASSERT_TRUE(db->exec("PRAGMA journal_mode = DELETE"));
        // 200 rows of 200 bytes, about 40 KB, spread over many pages.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(db->execute("INSERT INTO diag_logs (level, message, created_at) VALUES ('info', ?1, 1)",
                                    {std::string(200, 'x')}));
    }
    // Overwrite the middle of the file: page headers of the log table's pages become garbage.
    std::string bytes = read_file(path);
    // Over 16 KB, so the range from byte 8192 up to the final 4096 bytes is not empty.
    ASSERT_GT(bytes.size(), 16384u);
    // The first 8192 bytes, holding the file header, and the last 4096 bytes are kept, so the file
    // still opens as a database but its inner pages are unreadable.
    for (std::size_t i = 8192; i < bytes.size() - 4096; ++i) bytes[i] = static_cast<char>(0xA5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto db = open_database(path.string());
    ASSERT_FALSE(db);
    // Depending on where reading breaks, either the integrity check fails or SQLite reports a
    // malformed image.
    EXPECT_TRUE(db.error().message.rfind("database integrity check failed: ", 0) == 0 ||
                db.error().message == "database disk image is malformed")
        << db.error().message;
}

TEST(DatabaseTest, OriginalCodingBackupsAreImmutableAndKindIsChecked) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db);
    const char* insert =
        "INSERT INTO coding_backups (address, coding, kind, source, is_demo, created_at) VALUES ('09', 'AB', ?1, 'ecu', 0, 1)";
    auto copy = db->execute(insert, {std::string("copy")});
    ASSERT_FALSE(copy);
    // kind takes only "original" or "profile"; anything else fails the CHECK constraint.
    EXPECT_EQ(copy.error().message, "CHECK constraint failed: kind IN ('original', 'profile')");
    ASSERT_TRUE(db->execute(insert, {std::string("original")}));
    ASSERT_TRUE(db->execute(insert, {std::string("profile")}));
    // Updates and deletes are refused for original rows and allowed for profile rows.
    for (const char* change : {"UPDATE coding_backups SET name = 'x' WHERE kind = ?1",
                               "DELETE FROM coding_backups WHERE kind = ?1"}) {
        auto refused = db->execute(change, {std::string("original")});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "original coding backups are immutable");
        EXPECT_TRUE(db->execute(change, {std::string("profile")}));
    }
}

TEST(DatabaseTest, DeletingASessionCascadesButNotOverAnOriginalBackup) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(
        "INSERT INTO sessions (id, started_at, interface_kind, interface_name, is_demo) VALUES (1, 1, 'Demo', 'DEMO', 1);"
        "INSERT INTO sessions (id, started_at, interface_kind, interface_name, is_demo) VALUES (2, 1, 'Demo', 'DEMO', 1);"
        "INSERT INTO diag_logs (session_id, level, message, created_at) VALUES (1, 'info', 'x', 1);"
        "INSERT INTO coding_backups (session_id, address, coding, kind, source, is_demo, created_at)"
        " VALUES (2, '09', 'AB', 'original', 'ecu', 1, 1);"));
    // Session 1's log row goes with it.
    ASSERT_TRUE(db->execute("DELETE FROM sessions WHERE id = 1"));
    EXPECT_EQ(db->query_int64("SELECT count(*) FROM diag_logs")->value_or(-1), 0);
    // Session 2 holds an original backup. The trigger message shows the cascade would reach that
    // backup, so the whole delete is refused.
    auto refused = db->execute("DELETE FROM sessions WHERE id = 2");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "original coding backups are immutable");
    // Foreign keys are enforced on insert too: there is no session 99.
    auto orphan = db->execute("INSERT INTO diag_logs (session_id, level, message, created_at) VALUES (99, 'info', 'x', 1)");
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
}

TEST(DatabaseTest, BackupCopiesIntoANewFileAndRefusesANonEmptyOne) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("INSERT INTO customers (name, created_at) VALUES ('Arta', 5)"));
    const auto target = dir / "copy.sqlite";
    // The copy opens as a full version-1 database holding the same data.
    ASSERT_TRUE(backup_database(*db, target.string()));
    auto copy = open_database(target.string());
    ASSERT_TRUE(copy);
    EXPECT_EQ(user_version(*copy), 1);
    EXPECT_EQ(copy->query_int64("SELECT created_at FROM customers WHERE name = 'Arta'")->value_or(0), 5);

    const auto occupied = dir.write("occupied.sqlite", "keep me");
    // An existing non-empty target is refused and left untouched.
    EXPECT_FALSE(backup_database(*db, occupied.string()));
    EXPECT_EQ(read_file(occupied), "keep me");
}

TEST(DatabaseTest, ParameterCountMustMatchTheStatement) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db);
    // Too few or too many bound values both fail, and nothing is inserted.
    auto fewer = db->execute("INSERT INTO settings (key, value) VALUES (?1, ?2)", {std::string("language")});
    ASSERT_FALSE(fewer);
    auto more = db->execute("SELECT 1", {std::int64_t{1}});
    ASSERT_FALSE(more);
    EXPECT_EQ(db->query_int64("SELECT count(*) FROM settings")->value_or(-1), 0);
}

// A schema text is compared by what SQLite reads of it: layout, comments and the case of keywords
// and names do not count, quoted text does, to the letter.
TEST(DatabaseTest, SchemaTextIsComparedByWhatSqliteReads) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Equal: layout, comments, and case outside quotes. Unequal: case inside quoted text or a
    // quoted name, joined tokens, "--" starting a comment where "- -" is two minus signs, a
    // doubled quote versus two strings, and spacing inside a bracketed name.
    const Case cases[] = {
        {"CREATE TABLE t (\n    a TEXT NOT NULL, -- note\n    b INTEGER\n)", "create table T(a text not null,b integer)", true},
        {"CHECK (kind IN ('original', 'profile'))", "check(kind in('original','profile'))", true},
        {"a /* gone */ b", "a b", true},
        {"DEFAULT 'x'", "DEFAULT 'X'", false},
        {"\"Name\" TEXT", "\"name\" TEXT", false},
        {"a b", "ab", false},
        {"a - -1", "a --1", false},
        {"DEFAULT 'it''s'", "DEFAULT 'it' 's'", false},
        {"[my col] TEXT", "[my  col] TEXT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(normalised_sql(c.a) == normalised_sql(c.b), c.same) << normalised_sql(c.a) << " | " << normalised_sql(c.b);
    }
}

TEST(DatabaseTest, ANewDatabaseHasTheWorkshopSchemaAndAnotherDoesNot) {
    TempDir dir;
    auto db = open_database((dir / "karvelo.sqlite").string());
    ASSERT_TRUE(db);
    // A freshly created database passes the check.
    EXPECT_TRUE(check_workshop_schema(*db));
    // Any extra object, here a view, fails the check with its kind and name in the message.
    ASSERT_TRUE(db->exec("CREATE VIEW recent AS SELECT * FROM customers"));
    auto checked = check_workshop_schema(*db);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "not a workshop database: unexpected view recent");
}

}  // namespace
}  // namespace karvelo
