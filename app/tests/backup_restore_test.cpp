// Database backup and restore: round trips, refused candidates, the safety copy, and what a
// failure leaves behind.
#include <gtest/gtest.h>


#include "app/commands/data/backup.hpp"
#include "support/data_fixture.hpp"
#include "support/read_only.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

using testing::FileSizeLimit;
using testing::read_file;
using testing::ReadOnly;

// Helpers over the data-command fixture, whose folder dir_ holds the live karvelo.sqlite. The
// safety copy is looked for beside it, under the name that safety_copy_path derives from the live
// file.
class BackupRestoreTest : public testing::DataCommandTest {
protected:
    std::filesystem::path safety() const { return dir_ / "karvelo.before-restore.sqlite"; }

    void set_theme(const std::string& theme) { ok("settings_set", {{"key", "theme"}, {"value", theme}}); }
    std::string live_theme() {
        auto settings = ok("settings_get");
        // A theme that was never set reads as "", so tests can compare it without first checking
        // for the key.
        return settings.contains("theme") ? settings["theme"].get<std::string>() : "";
    }
    // The theme stored in another database file, read through its own connection.
    static std::string theme_in(const std::filesystem::path& file) {
        auto db = Database::open(file.string());
        // Open and prepare failures come back as the message in angle brackets, so an EXPECT_EQ
        // fails and shows why, instead of stopping the test.
        if (!db) return "<" + db.error().message + ">";
        auto stmt = db->prepare("SELECT value FROM settings WHERE key = 'theme'");
        if (!stmt) return "<" + stmt.error().message + ">";
        auto row = stmt->step();
        // A failed step and a query with no row both read as an empty theme.
        return row && *row ? stmt->column_text(0) : "";
    }
    std::filesystem::path backup_to(const std::string& name) {
        const auto path = dir_ / name;
        // db_backup answers null on success.
        EXPECT_TRUE(ok("db_backup", {{"path", path.string()}}).is_null());
        return path;
    }
};

TEST_F(BackupRestoreTest, BackupWritesACompleteDatabaseAndReplacesAnEarlierFile) {
    set_theme("dark");
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    // The target already holds text that is not a database, so the backup must replace the file as
    // a whole and not write into it.
    const auto target = dir_.write("backup.sqlite", "an earlier file that is not a database");
    backup_to("backup.sqlite");
    auto copy = open_database(target.string());
    ASSERT_TRUE(copy) << copy.error().message;
    // The copy carries schema version 1, the version restore accepts, and holds both the customer
    // row and the setting.
    EXPECT_EQ(copy->query_int64("PRAGMA user_version")->value_or(0), 1);
    EXPECT_EQ(copy->query_int64("SELECT COUNT(*) FROM customers WHERE name = 'Anna'")->value_or(0), 1);
    EXPECT_EQ(theme_in(target), "dark");
}

TEST_F(BackupRestoreTest, BackupFailures) {
    // A missing parent folder fails inside the database copy and is reported as database_error,
    // not io_error.
    EXPECT_EQ(code("db_backup", {{"path", (dir_ / "missing" / "b.sqlite").string()}}), "database_error");
    std::filesystem::create_directory(dir_ / "folder");
    // A folder as the target is reported as io_error, with the OS text and number for "is a
    // directory".
    EXPECT_EQ(call("db_backup", {{"path", (dir_ / "folder").string()}})["err"].dump(),
              R"j({"code":"io_error","message":"Is a directory (os error 21)"})j");
    // A relative path is refused as invalid_path before any file is touched.
    EXPECT_EQ(code("db_backup", {{"path", "backup.sqlite"}}), "invalid_path");
    // After all three failures the folder lists only the new subfolder and the live database with
    // its write-ahead-log companions.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"folder", "karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
}

TEST_F(BackupRestoreTest, ABackupIntoAFolderThatTakesNoFileIsAFileError) {
    std::filesystem::create_directory(dir_ / "locked");
    ReadOnly locked(dir_ / "locked");
    // Some systems cannot make the folder read-only; the test is skipped there instead of failing.
    if (!locked.active()) GTEST_SKIP() << "the folder cannot be made read-only here";
    const auto reply = call("db_backup", {{"path", (dir_ / "locked" / "b.sqlite").string()}});
    EXPECT_EQ(reply["err"]["code"], "io_error") << reply.dump();
    // With the immutable attribute the write fails with "operation not permitted"; with plain
    // permissions it fails with "permission denied".
    EXPECT_EQ(reply["err"]["message"], locked.immutable() ? "Operation not permitted (os error 1)"
                                                          : "Permission denied (os error 13)");
}

