// File export and import for the user interface, the data export and the application
// information.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "app/commands/data/data_export.hpp"
#include "app/database/diag_logs.hpp"
#include "app/database/row_json.hpp"
#include "app/database/sessions.hpp"
#include "diag-core/clock.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

using testing::FileSizeLimit;
using testing::read_file;

// Fixture over DataCommandTest that adds a builder for export_write_file arguments.
class FilesTest : public testing::DataCommandTest {
protected:
    // The base64 flag decides whether contents are decoded before the bytes are written.
    json write_args(const std::filesystem::path& path, const std::string& contents, bool base64) {
        return {{"path", path.string()}, {"contents", contents}, {"base64", base64}};
    }
};

// Base64 is decoded only in canonical form, and a refused text leaves the existing file exactly as
// it was.
TEST_F(FilesTest, Base64IsDecodedOnlyInItsCanonicalForm) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
    };
    // The refused texts cover missing padding, a trailing newline, an inner space, non-zero unused
    // bits ("aGl=", "aB=="), surplus padding, padding at the start or in the middle, the URL-safe
    // alphabet, and two padded blocks joined. The empty text writes an empty file.
    const Case cases[] = {
        {"aGk=", "hi"}, {"aGk", nullptr},      {"aGk=\n", nullptr}, {"aG k=", nullptr}, {"aGl=", nullptr},
        {"aA==", "h"},  {"aB==", nullptr},      {"a===", nullptr},   {"=aGk", nullptr}, {"aG=k", nullptr},
        {"", ""},       {"aGk+/w==", "hi>\xFF"}, {"aGk-_w==", nullptr}, {"aGVsbG8=", "hello"}, {"aGVsbG8", nullptr},
        {"aA==aA==", nullptr},
    };
    const auto target = dir_ / "out.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The file is rewritten before every case, so a refusal shows as the contents "previous"
        // staying.
        dir_.write("out.bin", "previous");
        const auto reply = call("export_write_file", write_args(target, c.text, true));
        if (c.bytes) {
            // A successful write answers with an ok value of null.
            EXPECT_TRUE(reply["ok"].is_null()) << reply.dump();
            EXPECT_EQ(read_file(target), c.bytes);
        } else {
            EXPECT_EQ(reply["err"].dump(), R"({"code":"invalid_input","message":"invalid_input"})");
            EXPECT_EQ(read_file(target), "previous");
        }
    }
}

// A bad path is reported even when the contents would also be refused ("!!" is not base64).
// "out.bin" is relative and the second path holds a NUL byte, and neither of them creates a file.
TEST_F(FilesTest, ThePathIsCheckedBeforeTheContents) {
    EXPECT_EQ(code("export_write_file", write_args("out.bin", "!!", true)), "invalid_path");
    // The explicit length 8 keeps the embedded NUL inside the std::string.
    EXPECT_EQ(code("export_write_file", write_args(std::string("/tmp/a\0b", 8), "x", false)), "invalid_path");
    EXPECT_FALSE(std::filesystem::exists("out.bin"));
}

// A shorter write replaces the whole 1000-byte file instead of overwriting only its start, and it
// keeps the file's permission bits. A new file receives non-ASCII text byte for byte.
TEST_F(FilesTest, WritingReplacesALongerFileWholeWithItsPermissions) {
    const auto target = dir_.write("report.csv", std::string(1000, 'x'));
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    ok("export_write_file", write_args(target, "a;b\n", false));
    EXPECT_EQ(read_file(target), "a;b\n");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    ok("export_write_file", write_args(dir_ / "new.txt", "ë", false));
    EXPECT_EQ(read_file(dir_ / "new.txt"), "ë");
    // The folder holds only the three database files and the two written files, so no temporary
    // file was left behind.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal",
                                                         "new.txt", "report.csv"}));
}

