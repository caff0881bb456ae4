/*
 * The tests cover PID decoding, the PID table, support bitmaps, the supported-PID walk, live PID
 * reads, JSON output and VIN validation. decode_pid turns the data bytes after the PID into a
 * Number, an Enum or a MonitorStatus, or fails on short input or PIDs without a row.
 * read_supported_pids expands 0x20-wide bitmaps over ScriptedObdInterface, following each range's
 * last bit to the next range. read_pid sends one request, decodes every unit's matching frame and
 * stamps all readings with one wall-clock time.
 */
#include "diag-core/obd/pid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diag-core/clock.hpp"
#include "diag-core/tests/support/scripted_obd_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedObdInterface;

// Each case pairs a PID and its data bytes with the exact double and unit expected.
struct NumberCase {
    std::uint8_t pid;
    Bytes data;
    double value;
    const char* unit;
};

// The cases are worked through the standard formulas. For 0x0C, 0x1AF8 is 6904, and 6904 / 4 gives
// 1726. For 0x06, (0xFF - 128) * 100 / 128 gives 99.21875. For 0x44, 0x8000 * 2 / 65536 gives 1.0.
// For 0x3C, 0x0C80 / 10 - 40 gives 280. For 0x43, 0xFFFF * 100 / 255 gives 25700. For 0x5E, 0x15 /
// 20 gives 1.05.
TEST(DecodePidTest, NumbersComeOutToTheLastBit) {
    const NumberCase cases[] = {
        {0x0C, {0x1A, 0xF8}, 1726, "rpm"},
        {0x05, {0x7B}, 83, "\u00B0C"},
        {0x05, {0x00}, -40, "\u00B0C"},
        {0x0E, {0x80}, 0, "\u00B0"},
        {0x06, {0x80}, 0, "%"},
        {0x06, {0x00}, -100, "%"},
        {0x06, {0xFF}, 99.21875, "%"},  // above the row's max: never clamped
        {0x04, {0x80}, 50.19607843137255, "%"},
        {0x04, {0xFF}, 100, "%"},
        {0x44, {0x80, 0x00}, 1.0, "\u03BB"},
        {0x3C, {0x0C, 0x80}, 280, "\u00B0C"},
        {0x42, {0x2E, 0xE0}, 12, "V"},
        {0x10, {0x0F, 0xA0}, 40, "g/s"},
        {0x14, {0x5A, 0x80}, 0.45, "V"},  // the trim byte is not part of the value
        {0x0A, {0xFF}, 765, "kPa"},
        {0x43, {0xFF, 0xFF}, 25700, "%"},
        {0x5E, {0x00, 0x15}, 1.05, "L/h"},
        {0x1F, {0x01, 0x00, 0x99}, 256, "s"},  // extra bytes ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pid) + " " + ::testing::PrintToString(c.data));
        auto value = decode_pid(c.pid, c.data);
        ASSERT_TRUE(value.has_value()) << value.error().display();
        const auto* number = std::get_if<PidValue::Number>(&value->data);
        ASSERT_NE(number, nullptr);
        // The comparison is exact, so a decoder that reorders its arithmetic can fail here even
        // when the result is close.
        EXPECT_EQ(number->value, c.value);  // exact, not approximately
        EXPECT_EQ(number->unit, c.unit);
    }
}

// For PID 0x01, the top bit of the first byte is the MIL and the low 7 bits are the code count, so
// 0x83 gives on with 3 and 0x7F gives off with 127. A fuel status with no key, such as 3, becomes
// "unknown". PIDs 0x1C and 0x51 report the plain byte as "raw_code".
TEST(DecodePidTest, CodedValuesAndMonitorStatus) {
    EXPECT_EQ(decode_pid(0x01, Bytes{0x83, 0x07, 0xE5, 0x00}).value(), (PidValue{PidValue::MonitorStatus{true, 3}}));
    EXPECT_EQ(decode_pid(0x01, Bytes{0x7F, 0, 0, 0}).value(), (PidValue{PidValue::MonitorStatus{false, 127}}));
    EXPECT_EQ(decode_pid(0x03, Bytes{0x02, 0x00}).value(), (PidValue{PidValue::Enum{"fuel_status_cl", 2}}));
    EXPECT_EQ(decode_pid(0x03, Bytes{0x10, 0x00}).value(), (PidValue{PidValue::Enum{"fuel_status_cl_fault", 16}}));
    EXPECT_EQ(decode_pid(0x03, Bytes{0x03, 0x00}).value(), (PidValue{PidValue::Enum{"unknown", 3}}));
    EXPECT_EQ(decode_pid(0x1C, Bytes{0x06}).value(), (PidValue{PidValue::Enum{"raw_code", 6}}));
    EXPECT_EQ(decode_pid(0x51, Bytes{0x01}).value(), (PidValue{PidValue::Enum{"raw_code", 1}}));
}

