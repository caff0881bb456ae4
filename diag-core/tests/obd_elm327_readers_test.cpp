// The OBD-II readers over a scripted ELM327 adapter: the same readers that serve the DEMO vehicle,
// here behind line parsing, ISO-TP reassembly and the older protocols' frames.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fmt/format.h>

#include "diag-core/obd/dtc.hpp"
#include "diag-core/obd/pid.hpp"
#include "diag-core/obd/services.hpp"
#include "diag-core/tests/support/scripted_elm_session.hpp"

namespace karvelo {
namespace {

using testing::ScriptedElmSession;
using Lines = std::vector<std::string>;

// An initialised ELM327 interface over a scripted adapter whose vehicle the subclass describes.
struct ElmVehicle : ::testing::Test {
    ScriptedElmSession session;
    std::unique_ptr<Elm327Interface> elm;

    virtual const char* protocol_number() const = 0;
    virtual void describe(testing::ScriptedElm327& car) = 0;

    void SetUp() override {
        describe(session.adapter);
        session.adapter.protocol_number = protocol_number();
        auto ready = session.init();
        ASSERT_TRUE(ready.has_value()) << ready.error().display();
        elm = std::move(*ready);
        session.take_lines();
    }
};

// A CAN vehicle (11-bit) with an engine unit 7E8 and a second emission unit 7E9.
struct CanVehicle : ElmVehicle {
    const char* protocol_number() const override { return "A6"; }
    void describe(testing::ScriptedElm327& car) override {
        car.on_obd("03", {"7E8 06 43 02 01 71 03 00", "7E9 04 43 01 C1 55"});
        car.on_obd("07", {"7E8 02 47 00 00 00 00 00"});
        car.on_obd("010C", {"7E8 04 41 0C 1A F8", "7E9 04 41 0C 0B B8"});
        car.on_obd("020200", {"7E8 05 42 02 00 01 71"});
        car.on_obd("020C00", {"7E8 05 42 0C 00 0B B8"});
        car.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41",
                            "7E8 22 42 43 44 45 46 47 48"});
        car.on_obd("0904", {"7E8 10 13 49 04 01 43 41 4C", "7E8 21 49 44 20 31 32 33 34",
                            "7E8 22 00 00 00 00 00 00 AA"});
        car.on_obd("0600", {"7E8 06 46 00 E0 00 00 00"});
        car.on_obd("0601", {"7E8 10 12 46 01 80 0A 01 2C", "7E8 21 00 00 03 E8 81 0A 04", "7E8 22 10 00 00 03 E8 00"});
        car.on_obd("0603", {"7E8 09 46 03 10 0A 00 01 00 00"});  // one byte short of a record
    }
};

TEST_F(CanVehicle, TroubleCodesOfEveryUnit) {
    EXPECT_EQ(read_dtcs(*elm, ObdDtcKind::Confirmed).value(),
              (std::vector<ObdDtc>{{"P0171", "0171", "7E8", ObdDtcKind::Confirmed},
                                   {"P0300", "0300", "7E8", ObdDtcKind::Confirmed},
                                   {"U0155", "C155", "7E9", ObdDtcKind::Confirmed}}));
    EXPECT_TRUE(read_dtcs(*elm, ObdDtcKind::Pending).value().empty());
    EXPECT_EQ(read_dtcs(*elm, ObdDtcKind::Permanent).error(), DiagError::not_supported("mode_0a"));
    EXPECT_EQ(session.take_lines(), (Lines{"03", "07", "0A"}));
}