// Every writer replaces a link at its target with the new file and never writes through it: the
// file the link names (which may be any file the user can write) keeps its contents.
TEST_F(FilesTest, ALinkAtTheTargetIsReplacedNeverWrittenThrough) {
    std::filesystem::create_directory(dir_ / "reports");
    const auto real = dir_ / "reports" / "latest.csv";
    const auto link = dir_ / "link.csv";
    struct Case {
        const char* command;
        json args;
        std::string first_bytes;  // of the new file at the link's place
    };
    const Case cases[] = {
        {"export_write_file", write_args(link, "new", false), "new"},
        {"data_export", {{"path", link.string()}}, "{"},
        {"db_backup", {{"path", link.string()}}, "SQLite format 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case resets the real file and re-creates the link, because the case before it
        // replaced the link with a regular file.
        dir_.write("reports/latest.csv", "old");
        std::filesystem::remove(link);
        std::filesystem::create_symlink(real, link);
        ok(c.command, c.args);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        // Only a prefix is compared: a JSON export begins with "{" and an SQLite database begins
        // with its header string.
        EXPECT_EQ(read_file(link).substr(0, c.first_bytes.size()), c.first_bytes);
        // The file that the link named still reads "old".
        EXPECT_EQ(read_file(real), "old");
    }
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal",
                                                         "link.csv", "reports"}));
}

// Three failing writes return io_error: one past the size limit, one into a missing folder, and
// one onto a folder. Each leaves the earlier file intact and no temporary file.
TEST_F(FilesTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const auto target = dir_.write("report.pdf", "old report");
    {
        // Inside this block the size limit stops the 4096-byte write before it can finish.
        FileSizeLimit full_disk(64);
        EXPECT_EQ(code("export_write_file", write_args(target, std::string(4096, 'n'), false)), "io_error");
    }
    EXPECT_EQ(read_file(target), "old report");
    EXPECT_EQ(code("export_write_file", write_args(dir_ / "missing" / "x.pdf", "x", false)), "io_error");
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_EQ(code("export_write_file", write_args(dir_ / "folder", "x", false)), "io_error");
    // The listing shows nothing beyond the target, the created folder and the database files.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"folder", "karvelo.sqlite", "karvelo.sqlite-shm",
                                                         "karvelo.sqlite-wal", "report.pdf"}));
}

// All three writers refuse, as invalid_path, the database, its WAL and shared-memory files, a link
// to it, and paths that reach it through "." or "sub/..".
TEST_F(FilesTest, TheLiveDatabaseAndItsCompanionsAreNeverWritten) {
    // A write comes first so that the WAL and shared-memory companions exist.
    ok("settings_set", {{"key", "theme"}, {"value", "dark"}});
    std::filesystem::create_symlink(db_path(), dir_ / "link.sqlite");
    const std::filesystem::path targets[] = {
        db_path(), dir_ / "karvelo.sqlite-wal", dir_ / "karvelo.sqlite-shm", dir_ / "link.sqlite",
        dir_ / "." / "karvelo.sqlite", dir_ / "sub" / ".." / "karvelo.sqlite",
    };
    // "sub" must exist for "sub/.." to resolve to the folder.
    std::filesystem::create_directory(dir_ / "sub");
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(code("export_write_file", write_args(target, "garbage", false)), "invalid_path");
        EXPECT_EQ(code("data_export", {{"path", target.string()}}), "invalid_path");
        EXPECT_EQ(code("db_backup", {{"path", target.string()}}), "invalid_path");
    }
    // The live file is still the one the connection writes to.
    ok("settings_set", {{"key", "theme"}, {"value", "light"}});
    auto reopened = open_database(db_path().string());
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_EQ(reopened->query_int64("SELECT COUNT(*) FROM settings WHERE value = 'light'")->value_or(0), 1);
}

