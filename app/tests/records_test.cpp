// Coding backups, recordings, reports, adapter profiles and datasets.
#include <gtest/gtest.h>

#include "app/database/sessions.hpp"
#include "diag-core/clock.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// Helpers that build command arguments for the backup, recording and profile tests.
class RecordsTest : public testing::DataCommandTest {
protected:
    // The address, part number and demo flag are fixed, so only the coding and the name vary
    // between cases.
    json profile(const std::string& coding, const std::string& name) {
        return {{"address", "09"}, {"coding", coding}, {"name", name}, {"partNumber", "5Q0937084"}, {"isDemo", true}};
    }
    // startedAt and endedAt are fixed at 1 and 2. Tests override fields where listing order or the
    // session matters.
    json recording(const std::string& data) {
        return {{"name", "idle"}, {"startedAt", 1}, {"endedAt", 2}, {"data", data}};
    }
    // Inserts through SQL with kind 'original', which the later test shows backup_delete refuses.
    // Returns the new row id.
    std::int64_t insert_original() {
        exec("INSERT INTO coding_backups (address, coding, kind, source, is_demo, created_at) "
             "VALUES ('09', 'AA', 'original', 'read_from_ecu', 1, 1)");
        return state().db()->last_insert_rowid();
    }
};

// With the wall clock pinned at 5000, created_at is predictable. "0a 1b" is stored as "0A1B" and "
// Winter  " as "Winter". The listed row's keys come out in byte order, with kind profile and
// source user.
TEST_F(RecordsTest, AProfileBackupStoresTheCanonicalCodingAndTrimmedName) {
    ScopedWallClock clock([] { return std::int64_t{5000}; });
    const auto id = ok("backup_save_profile", profile("0a 1b", "  Winter  "));
    EXPECT_EQ(ok("backups_list").dump(),
              R"([{"address":"09","coding":"0A1B","created_at":5000,"id":)" + id.dump() +
                  R"(,"is_demo":1,"kind":"profile","name":"Winter","part_number":"5Q0937084","session_id":null,)"
                  R"("source":"user","vehicle_id":null,"vin":""}])");
}

TEST_F(RecordsTest, CodingTextRules) {
    struct Case {
        std::string coding;
        const char* stored;   // nullptr: refused
        const char* message;  // the refusal's message
    };
    // 256 hex digits make 128 bytes, the longest coding accepted. Two more digits make 129 bytes
    // and are refused.
    const std::string digits_256(256, 'a');
    // The messages show the order of the checks. Spaces, tabs, newlines, colons and dashes are
    // dropped. Emptiness is checked, then the parity of the remaining bytes, then non-hex bytes,
    // and length last. "AB\r\n" keeps the carriage return, 3 bytes, so it fails parity.
    // "AB\r\nCD\r\n" keeps 6 bytes and fails as non-hex. The 300-byte string ending in "Ga" is
    // even, so it is refused as non-hex, not as too long.
    const Case cases[] = {
        {"0a:1B-2c 3d", "0A1B2C3D", nullptr},
        {"\t0a\n1b", "0A1B", nullptr},
        {"", nullptr, "invalid input: coding is empty"},
        {" - : ", nullptr, "invalid input: coding is empty"},
        {"AB\r\n", nullptr, "invalid input: coding must contain an even number of hex digits"},
        {"AB\r\nCD\r\n", nullptr, "invalid input: coding contains non-hex characters"},
        {"AB\xE2\x80\x93" "CD", nullptr, "invalid input: coding must contain an even number of hex digits"},
        {"AB\xC3\xA9" "CD", nullptr, "invalid input: coding contains non-hex characters"},
        {"ABG", nullptr, "invalid input: coding must contain an even number of hex digits"},
        {digits_256, nullptr, nullptr},
        {digits_256 + "aa", nullptr, "invalid input: coding longer than 128 bytes"},
        {std::string(298, 'a') + "Ga", nullptr, "invalid input: coding contains non-hex characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        const auto reply = call("backup_save_profile", profile(c.coding, "n"));
        if (c.message) {
            EXPECT_EQ(reply["err"].dump(), json({{"code", "invalid_input"}, {"message", c.message}}).dump());
        } else {
            ASSERT_TRUE(reply.contains("ok")) << reply.dump();
            // The 256-digit case has neither a stored value nor a message. It only has to be
            // accepted, and its stored length is checked below.
            if (c.stored) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM coding_backups WHERE coding = '" + std::string(c.stored) + "'"), 1);
            }
        }
    }
    // Of the accepted codings only the 256-digit one is longer than 8 characters ("0A1B2C3D" is
    // exactly 8). The query therefore yields its length, 256.
    EXPECT_EQ(count("SELECT length(coding) FROM coding_backups WHERE length(coding) > 8"), 256);
}

