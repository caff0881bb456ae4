// The OBD-II readers against the DEMO vehicle: the whole path from request to decoded result.
#include <gtest/gtest.h>

#include <chrono>

#include "diag-core/clock.hpp"
#include "diag-core/demo/demo_interface.hpp"
#include "diag-core/obd/dtc.hpp"
#include "diag-core/obd/pid.hpp"
#include "diag-core/obd/services.hpp"

namespace karvelo {
namespace {

// The demo takes its time from the fixture's `now`, so a test moves the simulated vehicle forward
// by adding to that field. `wall` fixes the wall clock at 1'765'000'000'000 ms, which the
// freeze-frame test expects as every reading's timestamp.
struct DemoReaders : ::testing::Test {
    std::chrono::steady_clock::time_point now{};
    DemoInterface demo{[this] { return now; }};
    ScopedWallClock wall{[] { return std::int64_t{1'765'000'000'000}; }};
};

// Every code the demo reports comes from the single unit "7E8", so only text, raw bytes and kind
// vary.
ObdDtc demo_code(const char* text, const char* raw, ObdDtcKind kind) { return ObdDtc{text, raw, "7E8", kind}; }

// The reads and the clear share one fixture, so the later reads see the demo state that the clear
// left behind.
TEST_F(DemoReaders, TroubleCodesBeforeAndAfterClearing) {
    EXPECT_EQ(read_dtcs(demo, ObdDtcKind::Confirmed).value(),
              (std::vector<ObdDtc>{demo_code("P0171", "0171", ObdDtcKind::Confirmed),
                                   demo_code("P0300", "0300", ObdDtcKind::Confirmed)}));
    EXPECT_EQ(read_dtcs(demo, ObdDtcKind::Pending).value(),
              (std::vector<ObdDtc>{demo_code("P0420", "0420", ObdDtcKind::Pending)}));
    EXPECT_EQ(read_dtcs(demo, ObdDtcKind::Permanent).value(),
              (std::vector<ObdDtc>{demo_code("P0171", "0171", ObdDtcKind::Permanent)}));

    // The clear goes out as a bare service 0x04 request rather than through clear_dtcs. Only its
    // effect on the demo's stored codes is checked.
    ASSERT_TRUE(demo.obd_request({0x04}).has_value());
    EXPECT_TRUE(read_dtcs(demo, ObdDtcKind::Confirmed).value().empty());
    EXPECT_TRUE(read_dtcs(demo, ObdDtcKind::Pending).value().empty());
    // Permanent codes survive a clear. The one permanent code is still there afterwards.
    EXPECT_EQ(read_dtcs(demo, ObdDtcKind::Permanent).value().size(), 1u);
}

// The engine load is written as the same expression the decoder evaluates, so the doubles compare
// exactly. Raw "0BB8" is 3000, and 3000 / 4 gives 750 rpm. Raw "7B" is 123, and 123 - 40 gives 83
// °C.
TEST_F(DemoReaders, FreezeFrameHoldsTheFourSimulatedValues) {
    auto frame = read_freeze_frame(demo);
    ASSERT_TRUE(frame.has_value()) << frame.error().display();
    // This must equal the value that `wall` returns, because every reading is stamped with it.
    const std::int64_t at = 1'765'000'000'000;
    EXPECT_EQ(*frame,
              (FreezeFrame{"P0171",
                           {{"7E8", 0x04, "engine_load", PidValue{PidValue::Number{140 * 100.0 / 255, "%"}}, "8C", at},
                            {"7E8", 0x05, "coolant_temp", PidValue{PidValue::Number{83, "\u00B0C"}}, "7B", at},
                            {"7E8", 0x0C, "rpm", PidValue{PidValue::Number{750, "rpm"}}, "0BB8", at},
                            {"7E8", 0x0D, "speed", PidValue{PidValue::Number{45, "km/h"}}, "2D", at}}}));
}

// The list is the union of the bits set in the demo's bitmaps, in ascending order.
TEST_F(DemoReaders, SupportedPidsFollowTheFixedBitmaps) {
    auto pids = read_supported_pids(demo);
    ASSERT_TRUE(pids.has_value()) << pids.error().display();
    EXPECT_EQ(*pids, (std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                                               0x11, 0x13, 0x14, 0x15, 0x1C, 0x1F, 0x21, 0x2E, 0x30, 0x31, 0x33, 0x34,
                                               0x3C, 0x3E, 0x42, 0x43, 0x44, 0x45, 0x47, 0x4C, 0x4D, 0x4E, 0x51, 0x5D}));
}

TEST_F(DemoReaders, LiveValuesDecode) {
    // At 34 s on the injected clock, the live coolant value is 88 °C, not the 83 °C held in the
    // freeze frame.
    now += std::chrono::seconds(34);
    EXPECT_EQ(read_pid(demo, 0x05).value().at(0).value, (PidValue{PidValue::Number{88, "\u00B0C"}}));
    EXPECT_EQ(read_pid(demo, 0x01).value().at(0).value, (PidValue{PidValue::MonitorStatus{true, 2}}));
    EXPECT_EQ(read_pid(demo, 0x03).value().at(0).value, (PidValue{PidValue::Enum{"fuel_status_cl", 2}}));
    EXPECT_EQ(read_pid(demo, 0x1F).value().at(0).raw, "0022");
    // The fixed values are hex bytes: a long-term trim of +3.9 % and an intake of 24 °C.
    EXPECT_EQ(read_pid(demo, 0x07).value().at(0).value, (PidValue{PidValue::Number{(0x85 - 128) * 100.0 / 128, "%"}}));
    // `raw` is the data byte printed as upper-case hex.
    EXPECT_EQ(read_pid(demo, 0x07).value().at(0).raw, "85");
    EXPECT_EQ(read_pid(demo, 0x0F).value().at(0).value, (PidValue{PidValue::Number{24, "\u00B0C"}}));
    EXPECT_EQ(read_pid(demo, 0x14).error(), DiagError::no_data());  // announced, yet not simulated
    // A PID with no table row fails as not_supported, naming the PID. By contrast, 0x14 has a
    // decoder but the demo gives it no value.
    EXPECT_EQ(read_pid(demo, 0x12).error(), DiagError::not_supported("PID 0x12"));
}

// In each monitor test, 300 lies within 0..1000 and passes, while 1040 lies above 1000 and fails.
TEST_F(DemoReaders, VehicleInformationAndMonitorTests) {
    EXPECT_EQ(read_vin(demo).value(), "DEMVEH00000000001");
    EXPECT_EQ(read_mode09_text(demo, kMode09CalibrationId).value(), "DEMOCALID0000001");
    EXPECT_EQ(read_mode09_text(demo, 0x0A).error(), DiagError::no_data());
    EXPECT_EQ(read_monitor_tests(demo).value(),
              (std::vector<MonitorTest>{{"7E8", 0x01, 0x80, 0x0A, 300, 0, 1000, true},
                                        {"7E8", 0x02, 0x81, 0x0A, 1040, 0, 1000, false}}));
}

}  // namespace
}  // namespace karvelo
