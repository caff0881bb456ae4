/*
 * The tests cover DTC text conversion in both directions, reading DTCs for each kind, clearing
 * codes, JSON output and freeze frames. ScriptedObdInterface maps request bytes to scripted frames
 * or errors and records every request, so the tests can check both results and traffic. Its
 * constructor flag selects between CAN answers, which carry a count byte, and legacy answers,
 * which are bare byte pairs. ScopedWallClock fixes the timestamps of freeze-frame readings.
 */
#include "diag-core/obd/dtc.hpp"

#include <gtest/gtest.h>

#include "diag-core/clock.hpp"
#include "diag-core/tests/support/scripted_obd_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedObdInterface;

// In the first byte, the top two bits pick P, C, B or U, the next two give the first digit (0-3)
// and the low nibble gives the second. The second byte supplies the last two hex digits. For
// example, 0x92 is 1001 0010, giving B, 1 and 2, and 0x34 then makes "B1234".
TEST(DtcTextTest, FormatExamples) {
    const struct {
        std::uint8_t a, b;
        const char* text;
    } cases[] = {{0x01, 0x71, "P0171"}, {0x40, 0x35, "C0035"}, {0x92, 0x34, "B1234"}, {0xC1, 0x55, "U0155"},
                 {0x00, 0x00, "P0000"}, {0x0A, 0x12, "P0A12"}, {0xFF, 0xFF, "U3FFF"}, {0x30, 0x01, "P3001"}};
    for (const auto& c : cases) EXPECT_EQ(format_dtc(c.a, c.b), c.text);
}

// All 65536 byte pairs are tried, and ASSERT stops at the first pair that fails to round-trip.
TEST(DtcTextTest, EncodeInvertsFormatForEveryBytePair) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::string text = format_dtc(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
            auto bytes = encode_dtc(text);
            ASSERT_TRUE(bytes.has_value()) << text << ": " << bytes.error().display();
            ASSERT_EQ((*bytes)[0], a) << text;
            ASSERT_EQ((*bytes)[1], b) << text;
        }
    }
}

// Surrounding blanks are trimmed and the text is upper-cased before parsing, so lower-case hex
// digits are also accepted.
TEST(DtcTextTest, EncodeNormalisesCaseAndBlanks) {
    using Pair = std::array<std::uint8_t, 2>;
    EXPECT_EQ(encode_dtc("p0171").value(), (Pair{0x01, 0x71}));
    EXPECT_EQ(encode_dtc("  P0171\t\n").value(), (Pair{0x01, 0x71}));
    EXPECT_EQ(encode_dtc("U0155").value(), (Pair{0xC1, 0x55}));
    EXPECT_EQ(encode_dtc("p0a1f").value(), (Pair{0x0A, 0x1F}));
}

// Each error quotes the trimmed, upper-cased text, so "pa171" is reported as "PA171". The length
// check counts bytes, which rejects a five-character string holding a two-byte UTF-8 letter. The
// checks run in order: length, letter, a first digit of 0-3, then hex.
TEST(DtcTextTest, EncodeErrorsNameTheNormalisedText) {
    const struct {
        const char* input;
        const char* detail;
    } cases[] = {
        {"P017", "DTC must have 5 characters: P017"},
        {" p01712 ", "DTC must have 5 characters: P01712"},
        {"", "DTC must have 5 characters: "},
        {"P017\xC3\xA9", "DTC must have 5 characters: P017\xC3\xA9"},  // five characters, six bytes
        {"X0171", "bad DTC letter: X0171"},
        {"P4171", "bad DTC digit: P4171"},
        {"pa171", "bad DTC digit: PA171"},
        {"P0G12", "bad DTC hex: P0G12"},
        {"P01 1", "bad DTC hex: P01 1"},
    };
    for (const auto& c : cases) {
        auto bytes = encode_dtc(c.input);
        ASSERT_FALSE(bytes.has_value()) << c.input;
        EXPECT_EQ(bytes.error(), DiagError::invalid_input(c.detail));
    }
    // `display()` prefixes the detail with "invalid input: ".
    EXPECT_EQ(encode_dtc("P0G12").error().display(), "invalid input: bad DTC hex: P0G12");
}