// Length errors name the needed and received byte counts. A PID without a decoder, including the
// 0x00 support bitmap, fails as not_supported.
TEST(DecodePidTest, ShortAnswersAndUnknownPids) {
    const struct {
        std::uint8_t pid;
        Bytes data;
        DiagError error;
    } cases[] = {
        {0x01, {0x83, 0x07}, DiagError::malformed("PID 0x01 needs 4 bytes, got 2")},
        {0x03, {0x02}, DiagError::malformed("PID 0x03 needs 2 bytes, got 1")},
        {0x14, {0x5A}, DiagError::malformed("PID 0x14 needs 2 bytes, got 1")},
        {0x0D, {}, DiagError::malformed("PID 0x0D needs 1 bytes, got 0")},
        {0x12, {0x00}, DiagError::not_supported("PID 0x12 has no decoder")},
        {0x00, {0xBE, 0x1F, 0xA8, 0x13}, DiagError::not_supported("PID 0x00 has no decoder")},
    };
    for (const auto& c : cases) {
        auto value = decode_pid(c.pid, c.data);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), c.error) << value.error().display();
    }
}

// Rows must be strictly ascending by PID. pid_def must return the address of the row itself. Every
// row must decode its minimum length of zero bytes without error.
TEST(PidTableTest, RowsAreSortedAndEachDecodesItsMinimumBytes) {
    for (std::size_t i = 0; i < pid_table.size(); ++i) {
        const PidDef& row = pid_table[i];
        if (i > 0) {
            EXPECT_LT(pid_table[i - 1].pid, row.pid);
        }
        EXPECT_EQ(pid_def(row.pid), &row);
        EXPECT_TRUE(decode_pid(row.pid, Bytes(row.min_bytes, 0x00)).has_value()) << row.key;
    }
    EXPECT_EQ(pid_def(0x12), nullptr);
    EXPECT_EQ(pid_def(0x06)->name, "Short term fuel trim \u2014 Bank 1");
    // `max` is table metadata only. The decoder does not clamp to it.
    EXPECT_EQ(pid_def(0x06)->max, 99.2);
}

// Bit i, counting from the top bit of the first byte, stands for base + 1 + i. So 0xBE (1011 1110)
// gives 01 and 03 through 07, and the last bit of 0x13 gives 0x20. With base 0xE0, the last bit
// gives 0x100, which wraps to 0x00 in a uint8_t.
TEST(BitmapTest, MostSignificantBitFirst) {
    const std::uint8_t bitmap[4] = {0xBE, 0x1F, 0xA8, 0x13};
    EXPECT_EQ(bitmap_to_pids(0x00, bitmap), (std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D,
                                                                      0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15, 0x1C, 0x1F,
                                                                      0x20}));
    const std::uint8_t ends[4] = {0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(bitmap_to_pids(0x40, ends), (std::vector<std::uint8_t>{0x41, 0x60}));
    EXPECT_EQ(bitmap_to_pids(0xE0, ends), (std::vector<std::uint8_t>{0xE1, 0x00}));  // kept to 8 bits
    const std::uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_TRUE(bitmap_to_pids(0x00, none).empty());
}

// The 0x20 bit in range 00 makes the walk request 01 20. No answer there ends the walk
// successfully, and the 0x20 marker itself is left out of the result.
TEST(ReadSupportedPidsTest, StopsWhenTheNextRangeHasNoData) {
    ScriptedObdInterface iface;
    iface.on({0x01, 0x00}, {0x41, 0x00, 0xBE, 0x1F, 0xA8, 0x13});
    auto pids = read_supported_pids(iface);
    ASSERT_TRUE(pids.has_value()) << pids.error().display();
    EXPECT_EQ(*pids, (std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                               0x13, 0x15, 0x1C, 0x1F}));
    EXPECT_EQ(iface.requests(), (std::vector<Bytes>{{0x01, 0x00}, {0x01, 0x20}}));
}

