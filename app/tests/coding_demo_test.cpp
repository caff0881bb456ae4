// Coding read and write and the one-click coding procedures on the DEMO adapter through the
// command table: original backups, the outcomes of the verified write with their records and
// audit lines, the procedures' verdicts and their applies.
#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/fake_adapter.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// Sixty hex digits, so 30 bytes. The demo body unit at address 09 answers with this coding, and
// the tests below change its first byte, 0x1C.
const std::string kBodyCoding = "1C0A3E8F00440A001108" + std::string(40, '0');

// Each test drives the inherited command helpers. Tests that need a connection open it with
// connect_demo first; the others either stay unconnected or install their own adapter.
class CodingDemoTest : public testing::DemoCommandTest {
protected:
    // Always sends confirmed true, so the call passes the confirmation check and reaches the write
    // engine. The whole reply is returned, so callers can inspect either its "ok" report or its
    // "err".
    nlohmann::ordered_json write(const std::string& address, const std::string& original, const std::string& proposed) {
        return call("vag_write_coding",
                    json{{"address", address}, {"original", original}, {"proposed", proposed}, {"confirmed", true}});
    }
    // Like write, this always gives confirmation, so the reply shows the procedure's own verdict
    // and write outcome.
    nlohmann::ordered_json apply(const std::string& id, bool enable) {
        return call("procedure_apply", json{{"id", id}, {"enable", enable}, {"confirmed", true}});
    }
    // Replaces the cached identity's coding (or drops the identity when `coding` is null).
    void cache_coding(const std::string& address, const std::optional<std::string>& coding) {
        // Only the coding field of the identity is replaced. The part number stays as cached, so
        // the verdict tests can isolate the coding reasons.
        auto slot = state().connection();
        (*slot)->identities[address].coding = coding;
    }
};

// The first read identifies unit 09 and stores an original backup. A second read of the same
// coding returns the same backup_id and adds no inventory row. The stored row has no vehicle, an
// empty VIN, kind original and source read_from_ecu.
TEST_F(CodingDemoTest, ReadingKeepsOneOriginalBackupPerCoding) {
    const auto session = connect_demo();
    const auto first = ok("vag_read_coding", json{{"address", "09"}});
    EXPECT_EQ(first["coding"], kBodyCoding);
    EXPECT_EQ(first["ident"]["part_number"], "DEMO09CENTRL");
    EXPECT_EQ(first["can_write_single"], true);
    EXPECT_EQ(first["can_write_multi"], true);
    EXPECT_EQ(first["is_demo"], true);
    EXPECT_EQ(ok("vag_read_coding", json{{"address", "09"}})["backup_id"], first["backup_id"]);
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 1);  // the second read used the cache
    EXPECT_EQ(rows("SELECT session_id, vehicle_id, vin, address, part_number, coding, kind, name, source, is_demo "
                   "FROM coding_backups"),
              json::parse(R"([{"session_id":)" + std::to_string(session) +
                          R"(,"vehicle_id":null,"vin":"","address":"09","part_number":"DEMO09CENTRL","coding":")" +
                          kBodyCoding + R"(","kind":"original","name":"","source":"read_from_ecu","is_demo":1}])"));

    // After a verified write the unit holds a new coding: a new backup, and the cache shows it.
    std::string changed = kBodyCoding;
    // Changing hex digit 1 turns the first byte from 0x1C into 0x18, which clears bit 0x04. The
    // coming_home disable further down proposes the same "180A" start.
    changed[1] = '8';
    // ASSERT stops the test if this write failed, because the next read only means something once
    // the unit holds the changed coding.
    ASSERT_EQ(write("09", kBodyCoding, changed)["ok"]["status"], "verified");
    const auto after = ok("vag_read_coding", json{{"address", "09"}});
    // A different coding gets its own backup, so there are now two: the original and the changed
    // one.
    EXPECT_NE(after["backup_id"], first["backup_id"]);
    EXPECT_EQ(after["ident"]["coding"], changed);
    EXPECT_EQ(count("SELECT count(*) FROM coding_backups"), 2);
}