ObdDtc code(const char* text, const char* raw, const char* ecu, ObdDtcKind kind) {
    return ObdDtc{text, raw, ecu, kind};
}

// On CAN, the byte after 0x43 is a code count. Pairs beyond the count are ignored, as the third
// case shows. A 0000 pair is dropped even inside the count, so the fourth case yields only P0001.
TEST(ReadDtcsTest, CanAnswersCarryACount) {
    const struct {
        Bytes answer;
        std::vector<ObdDtc> codes;
    } cases[] = {
        {{0x43, 0x02, 0x01, 0x71, 0x03, 0x00},
         {code("P0171", "0171", "7E8", ObdDtcKind::Confirmed), code("P0300", "0300", "7E8", ObdDtcKind::Confirmed)}},
        {{0x43, 0x00}, {}},
        {{0x43, 0x01, 0x01, 0x71, 0x00, 0x00}, {code("P0171", "0171", "7E8", ObdDtcKind::Confirmed)}},
        {{0x43, 0x02, 0x00, 0x00, 0x00, 0x01}, {code("P0001", "0001", "7E8", ObdDtcKind::Confirmed)}},
    };
    for (const auto& c : cases) {
        ScriptedObdInterface iface(true);
        iface.on({0x03}, c.answer);
        auto codes = read_dtcs(iface, ObdDtcKind::Confirmed);
        ASSERT_TRUE(codes.has_value()) << codes.error().display();
        EXPECT_EQ(*codes, c.codes);
        // Each read sends exactly one request and asks for the interface info once.
        EXPECT_EQ(iface.requests(), std::vector<Bytes>{{0x03}});
        EXPECT_EQ(iface.info_calls(), 1);
    }
}

// Legacy frames have no count. Every pair after the response byte is a code, and 0000 fillers are
// skipped. `raw` keeps the bytes as hex ("C155") while `code` shows the letter form ("U0155").
TEST(ReadDtcsTest, LegacyAnswersArePairsWithFillers) {
    ScriptedObdInterface iface(false);
    iface.on({0x07}, std::vector<RawFrame>{{"10", {0x47, 0x01, 0x71, 0x00, 0x00, 0x00, 0x00}},
                                           {"18", {0x47, 0x00, 0x00, 0x04, 0x20, 0xC1, 0x55}}});
    auto codes = read_dtcs(iface, ObdDtcKind::Pending);
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, (std::vector<ObdDtc>{code("P0171", "0171", "10", ObdDtcKind::Pending),
                                           code("P0420", "0420", "18", ObdDtcKind::Pending),
                                           code("U0155", "C155", "18", ObdDtcKind::Pending)}));
}

// The odd-byte-count check applies only to legacy frames. On CAN, a count larger than the bytes
// present fails instead. An empty frame gives no_data, and any bad frame discards the codes
// already decoded.
TEST(ReadDtcsTest, MalformedFramesFailTheWholeKind) {
    const struct {
        bool is_can;
        std::vector<RawFrame> frames;
        DiagError error;
    } cases[] = {
        {true, {{"7E8", {0x43}}}, DiagError::malformed("missing DTC count")},
        {true, {{"7E8", {0x43, 0x03, 0x01, 0x71}}}, DiagError::malformed("DTC count 3 but only 2 bytes")},
        {false, {{"10", {0x43, 0x01, 0x71, 0x03}}}, DiagError::malformed("odd DTC byte count")},
        {true, {{"7E8", {}}}, DiagError::no_data()},
        // The codes of the first unit are not returned when the second answers wrongly.
        {true,
         {{"7E8", {0x43, 0x01, 0x01, 0x71}}, {"7E9", {0x7F, 0x03, 0x11}}},
         DiagError::malformed("expected response 0x43, got 0x7F")},
    };
    for (const auto& c : cases) {
        ScriptedObdInterface iface(c.is_can);
        iface.on({0x03}, c.frames);
        auto codes = read_dtcs(iface, ObdDtcKind::Confirmed);
        ASSERT_FALSE(codes.has_value());
        EXPECT_EQ(codes.error(), c.error) << codes.error().display();
    }
}