// The name limit counts bytes, not letters. Sixty two-byte letters make 120 bytes and pass; one
// more byte fails. 119 letters plus two trailing spaces fail, so the untrimmed 121 bytes are what
// is measured. Name refusals carry the bare message "invalid_input".
TEST_F(RecordsTest, BackupNameLimitsAndTheCodingIsCheckedFirst) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string name;
        bool accepted;
    };
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += e_acute;  // 120 bytes
    const Case cases[] = {
        {std::string(120, 'n'), true},  {std::string(121, 'n'), false}, {std::string(119, 'n') + "  ", false},
        {sixty, true},                  {sixty + "n", false},          {"   ", false},
        {"\xE3\x80\x80", false},        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = call("backup_save_profile", profile("00", c.name));
        if (c.accepted) EXPECT_TRUE(reply.contains("ok")) << reply.dump();
        else EXPECT_EQ(reply["err"].dump(), R"({"code":"invalid_input","message":"invalid_input"})");
    }
    // With both fields empty the coding's message is returned, so the coding is checked before the
    // name.
    EXPECT_EQ(call("backup_save_profile", profile("", ""))["err"]["message"], "invalid input: coding is empty");
}

// The original is refused with backup_immutable, the profile is deleted, and deleting the unknown
// id 4040 still succeeds. One row, the original, remains.
TEST_F(RecordsTest, OnlyTheImmutabilityTriggerAnswersBackupImmutable) {
    const auto original = insert_original();
    const auto profile_id = ok("backup_save_profile", profile("00", "p")).get<std::int64_t>();
    EXPECT_EQ(code("backup_delete", {{"id", original}}), "backup_immutable");
    ok("backup_delete", {{"id", profile_id}});
    ok("backup_delete", {{"id", 4040}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM coding_backups"), 1);

    // Any other failure is a database failure, not a claim of immutability.
    exec("DROP TRIGGER coding_backups_original_no_delete; DROP TRIGGER coding_backups_original_no_update; "
         "DROP TABLE coding_backups;");
    // Once the table is gone the failure comes back as database_error with SQLite's own message.
    EXPECT_EQ(call("backup_delete", {{"id", original}})["err"].dump(),
              R"({"code":"database_error","message":"no such table: coding_backups"})");
}

TEST_F(RecordsTest, RecordingDataLimits) {
    // nested(d) gives d opening then d closing brackets: depth d. An array inside an object counts
    // one level for the object, so 127 arrays under a key still fit the limit of 128.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // big is exactly 20971520 bytes, quotes included. One extra space crosses the size limit and
    // gives value_too_large, whereas malformed text under the limit gives invalid_input.
    std::string big = "\"" + std::string(20971520 - 2, 'x') + "\"";
    struct Case {
        std::string data;
        const char* refusal;  // nullptr: stored
    };
    const Case cases[] = {
        {"[]", nullptr},
        {" {\"a\": [1, 2.5, null, true]} \n", nullptr},
        {"7", nullptr},
        {"{", "invalid_input"},
        {"[] []", "invalid_input"},
        {"", "invalid_input"},
        {"[1,]", "invalid_input"},
        {"// note\n[]", "invalid_input"},
        {nested(128), nullptr},
        {nested(129), "invalid_input"},
        {"{\"a\":" + nested(127) + "}", nullptr},
        {"{\"a\":" + nested(128) + "}", "invalid_input"},
        {big, nullptr},
        {big + " ", "value_too_large"},
        {std::string(20971521, '{'), "value_too_large"},  // refused by size before any parsing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 40));
        // Counting before each call shows that a refusal writes no row.
        const auto before = count("SELECT COUNT(*) FROM live_recordings");
        const auto reply = call("recording_save", recording(c.data));
        if (c.refusal) {
            EXPECT_EQ(reply["err"]["code"], c.refusal);
            EXPECT_EQ(count("SELECT COUNT(*) FROM live_recordings"), before);
        } else {
            EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 200);
        }
    }
}

// The list is ordered newest start first and omits data. recording_get returns the data as a
// string, and a missing id gives not_found.
TEST_F(RecordsTest, RecordingsAreListedWithoutDataAndReadOneByOne) {
    const auto session = *insert_session(*state().db(), std::nullopt, "Demo", "DEMO", "", true);
    auto args = recording("{\"samples\":[]}");
    args["sessionId"] = session;
    args["startedAt"] = 10;
    const auto first = ok("recording_save", args).get<std::int64_t>();
    auto second_args = recording("[]");
    second_args["startedAt"] = 20;
    second_args["name"] = "";
    ok("recording_save", second_args);

    const auto listed = ok("recordings_list");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].dump(), R"({"ended_at":2,"id":2,"name":"","session_id":null,"started_at":20})");
    EXPECT_EQ(ok("recording_get", {{"id", first}}).dump(),
              R"({"data":"{\"samples\":[]}","ended_at":2,"id":1,"name":"idle","session_id":1,"started_at":10})");
    EXPECT_EQ(code("recording_get", {{"id", 99}}), "not_found");
    auto orphan = recording("[]");
    orphan["sessionId"] = 99;
    // Session 99 does not exist, so the insert fails on the foreign key.
    EXPECT_EQ(call("recording_save", orphan)["err"]["message"], "FOREIGN KEY constraint failed");
}