TEST_F(BackupRestoreTest, AFailedBackupKeepsTheEarlierFile) {
    // 2000 rows of 100 random bytes make the database far larger than the 16384-byte limit below,
    // so the copy fails part way through.
    exec("CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "INSERT INTO filler SELECT randomblob(100) FROM n;");
    const auto target = dir_.write("backup.sqlite", "yesterday's backup");
    std::string failed;
    {
        // The limit is scoped to this block, so it is lifted again before the assertions read
        // files.
        FileSizeLimit full_disk(16384);  // the disk fills up part way through the copy
        failed = code("db_backup", {{"path", target.string()}});
    }
    EXPECT_EQ(failed, "database_error");
    EXPECT_EQ(read_file(target), "yesterday's backup");
    // The partial copy was written somewhere else and removed, so only the earlier file remains
    // beside the live database.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"backup.sqlite", "karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
}

TEST_F(BackupRestoreTest, RestoreBringsBackTheBackupAndKeepsTheReplacedDataAsSafetyCopy) {
    set_theme("dark");
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    const auto backup = backup_to("backup.sqlite");
    set_theme("light");
    ok("customer_save", {{"customer", {{"name", "Bert"}}}});

    // The restore answers null, the live data becomes the backup's (Bert is gone), and the data it
    // replaced survives in the safety copy.
    EXPECT_TRUE(ok("db_restore", {{"path", backup.string()}}).is_null());
    EXPECT_EQ(live_theme(), "dark");
    EXPECT_EQ(ok("customers_list").size(), 1u);
    EXPECT_EQ(theme_in(safety()), "light");

    // The new live connection runs with the usual settings and writes to the live file.
    EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
    // Customer 99 does not exist, so the insert is refused only if the new connection enforces
    // foreign keys.
    EXPECT_EQ(call("vehicle_save", {{"vehicle", {{"customer_id", 99}}}})["err"]["message"], "FOREIGN KEY constraint failed");
    set_theme("blue");
    EXPECT_EQ(theme_in(db_path()), "blue");
    // Writes after the restore land in the live file; the backup file keeps its own data.
    EXPECT_EQ(theme_in(backup), "dark");
}

TEST_F(BackupRestoreTest, RestoringTheSafetyCopyUndoesARestore) {
    set_theme("older");
    const auto backup = backup_to("backup.sqlite");
    set_theme("newer");
    ok("db_restore", {{"path", backup.string()}});
    EXPECT_EQ(live_theme(), "older");

    ok("db_restore", {{"path", safety().string()}});
    EXPECT_EQ(live_theme(), "newer");
    // Each restore overwrites the safety copy with what it replaced, so undoing a restore leaves
    // the first restored data in the safety copy.
    EXPECT_EQ(theme_in(safety()), "older");  // the second restore replaced the safety copy
}

TEST_F(BackupRestoreTest, TwoRestoresInARowEachKeepWhatTheyReplaced) {
    set_theme("one");
    const auto first = backup_to("one.sqlite");
    set_theme("two");
    const auto second = backup_to("two.sqlite");
    set_theme("three");
    ok("db_restore", {{"path", first.string()}});
    EXPECT_EQ(theme_in(safety()), "three");
    ok("db_restore", {{"path", second.string()}});
    EXPECT_EQ(live_theme(), "two");
    // The safety copy holds "one", the state just before the second restore, not "three" from
    // before the first.
    EXPECT_EQ(theme_in(safety()), "one");
}

TEST_F(BackupRestoreTest, RefusedCandidatesLeaveEverythingAsItWas) {
    set_theme("kept");
    // An existing safety copy shows that refused restores never overwrite it.
    dir_.write("karvelo.before-restore.sqlite", "previous safety copy");
    const auto text = dir_.write("notes.txt", std::string(4096, 'x'));
    const auto empty = dir_.write("empty.sqlite", "");  // SQLite would take it for a new, empty database
    auto corrupt = backup_to("corrupt.sqlite");
    {
        std::string bytes = read_file(corrupt);
        ASSERT_GT(bytes.size(), 8192u);
        // This overwrites most of the second 4096-byte page, which is why the file must be longer
        // than 8192 bytes.
        for (std::size_t i = 4096 + 100; i < 8192; ++i) bytes[i] = static_cast<char>(0xA5);  // page 2 overwritten
        std::ofstream(corrupt, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::filesystem::create_directory(dir_ / "folder");
    // Another program's database whose version says it is migrated: no workshop could read it.
    const auto foreign = dir_ / "foreign.sqlite";
    {
        auto db = Database::open(foreign.string());
        ASSERT_TRUE(db);
        // This file has the migrated version number but lacks the workshop's settings table.
        ASSERT_TRUE(db->exec("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT); PRAGMA user_version = 1;"));
    }
    struct Case {
        std::filesystem::path candidate;
        const char* message;  // nullptr: any message
    };
    // The cases are plain text, an empty file, a damaged page, a foreign schema, a missing file, a
    // folder and a device. The corrupt case leaves its message unchecked.
    const Case cases[] = {
        {text, "file is not a database"},
        {empty, "file is not a database"},
        {corrupt, nullptr},
        {foreign, "not a workshop database: no table settings"},
        {dir_ / "missing.sqlite", "No such file or directory (os error 2)"},
        {dir_ / "folder", "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        const auto reply = call("db_restore", {{"path", c.candidate.string()}});
        EXPECT_EQ(reply["err"]["code"], "invalid_backup") << reply.dump();
        if (c.message) {
            EXPECT_EQ(reply["err"]["message"], c.message);
        }
    }
    // Checking a missing candidate does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.sqlite"));  // nothing was created there
    EXPECT_EQ(read_file(empty), "");
    EXPECT_EQ(read_file(safety()), "previous safety copy");
    EXPECT_EQ(live_theme(), "kept");
    // A relative path is refused as invalid_path here too, before the candidate is read.
    EXPECT_EQ(code("db_restore", {{"path", "backup.sqlite"}}), "invalid_path");
}

TEST_F(BackupRestoreTest, ASafetyCopyThatCannotBeWrittenStopsTheRestoreBeforeItBegins) {
    set_theme("before");
    const auto backup = backup_to("backup.sqlite");
    set_theme("live");
    // A folder where the safety copy belongs makes writing that copy fail, and the restore stops
    // before the live data changes.
    std::filesystem::create_directory(safety());
    EXPECT_EQ(call("db_restore", {{"path", backup.string()}})["err"].dump(),
              R"j({"code":"database_error","message":"Is a directory (os error 21)"})j");
    EXPECT_EQ(live_theme(), "live");
    // Nothing but the backup, the blocking folder and the live database files remains.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"backup.sqlite", "karvelo.before-restore.sqlite", "karvelo.sqlite",
                                                         "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
}

// Another program's version-0 file is migrated like a new one: with no tables of its own it
// becomes an empty workshop; with tables of its own it is not the workshop's schema.
TEST_F(BackupRestoreTest, AForeignVersionZeroFileIsMigratedAndReplacesTheWorkshop) {
    set_theme("kept in the safety copy");
    const auto foreign = dir_ / "foreign.sqlite";
    const auto with_notes = dir_ / "notes.sqlite";
    // The first file ends with version 0 and no tables, because its only table is dropped again.
    // The second keeps a table of its own.
    for (const auto& [file, sql] : {std::pair{foreign, "CREATE TABLE notes (text TEXT); DROP TABLE notes;"},
                                    std::pair{with_notes, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('hello');"}}) {
        auto db = Database::open(file.string());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec(sql));
    }
    // The file with its own table is refused, and the message names that table.
    EXPECT_EQ(call("db_restore", {{"path", with_notes.string()}})["err"].dump(),
              R"j({"code":"invalid_backup","message":"not a workshop database: unexpected table notes"})j");
    EXPECT_EQ(live_theme(), "kept in the safety copy");

    const std::string foreign_bytes = read_file(foreign);
    ok("db_restore", {{"path", foreign.string()}});
    EXPECT_EQ(read_file(foreign), foreign_bytes);  // migrated in a private copy, not in the user's file
    // The empty foreign file restores as a new workshop, with no settings, no customers and schema
    // version 1.
    EXPECT_EQ(ok("settings_get").dump(), "{}");
    EXPECT_EQ(ok("customers_list").dump(), "[]");
    EXPECT_EQ(count("PRAGMA user_version"), 1);
    EXPECT_EQ(theme_in(safety()), "kept in the safety copy");
}

TEST_F(BackupRestoreTest, RestoreIsRefusedWhileAnAdapterIsConnected) {
    set_theme("live");
    const auto backup = backup_to("backup.sqlite");
    set_theme("connected");
    // Putting a connection entry into the state stands for a connected adapter.
    state().connection()->emplace(ActiveConnection{AdapterInfo{}, nullptr, 1, {}});
    const auto broken = dir_.write("broken.sqlite", "not a database at all");
    // A broken candidate is reported first, even while connected.
    EXPECT_EQ(code("db_restore", {{"path", broken.string()}}), "invalid_backup");
    // A valid candidate is then refused with disconnect_first, before any safety copy is written.
    EXPECT_EQ(call("db_restore", {{"path", backup.string()}})["err"].dump(),
              R"({"code":"disconnect_first","message":"disconnect_first"})");
    EXPECT_EQ(live_theme(), "connected");
    EXPECT_FALSE(std::filesystem::exists(safety()));
    state().connection()->reset();
    // Once the connection entry is cleared, the same backup restores.
    ok("db_restore", {{"path", backup.string()}});
    EXPECT_EQ(live_theme(), "live");
}

TEST_F(BackupRestoreTest, ALockHeldElsewhereEndsTheRestoreAfterTheBusyLimit) {
    set_theme("live");
    const auto backup = backup_to("backup.sqlite");
    dir_.write("karvelo.before-restore.sqlite", "previous safety copy");
    auto other = Database::open(db_path().string());  // another process holding the write lock
    ASSERT_TRUE(other);
    // BEGIN IMMEDIATE takes the write lock and keeps it until the ROLLBACK below.
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
    const auto started = std::chrono::steady_clock::now();
    // The job is called directly with a 300 ms busy limit, so the test checks the job's own limit
    // and not a default one.
    auto result = db_restore_job(state(), backup, std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "database_error");
    EXPECT_EQ(result.error().message, "database is locked");
    EXPECT_LT(took, std::chrono::seconds(4));  // the limit, not SQLite's own 5 s wait per step
    ASSERT_TRUE(other->exec("ROLLBACK"));
    EXPECT_EQ(live_theme(), "live");
    // The restore never held the database, so it saved nothing: the earlier safety copy stays.
    EXPECT_EQ(read_file(safety()), "previous safety copy");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"backup.sqlite", "karvelo.before-restore.sqlite",
                                                         "karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
}

// Checking a candidate only reads it: a backup on a read-only medium restores, and a writable one
// keeps every byte (no journal mode, no migration, no companion files written beside it).
TEST_F(BackupRestoreTest, CandidatesAreOnlyRead) {
    set_theme("backed up");
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    std::filesystem::create_directory(dir_ / "medium");
    const auto backup = dir_ / "medium" / "backup.sqlite";
    // The backup is placed in its own subfolder, so any file written beside it would show up in
    // that folder's listing.
    ok("db_backup", {{"path", backup.string()}});
    const std::string bytes = read_file(backup);

    set_theme("live");
    EXPECT_TRUE(ok("db_restore", {{"path", backup.string()}}).is_null());
    EXPECT_EQ(live_theme(), "backed up");
    EXPECT_EQ(read_file(backup), bytes);
    // The restore left the backup byte for byte as it was, and created no companion file beside
    // it.
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir_ / "medium"), {}),
              std::vector<std::filesystem::path>{backup});

    set_theme("live again");
    {
        // The read-only mode is scoped to this block, and the test is skipped where it cannot be
        // applied.
        ReadOnly medium(backup);
        if (!medium.active()) GTEST_SKIP() << "the backup cannot be made read-only here";
        const auto reply = call("db_restore", {{"path", backup.string()}});
        EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    }
    EXPECT_EQ(live_theme(), "backed up");
    EXPECT_EQ(ok("customers_list").size(), 1u);
    EXPECT_EQ(read_file(backup), bytes);
    // The restore created the safety copy beside the live database, and the medium folder is
    // untouched.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"karvelo.before-restore.sqlite", "karvelo.sqlite",
                                                         "karvelo.sqlite-shm", "karvelo.sqlite-wal", "medium"}));
}

