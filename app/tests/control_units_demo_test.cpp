// The control-unit commands on the DEMO adapter through the command table: the scan, the
// identification of one unit, the unit list, fault memory and data identifiers, with the rows
// each leaves.
#include <gtest/gtest.h>

#include <regex>

#include "app/commands/diag/data_identifier.hpp"
#include "support/demo_fixture.hpp"
#include "support/fake_adapter.hpp"

namespace karvelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The engine unit's identity as the demo returns it, in the commands' field order. Some checks
// compare parsed JSON and others compare the dumped text, so the key order here must match
// exactly.
constexpr const char* kEngineIdentity =
    R"({"address":"01","key":"engine","responded":true,"part_number":"DEMO01ENGINE","software_version":"D001",)"
    R"("hardware_number":"DEMO-HW","system_name":"DEMO ENGINE","serial":"DEMO0000001","coding":"0102030405060708",)"
    R"("protocol":"UDS / ISO-TP","error":null})";

// Uses the helpers of testing::DemoCommandTest unchanged: connect_demo, ok, code, count, rows,
// log_lines, cached and install.
class ControlUnitsDemoTest : public testing::DemoCommandTest {};

TEST_F(ControlUnitsDemoTest, ScanIdentifiesEveryUnitAndStoresItsCodes) {
    // The returned session id is kept so the inventory row below can be checked as belonging to
    // this session.
    const auto session = connect_demo();
    const auto scan = ok("vag_scan");
    // ASSERT rather than EXPECT, because the loop and the fixed indexes [0] and [1] below would
    // misread results if the count differed.
    ASSERT_EQ(scan["modules"].size(), 11u) << scan.dump();
    // The three units the demo leaves unanswered. Each must show responded false, error "no_data",
    // a null part number and null fault memory.
    const std::vector<std::string> silent{"08", "16", "5F"};
    std::vector<std::string> addresses;
    for (const auto& item : scan["modules"]) {
        const auto& ident = item["ident"];
        const std::string address = ident["address"];
        addresses.push_back(address);
        SCOPED_TRACE(address);
        const bool is_silent = std::find(silent.begin(), silent.end(), address) != silent.end();
        EXPECT_EQ(ident["responded"], !is_silent);
        EXPECT_EQ(ident["protocol"], "UDS / ISO-TP");
        if (is_silent) {
            EXPECT_EQ(ident["error"], "no_data");
            EXPECT_EQ(ident["part_number"], nullptr);
            EXPECT_EQ(item["dtcs"], nullptr);
        } else {
            // An answering unit carries its fault memory as an {"ok": [...]} object, even when the
            // list is empty.
            EXPECT_TRUE(item["dtcs"].contains("ok")) << item["dtcs"].dump();
        }
    }
    // Modules come back in the fixed catalogue order, silent units included in place, not in the
    // order they answer.
    EXPECT_EQ(addresses, (std::vector<std::string>{"01", "02", "03", "08", "09", "15", "16", "17", "19", "44", "5F"}));
    // Code 94464 is 0x017100, the same three bytes stored as raw "017100" below. Status 47 is
    // 0x2F, the status text stored in the row.
    EXPECT_EQ(scan["modules"][0]["dtcs"].dump(), R"({"ok":[{"code":94464,"display":"P0171-00","status":47}]})");
    EXPECT_EQ(scan["modules"][1]["dtcs"].dump(), R"({"ok":[]})");
    EXPECT_EQ(scan["modules"][0]["ident"], json::parse(kEngineIdentity));
    EXPECT_EQ(scan["is_demo"], true);
    EXPECT_TRUE(scan["duration_ms"].is_number_integer());

    // One inventory row per unit, silent units included, so 11.
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 11);
    // The data column holds the identity as text. json(kEngineIdentity).dump() quotes that text,
    // so the expected "data" is a string equal to it, not a nested object.
    EXPECT_EQ(rows("SELECT session_id, data FROM ecu_inventory WHERE address = '01'"),
              json::parse(R"([{"session_id":)" + std::to_string(session) + R"(,"data":)" + json(kEngineIdentity).dump() + "}]"));
    // Only four units stored codes. Unit 02 answered with an empty list and leaves no row. ORDER
    // BY id yields the rows in scan order.
    EXPECT_EQ(rows("SELECT source, ecu, code, raw, status FROM dtc_records ORDER BY id"), json::parse(R"([
        {"source":"uds","ecu":"01","code":"P0171-00","raw":"017100","status":"0x2F"},
        {"source":"uds","ecu":"03","code":"C0035-00","raw":"403500","status":"0x09"},
        {"source":"uds","ecu":"09","code":"B1234-00","raw":"923400","status":"0x08"},
        {"source":"uds","ecu":"17","code":"U0155-00","raw":"C15500","status":"0x08"}])"));
    const auto lines = log_lines();
    // Two log lines. The second must be the finish line with a duration of any number of digits.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("info full scan finished in [0-9]+ ms"))) << lines[1];

    // Every unit is cached, silent ones too.
    EXPECT_EQ(cached("5F")["responded"], false);
    // The cache is keyed by address and holds the same identity that the inventory stored.
    EXPECT_EQ(cached("01"), json::parse(kEngineIdentity));
}

