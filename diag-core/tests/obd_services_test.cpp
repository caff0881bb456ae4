/*
 * Tests the mode 09 vehicle-info readers and the mode 06 monitor-test reader against a
 * ScriptedObdInterface that replays scripted answers or failures for each request. The helpers
 * build the answer bytes: text_answer for mode 09 (0x49, the PID, 0x01, then the text), and record
 * with mid_answer for mode 06 (0x46, the MID, then 8-byte records). Each test scripts the
 * interface, calls a reader and checks the returned value or DiagError. The mode 06 tests also
 * check the exact sequence of requests that were sent.
 */
#include "diag-core/obd/services.hpp"

#include <gtest/gtest.h>

#include "diag-core/tests/support/scripted_obd_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedObdInterface;

// Builds a positive mode 09 answer: 0x49 (0x09 + 0x40), the PID, a 0x01 byte, and then the text's
// bytes unchanged.
Bytes text_answer(std::uint8_t pid, std::string_view text) {
    Bytes out{0x49, pid, 0x01};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST(VehicleInfoTest, VinFromTheFirstMatchingFrame) {
    ScriptedObdInterface iface;
    // read_vin must skip the frame with nothing after its three header bytes and the frame for PID
    // 04. It takes 7E9's text, the first frame that matches, and ignores the later 7EA frame.
    iface.on({0x09, 0x02}, std::vector<RawFrame>{{"7E8", {0x49, 0x02, 0x01}},                  // too short
                                                 {"7E8", text_answer(0x04, "CAL")},           // another PID
                                                 {"7E9", text_answer(0x02, "WVWZZZ1JZXW000001")},
                                                 {"7EA", text_answer(0x02, "DEMVEH00000000001")}});
    EXPECT_EQ(read_vin(iface).value(), "WVWZZZ1JZXW000001");
}

TEST(VehicleInfoTest, TextsKeepOnlyPrintableBytesTrimmed) {
    ScriptedObdInterface iface;
    iface.on({0x09, 0x02}, {0x49, 0x02, 0x01, 0x00, 0x00, 0x41, 0x42, 0x43});
    // After the non-printable bytes 0xFF, 0x0A and 0x7F are dropped, this reads "  CAL 1 ".
    // Trimming the spaces at both ends gives "CAL 1"; the inner space stays.
    iface.on({0x09, 0x04}, {0x49, 0x04, 0x01, 0x20, 0x20, 0x43, 0xFF, 0x41, 0x4C, 0x0A, 0x20, 0x31, 0x20, 0x7F});
    EXPECT_EQ(read_mode09_text(iface, 0x02).value(), "ABC");
    // read_vin cleans the same bytes to "ABC" and then rejects them. The error message carries the
    // cleaned text.
    EXPECT_EQ(read_vin(iface).error(), DiagError::malformed("ECU returned an invalid VIN: ABC"));
    EXPECT_EQ(read_mode09_text(iface, 0x04).value(), "CAL 1");

    ScriptedObdInterface blank;
    blank.on({0x09, 0x04}, {0x49, 0x04, 0x01, 0x00});
    // A text made only of zero bytes cleans to an empty string and still counts as a value, not an
    // error.
    EXPECT_EQ(read_mode09_text(blank, 0x04).value(), "");
}

TEST(VehicleInfoTest, Failures) {
    ScriptedObdInterface sixteen;
    sixteen.on({0x09, 0x02}, text_answer(0x02, "DEMVEH0000000001"));
    // Sixteen characters are rejected, while the seventeen-character VIN in the first test passes.
    EXPECT_EQ(read_vin(sixteen).error(), DiagError::malformed("ECU returned an invalid VIN: DEMVEH0000000001"));

    ScriptedObdInterface silent;
    // A request with no scripted answer yields no_data.
    EXPECT_EQ(read_vin(silent).error(), DiagError::no_data());

    ScriptedObdInterface refused;  // an answer that is not 49 for the PID counts as none
    refused.on({0x09, 0x04}, {0x7F, 0x09, 0x12});
    EXPECT_EQ(read_mode09_text(refused, 0x04).error(), DiagError::no_data());

    ScriptedObdInterface gone;
    gone.fail({0x09, 0x02}, DiagError::disconnected());
    // A transport failure is passed through as it is, not turned into no_data.
    EXPECT_EQ(read_vin(gone).error(), DiagError::disconnected());
}

// 46 mid, then TID, UASID, value, min, max (big-endian).
Bytes record(std::uint8_t tid, std::uint16_t value, std::uint16_t min, std::uint16_t max) {
    // Builds one 8-byte test record: TID, UASID fixed at 0x0A, then value, min and max as
    // big-endian 16-bit numbers. For example, 300 becomes 0x01 0x2C.
    return {tid, 0x0A, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(min >> 8), static_cast<std::uint8_t>(min),
            static_cast<std::uint8_t>(max >> 8), static_cast<std::uint8_t>(max)};
}

// Builds a positive mode 06 answer: 0x46, the MID, then the given records concatenated with no
// separator.
Bytes mid_answer(std::uint8_t mid, std::initializer_list<Bytes> records) {
    Bytes out{0x46, mid};
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(MonitorTestsTest, RecordsOfEverySupportedMid) {
    ScriptedObdInterface iface;
    // Bitmap E0 00 00 01 sets the bits for MIDs 01 to 03 and the last bit. The expected request
    // list below shows that only 06 01 to 06 03 follow; 06 20 is not asked for.
    iface.on({0x06, 0x00}, {0x46, 0x00, 0xE0, 0x00, 0x00, 0x01});  // MIDs 01 02 03 and range 20
    // 7E8's and 7E9's records for MID 01 are both kept. 7EA's answer carries MID 02 and is dropped
    // because it does not match the requested MID.
    iface.on({0x06, 0x01}, std::vector<RawFrame>{{"7E8", mid_answer(0x01, {record(0x80, 300, 0, 1000)})},
                                                 {"7E9", mid_answer(0x01, {record(0x85, 5, 5, 5)})},
                                                 {"7EA", mid_answer(0x02, {record(0x99, 1, 2, 3)})}});
    // passed is false when value lies outside [min, max]. So 1040 > 1000 fails, 7 with min 9 and
    // max 3 fails, and 5 within 5..5 passes.
    iface.on({0x06, 0x02}, mid_answer(0x02, {record(0x81, 1040, 0, 1000), record(0x82, 7, 9, 3)}));
    // An answer with no records adds nothing and is not an error.
    iface.on({0x06, 0x03}, {0x46, 0x03});  // supported, but no result yet
    auto tests = read_monitor_tests(iface);
    ASSERT_TRUE(tests.has_value()) << tests.error().display();
    EXPECT_EQ(*tests, (std::vector<MonitorTest>{{"7E8", 0x01, 0x80, 0x0A, 300, 0, 1000, true},
                                                {"7E9", 0x01, 0x85, 0x0A, 5, 5, 5, true},
                                                {"7E8", 0x02, 0x81, 0x0A, 1040, 0, 1000, false},
                                                {"7E8", 0x02, 0x82, 0x0A, 7, 9, 3, false}}));
    // The supported-MID request comes first, then one request per flagged MID in ascending order.
    EXPECT_EQ(iface.requests(), (std::vector<Bytes>{{0x06, 0x00}, {0x06, 0x01}, {0x06, 0x02}, {0x06, 0x03}}));
}

TEST(MonitorTestsTest, AFailingMidLeavesOnlyItselfOut) {
    ScriptedObdInterface iface;
    iface.on({0x06, 0x00}, {0x46, 0x00, 0xE0, 0x00, 0x00, 0x00});
    // Seven bytes follow the MID where a record needs eight. The whole MID 01 answer is dropped,
    // the timeout on MID 02 is skipped as well, and only MID 03's record survives.
    iface.on({0x06, 0x01}, {0x46, 0x01, 0x80, 0x0A, 0x01, 0x2C, 0x00, 0x00, 0x03});  // one byte short
    iface.fail({0x06, 0x02}, DiagError::timeout());
    iface.on({0x06, 0x03}, mid_answer(0x03, {record(0x10, 1, 0, 2)}));
    auto tests = read_monitor_tests(iface);
    ASSERT_TRUE(tests.has_value());
    EXPECT_EQ(*tests, (std::vector<MonitorTest>{{"7E8", 0x03, 0x10, 0x0A, 1, 0, 2, true}}));
}

TEST(MonitorTestsTest, OlderProtocolsGetAnEmptyListAfterOneRequest) {
    // With the interface built with false, only the supported-MID request is sent and the result
    // is an empty list, even though MIDs are flagged.
    ScriptedObdInterface iface(false);
    iface.on({0x06, 0x00}, {0x46, 0x00, 0xC0, 0x00, 0x00, 0x01});
    auto tests = read_monitor_tests(iface);
    ASSERT_TRUE(tests.has_value());
    EXPECT_TRUE(tests->empty());
    EXPECT_EQ(iface.requests(), (std::vector<Bytes>{{0x06, 0x00}}));
}

TEST(MonitorTestsTest, TheSupportedMidRequestDecides) {
    ScriptedObdInterface silent;
    EXPECT_EQ(read_monitor_tests(silent).error(), DiagError::no_data());

    ScriptedObdInterface short_bitmap;
    // A bitmap of three bytes instead of four counts as no answer.
    short_bitmap.on({0x06, 0x00}, {0x46, 0x00, 0xC0, 0x00, 0x00});
    EXPECT_EQ(read_monitor_tests(short_bitmap).error(), DiagError::no_data());

    ScriptedObdInterface gone;
    gone.fail({0x06, 0x00}, DiagError::disconnected());
    EXPECT_EQ(read_monitor_tests(gone).error(), DiagError::disconnected());
}

TEST(MonitorTestsTest, JsonForm) {
    // The JSON keys come out in alphabetical order, and tid 0x80 is written as 128.
    EXPECT_EQ(to_json(MonitorTest{"7E8", 1, 0x80, 0x0A, 300, 0, 1000, true}).dump(),
              R"({"ecu":"7E8","max":1000,"mid":1,"min":0,"passed":true,"tid":128,"uasid":10,"value":300})");
}

}  // namespace
}  // namespace karvelo
