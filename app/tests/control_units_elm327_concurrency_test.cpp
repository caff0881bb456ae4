// The control-unit commands over a real pseudo-terminal with a scripted ELM327 adapter: scan,
// identification and coding read, and an adapter lost during the scan.
#include <gtest/gtest.h>

#include <algorithm>

#include "diag-core/tests/support/pty_elm327.hpp"
#include "support/demo_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// One responding unit: part number, the four other identification texts (one refused, one
// silent), a two-byte coding and the fault memory given. The engine's part number "DEMO01ENGINE"
// comes as a first frame and a consecutive frame; other units answer "5F01" in one frame.
void script_unit(testing::ScriptedElm327& adapter, std::uint32_t request_id, const std::string& answer_id,
                 std::vector<std::string> fault_memory) {
    const auto line = [&](const std::string& frame) { return answer_id + " " + frame; };
    if (request_id == 0x7E0)
        adapter.on_uds(request_id, "22F187",
                       {line("10 0F 62 F1 87 44 45 4D"), line("21 4F 30 31 45 4E 47 49"), line("22 4E 45")});
    else
        adapter.on_uds(request_id, "22F187", {line("07 62 F1 87 35 46 30 31")});
    adapter.on_uds(request_id, "22F189", {line("07 62 F1 89 44 30 30 31")});
    adapter.on_uds(request_id, "22F191", {line("03 7F 22 31")});
    adapter.on_uds(request_id, "22F197", {line("06 62 F1 97 45 43 55")});
    adapter.on_uds(request_id, "22F18C", {});
    adapter.on_uds(request_id, "220600", {line("05 62 06 00 01 02")});
    for (auto& frame : fault_memory) frame = line(frame);
    adapter.on_uds(request_id, "1902FF", std::move(fault_memory));
}

class ControlUnitsElm327Test : public testing::DemoCommandTest {
protected:
    void connect(const testing::PtyElm327& pty) {
        const auto reply =
            call("adapter_connect", json{{"kind", "elm327_serial"}, {"port", pty.port()}, {"timeoutMs", 300}});
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    }
};

TEST_F(ControlUnitsElm327Test, ScanFindsTheAnsweringUnitAndLogsAfterItsOwnRows) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { script_unit(a, 0x7E0, "7E8", {"07 59 02 FF 01 71 00 2F"}); });
    connect(pty);
    const auto scan = ok("vag_scan");
    ASSERT_EQ(scan["modules"].size(), 11u) << scan.dump();
    EXPECT_EQ(scan["is_demo"], false);
    const auto& engine = scan["modules"][0];
    EXPECT_EQ(engine["ident"]["part_number"], "DEMO01ENGINE");
    EXPECT_EQ(engine["ident"]["error"], nullptr);  // a refused identifier other than the part number
    EXPECT_EQ(engine["ident"]["hardware_number"], nullptr);
    EXPECT_EQ(engine["ident"]["coding"], "0102");
    EXPECT_EQ(engine["dtcs"].dump(), R"({"ok":[{"code":94464,"display":"P0171-00","status":47}]})");
    for (std::size_t i = 1; i < 11; ++i) {
        EXPECT_EQ(scan["modules"][i]["ident"]["error"], "no_data") << i;
        EXPECT_EQ(scan["modules"][i]["dtcs"], nullptr) << i;
    }
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 11);
    EXPECT_EQ(count("SELECT count(*) FROM dtc_records WHERE ecu = '01' AND source = 'uds'"), 1);

    // The scan's own line comes before the exchange rows of the tail, which end the trail.
    const auto lines = log_lines();
    const auto finished = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.starts_with("info full scan finished in "); });
    ASSERT_NE(finished, lines.end());
    const auto first_proto = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("proto "); });
    EXPECT_LT(finished, first_proto);
    EXPECT_EQ(lines.back(), "proto > 22F187\n< NO DATA");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "proto > 1902FF\n< 7E8 07 59 02 FF 01 71 00 2F"), lines.end());
}

TEST_F(ControlUnitsElm327Test, IdentificationAndCodingRead) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { script_unit(a, 0x7E0, "7E8", {}); });
    connect(pty);
    const auto identity = ok("vag_identify", json{{"address", "01"}});
    EXPECT_EQ(identity.dump(),
              R"({"address":"01","key":"engine","responded":true,"part_number":"DEMO01ENGINE","software_version":"D001",)"
              R"("hardware_number":null,"system_name":"ECU","serial":null,"coding":"0102","protocol":"UDS / ISO-TP",)"
              R"("error":null})");
    const auto sent_before = pty.received().size();
    const auto coding = ok("vag_read_coding", json{{"address", "01"}});
    EXPECT_EQ(coding["coding"], "0102");
    EXPECT_EQ(coding["ident"]["part_number"], "DEMO01ENGINE");
    EXPECT_EQ(coding["can_write_single"], true);
    EXPECT_EQ(coding["can_write_multi"], false);
    EXPECT_EQ(coding["is_demo"], false);
    // The cached identity served: only the coding itself was asked for.
    const auto sent = pty.received();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sent_before), sent.end(), std::string("22F187")), 0);
    EXPECT_EQ(sent.back(), "220600");
    EXPECT_EQ(rows("SELECT address, part_number, coding, is_demo FROM coding_backups"),
              json::parse(R"([{"address":"01","part_number":"DEMO01ENGINE","coding":"0102","is_demo":0}])"));
}

TEST_F(ControlUnitsElm327Test, AnAdapterLostWhileAUnitIsIdentifiedEndsTheScan) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { script_unit(a, 0x7E0, "7E8", {"03 59 02 FF"}); });
    connect(pty);
    pty.unplug_on("ATSH713");  // addressing the third unit
    EXPECT_EQ(call("vag_scan").dump(), R"({"err":{"code":"disconnected","message":"disconnected"}})");
    EXPECT_EQ(rows("SELECT address FROM ecu_inventory ORDER BY id"), json::parse(R"([{"address":"01"},{"address":"02"}])"));
    const auto lines = log_lines();
    EXPECT_EQ(lines.back(), "error disconnected: disconnected");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("info full scan"); }), 0);
}

TEST_F(ControlUnitsElm327Test, AnAdapterLostWhileAUnitsFaultMemoryIsReadIsThatUnitsError) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { script_unit(a, 0x773, "7DD", {"03 59 02 FF"}); });
    connect(pty);
    pty.unplug_on("1902FF");  // only the last unit answers, so its read is the first
    const auto scan = ok("vag_scan");
    ASSERT_EQ(scan["modules"].size(), 11u);
    EXPECT_EQ(scan["modules"][10]["ident"]["address"], "5F");
    EXPECT_EQ(scan["modules"][10]["ident"]["responded"], true);
    EXPECT_EQ(scan["modules"][10]["dtcs"].dump(), R"({"error":{"code":"disconnected","message":"adapter disconnected"}})");
    EXPECT_EQ(count("SELECT count(*) FROM ecu_inventory"), 11);
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error'"), 0);
}

}  // namespace
}  // namespace karvelo