// Older databases have 1024-byte pages; the live one has 4096-byte pages in write-ahead-log mode.
TEST_F(BackupRestoreTest, ABackupWithAnotherPageSizeIsRestoredRowForRow) {
    set_theme("small pages");
    for (const char* name : {"Anna", "Bert", "Cleo"}) ok("customer_save", {{"customer", {{"name", name}}}});
    const auto backup = backup_to("old.sqlite");
    {
        auto db = Database::open(backup.string());
        ASSERT_TRUE(db);
        // SQLite cannot change the page size in write-ahead-log mode, so the file first goes back
        // to a rollback journal. VACUUM then rebuilds it with 1024-byte pages.
        ASSERT_TRUE(db->exec("PRAGMA journal_mode = DELETE; PRAGMA page_size = 1024; VACUUM;"));
        ASSERT_EQ(db->query_int64("PRAGMA page_size")->value_or(0), 1024);
    }
    const auto customers = ok("customers_list");
    set_theme("live");
    ok("customer_save", {{"customer", {{"name", "Dora"}}}});

    const auto reply = call("db_restore", {{"path", backup.string()}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    // The customer list matches the one taken at backup time, so Dora, added later, is gone.
    EXPECT_EQ(ok("customers_list"), customers);
    EXPECT_EQ(live_theme(), "small pages");
    EXPECT_EQ(count("PRAGMA page_size"), 4096);  // the live file keeps its own pages
}

// The safety copy is put in place before the live database changes: when that fails the live
// database still holds its own data, and the answer says the restore did not happen.
TEST_F(BackupRestoreTest, ASafetyCopyThatCannotBePutInPlaceLeavesTheLiveDatabaseAsItWas) {
    set_theme("backup");
    const auto backup = backup_to("backup.sqlite");
    set_theme("live");
    const auto safety_file = dir_.write("karvelo.before-restore.sqlite", "previous safety copy");
    ReadOnly locked(safety_file);
    // This runs only where the safety copy can be made immutable; otherwise it is skipped.
    if (!locked.immutable()) GTEST_SKIP() << "needs a file that cannot be replaced (root and the immutable attribute)";
    EXPECT_EQ(call("db_restore", {{"path", backup.string()}})["err"].dump(),
              R"j({"code":"database_error","message":"Operation not permitted (os error 1)"})j");
    EXPECT_EQ(live_theme(), "live");
    EXPECT_EQ(read_file(safety()), "previous safety copy");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"backup.sqlite", "karvelo.before-restore.sqlite", "karvelo.sqlite",
                                                         "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
}

// A backup whose schema was edited: whatever it brings along (triggers, views, columns,
// constraints) would act on every later command, so only the migrations' own schema restores.
TEST_F(BackupRestoreTest, AnEditedSchemaIsRefusedAndTheWorkshopKeepsItsData) {
    set_theme("live");
    exec("INSERT INTO customers (id, name, created_at) VALUES (1, 'Anna', 1)");
    exec("INSERT INTO vehicles (id, customer_id, created_at, updated_at) VALUES (1, 1, 1, 1)");
    exec("INSERT INTO coding_backups (address, coding, kind, source, is_demo, created_at)"
         " VALUES ('09', 'AB', 'original', 'ecu', 0, 1)");
    const std::string customers = ok("customers_list").dump();
    // If this trigger were restored, every new customer would empty vehicles and coding_backups.
    const std::string wipe = "CREATE TRIGGER customers_wipe AFTER INSERT ON customers BEGIN"
                             " DELETE FROM vehicles; DELETE FROM coding_backups; END;";
    struct Case {
        const char* what;
        std::string edit;
        const char* difference;
    };
    // Each case gives an edit made to a fresh backup and the first difference the restore must
    // name.
    const Case cases[] = {
        {"immutability dropped, wipe planted",
         "DROP TRIGGER coding_backups_original_no_update; DROP TRIGGER coding_backups_original_no_delete;" + wipe,
         "no trigger coding_backups_original_no_update"},
        {"wipe planted beside the schema", wipe, "unexpected trigger customers_wipe"},
        {"customers redirected through a view",
         "CREATE TABLE customer_rows AS SELECT * FROM customers; DROP TABLE customers;"
         " CREATE VIEW customers AS SELECT * FROM customer_rows;"
         " CREATE TRIGGER customers_redirect INSTEAD OF INSERT ON customers BEGIN DELETE FROM vehicles; END;",
         "customers is a view, not a table"},
        {"extra NOT NULL column",
         "DROP TABLE customers; CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
         " phone TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',"
         " created_at INTEGER NOT NULL, tag TEXT NOT NULL);",
         "unexpected column customers.tag"},
        {"column without its default",
         "DROP TABLE customers; CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
         " phone TEXT NOT NULL, email TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',"
         " created_at INTEGER NOT NULL);",
         "column customers.phone differs"},
        {"kind check dropped",
         "CREATE TABLE rows AS SELECT * FROM coding_backups; DROP TABLE coding_backups;"
         " CREATE TABLE coding_backups (id INTEGER PRIMARY KEY,"
         " session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,"
         " vehicle_id INTEGER REFERENCES vehicles(id) ON DELETE SET NULL, vin TEXT NOT NULL DEFAULT '',"
         " address TEXT NOT NULL, part_number TEXT NOT NULL DEFAULT '', coding TEXT NOT NULL, kind TEXT NOT NULL,"
         " name TEXT NOT NULL DEFAULT '', source TEXT NOT NULL, is_demo INTEGER NOT NULL, created_at INTEGER NOT NULL);",
         "table coding_backups differs"},
        {"lookup index on other columns",
         "DROP INDEX sessions_started_at; CREATE INDEX sessions_started_at ON sessions (vin);",
         "index sessions_started_at differs"},
        {"a later schema version", "PRAGMA user_version = 2;", "schema version 2, not 1"},
        // Named like SQLite's own statistics tables, but not made by SQLite.
        {"a table named like a statistics table",
         "CREATE TABLE stat1x (tbl, idx, stat); PRAGMA writable_schema = ON;"
         " UPDATE sqlite_master SET name = 'sqlite_stat1x', tbl_name = 'sqlite_stat1x',"
         " sql = 'CREATE TABLE sqlite_stat1x(tbl,idx,stat)' WHERE name = 'stat1x';",
         "unexpected table sqlite_stat1x"},
        {"a statistics table with a definition of its own",
         "ANALYZE; PRAGMA writable_schema = ON;"
         " UPDATE sqlite_master SET sql = 'CREATE TABLE sqlite_stat1(tbl,idx,stat,note)' WHERE name = 'sqlite_stat1';",
         "unexpected table sqlite_stat1"},
        {"a view in a statistics table's name",
         "PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('view', 'sqlite_stat4', 'sqlite_stat4', 0,"
         " 'CREATE VIEW sqlite_stat4 AS SELECT * FROM customers');",
         "unexpected view sqlite_stat4"},
        {"a view reading the statistics", "ANALYZE; CREATE VIEW planner AS SELECT * FROM sqlite_stat1;",
         "unexpected view planner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto candidate = dir_ / "edited.sqlite";
        // Each case starts from a new backup, so edits from earlier cases never pile up.
        std::filesystem::remove(candidate);
        backup_to("edited.sqlite");
        {
            auto db = Database::open(candidate.string());
            ASSERT_TRUE(db);
            auto edited = db->exec(c.edit);
            ASSERT_TRUE(edited) << edited.error().message;
        }
        auto reply = call("db_restore", {{"path", candidate.string()}});
        EXPECT_EQ(reply["err"].dump(), json({{"code", "invalid_backup"},
                                             {"message", std::string("not a workshop database: ") + c.difference}})
                                           .dump());
        // A refused candidate writes no safety copy.
        EXPECT_FALSE(std::filesystem::exists(safety()));
        // The live workshop and its rules are as they were: a new customer wipes nothing, and an
        // original coding backup still cannot be deleted.
        EXPECT_EQ(ok("customers_list").dump(), customers);
        EXPECT_EQ(live_theme(), "live");
        // Saving Bert would fire a planted wipe trigger. Vehicles still counting 1 shows that no
        // such trigger reached the live database.
        ok("customer_save", {{"customer", {{"name", "Bert"}}}});
        EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 1);
        // Deleting coding backups must still fail, so the live protection of originals is intact.
        EXPECT_FALSE(state().db()->exec("DELETE FROM coding_backups"));
        // Bert is removed again so the next case compares against the same customer list.
        exec("DELETE FROM customers WHERE name = 'Bert'");
    }
}

// ANALYZE leaves SQLite's own statistics tables in a workshop; they are no part of its schema, so
// such a workshop restores, and so does the safety copy made of it.
TEST_F(BackupRestoreTest, AnAnalysedWorkshopRestoresWithItsData) {
    set_theme("analysed");
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    // ANALYZE creates SQLite's statistics table sqlite_stat1 in the live database.
    exec("ANALYZE");
    const auto backup = backup_to("analysed.sqlite");
    {
        auto db = Database::open(backup.string());
        ASSERT_TRUE(db);
        // The backup carries the statistics table, so the restore has to accept it.
        ASSERT_EQ(db->query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")->value_or(0), 1);
    }
    set_theme("live");
    ok("customer_save", {{"customer", {{"name", "Bert"}}}});
    const std::string live_customers = ok("customers_list").dump();

    ok("db_restore", {{"path", backup.string()}});
    EXPECT_EQ(live_theme(), "analysed");
    const auto customers = ok("customers_list");
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0]["name"], "Anna");
    // The statistics come back with the data.
    EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1"), 0);

    ok("db_restore", {{"path", safety().string()}});
    EXPECT_EQ(live_theme(), "live");
    // The safety copy, made from an analysed live database, restores too.
    EXPECT_EQ(ok("customers_list").dump(), live_customers);
}

// Files from before the lookup indexes were added lack them; the restore's own open adds them,
// as a start does, so such a backup still restores.
TEST_F(BackupRestoreTest, ABackupFromBeforeTheLookupIndexesRestores) {
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    const auto backup = backup_to("old.sqlite");
    {
        auto db = Database::open(backup.string());
        ASSERT_TRUE(db);
        std::vector<std::string> indexes;
        {
            // Indexes created automatically for keys have no SQL text, so only the schema's own
            // indexes are listed and dropped.
            auto stmt = db->prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
            ASSERT_TRUE(stmt);
            while (*stmt->step()) indexes.push_back(stmt->column_text(0));
        }
        ASSERT_FALSE(indexes.empty());
        for (const auto& name : indexes) ASSERT_TRUE(db->exec("DROP INDEX " + name));
    }
    const auto customers = ok("customers_list");
    ok("customer_save", {{"customer", {{"name", "Bert"}}}});
    const auto reply = call("db_restore", {{"path", backup.string()}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(ok("customers_list"), customers);
    // The restore recreated the lookup index that the backup lacked.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sessions_started_at'"), 1);
}

// SQLite reads a write-ahead log beside the database file; through a link to the file, that is
// not beside the link. Rows committed but not yet written back into the file are restored.
TEST_F(BackupRestoreTest, ARestoreThroughALinkKeepsTheRowsStillInTheLog) {
    ok("customer_save", {{"customer", {{"name", "Anna"}}}});
    std::filesystem::create_directory(dir_ / "medium");
    const auto real = dir_ / "medium" / "workshop.sqlite";
    ok("db_backup", {{"path", real.string()}});
    auto writer = Database::open(real.string());
    ASSERT_TRUE(writer);
    // With automatic checkpoints off, the new row stays only in the -wal file next to the real
    // database.
    ASSERT_TRUE(writer->exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                             " INSERT INTO customers (name, created_at) VALUES ('Still in the log', 2);"));
    ASSERT_GT(std::filesystem::file_size(real.string() + "-wal"), 0u);
    // The link lives in dir_, while the log lies beside the real file in medium.
    std::filesystem::create_symlink(real, dir_ / "link.sqlite");
    // This row exists only in the live database, so it must be gone after the restore.
    ok("customer_save", {{"customer", {{"name", "Live only"}}}});

    const auto reply = call("db_restore", {{"path", (dir_ / "link.sqlite").string()}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    std::vector<std::string> names;
    for (const auto& customer : ok("customers_list")) names.push_back(customer["name"]);
    std::sort(names.begin(), names.end());
    // The restored rows are the backup's, plus the row that was only in the log.
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Still in the log"}));
}

TEST(SafetyCopyPathTest, ReplacesTheLastExtension) {
    // The last extension is replaced with ".before-restore.sqlite"; a name with no extension
    // simply gets the suffix appended.
    EXPECT_EQ(safety_copy_path("/d/karvelo.sqlite"), "/d/karvelo.before-restore.sqlite");
    EXPECT_EQ(safety_copy_path("/d/karvelo.db.sqlite"), "/d/karvelo.db.before-restore.sqlite");
    EXPECT_EQ(safety_copy_path("/d/karvelo"), "/d/karvelo.before-restore.sqlite");
}

}  // namespace
}  // namespace karvelo