// The units' bitmaps are merged, so 05 appears once and the list stays sorted. Frames with fewer
// than four bitmap bytes, or echoing another base, are ignored. The next range is requested
// because one unit (7E9) set its bit.
TEST(ReadSupportedPidsTest, UnitsAddTheirBitmapsAndForeignFramesAreIgnored) {
    ScriptedObdInterface iface;
    iface.on({0x01, 0x00}, std::vector<RawFrame>{
                               {"7E8", {0x41, 0x00, 0x18, 0x00, 0x00, 0x00}},        // 04 05, no next range
                               {"7E9", {0x41, 0x00, 0x08, 0x00, 0x00, 0x01, 0xAA}},  // 05 and range 20
                               {"7EA", {0x41, 0x00, 0xFF, 0xFF, 0xFF}},              // too short
                               {"7EB", {0x41, 0x20, 0xFF, 0xFF, 0xFF, 0xFF}},        // another base
                           });
    iface.on({0x01, 0x20}, {0x41, 0x20, 0x00, 0x00, 0x40, 0x00});  // 0x32 only, ends the walk
    auto pids = read_supported_pids(iface);
    ASSERT_TRUE(pids.has_value());
    EXPECT_EQ(*pids, (std::vector<std::uint8_t>{0x04, 0x05, 0x32}));
    EXPECT_EQ(iface.requests().size(), 2u);
}

// Range C0 is the last one requested even though its final bit is set. That makes seven requests
// and ends the list at 0xC1.
TEST(ReadSupportedPidsTest, WalkEndsAtRangeC0) {
    ScriptedObdInterface iface;
    for (unsigned base = 0; base <= 0xE0; base += 0x20)
        iface.on({0x01, static_cast<std::uint8_t>(base)}, {0x41, static_cast<std::uint8_t>(base), 0x80, 0, 0, 0x01});
    auto pids = read_supported_pids(iface);
    ASSERT_TRUE(pids.has_value());
    EXPECT_EQ(*pids, (std::vector<std::uint8_t>{0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1}));
    EXPECT_EQ(iface.requests().size(), 7u);
    EXPECT_EQ(iface.requests().back(), (Bytes{0x01, 0xC0}));
}

// No answer to range 00 is no_data. An error in a later range fails the whole walk, and the PIDs
// already gathered are lost.
TEST(ReadSupportedPidsTest, FailuresThatEndTheRead) {
    ScriptedObdInterface silent;
    EXPECT_EQ(read_supported_pids(silent).error(), DiagError::no_data());

    ScriptedObdInterface lost;
    lost.on({0x01, 0x00}, {0x41, 0x00, 0x80, 0x00, 0x00, 0x01}).fail({0x01, 0x20}, DiagError::timeout());
    EXPECT_EQ(read_supported_pids(lost).error(), DiagError::timeout());
}

// Each unit gets one reading, in frame order, and the negative reply from 7EA is skipped. `raw`
// shows every data byte (00 AB) while the value uses only the first. All readings share one
// timestamp.
TEST(ReadPidTest, OneReadingPerAnsweringUnitWithOneTimestamp) {
    ScopedWallClock clock([] { return std::int64_t{1'700'000'000'123}; });
    ScriptedObdInterface iface;
    iface.on({0x01, 0x0D}, std::vector<RawFrame>{{"7E8", {0x41, 0x0D, 0x32}},
                                                 {"7EA", {0x7F, 0x01, 0x12}},
                                                 {"7E9", {0x41, 0x0D, 0x00, 0xAB}}});
    auto readings = read_pid(iface, 0x0D);
    ASSERT_TRUE(readings.has_value()) << readings.error().display();
    ASSERT_EQ(readings->size(), 2u);
    EXPECT_EQ((*readings)[0], (PidReading{"7E8", 0x0D, "speed", PidValue{PidValue::Number{50, "km/h"}}, "32",
                                          1'700'000'000'123}));
    EXPECT_EQ((*readings)[1], (PidReading{"7E9", 0x0D, "speed", PidValue{PidValue::Number{0, "km/h"}}, "00AB",
                                          1'700'000'000'123}));
}