// Permanent codes use service 0x0A, which answers 0x4A. Units are listed in the order their frames
// arrived.
TEST(ReadDtcsTest, UnitsInFrameOrder) {
    ScriptedObdInterface iface;
    iface.on({0x0A}, std::vector<RawFrame>{{"7E8", {0x4A, 0x01, 0x01, 0x71}}, {"7E9", {0x4A, 0x01, 0x40, 0x35}}});
    EXPECT_EQ(read_dtcs(iface, ObdDtcKind::Permanent).value(),
              (std::vector<ObdDtc>{code("P0171", "0171", "7E8", ObdDtcKind::Permanent),
                                   code("C0035", "4035", "7E9", ObdDtcKind::Permanent)}));
}

// When nothing answers, Permanent reports not_supported("mode_0a") while the other two kinds
// report no_data. An error from the request itself is returned unchanged.
TEST(ReadDtcsTest, RequestFailures) {
    ScriptedObdInterface silent;
    EXPECT_EQ(read_dtcs(silent, ObdDtcKind::Permanent).error(), DiagError::not_supported("mode_0a"));
    EXPECT_EQ(read_dtcs(silent, ObdDtcKind::Confirmed).error(), DiagError::no_data());
    EXPECT_EQ(read_dtcs(silent, ObdDtcKind::Pending).error(), DiagError::no_data());

    ScriptedObdInterface slow;
    slow.fail({0x0A}, DiagError::timeout());
    EXPECT_EQ(read_dtcs(slow, ObdDtcKind::Permanent).error(), DiagError::timeout());
}

// The result lists the headers of units that answered 0x44, in frame order. Negative replies and
// empty frames are skipped, and a clear with no acknowledgement at all fails with no_data.
TEST(ClearDtcsTest, HeadersOfTheUnitsThatAcknowledged) {
    using Headers = std::vector<std::string>;
    const struct {
        std::vector<RawFrame> frames;
        std::optional<Headers> headers;  // none: the clear fails with NoData
    } cases[] = {
        {{{"7E8", {0x44}}}, Headers{"7E8"}},
        {{{"7E9", {0x44}}, {"7E8", {0x44}}}, Headers{"7E9", "7E8"}},
        // A refusal and an empty frame beside an acknowledgement are passed over.
        {{{"7E8", {0x7F, 0x04, 0x22}}, {"7EA", {}}, {"7E9", {0x44}}}, Headers{"7E9"}},
        {{{"7E8", {0x7F, 0x04, 0x22}}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedObdInterface iface;
        iface.on({0x04}, c.frames);
        const auto outcome = clear_dtcs(iface);
        if (c.headers) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
            EXPECT_EQ(*outcome, *c.headers);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), DiagError::no_data());
        }
        // A clear sends exactly one request, whatever the answer.
        EXPECT_EQ(iface.requests(), std::vector<Bytes>{Bytes{0x04}});
    }
    ScriptedObdInterface slow;
    slow.fail({0x04}, DiagError::timeout());
    EXPECT_EQ(clear_dtcs(slow).error(), DiagError::timeout());
}

// Keys come out sorted. A missing code is written as null, and a double such as 45 prints as 45.0.
TEST(DtcJsonTest, CodeAndFreezeFrame) {
    EXPECT_EQ(to_json(code("P0171", "0171", "7E8", ObdDtcKind::Pending)).dump(),
              R"({"code":"P0171","ecu":"7E8","kind":"pending","raw":"0171"})");
    EXPECT_EQ(to_json(FreezeFrame{}).dump(), R"({"dtc":null,"values":[]})");
    FreezeFrame frame{"P0171", {PidReading{"7E8", 0x0D, "speed", PidValue{PidValue::Number{45, "km/h"}}, "2D", 7}}};
    EXPECT_EQ(to_json(frame).dump(),
              R"({"dtc":"P0171","values":[{"ecu":"7E8","key":"speed","pid":13,"raw":"2D","timestamp_ms":7,)"
              R"("value":{"type":"number","unit":"km/h","value":45.0}}]})");
}