// Service 03 answers as an adapter prints them on a real bus: several units, their multi-frame
// answers interleaved, progress lines, the adapter's error words, and answers cut short.
TEST_F(CanVehicle, TroubleCodesFromWhatTheAdapterPrints) {
    struct Case {
        const char* answer;
        DiagResult<std::vector<ObdDtc>> codes;
    };
    const auto code = [](const char* text, const char* raw, const char* ecu) {
        return ObdDtc{text, raw, ecu, ObdDtcKind::Confirmed};
    };
    const Case cases[] = {
        {"SEARCHING...\r7E9 02 43 00\r7E8 04 43 01 01 71 00",
         std::vector<ObdDtc>{code("P0171", "0171", "7E8")}},
        {"7E9 10 08 43 03 C1 55 01 02\r7E8 10 0A 43 04 01 71 03 00\r7E9 21 04 20 00 00 00 00 00\r"
         "7E8 21 01 02 01 03 00 00 00",
         std::vector<ObdDtc>{code("P0171", "0171", "7E8"), code("P0300", "0300", "7E8"),
                             code("P0102", "0102", "7E8"), code("P0103", "0103", "7E8"),
                             code("U0155", "C155", "7E9"), code("P0102", "0102", "7E9"),
                             code("P0420", "0420", "7E9")}},
        // Four codes announced, the rest of the message never came: not a vehicle without codes.
        // Read without a list for the units cut short, the whole kind fails as that unit.
        {"7E8 10 0A 43 04 01 71 03 00", unexpected(DiagError::malformed("incomplete message from 7E8: 6 of 10 bytes"))},
        {"7E8 10 0A 43 04 01 71 03 00\r7E9 02 43 00",
         unexpected(DiagError::malformed("incomplete message from 7E8: 6 of 10 bytes"))},
        {"7E8 10 0A 43 04 01 71 03 00\r7E8 22 01 02 01 03 00 00 00",
         unexpected(DiagError::malformed("sequence error: expected 1, got 2"))},
        {"7E8 04 43 01 01 71\r7E9 03 7F 03 11", unexpected(DiagError::malformed("expected response 0x43, got 0x7F"))},
        {"STOPPED", unexpected(DiagError::cancelled())},
        {"?", unexpected(DiagError::adapter("command_not_understood"))},
        {"7E8 04 43 01 01 71\rCAN ERROR", unexpected(DiagError::adapter("bus_error"))},
        {"7E8 10 0A 43 04 01 71 03 00\rBUFFER FULL", unexpected(DiagError::adapter("buffer_full"))},
        {"SEARCHING...\rUNABLE TO CONNECT", unexpected(DiagError::adapter("unable_to_connect"))},
        {"NO DATA", unexpected(DiagError::no_data())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        session.adapter.answer_once("03", c.answer);
        const auto codes = read_dtcs(*elm, ObdDtcKind::Confirmed);
        ASSERT_EQ(codes.has_value(), c.codes.has_value()) << (codes ? "codes" : codes.error().display());
        if (codes) EXPECT_EQ(*codes, *c.codes);
        else EXPECT_EQ(codes.error(), c.codes.error());
    }
}

// Functional answers in which one unit's message was cut short: the units that answered in full
// keep their results, the unit cut short is a failed read of its own (in the list and beside its
// exchange in the transcript), and a read with no complete answer at all fails as that unit.
TEST_F(CanVehicle, AUnitCutShortFailsAloneAndTheOthersKeepTheirAnswers) {
    using Failed = std::vector<UnitFailure>;
    using Read = std::function<DiagResult<std::string>(Elm327Interface&, Failed&)>;
    const Read vin = [](Elm327Interface& elm, Failed& failed) { return read_vin(elm, &failed); };
    const Read codes = [](Elm327Interface& elm, Failed& failed) -> DiagResult<std::string> {
        KARVELO_TRY_ASSIGN(const auto list, read_dtcs(elm, ObdDtcKind::Confirmed, &failed));
        std::string text;
        for (const ObdDtc& dtc : list) text += dtc.ecu + ":" + dtc.code + " ";
        return text;
    };
    const Read rpm = [](Elm327Interface& elm, Failed& failed) -> DiagResult<std::string> {
        KARVELO_TRY_ASSIGN(const auto readings, read_pid(elm, 0x0C, &failed));
        std::string text;
        for (const PidReading& reading : readings) text += reading.ecu + ":" + reading.raw + " ";
        return text;
    };
    const auto cut_short = [](const char* header, int got, int expected) {
        return UnitFailure{header, DiagError::malformed(fmt::format("incomplete message from {}: {} of {} bytes",
                                                                    header, got, expected))};
    };
    // Without a value the read fails as the first unit cut short, and hands over no list.
    struct Case {
        const char* what;
        const char* line;
        const char* answer;
        Read read;
        std::optional<std::string> value;
        Failed cut_short;
    };
    const Case cases[] = {
        {"VIN of 7E8, 7E9 after its first frame", "0902",
         "7E8 10 14 49 02 01 57 56 57\r7E9 10 14 49 02 01 57 56 57\r7E8 21 5A 5A 5A 31 4B 5A 41\r"
         "7E8 22 42 43 44 45 46 47 48",
         vin, "WVWZZZ1KZABCDEFGH", {cut_short("7E9", 6, 20)}},
        {"VIN of 7E9, 7E8 after one consecutive frame", "0902",
         "7E8 10 14 49 02 01 57 56 57\r7E9 10 14 49 02 01 57 56 57\r7E8 21 5A 5A 5A 31 4B 5A 41\r"
         "7E9 21 5A 5A 5A 31 4B 5A 41\r7E9 22 42 43 44 45 46 47 48",
         vin, "WVWZZZ1KZABCDEFGH", {cut_short("7E8", 13, 20)}},
        {"no VIN from 7E8, 7E9 cut short: that unit's failure, not no data", "0902",
         "7E8 03 7F 09 12\r7E9 10 14 49 02 01 57 56 57", vin, std::nullopt, {cut_short("7E9", 6, 20)}},
        {"the VIN's only unit cut short", "0902", "7E8 10 14 49 02 01 57 56 57\r7E8 21 5A 5A 5A 31 4B 5A 41", vin,
         std::nullopt, {cut_short("7E8", 13, 20)}},
        {"codes of 7E9, 7E8 cut short", "03", "7E8 10 0A 43 04 01 71 03 00\r7E9 04 43 01 C1 55", codes, "7E9:U0155 ",
         {cut_short("7E8", 6, 10)}},
        {"no codes from 7E9, 7E8 cut short: not a vehicle without codes", "03",
         "7E8 10 0A 43 04 01 71 03 00\r7E9 02 43 00", codes, "", {cut_short("7E8", 6, 10)}},
        {"the codes' only unit cut short", "03", "7E8 10 0A 43 04 01 71 03 00", codes, std::nullopt,
         {cut_short("7E8", 6, 10)}},
        {"engine speed of 7E8, 7E9 cut short", "010C", "7E8 04 41 0C 1A F8\r7E9 10 08 41 0C 0B B8 00 00", rpm,
         "7E8:1AF8 ", {cut_short("7E9", 6, 8)}},
        {"the engine speed's only unit cut short", "010C", "7E9 10 08 41 0C 0B B8 00 00", rpm, std::nullopt,
         {cut_short("7E9", 6, 8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.adapter.answer_once(c.line, c.answer);
        Failed failed;
        const auto value = c.read(*elm, failed);
        if (c.value) {
            ASSERT_TRUE(value) << value.error().display();
            EXPECT_EQ(*value, *c.value);
            EXPECT_EQ(failed, c.cut_short);
        } else {
            ASSERT_FALSE(value) << *value;
            EXPECT_EQ(value.error(), c.cut_short.front().error);
            EXPECT_TRUE(failed.empty());
        }
        // The exchange that brought the answer names every unit cut short in it.
        const std::vector<TranscriptEntry> transcript = elm->take_transcript();
        ASSERT_FALSE(transcript.empty());
        EXPECT_EQ(transcript.back().request, c.line);
        EXPECT_EQ(transcript.back().cut_short, c.cut_short);
    }
}

TEST_F(CanVehicle, FreezeFrameAndLiveValues) {
    auto frame = read_freeze_frame(*elm);
    ASSERT_TRUE(frame.has_value()) << frame.error().display();
    EXPECT_EQ(frame->dtc, "P0171");
    ASSERT_EQ(frame->values.size(), 1u);
    EXPECT_EQ(frame->values[0].value, (PidValue{PidValue::Number{750, "rpm"}}));
    EXPECT_EQ(session.take_lines(), (Lines{"020200", "020400", "020500", "020600", "020700", "020B00", "020C00",
                                           "020D00", "020F00", "021100"}));

    auto rpm = read_pid(*elm, 0x0C);
    ASSERT_TRUE(rpm.has_value()) << rpm.error().display();
    ASSERT_EQ(rpm->size(), 2u);
    EXPECT_EQ((*rpm)[0].ecu, "7E8");
    EXPECT_EQ((*rpm)[0].raw, "1AF8");
    EXPECT_EQ((*rpm)[0].value, (PidValue{PidValue::Number{1726, "rpm"}}));
    EXPECT_EQ((*rpm)[1].ecu, "7E9");
    EXPECT_EQ((*rpm)[0].timestamp_ms, (*rpm)[1].timestamp_ms);

    // The adapter's own vehicle announces 0x20 in 01 00 and has no data for 01 20.
    auto supported = read_supported_pids(*elm);
    ASSERT_TRUE(supported.has_value()) << supported.error().display();
    EXPECT_EQ(supported->front(), 0x01);
    EXPECT_EQ(supported->back(), 0x1F);
}

TEST_F(CanVehicle, VehicleInformationFromMultiFrameAnswers) {
    EXPECT_EQ(read_vin(*elm).value(), "WVWZZZ1KZABCDEFGH");
    EXPECT_EQ(read_mode09_text(*elm, kMode09CalibrationId).value(), "CALID 1234");
}

TEST_F(CanVehicle, MonitorTests) {
    auto tests = read_monitor_tests(*elm);
    ASSERT_TRUE(tests.has_value()) << tests.error().display();
    EXPECT_EQ(*tests, (std::vector<MonitorTest>{{"7E8", 0x01, 0x80, 0x0A, 300, 0, 1000, true},
                                                {"7E8", 0x01, 0x81, 0x0A, 1040, 0, 1000, false}}));
    EXPECT_EQ(session.take_lines(), (Lines{"0600", "0601", "0602", "0603"}));
}

// An ISO 9141-2 vehicle: fixed-size frames with filler pairs, one frame per adapter line, and no
// service 06 on this protocol.
struct LegacyVehicle : ElmVehicle {
    const char* protocol_number() const override { return "3"; }
    void describe(testing::ScriptedElm327& car) override {
        car.on_obd("03", {"48 6B 10 43 01 71 03 00 00 00 C4", "48 6B 10 43 04 20 00 00 00 00 C5"});
        car.on_obd("07", {"48 6B 10 47 01 71 03 5E"});
        car.on_obd("020200", {"48 6B 10 42 02 00 01 71 C0"});
        car.on_obd("020500", {"48 6B 10 42 05 00 7B 20"});
        car.on_obd("0902", {"48 6B 10 49 02 01 00 00 00 57 A1", "48 6B 10 49 02 02 56 57 5A 5A A2"});
        car.on_obd("0600", {"48 6B 10 46 00 C0 00 00 01 11"});
    }
};

TEST_F(LegacyVehicle, TroubleCodesAreSkippedFillers) {
    EXPECT_EQ(read_dtcs(*elm, ObdDtcKind::Confirmed).value(),
              (std::vector<ObdDtc>{{"P0171", "0171", "10", ObdDtcKind::Confirmed},
                                   {"P0300", "0300", "10", ObdDtcKind::Confirmed},
                                   {"P0420", "0420", "10", ObdDtcKind::Confirmed}}));
    EXPECT_EQ(read_dtcs(*elm, ObdDtcKind::Pending).error(), DiagError::malformed("odd DTC byte count"));
}

TEST_F(LegacyVehicle, FreezeFrameAndFirstFrameText) {
    auto frame = read_freeze_frame(*elm);
    ASSERT_TRUE(frame.has_value()) << frame.error().display();
    EXPECT_EQ(*frame, (FreezeFrame{"P0171",
                                   {{"10", 0x05, "coolant_temp", PidValue{PidValue::Number{83, "\u00B0C"}}, "7B",
                                     frame->values.at(0).timestamp_ms}}}));
    // Only the first of the unit's separate frames is read.
    EXPECT_EQ(read_mode09_text(*elm, kMode09Vin).value(), "W");
    EXPECT_EQ(read_vin(*elm).error(), DiagError::malformed("ECU returned an invalid VIN: W"));
}

TEST_F(LegacyVehicle, MonitorTestsNeedCan) {
    auto tests = read_monitor_tests(*elm);
    ASSERT_TRUE(tests.has_value()) << tests.error().display();
    EXPECT_TRUE(tests->empty());
    EXPECT_EQ(session.take_lines(), (Lines{"0600"}));
}

}  // namespace
}  // namespace karvelo