TEST_F(ControlUnitsDemoTest, IdentifyFindsTheUnitIgnoringCaseAndRecordsItsCatalogueAddress) {
    connect_demo();
    // A lower-case address is accepted.
    const auto infotainment = ok("vag_identify", json{{"address", "5f"}});
    // The result carries the catalogue spelling "5F".
    EXPECT_EQ(infotainment["address"], "5F");
    EXPECT_EQ(infotainment["responded"], false);
    EXPECT_EQ(infotainment["error"], "no_data");
    EXPECT_EQ(cached("5F")["address"], "5F");
    // The cache is keyed only by the catalogue spelling, so the lower-case key finds nothing.
    EXPECT_EQ(cached("5f"), nullptr);

    // The result is the identity in field order, as the inventory keeps it.
    EXPECT_EQ(ok("vag_identify", json{{"address", "01"}}).dump(), kEngineIdentity);
    // Each identify adds another inventory row without replacing the earlier one, so two calls on
    // 01 leave two rows.
    ok("vag_identify", json{{"address", "01"}});
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory WHERE address = '01'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory WHERE address = '5F'"), 1);

    const auto rows_before = count("SELECT count(*) FROM ecu_inventory");
    // All five are refused: an unknown "5G", an empty string, a leading blank, a missing leading
    // zero, and the unit's key instead of its address. Matching ignores case only; it does not
    // trim or pad.
    for (const char* address : {"5G", "", " 01", "1", "engine"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(code("vag_identify", json{{"address", address}}), "unknown_module");
    }
    // Refused addresses add no inventory row.
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), rows_before);
    // Each refusal logs one error row, so the five inputs give five.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error' AND message = 'unknown_module: unknown_module'"), 5);
}

TEST_F(ControlUnitsDemoTest, TheUnitListNeedsNoConnection) {
    // No connect_demo call precedes this, so the list comes from the catalogue alone.
    const auto units = ok("vag_modules");
    ASSERT_EQ(units.size(), 11u);
    // Each entry gives address, key and the request and response identifiers, in this field order.
    EXPECT_EQ(units[0].dump(), R"({"address":"01","key":"engine","request_id":"7E0","response_id":"7E8"})");
    // The eleventh entry is 5F, the same order the scan uses.
    EXPECT_EQ(units[10]["address"], "5F");
}