// Address 5F never answers, so each read ends in no_data. Because nothing gets cached, each read
// identifies the unit again, and two reads leave two inventory rows.
TEST_F(CodingDemoTest, ASilentUnitIsIdentifiedOnEveryReadAndHasNoCoding) {
    connect_demo();
    EXPECT_EQ(code("vag_read_coding", json{{"address", "5F"}}), "no_data");
    // The lowercase form is stored as "5F", which is why both reads count under that address.
    EXPECT_EQ(code("vag_read_coding", json{{"address", "5f"}}), "no_data");
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory WHERE address = '5F'"), 2);
    // "5G" is refused before any identification, so the inventory total stays at the two 5F rows
    // and no backup exists.
    EXPECT_EQ(code("vag_read_coding", json{{"address", "5G"}}), "unknown_module");
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM coding_backups"), 0);
}

TEST_F(CodingDemoTest, WritesEndInTheirStatusAndAreRecorded) {
    connect_demo();
    std::string changed = kBodyCoding;
    changed[1] = '8';
    struct Case {
        std::string address, original, proposed;
        std::string status, reason;
        std::size_t steps;
    };
    // The cases run in order against one unit state. After the first verified write, unit 09 holds
    // changed, so the second attempt, with kBodyCoding as its original, is blocked after one step
    // and its reason names the current coding. The fourth case's original equals its proposal, so
    // it is blocked with no_changes before any step. The length change from 2 to 3 bytes is
    // blocked inside an ok report rather than refused as an error. The five originals form four
    // distinct address and coding pairs, hence four backups.
    const Case cases[] = {
        {"09", kBodyCoding, changed, "verified", "", 7},
        {"09", kBodyCoding, changed, "blocked", "coding_changed_since_read:" + changed, 1},
        {"15", "00336600", "00336700", "rejected", "nrc_33", 4},
        {"09", changed, changed, "blocked", "no_changes", 0},
        {"17", "0D04", "0D0400", "blocked", "invalid input: coding length changed from 2 to 3 bytes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " " + c.reason);
        const auto reply = write(c.address, c.original, c.proposed);
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
        const auto& report = reply["ok"];
        EXPECT_EQ(report["status"], c.status);
        if (!c.reason.empty()) {
            EXPECT_EQ(report["reason"], c.reason);
        }
        // Step counts: seven for a verified write, four for the rejected one (their names appear
        // in its detail below), one when the coding changed since the read, and zero when the
        // texts alone decide.
        EXPECT_EQ(report["steps"].size(), c.steps);
        // The reply is ordered_json, which keeps insertion order, so begin() must yield status as
        // the first key.
        EXPECT_EQ(report.begin().key(), "status");  // the report keeps its field order
    }
    // Every attempt gets a row, blocked ones included. procedure_id stays null because these
    // writes come straight from the command, not from a procedure.
    EXPECT_EQ(rows("SELECT address, status, procedure_id, is_demo FROM coding_changes ORDER BY id"), json::parse(R"([
        {"address":"09","status":"verified","procedure_id":null,"is_demo":1},
        {"address":"09","status":"blocked","procedure_id":null,"is_demo":1},
        {"address":"15","status":"rejected","procedure_id":null,"is_demo":1},
        {"address":"09","status":"blocked","procedure_id":null,"is_demo":1},
        {"address":"17","status":"blocked","procedure_id":null,"is_demo":1}])"));
    // The record keeps the report exactly as the command answered it.
    EXPECT_EQ(rows("SELECT detail FROM coding_changes WHERE status = 'rejected'")[0]["detail"],
              R"({"status":"rejected","reason":"nrc_33","original":"00336600","proposed":"00336700",)"
              R"("steps":["read_current","current_matches_backup","extended_session","write_request_sent"]})");
    // The first line comes from connecting. A verified write logs at info level; every other
    // outcome logs at warn.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"info connected: DEMO simulated", "info coding write 09: verified",
                                                     "warn coding write 09: blocked", "warn coding write 15: rejected",
                                                     "warn coding write 09: blocked", "warn coding write 17: blocked"}));
    // Every original was backed up before the engine looked at it, blocked writes included.
    EXPECT_EQ(count("SELECT count(*) FROM coding_backups"), 4);
}