// The code is requested with 02 02 00, then each FREEZE_FRAME_PIDS entry with frame 0. A failing
// PID (here 0x0D) is passed over without failing the frame. A frame too short to decode, or naming
// another PID (7EA), is dropped. Every other unit's answer is kept, each stamped with the wall
// clock's 5000.
TEST(FreezeFrameTest, CodeAndValuesFromEveryAnsweringUnit) {
    ScopedWallClock clock([] { return std::int64_t{5000}; });
    ScriptedObdInterface iface;
    iface.on({0x02, 0x02, 0x00}, std::vector<RawFrame>{{"7E8", {0x42, 0x02}}, {"7E8", {0x42, 0x09, 0x01, 0x01, 0x71}}});
    iface.on({0x02, 0x05, 0x00}, std::vector<RawFrame>{{"7E8", {0x42, 0x05, 0x00, 0x7B}}, {"7E9", {0x42, 0x05, 0x00, 0x50}}});
    iface.on({0x02, 0x0C, 0x00}, std::vector<RawFrame>{{"7E8", {0x42, 0x0C, 0x00, 0x0B}},  // too short to decode
                                                       {"7E9", {0x42, 0x0C, 0x00, 0x0B, 0xB8}},
                                                       {"7EA", {0x42, 0x0D, 0x00, 0x0B, 0xB8}}});
    iface.fail({0x02, 0x0D, 0x00}, DiagError::disconnected());
    auto frame = read_freeze_frame(iface);
    ASSERT_TRUE(frame.has_value()) << frame.error().display();
    EXPECT_EQ(frame->dtc, "P0171");
    EXPECT_EQ(frame->values,
              (std::vector<PidReading>{{"7E8", 0x05, "coolant_temp", PidValue{PidValue::Number{83, "\u00B0C"}}, "7B", 5000},
                                       {"7E9", 0x05, "coolant_temp", PidValue{PidValue::Number{40, "\u00B0C"}}, "50", 5000},
                                       {"7E9", 0x0C, "rpm", PidValue{PidValue::Number{750, "rpm"}}, "0BB8", 5000}}));
    std::vector<Bytes> expected{{0x02, 0x02, 0x00}};
    // Every PID is requested in table order, even after an earlier PID has failed.
    for (std::uint8_t pid : FREEZE_FRAME_PIDS) expected.push_back({0x02, pid, 0x00});
    EXPECT_EQ(iface.requests(), expected);
}

// A code alone is a valid frame. P0000 with no values, or total silence, counts as no data. A
// failed code request still yields a frame, without a code, if any value arrives.
TEST(FreezeFrameTest, WhatCountsAsNothing) {
    ScriptedObdInterface code_only;
    code_only.on({0x02, 0x02, 0x00}, {0x42, 0x02, 0x00, 0x01, 0x71});
    auto with_code = read_freeze_frame(code_only);
    ASSERT_TRUE(with_code.has_value());
    EXPECT_EQ(*with_code, (FreezeFrame{"P0171", {}}));

    ScriptedObdInterface p0000;  // P0000 means no code stored the frame
    p0000.on({0x02, 0x02, 0x00}, {0x42, 0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(read_freeze_frame(p0000).error(), DiagError::no_data());

    ScriptedObdInterface silent;
    EXPECT_EQ(read_freeze_frame(silent).error(), DiagError::no_data());

    ScriptedObdInterface values_only;
    // `fail` and `on` return the interface, so scripting calls chain.
    values_only.fail({0x02, 0x02, 0x00}, DiagError::timeout()).on({0x02, 0x11, 0x00}, {0x42, 0x11, 0x00, 0xFF});
    auto values = read_freeze_frame(values_only);
    ASSERT_TRUE(values.has_value());
    EXPECT_FALSE(values->dtc.has_value());
    ASSERT_EQ(values->values.size(), 1u);
    EXPECT_EQ(values->values[0].key, "throttle");
}

}  // namespace
}  // namespace karvelo