TEST(ReadPidTest, RpmRawKeepsTheDecodedBytes) {
    ScriptedObdInterface iface;
    iface.on({0x01, 0x0C}, {0x41, 0x0C, 0x1A, 0xF8});
    auto readings = read_pid(iface, 0x0C);
    ASSERT_TRUE(readings.has_value());
    EXPECT_EQ(readings->at(0).raw, "1AF8");
    EXPECT_EQ(readings->at(0).value, (PidValue{PidValue::Number{1726, "rpm"}}));
}

// A PID with no row fails before any request is sent. Request errors pass through unchanged.
// Frames for another PID, or too short to name one, leave no_data. A frame that names the PID but
// is too short to decode fails the whole read with the decoder's message.
TEST(ReadPidTest, Failures) {
    ScriptedObdInterface no_row;
    EXPECT_EQ(read_pid(no_row, 0x12).error(), DiagError::not_supported("PID 0x12"));
    EXPECT_TRUE(no_row.requests().empty());

    ScriptedObdInterface gone;
    gone.fail({0x01, 0x0D}, DiagError::disconnected());
    EXPECT_EQ(read_pid(gone, 0x0D).error(), DiagError::disconnected());

    ScriptedObdInterface foreign;  // answers, but none for this PID
    foreign.on({0x01, 0x0D}, std::vector<RawFrame>{{"7E8", {0x41, 0x0C, 0x32}}, {"7E9", {0x41}}});
    EXPECT_EQ(read_pid(foreign, 0x0D).error(), DiagError::no_data());

    ScriptedObdInterface short_second;  // one bad frame spoils the whole read
    short_second.on({0x01, 0x0C}, std::vector<RawFrame>{{"7E8", {0x41, 0x0C, 0x1A, 0xF8}}, {"7E9", {0x41, 0x0C, 0x1A}}});
    EXPECT_EQ(read_pid(short_second, 0x0C).error(), DiagError::malformed("PID 0x0C needs 2 bytes, got 1"));
    EXPECT_EQ(short_second.requests().size(), 1u);
}

// NaN is written as null, doubles always carry a decimal point, and keys are sorted.
TEST(PidJsonTest, ValueVariantsAndReading) {
    EXPECT_EQ(to_json(PidValue{PidValue::Number{83, "\u00B0C"}}).dump(), R"({"type":"number","unit":"°C","value":83.0})");
    EXPECT_EQ(to_json(PidValue{PidValue::Number{std::numeric_limits<double>::quiet_NaN(), "V"}}).dump(),
              R"({"type":"number","unit":"V","value":null})");
    EXPECT_EQ(to_json(PidValue{PidValue::Enum{"fuel_status_cl", 2}}).dump(),
              R"({"key":"fuel_status_cl","raw":2,"type":"enum"})");
    EXPECT_EQ(to_json(PidValue{PidValue::MonitorStatus{true, 3}}).dump(),
              R"({"dtc_count":3,"mil_on":true,"type":"monitor_status"})");
    const PidReading reading{"7E8", 0x0C, "rpm", PidValue{PidValue::Number{1726, "rpm"}}, "1AF8", 42};
    EXPECT_EQ(to_json(reading).dump(),
              R"({"ecu":"7E8","key":"rpm","pid":12,"raw":"1AF8","timestamp_ms":42,)"
              R"("value":{"type":"number","unit":"rpm","value":1726.0}})");
}

// A valid VIN has exactly 17 upper-case letters or digits, excluding I, O and Q. Lower case,
// blanks and hyphens are rejected.
TEST(VinTest, SeventeenCharactersWithoutIOQ) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ABCDEFGH123456789", true},   {"DEMVEH00000000001", true},   {"ABCDEFGH12345678", false},
        {"abcdefgh123456789", false},  {"ABCDEFGH12345678O", false},  {"ABCDEFGH12345678I", false},
        {"ABCDEFGH12345678Q", false},  {" ABCDEFGH123456789", false}, {"ABCDEFGH1234567-9", false},
        {"ABCDEFGH1234567890", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_vin(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace karvelo