// path_exists is true for anything at the path, including a folder and a dangling link. It is
// false when the path or a parent is missing, or when a parent is a file. A relative path or a NUL
// byte is invalid_path.
TEST_F(FilesTest, PathExistsTellsWhetherASaveWouldReplaceSomething) {
    dir_.write("there.csv", "x");
    std::filesystem::create_directory(dir_ / "folder");
    std::filesystem::create_symlink(dir_ / "nowhere.csv", dir_ / "dangling.csv");
    struct Case {
        std::filesystem::path path;
        bool exists;
    };
    const Case cases[] = {
        {dir_ / "there.csv", true},        {dir_ / "folder", true},           {dir_ / "dangling.csv", true},
        {dir_ / "missing.csv", false},     {dir_ / "missing" / "a.csv", false}, {dir_ / "there.csv" / "a.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(call("path_exists", {{"path", c.path.string()}}), json({{"ok", c.exists}}));
    }
    EXPECT_EQ(code("path_exists", {{"path", "there.csv"}}), "invalid_path");
    EXPECT_EQ(code("path_exists", {{"path", std::string("/tmp/a\0b", 8)}}), "invalid_path");
    // Asking never alters the file.
    EXPECT_EQ(read_file(dir_ / "there.csv"), "x");
}

// Import reads at most 5242880 bytes (5 MiB): exactly that size reads back, and one byte more is
// value_too_large. A byte-order mark is kept, an empty file reads as "", and invalid UTF-8 is
// io_error with the decoder's message.
TEST_F(FilesTest, ImportReadsUpToTheLimitAsUtf8Text) {
    struct Case {
        std::string contents;
        const char* code;     // nullptr: read back
        const char* message;  // for io_error
    };
    const Case cases[] = {
        {std::string(5242880, 'a'), nullptr, nullptr},
        {std::string(5242881, 'a'), "value_too_large", nullptr},
        {"\xEF\xBB\xBF{\"format\":\"karvelo.coding.v1\"}", nullptr, nullptr},  // the byte-order mark stays
        {"", nullptr, nullptr},
        {"ok\xFF", "io_error", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        // The trace uses the size because the contents can be 5 MiB.
        SCOPED_TRACE(c.contents.size());
        const auto file = dir_.write("in.txt", c.contents);
        const auto reply = call("import_read_file", {{"path", file.string()}});
        if (!c.code) {
            EXPECT_EQ(reply["ok"], c.contents);
        } else {
            EXPECT_EQ(reply["err"]["code"], c.code);
            if (c.message) {
                EXPECT_EQ(reply["err"]["message"], c.message);
            }
        }
    }
}

// A write replaces the file at the path; a device node or a named pipe there must not be replaced
// (as root, a serial port or disk node would be gone), directly or through a link.
TEST_F(FilesTest, WritersLeaveDevicesAndPipesAsTheyAre) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir_ / "pipe", dir_ / "link-to-pipe");
    std::vector<std::filesystem::path> targets{dir_ / "pipe", dir_ / "link-to-pipe"};
    // A character device like /dev/null; making one needs the right to (root, as a rule).
    if (::mknod((dir_ / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) targets.push_back(dir_ / "device");
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(code("export_write_file", write_args(target, "x", false)), "invalid_path");
        EXPECT_EQ(code("data_export", {{"path", target.string()}}), "invalid_path");
        EXPECT_EQ(code("db_backup", {{"path", target.string()}}), "invalid_path");
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link-to-pipe"));
    // The device case exists only when mknod succeeded, which is what makes three targets.
    if (targets.size() == 3) {
        ASSERT_EQ(::lstat((dir_ / "device").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(folder_names().size(), targets.size() + 3);  // the three database files, nothing else
}

// Import refuses a pipe and a character device with "not a regular file", returns the OS message
// for a folder or a missing file, and treats a relative path as invalid_path.
TEST_F(FilesTest, ImportRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder");
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
    const Case cases[] = {
        {dir_ / "pipe", "not a regular file"},  // would block until a writer came
        {"/dev/zero", "not a regular file"},    // would never end
        {dir_ / "folder", "Is a directory (os error 21)"},
        {dir_ / "missing.txt", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(call("import_read_file", {{"path", c.path.string()}})["err"].dump(),
                  json({{"code", "io_error"}, {"message", c.message}}).dump());
    }
    EXPECT_EQ(code("import_read_file", {{"path", "in.txt"}}), "invalid_path");
}

// The clock stands at t while rows are created, so every created_at is 1700000000000. It then
// moves to 1700000000999, so exported_at can be told apart. Tables and keys are sorted, with
// two-space indentation.
TEST_F(FilesTest, DataExportMatchesTheGoldenFile) {
    std::int64_t t = 1700000000000;
    ScopedWallClock clock([&t] { return t; });
    const auto customer = ok("customer_save", {{"customer", {{"name", "Ana \"Quote\" \\ \u00EB\U0001F697"},
                                                              {"notes", "line\nnext\ttab\x01\x1F\x7F"}}}});
    // The mileage is 2^53 + 1, which a double cannot hold, so the exact digits in the golden file
    // show it passes through as an integer. sources is stored and exported as JSON text.
    ok("vehicle_save", {{"vehicle", {{"customer_id", customer}, {"vin", "WVWZZZ1KZAW000001"}, {"make", "VW"},
                                      {"mileage", 9007199254740993LL}, {"sources", {{"vin", "ecu"}}}}}});
    const auto session = *insert_session(*state().db(), 1, "Demo", "DEMO", "", true);
    // The data column stays a JSON string in the export and is not nested.
    exec("INSERT INTO ecu_inventory (session_id, address, data, created_at) VALUES (" + std::to_string(session) +
         ", '09', '{\"address\":\"09\"}', 5)");
    ok("adapter_profile_save", {{"name", "Bench"}, {"kind", "demo"}, {"port", ""}, {"baud", 38400}});
    ok("settings_set", {{"key", "theme"}, {"value", "dark"}});  // not exported
    insert_diag_log(*state().db(), session, "info", "connected");  // not exported
    t = 1700000000999;
    const auto target = dir_ / "export.json";
    EXPECT_TRUE(ok("data_export", {{"path", target.string()}}).is_null());
    // The golden text is split so that raw UTF-8 and DEL bytes can sit between the raw-string
    // pieces.
    const std::string golden = R"({
  "adaptation_changes": [],
  "adapter_profiles": [
    {
      "baud": 38400,
      "created_at": 1700000000000,
      "id": 1,
      "kind": "demo",
      "name": "Bench",
      "port": ""
    }
  ],
  "coding_backups": [],
  "coding_changes": [],
  "customers": [
    {
      "created_at": 1700000000000,
      "email": "",
      "id": 1,
      "name": "Ana \"Quote\" \\ )" "\xC3\xAB\xF0\x9F\x9A\x97" R"(",
      "notes": "line\nnext\ttab\u0001\u001f)" "\x7F" R"(",
      "phone": ""
    }
  ],
  "dtc_records": [],
  "ecu_inventory": [
    {
      "address": "09",
      "created_at": 5,
      "data": "{\"address\":\"09\"}",
      "id": 1,
      "session_id": 1
    }
  ],
  "exported_at": 1700000000999,
  "imported_datasets": [],
  "reports": [],
  "service_operations": [],
  "sessions": [
    {
      "ended_at": null,
      "id": 1,
      "interface_kind": "Demo",
      "interface_name": "DEMO",
      "is_demo": 1,
      "notes": "",
      "protocol": "",
      "started_at": 1700000000000,
      "vehicle_id": 1,
      "vin": ""
    }
  ],
  "vehicles": [
    {
      "created_at": 1700000000000,
      "customer_id": 1,
      "engine_code": "",
      "engine_type": "",
      "fuel_type": "",
      "generation": "",
      "id": 1,
      "is_demo": 0,
      "make": "VW",
      "mileage": 9007199254740993,
      "model": "",
      "model_year": "",
      "notes": "",
      "registration": "",
      "sources": "{\"vin\":\"ecu\"}",
      "transmission": "",
      "updated_at": 1700000000000,
      "vin": "WVWZZZ1KZAW000001"
    }
  ]
})";
    EXPECT_EQ(read_file(target), golden);
}

// The export is written as it is read; its bytes are those of the whole document built in memory
// and written at once, over several chunks and with every kind of stored value.
TEST_F(FilesTest, TheStreamedExportHasTheBytesOfTheWholeDocument) {
    ScopedWallClock clock([] { return std::int64_t{1700000000123}; });
    // Inserts 6000 report rows whose extra untyped column cycles by i % 6 through a real, a blob,
    // 9e999 (an overflowing real), text cast from non-UTF-8 bytes, the minimum 64-bit integer and
    // 0.1. The paths carry quotes, a backslash, control characters and multibyte text, and one
    // customer has an empty name.
    exec(R"sql(
ALTER TABLE reports ADD COLUMN extra;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
INSERT INTO reports (session_id, language, format, file_path, created_at, extra)
SELECT NULL, 'sq', 'pdf', printf('/tmp/r%d "q" \ ', i) || char(1, 8, 9, 10, 12, 13, 31, 127) || 'ë🚗', i,
       CASE i % 6 WHEN 0 THEN 1.5 WHEN 1 THEN X'00FF10' WHEN 2 THEN 9e999 WHEN 3 THEN CAST(X'41FF42' AS TEXT)
                  WHEN 4 THEN -9223372036854775808 ELSE 0.1 END
FROM n;
INSERT INTO customers (name, created_at) VALUES ('', 0);
)sql");
    nlohmann::json whole = nlohmann::json::object();
    // The reference document uses the same per-table query and dump(2), and the streamed file must
    // match it byte for byte.
    for (const char* table : EXPORT_TABLES) whole[table] = *query_json(*state().db(), std::string("SELECT * FROM ") + table);
    whole["exported_at"] = 1700000000123;
    const auto target = dir_ / "export.json";
    ok("data_export", {{"path", target.string()}});
    const std::string written = read_file(target);
    // 1u << 20 is 1 MiB.
    EXPECT_GT(written.size(), 1u << 20);  // more than one chunk of the writer
    EXPECT_TRUE(written == whole.dump(2)) << "the streamed export differs from the whole document";
}

// Three failures each return their own code and leave the earlier export untouched with no
// temporary file: a missing table gives database_error with SQLite's message, a non-UTF-8 column
// name gives internal_error, and the size limit gives io_error.
TEST_F(FilesTest, AFailedDataExportWritesNothing) {
    const auto target = dir_.write("export.json", "earlier export");
    // A table that cannot be read.
    exec("DROP TABLE reports");
    EXPECT_EQ(call("data_export", {{"path", target.string()}})["err"].dump(),
              R"({"code":"database_error","message":"no such table: reports"})");
    exec("CREATE TABLE reports (id INTEGER PRIMARY KEY)");
    // Text that cannot be written as JSON: a column name that is not UTF-8.
    exec("ALTER TABLE reports ADD COLUMN \"x\xFF\" TEXT; INSERT INTO reports (id) VALUES (1);");
    EXPECT_EQ(code("data_export", {{"path", target.string()}}), "internal_error");
    exec("DROP TABLE reports; CREATE TABLE reports (id INTEGER PRIMARY KEY)");
    // A disk that fills up during the write.
    {
        FileSizeLimit full_disk(100);
        EXPECT_EQ(code("data_export", {{"path", target.string()}}), "io_error");
    }
    EXPECT_EQ(read_file(target), "earlier export");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"export.json", "karvelo.sqlite", "karvelo.sqlite-shm",
                                                         "karvelo.sqlite-wal"}));
    // After the table is rebuilt, the export succeeds with an empty reports list.
    ok("data_export", {{"path", target.string()}});
    EXPECT_EQ(json::parse(read_file(target))["reports"], json::array());
}

// The whole app_info object is compared as dumped, including db_path, which is the fixture's
// database.
TEST_F(FilesTest, AppInfo) {
    EXPECT_EQ(ok("app_info").dump(), json({{"arch", "x86_64"},
                                           {"db_path", db_path().string()},
                                           {"debug", false},
                                           {"os", "linux"},
                                           {"version", "0.2.2"}})
                                         .dump());
}

}  // namespace
}  // namespace karvelo