TEST_F(ControlUnitsDemoTest, UnitCommandsNeedAConnectionThatSpeaksUds) {
    // Every command that talks to a unit, procedure_apply included, with arguments that would
    // otherwise be valid.
    const std::vector<std::pair<std::string, json>> calls{
        {"vag_scan", json::object()},
        {"vag_identify", json{{"address", "01"}}},
        {"vag_read_dtcs", json{{"address", "01"}}},
        {"vag_clear_dtcs", json{{"address", "01"}, {"confirmed", true}}},
        {"vag_read_did", json{{"address", "01"}, {"did", "F190"}}},
        {"vag_read_coding", json{{"address", "09"}}},
        {"vag_write_coding", json{{"address", "09"}, {"original", "00"}, {"proposed", "01"}, {"confirmed", true}}},
        {"procedure_apply", json{{"id", "demo.bcm.coming_home"}, {"enable", true}, {"confirmed", true}}},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(code(name, args), "not_connected");
    }
    // The not_connected refusals log nothing at all.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs"), 0);

    // Adapter info whose other capabilities stay as given, with only uds_read cleared.
    auto no_uds = testing::FakeAdapter::can11_info();
    no_uds.capabilities.uds_read = false;
    install(std::make_unique<testing::FakeAdapter>(no_uds));
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(code(name, args), "not_supported.uds_requires_can11");
    }
    // procedures_list is refused too, though it is not in the table. The expected error count is
    // therefore calls.size() + 1, that is 9.
    EXPECT_EQ(code("procedures_list"), "not_supported.uds_requires_can11");
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error' AND "
                    "message = 'not_supported.uds_requires_can11: not_supported.uds_requires_can11'"),
              static_cast<std::int64_t>(calls.size()) + 1);
    // No info or other non-error rows were logged either.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level <> 'error'"), 0);
}

TEST_F(ControlUnitsDemoTest, FaultMemoryIsReadAndStoredUnderTheAddressAsGiven) {
    connect_demo();
    // The command returns the bare list, not the {"ok": ...} wrapper the scan uses per module.
    EXPECT_EQ(ok("vag_read_dtcs", json{{"address", "01"}}).dump(), R"([{"code":94464,"display":"P0171-00","status":47}])");
    EXPECT_EQ(rows("SELECT source, ecu, code, raw, status FROM dtc_records"),
              json::parse(R"([{"source":"uds","ecu":"01","code":"P0171-00","raw":"017100","status":"0x2F"}])"));
    // An empty list for unit 02 stores no row.
    EXPECT_EQ(ok("vag_read_dtcs", json{{"address", "02"}}), json::array());
    // A silent unit gives the error code "no_data", not an empty list.
    EXPECT_EQ(code("vag_read_dtcs", json{{"address", "08"}}), "no_data");
    EXPECT_EQ(code("vag_read_dtcs", json{{"address", "99"}}), "unknown_module");
    // Still only the 01 row: neither the empty read, the silent unit nor the unknown address
    // stored anything.
    EXPECT_EQ(count("SELECT count(*) FROM dtc_records"), 1);
    // The no_data error logs its full message text. The unknown_module error logs its code twice,
    // joined by ": ".
    EXPECT_EQ(rows("SELECT level, message FROM diag_logs WHERE level = 'error' ORDER BY id"), json::parse(R"j([
        {"level":"error","message":"no_data: no data returned (ECU did not respond or request not supported)"},
        {"level":"error","message":"unknown_module: unknown_module"}])j"));
}