// "zz" is not hex, yet with confirmed false the refusal is confirmation_required, so confirmation
// is checked before the coding texts are parsed. Once confirmed, bad text becomes an invalid_input
// error, not an ok report like the length change.
TEST_F(CodingDemoTest, CodingTextsAreCheckedAfterTheConfirmation) {
    connect_demo();
    const auto refuse = [&](json args) {
        args["address"] = "09";
        return code("vag_write_coding", args);
    };
    EXPECT_EQ(refuse(json{{"original", "zz"}, {"proposed", "01"}, {"confirmed", false}}), "confirmation_required");
    EXPECT_EQ(refuse(json{{"original", "zz"}, {"proposed", "01"}, {"confirmed", true}}), "invalid_input");
    // Only the original is empty here. The proposed "012" also has an odd number of digits, but
    // the message names the empty coding.
    const auto reply = call("vag_write_coding", json{{"address", "09"}, {"original", ""}, {"proposed", "012"}, {"confirmed", true}});
    EXPECT_EQ(reply["err"]["message"], "invalid input: coding is empty");
    // None of these refusals writes an error-level log line.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error'"), 0);
}

// Without a connection, each of the four procedures gets current_state null, executable false and
// the single reason not_connected, and no ident is attached.
TEST_F(CodingDemoTest, WithoutAConnectionNoProcedureCanRun) {
    const auto list = ok("procedures_list");
    ASSERT_EQ(list.size(), 4u);
    for (const auto& entry : list) {
        EXPECT_EQ(entry["compatibility"].dump(), R"({"current_state":null,"executable":false,"reasons":["not_connected"]})");
        EXPECT_FALSE(entry.contains("ident"));
    }
    EXPECT_EQ(list[0]["procedure"]["id"], "demo.bcm.coming_home");
    // An unknown procedure is refused before the connection is looked at.
    EXPECT_EQ(code("procedure_apply", json{{"id", "no.such"}, {"enable", true}, {"confirmed", true}}), "unknown_procedure");
    // The same unknown id without confirmation is refused with confirmation_required, so
    // confirmation is checked even before the id lookup.
    EXPECT_EQ(code("procedure_apply", json{{"id", "no.such"}, {"enable", true}, {"confirmed", false}}),
              "confirmation_required");
    // None of these calls writes a log line.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs"), 0);
}

// On the demo connection every procedure is executable with no reasons. Each current_state is
// derived from its unit's cached coding; for example, coming_home reads as enabled in kBodyCoding.
TEST_F(CodingDemoTest, OnTheDemoVehicleEveryProcedureMayRunAndShowsItsState) {
    connect_demo();
    const auto list = ok("procedures_list");
    ASSERT_EQ(list.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"demo.bcm.coming_home", "enabled"},
        {"demo.bcm.comfort_turn_signal", "other"},
        {"demo.cluster.needle_sweep", "disabled"},
        {"demo.airbag.passenger_deactivation", "disabled"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(list[i]["procedure"]["id"], expected[i].first);
        EXPECT_EQ(list[i]["compatibility"]["executable"], true);
        EXPECT_EQ(list[i]["compatibility"]["reasons"], json::array());
        EXPECT_EQ(list[i]["compatibility"]["current_state"], expected[i].second);
    }
    // The ident comes from unit 09, with the same part number as in the first test.
    EXPECT_EQ(list[0]["ident"]["part_number"], "DEMO09CENTRL");
    // Three units identified once each (the two body procedures share the cached one).
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 3);
}

// Each step edits the cached identity of 09 directly and then lists again, so the verdict is taken
// from the cache without a new read. Each case yields exactly one reason.
TEST_F(CodingDemoTest, TheVerdictFollowsTheCachedIdentity) {
    connect_demo();
    // This first listing identifies the units and fills the cache that the edits below change.
    ok("procedures_list");
    const auto verdict = [&](std::size_t index) { return ok("procedures_list")[index]["compatibility"]; };

    // Dropping the first two hex digits leaves 58 digits, or 29 bytes, so the length check fails
    // and no current state is derived.
    cache_coding("09", kBodyCoding.substr(2));  // 29 bytes for a 30-byte procedure
    EXPECT_EQ(verdict(0).dump(),
              R"({"current_state":null,"executable":false,"reasons":["proc_coding_length_mismatch"]})");
    cache_coding("09", std::nullopt);
    EXPECT_EQ(verdict(0)["reasons"], json::array({"proc_coding_not_read"}));
    // Text that is not hex counts the same as a coding that was never read.
    cache_coding("09", "XYZ");
    EXPECT_EQ(verdict(0)["reasons"], json::array({"proc_coding_not_read"}));
    {
        // The braces end the slot's scope before the next command runs.
        auto slot = state().connection();
        auto& identity = (*slot)->identities["09"];
        identity.coding = kBodyCoding;
        identity.part_number = "demo09centrl";  // part numbers match without regard to case
    }
    // With the full coding restored and a part number that differs only in case, the procedure is
    // executable again.
    EXPECT_EQ(verdict(0)["executable"], true);
    {
        auto slot = state().connection();
        (*slot)->identities["09"].part_number = "DEMO09OTHER";
    }
    // A different part number gives proc_part_number_mismatch alone.
    EXPECT_EQ(verdict(0)["reasons"], json::array({"proc_part_number_mismatch"}));
    {
        auto slot = state().connection();
        (*slot)->identities["09"].part_number.reset();
    }
    // Without a part number the unit counts as not identified, even though its coding is still
    // cached.
    EXPECT_EQ(verdict(0)["reasons"], json::array({"proc_ecu_not_identified"}));
}