TEST_F(RecordsTest, ReportsListTheTwoHundredNewest) {
    std::int64_t t = 0;
    // The clock advances by one per call, giving the 201 reports the times 1 to 201.
    ScopedWallClock clock([&t] { return ++t; });
    for (int i = 0; i < 201; ++i)
        ok("report_record", {{"language", "sq"}, {"format", "pdf"}, {"filePath", "/r/" + std::to_string(i) + ".pdf"}});
    const auto listed = ok("reports_list");
    // Only 200 come back, newest first: /r/200.pdf leads, /r/1.pdf is last and /r/0.pdf is
    // dropped.
    ASSERT_EQ(listed.size(), 200u);
    EXPECT_EQ(listed[0]["file_path"], "/r/200.pdf");
    EXPECT_EQ(listed[199]["file_path"], "/r/1.pdf");
    EXPECT_TRUE(listed[0]["session_id"].is_null());
    EXPECT_EQ(call("report_record", {{"sessionId", 5}, {"language", "en"}, {"format", "csv"}, {"filePath", "x"}})["err"]["message"],
              "FOREIGN KEY constraint failed");
}

// The first profile is refused for its name alone. Kind, port and baud are not checked: kind "x",
// an empty port and a baud of 0 or -1 all pass. " bench " is stored trimmed.
TEST_F(RecordsTest, AdapterProfiles) {
    const json blank = {{"name", " \xC2\xA0"}, {"kind", "elm327_serial"}, {"port", "/dev/ttyUSB0"}, {"baud", 38400}};
    EXPECT_EQ(code("adapter_profile_save", blank), "invalid_input");
    const auto b = ok("adapter_profile_save", {{"name", " bench "}, {"kind", "x"}, {"port", ""}, {"baud", 0}}).get<std::int64_t>();
    ok("adapter_profile_save", {{"name", "Z car"}, {"kind", "demo"}, {"port", ""}, {"baud", -1}});
    ok("adapter_profile_save", {{"name", "a car"}, {"kind", "demo"}, {"port", ""}, {"baud", 115200}});
    auto listed = ok("adapter_profiles_list");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["name"], "Z car");  // byte order: upper case first
    EXPECT_EQ(listed[1]["name"], "a car");
    EXPECT_EQ(listed[2]["name"], "bench");
    EXPECT_EQ(listed[2]["baud"], 0);
    ok("adapter_profile_delete", {{"id", b}});
    // Deleting the unknown id 77 succeeds too.
    ok("adapter_profile_delete", {{"id", 77}});
    EXPECT_EQ(ok("adapter_profiles_list").size(), 2u);
}

TEST_F(RecordsTest, DatasetsAreOnlyListed) {
    EXPECT_EQ(ok("datasets_list").dump(), "[]");
    exec("INSERT INTO imported_datasets (kind, name, version, source, imported_at) VALUES ('pid', 'old', '1', 'f', 1), "
         "('pid', 'new', '2', 'f', 2)");
    // The dataset with the later imported_at, "new", is listed first.
    EXPECT_EQ(ok("datasets_list")[0]["name"], "new");
}

}  // namespace
}  // namespace karvelo
