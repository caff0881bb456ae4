/*
 * Tests the simulated DEMO vehicle by driving DemoInterface through its OBD and UDS entry points
 * and comparing whole answers byte for byte. The fixture unwraps each answer: obd() expects
 * exactly one message with header 7E8 and no cut-short frames, and uds() addresses a unit at a
 * request id and listens on that id plus 8. Each TEST_F gets a fresh fixture. State the vehicle
 * keeps, such as cleared codes, an open extended session or written coding, therefore carries over
 * only between calls inside one test. Live values and battery voltage are read after moving the
 * fixture's clock by hand with at_seconds.
 */
#include "diag-core/demo/demo_interface.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "diag-core/uds/transact.hpp"

namespace karvelo {
namespace {

using namespace std::chrono_literals;

// A DEMO vehicle whose clock the test moves by hand.
struct DemoFixture : ::testing::Test {
    // Starts at a nonzero instant. at_seconds offsets from this same base, so t=0 in the tables is
    // the clock value the demo sees when it is built.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    // Declared after now, so now is initialised before the demo can call this lambda. Each call
    // returns whatever now holds at that moment, which lets at_seconds move the demo's time.
    DemoInterface demo{[this] { return now; }};

    void at_seconds(double seconds) {
        // Converts fractional seconds to the steady clock's own tick, so 7.25 becomes 7.25 s past
        // the base. Any remainder below one tick is truncated by duration_cast.
        now = std::chrono::steady_clock::time_point{std::chrono::hours(1000)} +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    Bytes obd(const Bytes& request) {
        auto frames = demo.obd_request(request);
        if (!frames) {
            // Records the failure without stopping the test and returns empty bytes, so the
            // caller's comparison fails as well.
            ADD_FAILURE() << "no answer: " << frames.error().display();
            return {};
        }
        // A cut-short frame would mean a partial answer. A simulated answer is expected to arrive
        // whole.
        EXPECT_TRUE(frames->cut_short.empty());
        EXPECT_EQ(frames->messages.size(), 1u);
        // EXPECT does not stop the test, so this guards the front() below when the count check has
        // already failed.
        if (frames->messages.empty()) return {};
        // Every simulated OBD answer is expected under this one 11-bit header.
        EXPECT_EQ(frames->messages.front().header, "7E8");
        return frames->messages.front().data;
    }
    Bytes uds(std::uint32_t request_id, const Bytes& request) {
        // Pairs each request id with id + 8, so 0x7E0 is answered on 0x7E8.
        auto answers = demo.uds_request(CanIds{request_id, request_id + 8}, request);
        if (!answers) {
            ADD_FAILURE() << "no answer: " << answers.error().display();
            return {};
        }
        // Each simulated request yields a single answer, and the first one is what the caller
        // compares.
        EXPECT_EQ(answers->size(), 1u);
        return answers->front();
    }
};

// Appends the characters of text after the given bytes, building the expected answers whose data
// is readable text.
Bytes with_text(Bytes prefix, std::string_view text) {
    prefix.insert(prefix.end(), text.begin(), text.end());
    return prefix;
}

TEST_F(DemoFixture, AdapterInfoClaimsWhatTheVehicleDoes) {
    // info() is read once and then compared with a second call, so it must not depend on earlier
    // exchanges.
    const AdapterInfo info = demo.info();
    EXPECT_EQ(info.kind, InterfaceKind::Demo);
    EXPECT_TRUE(info.is_demo);
    EXPECT_EQ(demo.info(), info);  // asking again changes nothing

    // Each capability it claims works on the simulated vehicle.
    ASSERT_TRUE(info.capabilities.obd2);
    EXPECT_EQ(obd({0x01, 0x00}).front(), 0x41);  // with the 11-bit CAN header the fixture checks
    EXPECT_TRUE(info.is_can);
    ASSERT_TRUE(info.capabilities.uds_read);
    // A positive answer carries the service byte plus 0x40, so a 0x22 read is answered with 0x62.
    EXPECT_EQ(uds(0x7E0, {0x22, 0xF1, 0x87}).front(), 0x62);
    ASSERT_TRUE(info.capabilities.battery_voltage);
    // value() unwraps the call's result, and has_value() asks whether a voltage is actually
    // present in it.
    EXPECT_TRUE(demo.battery_voltage().value().has_value());
    // A coding write of eight bytes needs more than one frame, and the vehicle takes it.
    ASSERT_TRUE(info.capabilities.uds_write_single_frame && info.capabilities.uds_write_multi_frame);
    // can_write_did decides from the info alone. With both write flags set, an 8-byte coding is
    // allowed.
    EXPECT_TRUE(can_write_did(info, 8));
    // The write below is refused outside an extended session, so 0x10 0x03 opens one first.
    EXPECT_EQ(uds(0x7E0, {0x10, 0x03}).front(), 0x50);
    // A successful write is answered with 0x6E and the identifier only, without the written bytes.
    EXPECT_EQ(uds(0x7E0, {0x2E, 0x06, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}),
              (Bytes{0x6E, 0x06, 0x00}));
    EXPECT_FALSE(info.capabilities.kwp2000);

    // The protocol line that the pages show says what the vehicle is.
    ASSERT_TRUE(info.protocol.has_value());
    EXPECT_NE(info.protocol->find("CAN (11 bit"), std::string::npos);
    EXPECT_NE(info.protocol->find("simulated"), std::string::npos);
    // Even after the exchanges above, the demo's transcript is empty.
    EXPECT_TRUE(demo.take_transcript().empty());
}

// Answers that do not depend on the clock. Each one is compared in full, starting with its service
// byte plus 0x40.
TEST_F(DemoFixture, FixedObdAnswers) {
    const struct {
        Bytes request;
        Bytes answer;
    } cases[] = {
        {{0x03}, {0x43, 0x02, 0x01, 0x71, 0x03, 0x00}},
        {{0x07}, {0x47, 0x01, 0x04, 0x20}},
        {{0x0A}, {0x4A, 0x01, 0x01, 0x71}},
        {{0x01, 0x00}, {0x41, 0x00, 0xBE, 0x3F, 0xB8, 0x13}},
        {{0x01, 0x01}, {0x41, 0x01, 0x82, 0x07, 0x65, 0x04}},
        {{0x01, 0x20}, {0x41, 0x20, 0x80, 0x05, 0xB0, 0x15}},
        {{0x01, 0x40}, {0x41, 0x40, 0x7A, 0x1C, 0x80, 0x08}},
        {{0x01, 0x2F}, {0x41, 0x2F, 0x9E}},
        {{0x01, 0x31}, {0x41, 0x31, 0x04, 0xE2}},
        {{0x06, 0x00}, {0x46, 0x00, 0xC0, 0x00, 0x00, 0x01}},
        {{0x06, 0x01}, {0x46, 0x01, 0x80, 0x0A, 0x01, 0x2C, 0x00, 0x00, 0x03, 0xE8}},
        {{0x06, 0x02}, {0x46, 0x02, 0x81, 0x0A, 0x04, 0x10, 0x00, 0x00, 0x03, 0xE8}},
        {{0x09, 0x02}, with_text({0x49, 0x02, 0x01}, "DEMVEH00000000001")},
        {{0x09, 0x04}, with_text({0x49, 0x04, 0x01}, "DEMOCALID0000001")},
        {{0x02, 0x00, 0x00}, {0x42, 0x00, 0x00, 0x7E, 0x18, 0x80, 0x00}},
        {{0x02, 0x02, 0x00}, {0x42, 0x02, 0x00, 0x01, 0x71}},
        {{0x02, 0x0C, 0x00}, {0x42, 0x0C, 0x00, 0x0B, 0xB8}},
        {{0x02, 0x0D, 0x00}, {0x42, 0x0D, 0x00, 0x2D}},
    };
    // The request is printed with each failure, so a mismatching row can be found.
    for (const auto& c : cases) EXPECT_EQ(obd(c.request), c.answer) << ::testing::PrintToString(c.request);
}

TEST_F(DemoFixture, UnsimulatedObdRequestsHaveNoData) {
    // Covers services the demo lacks, PIDs it does not simulate, and known requests with a byte
    // too few or too many, such as {0x02, 0x02} and {0x02, 0x02, 0x00, 0x00}. All of them fail
    // with no_data rather than a negative answer.
    const Bytes requests[] = {{},           {0x01},       {0x05},      {0x01, 0x0A}, {0x01, 0x14},
                              {0x01, 0x60}, {0x06, 0x03}, {0x09, 0x01}, {0x02, 0x02}, {0x02, 0x02, 0x01},
                              {0x02, 0x06, 0x00}, {0x01, 0x0C, 0x00}, {0x03, 0x00}, {0x02, 0x02, 0x00, 0x00}};
    // Calls obd_request directly, because the fixture's obd() would record the failure as a test
    // error.
    for (const Bytes& request : requests)
        EXPECT_EQ(demo.obd_request(request).error(), DiagError::no_data()) << ::testing::PrintToString(request);
}

TEST_F(DemoFixture, ClearingKeepsThePermanentCodes) {
    // Service 0x04 clears, and it answers with the bare 0x44.
    EXPECT_EQ(obd({0x04}), (Bytes{0x44}));
    // After the clear the 0x03 answer shrinks to 0x43 0x00, and 0x07 does the same below.
    EXPECT_EQ(obd({0x03}), (Bytes{0x43, 0x00}));
    EXPECT_EQ(obd({0x07}), (Bytes{0x47, 0x00}));
    // The 0x0A list still holds 0x01 0x71 exactly as before the clear.
    EXPECT_EQ(obd({0x0A}), (Bytes{0x4A, 0x01, 0x01, 0x71}));

    // A default-constructed DemoInterface has its own vehicle state, so the clear above does not
    // reach it.
    DemoInterface fresh;  // a new connection starts from the initial vehicle
    EXPECT_EQ(fresh.obd_request({0x03}).value().messages.front().data, (Bytes{0x43, 0x02, 0x01, 0x71, 0x03, 0x00}));
}

// Each row moves the clock to t seconds past the base and reads one mode 01 PID. The rows at 34,
// 50 and 100000 s check values far from the start.
TEST_F(DemoFixture, LiveValuesAtFixedInstants) {
    const struct {
        double t;
        std::uint8_t pid;
        Bytes data;
    } cases[] = {
        {0.0, 0x04, {70}},          {0.0, 0x05, {60}},          {0.0, 0x06, {128}},         {0.0, 0x07, {0x85}},
        {0.0, 0x0B, {33}},          {0.0, 0x0C, {0x0C, 0xD0}},  {0.0, 0x0D, {25}},          {0.0, 0x0E, {148}},
        {0.0, 0x0F, {0x40}},        {0.0, 0x10, {0x01, 0x40}},  {0.0, 0x11, {38}},          {0.0, 0x13, {0x33}},
        {0.0, 0x15, {90, 0xFF}},    {0.0, 0x1C, {0x06}},        {0.0, 0x1F, {0x00, 0x00}},  {0.0, 0x21, {0x00, 0x00}},
        {0.0, 0x33, {0x65}},        {0.0, 0x42, {0x36, 0x4C}},  {0.0, 0x46, {0x3A}},        {0.0, 0x49, {20}},
        {0.0, 0x5C, {60}},          {0.0, 0x03, {0x02, 0x00}},
        {1.5, 0x04, {79}},          {1.5, 0x05, {63}},          {1.5, 0x0C, {0x0E, 0xEC}},  {1.5, 0x15, {21, 0xFF}},
        {1.5, 0x1F, {0x00, 0x01}},  {1.5, 0x42, {0x36, 0x82}},  {1.5, 0x5C, {62}},
        {7.25, 0x04, {83}},         {7.25, 0x05, {74}},         {7.25, 0x06, {133}},        {7.25, 0x0B, {38}},
        {7.25, 0x0C, {0x0D, 0x42}}, {7.25, 0x0D, {43}},         {7.25, 0x0E, {152}},        {7.25, 0x10, {0x01, 0x5A}},
        {7.25, 0x11, {44}},         {7.25, 0x15, {106, 0xFF}},  {7.25, 0x1F, {0x00, 0x07}}, {7.25, 0x42, {0x36, 0xDD}},
        {7.25, 0x49, {25}},         {7.25, 0x5C, {70}},
        {34.0, 0x05, {128}},        {50.0, 0x5C, {135}},        {9 * 3.141592653589793, 0x0D, {5}},
        {100000.0, 0x05, {128}},    {100000.0, 0x1F, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        at_seconds(c.t);
        // The expected answer is 0x41, then the pid, then the row's data. For example, t=1.5 with
        // pid 0x0C gives {0x41, 0x0C, 0x0E, 0xEC}.
        Bytes expected{0x41, c.pid};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        // int() makes the pid print as a number rather than as a character.
        EXPECT_EQ(obd({0x01, c.pid}), expected) << "t=" << c.t << " pid=" << int(c.pid);
    }
}

TEST_F(DemoFixture, BatteryVoltageFollowsTheClock) {
    // Compared exactly, not within a tolerance: at the starting instant the voltage is 12.4.
    EXPECT_EQ(demo.battery_voltage().value(), 12.4);
    at_seconds(7.25);
    // Compared to the last bit, so any change in how the voltage is computed from elapsed time
    // shows up here.
    EXPECT_EQ(demo.battery_voltage().value(), 12.44963564955188);
}

TEST_F(DemoFixture, UnitsTheVehicleDoesNotHaveAnswerNothing) {
    // No simulated unit listens at these ids, and 0x7E8 is a response id. Both a real request and
    // an empty one get no_data.
    for (std::uint32_t id : {0x7E2u, 0x746u, 0x70Cu, 0x773u, 0x7E8u}) {
        EXPECT_EQ(demo.uds_request(CanIds{id, id + 8}, {0x22, 0xF1, 0x87}).error(), DiagError::no_data());
        EXPECT_EQ(demo.uds_request(CanIds{id, id + 8}, {}).error(), DiagError::no_data());
    }
    // An existing unit rejects the empty request as invalid input. Unknown units gave no_data for
    // the same request, so the unit is looked up before the request is checked.
    EXPECT_EQ(demo.uds_request(CanIds{0x7E0, 0x7E8}, {}).error(), DiagError::invalid_input("empty request"));
}

TEST_F(DemoFixture, IdentificationOfEveryUnit) {
    const struct {
        std::uint32_t id;
        const char* part;
        const char* name;
        std::size_t coding_size;
    } units[] = {
        {0x7E0, "DEMO01ENGINE", "DEMO ENGINE", 8},  {0x7E1, "DEMO02GEARBX", "DEMO GEARBOX", 2},
        {0x713, "DEMO03BRAKES", "DEMO ABS", 5},     {0x70E, "DEMO09CENTRL", "DEMO BCM", 30},
        {0x715, "DEMO15AIRBAG", "DEMO AIRBAG", 4},  {0x714, "DEMO17INSTRU", "DEMO CLUSTER", 12},
        {0x710, "DEMO19GATEWY", "DEMO GATEWAY", 17}, {0x712, "DEMO44STEERG", "DEMO EPS", 3},
    };
    for (const auto& u : units) {
        // Failures are labelled with the unit's part number.
        SCOPED_TRACE(u.part);
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x87}), with_text({0x62, 0xF1, 0x87}, u.part));
        // These identifiers return the same text from every unit. Only F187, F197 and the coding
        // differ between units.
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x89}), with_text({0x62, 0xF1, 0x89}, "D001"));
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x8C}), with_text({0x62, 0xF1, 0x8C}, "DEMO0000001"));
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x90}), with_text({0x62, 0xF1, 0x90}, "DEMVEH00000000001"));
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x91}), with_text({0x62, 0xF1, 0x91}, "DEMO-HW"));
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x97}), with_text({0x62, 0xF1, 0x97}, u.name));
        // The answer adds three bytes (0x62 and the two identifier bytes) to the coding, so the
        // BCM gives 30 + 3 = 33 bytes.
        EXPECT_EQ(uds(u.id, {0x22, 0x06, 0x00}).size(), 3 + u.coding_size);
        // An identifier that no unit has is answered with 0x7F 0x22 0x31.
        EXPECT_EQ(uds(u.id, {0x22, 0xF1, 0x00}), (Bytes{0x7F, 0x22, 0x31}));
    }
    Bytes bcm{0x62, 0x06, 0x00, 0x1C, 0x0A, 0x3E, 0x8F, 0x00, 0x44, 0x0A, 0x00, 0x11, 0x08};
    // The BCM coding is the ten bytes shown, padded with zeros to its 30-byte length.
    bcm.resize(3 + 30, 0x00);
    EXPECT_EQ(uds(0x70E, {0x22, 0x06, 0x00}), bcm);
    EXPECT_EQ(uds(0x713, {0x22, 0x06, 0x00}), (Bytes{0x62, 0x06, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
}

TEST_F(DemoFixture, CodingWriteRules) {
    const Bytes eight{0x2E, 0x06, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    // One byte short of the engine's 8-byte coding.
    const Bytes seven(eight.begin(), eight.end() - 1);

    EXPECT_EQ(uds(0x7E0, eight), (Bytes{0x7F, 0x2E, 0x7F}));  // no extended session yet
    // Opening the extended session answers 0x50 0x03 followed by four more bytes. The same four
    // bytes return for session 0x01 below.
    EXPECT_EQ(uds(0x7E0, {0x10, 0x03}), (Bytes{0x50, 0x03, 0x00, 0x32, 0x01, 0xF4}));
    // A wrong length is refused with 0x13 even inside the session.
    EXPECT_EQ(uds(0x7E0, seven), (Bytes{0x7F, 0x2E, 0x13}));
    // A write with no data at all gets the same 0x13.
    EXPECT_EQ(uds(0x7E0, Bytes{0x2E, 0x06, 0x00}), (Bytes{0x7F, 0x2E, 0x13}));
    EXPECT_EQ(uds(0x7E0, eight), (Bytes{0x6E, 0x06, 0x00}));
    // The written bytes are read back, so a write changes what later reads in this test return.
    EXPECT_EQ(uds(0x7E0, {0x22, 0x06, 0x00}),
              (Bytes{0x62, 0x06, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));

    // The session belongs to one unit and ends with any other session request.
    EXPECT_EQ(uds(0x7E1, {0x2E, 0x06, 0x00, 0x00, 0x11}), (Bytes{0x7F, 0x2E, 0x7F}));
    // Requesting session 0x01 closes the extended session, and the next write gets 0x7F again.
    EXPECT_EQ(uds(0x7E0, {0x10, 0x01}), (Bytes{0x50, 0x01, 0x00, 0x32, 0x01, 0xF4}));
    EXPECT_EQ(uds(0x7E0, eight), (Bytes{0x7F, 0x2E, 0x7F}));

    // The airbag unit refuses even in an extended session.
    EXPECT_EQ(uds(0x715, {0x10, 0x03}), (Bytes{0x50, 0x03, 0x00, 0x32, 0x01, 0xF4}));
    // 0x715 refuses with 0x33 and keeps its coding. The read shows the old last byte 0x00, not the
    // 0x01 that was sent.
    EXPECT_EQ(uds(0x715, {0x2E, 0x06, 0x00, 0x00, 0x33, 0x66, 0x01}), (Bytes{0x7F, 0x2E, 0x33}));
    EXPECT_EQ(uds(0x715, {0x22, 0x06, 0x00}), (Bytes{0x62, 0x06, 0x00, 0x00, 0x33, 0x66, 0x00}));

    // Writing another identifier is not a coding write.
    EXPECT_EQ(uds(0x715, {0x2E, 0xF1, 0x90, 0x41}), (Bytes{0x7F, 0x2E, 0x11}));
}

TEST_F(DemoFixture, FaultMemory) {
    // 0x713's code has status 0x09. This shares bit 0x08 with the first mask but nothing with 0x02
    // (0x09 & 0x02 = 0), so the next request returns no codes.
    EXPECT_EQ(uds(0x713, {0x19, 0x02, 0x08}), (Bytes{0x59, 0x02, 0xFF, 0x40, 0x35, 0x00, 0x09}));
    EXPECT_EQ(uds(0x713, {0x19, 0x02, 0x02}), (Bytes{0x59, 0x02, 0xFF}));
    EXPECT_EQ(uds(0x714, {0x19, 0x02, 0xFF}), (Bytes{0x59, 0x02, 0xFF, 0xC1, 0x55, 0x00, 0x08}));
    EXPECT_EQ(uds(0x70E, {0x19, 0x02, 0xFF}), (Bytes{0x59, 0x02, 0xFF, 0x92, 0x34, 0x00, 0x08}));
    EXPECT_EQ(uds(0x7E0, {0x19, 0x02, 0xFF}), (Bytes{0x59, 0x02, 0xFF, 0x01, 0x71, 0x00, 0x2F}));
    // Clearing with group 0xFFFFFF is answered 0x54 and empties only the addressed unit, as the
    // last line shows.
    EXPECT_EQ(uds(0x7E0, {0x14, 0xFF, 0xFF, 0xFF}), (Bytes{0x54}));
    EXPECT_EQ(uds(0x7E0, {0x19, 0x02, 0xFF}), (Bytes{0x59, 0x02, 0xFF}));
    EXPECT_EQ(uds(0x713, {0x19, 0x02, 0xFF}), (Bytes{0x59, 0x02, 0xFF, 0x40, 0x35, 0x00, 0x09}));  // others keep theirs
}

TEST_F(DemoFixture, EverythingElseIsServiceNotSupported) {
    // Malformed lengths of simulated services and services the demo lacks all get 0x7F, the
    // request's own service byte, then 0x11.
    const Bytes requests[] = {
        {0x22, 0xF1},       {0x22, 0xF1, 0x87, 0x00}, {0x14, 0xFF, 0xFF, 0xFF, 0xFF}, {0x14, 0x00, 0x00, 0x00},
        {0x3E, 0x01},       {0x19, 0x01, 0xFF},       {0x19, 0x02},                   {0x10},
        {0x10, 0x03, 0x00}, {0x27, 0x01},             {0x31, 0x01, 0x02, 0x03},       {0x2E, 0x06},
    };
    for (const Bytes& request : requests)
        EXPECT_EQ(uds(0x7E0, request), (Bytes{0x7F, request[0], 0x11})) << ::testing::PrintToString(request);
    // Tester present with sub-function 0x00 is answered positively. With 0x01 it is in the refused
    // list above.
    EXPECT_EQ(uds(0x7E0, {0x3E, 0x00}), (Bytes{0x7E, 0x00}));
}

}  // namespace
}  // namespace karvelo