TEST_F(ControlUnitsDemoTest, ClearingNeedsConfirmationAndRecordsEveryAttempt) {
    connect_demo();
    // An unconfirmed clear is refused before any work: it leaves no operation row and no error
    // log.
    EXPECT_EQ(code("vag_clear_dtcs", json{{"address", "01"}, {"confirmed", false}}), "confirmation_required");
    EXPECT_EQ(count("SELECT count(*) FROM service_operations"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error'"), 0);

    // A confirmed clear answers with null.
    EXPECT_EQ(ok("vag_clear_dtcs", json{{"address", "01"}, {"confirmed", true}}), nullptr);
    // After the clear, unit 01's fault memory reads empty.
    EXPECT_EQ(ok("vag_read_dtcs", json{{"address", "01"}}), json::array());
    // A silent unit: the attempt is recorded as failed, under the address as given.
    EXPECT_EQ(code("vag_clear_dtcs", json{{"address", "5f"}, {"confirmed", true}}), "no_data");
    // An unknown address is refused without an operation row, so only two rows follow.
    EXPECT_EQ(code("vag_clear_dtcs", json{{"address", "5G"}, {"confirmed", true}}), "unknown_module");
    // procedure_id joins "uds_clear_dtcs:" with the address exactly as given, hence "5f" in lower
    // case. detail holds the outcome as text and is_demo is 1.
    EXPECT_EQ(rows("SELECT procedure_id, status, detail, is_demo FROM service_operations ORDER BY id"), json::parse(R"j([
        {"procedure_id":"uds_clear_dtcs:01","status":"ecu_accepted","detail":"Ok([84])","is_demo":1},
        {"procedure_id":"uds_clear_dtcs:5f","status":"failed","detail":"Err(NoData)","is_demo":1}])j"));
}

TEST(DataIdentifierText, ReadsHexWithBlanksPrefixesAndSign) {
    // Accepted: surrounding white space, lower case, one or more lower-case "0x" prefixes, a
    // single '+', and leading zeros past four digits. "0x22" gives 0x0022, so short input is
    // padded on the left. Refused: empty input, a bare prefix, upper-case "0X", a minus sign,
    // inner or post-prefix blanks, values above FFFF, a lone or doubled '+', and a suffix.
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"F190", 0xF190}, {"f190", 0xF190}, {" 0xF190 ", 0xF190}, {"\t0xf190\n", 0xF190}, {"0x0xf190", 0xF190},
        {"+F190", 0xF190}, {"0x22", 0x0022}, {"0000F190", 0xF190}, {"0", 0x0000}, {"FFFF", 0xFFFF},
        {"", std::nullopt}, {"0x", std::nullopt}, {"0XF190", std::nullopt}, {"-1", std::nullopt},
        {"F1 90", std::nullopt}, {"10000", std::nullopt}, {"+", std::nullopt}, {"++F190", std::nullopt},
        {"F190h", std::nullopt}, {"0x 22", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_did_text(text), expected);
    }
}

TEST_F(ControlUnitsDemoTest, DataIdentifiersAreCheckedBeforeTheJobAndReadFromTheUnit) {
    connect_demo();
    // The result's keys appear alphabetically in the dump. hex spells the 17 bytes of the ASCII
    // text, and length is 17.
    const char* vin_result =
        R"({"ascii":"DEMVEH00000000001","did":"F190","hex":"44454D5645483030303030303030303031","is_demo":true,"length":17})";
    // Every accepted spelling yields the same result, so the echoed "did" is always the normalised
    // "F190".
    for (const char* did : {"F190", " 0xF190 ", "0x0xf190", "+F190"}) {
        SCOPED_TRACE(did);
        EXPECT_EQ(ok("vag_read_did", json{{"address", "01"}, {"did", did}}).dump(), vin_result);
    }
    // 0x22 reads as the identifier 0022, which the unit does not know.
    EXPECT_EQ(code("vag_read_did", json{{"address", "01"}, {"did", "0x22"}}), "nrc_31");
    // An identifier the unit rejects comes back as the code "nrc_31".
    EXPECT_EQ(code("vag_read_did", json{{"address", "01"}, {"did", "1234"}}), "nrc_31");
    const auto rows_before = count("SELECT count(*) FROM diag_logs");
    // The spellings parse_did_text refuses; each gives "invalid_did".
    for (const char* did : {"", "0x", "0XF190", "-1", "F1 90", "10000"}) {
        SCOPED_TRACE(did);
        EXPECT_EQ(code("vag_read_did", json{{"address", "01"}, {"did", did}}), "invalid_did");
    }
    // Refused before the job: not even an error row.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs"), rows_before);
    // The address is checked as well: a valid identifier on an unknown address still gives
    // unknown_module.
    EXPECT_EQ(code("vag_read_did", json{{"address", "5G"}, {"did", "F190"}}), "unknown_module");
}

}  // namespace
}  // namespace karvelo