// Applies go through the same write as vag_write_coding. The airbag enable at unit 15 hits the
// same NRC 0x33 as the direct write. Enabling coming_home, which the demo coding already has
// enabled, is blocked as no_changes.
TEST_F(CodingDemoTest, ApplyingAProcedureWritesThroughTheCommonWrite) {
    connect_demo();
    const auto airbag = apply("demo.airbag.passenger_deactivation", true);
    EXPECT_EQ(airbag["ok"]["status"], "rejected");
    EXPECT_EQ(airbag["ok"]["reason"], "nrc_33");

    const auto already = apply("demo.bcm.coming_home", true);
    EXPECT_EQ(already["ok"]["status"], "blocked");
    EXPECT_EQ(already["ok"]["reason"], "no_changes");

    // Disabling turns the first byte from 0x1C into 0x18, the same change the first test makes by
    // hand. The verified write updates the cache, so the next listing reports disabled.
    const auto off = apply("demo.bcm.coming_home", false);
    EXPECT_EQ(off["ok"]["status"], "verified");
    EXPECT_EQ(off["ok"]["original"], kBodyCoding);
    EXPECT_EQ(off["ok"]["proposed"].get<std::string>().substr(0, 4), "180A");
    EXPECT_EQ(cached("09")["coding"], off["ok"]["proposed"]);
    EXPECT_EQ(ok("procedures_list")[0]["compatibility"]["current_state"], "disabled");

    // Each apply is recorded with its procedure id, blocked ones included.
    EXPECT_EQ(rows("SELECT address, status, procedure_id FROM coding_changes ORDER BY id"), json::parse(R"([
        {"address":"15","status":"rejected","procedure_id":"demo.airbag.passenger_deactivation"},
        {"address":"09","status":"blocked","procedure_id":"demo.bcm.coming_home"},
        {"address":"09","status":"verified","procedure_id":"demo.bcm.coming_home"}])"));
}

// The fake adapter's units do not answer, so ident carries responded false instead of being
// absent. Reasons accumulate in a fixed order: demo only, not identified, coding not read, then
// the interface limit.
TEST_F(CodingDemoTest, OnARealAdapterTheDemoProceduresMayNotRun) {
    install(std::make_unique<testing::FakeAdapter>());  // silent units, single-frame writes only
    const auto list = ok("procedures_list");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["compatibility"]["reasons"],
              json::parse(R"(["proc_demo_only","proc_ecu_not_identified","proc_coding_not_read","proc_interface_cannot_write"])"));
    // The airbag procedure's four bytes fit a single frame, so only this procedure lacks the
    // interface reason; the 30-byte body coding does not fit one frame.
    EXPECT_EQ(list[3]["compatibility"]["reasons"],  // four bytes fit one frame
              json::parse(R"(["proc_demo_only","proc_ecu_not_identified","proc_coding_not_read"])"));
    EXPECT_EQ(list[0]["ident"]["responded"], false);

    // A procedure that cannot run is refused as an error whose message is the reasons list as JSON
    // text, and nothing reaches coding_changes.
    const auto refused = apply("demo.airbag.passenger_deactivation", true);
    EXPECT_EQ(refused["err"]["code"], "procedure_not_executable");
    EXPECT_EQ(refused["err"]["message"], R"(["proc_demo_only","proc_ecu_not_identified","proc_coding_not_read"])");
    EXPECT_EQ(count("SELECT count(*) FROM coding_changes"), 0);
}

}  // namespace
}  // namespace karvelo
