/*
 * Drives an ELM327 interface against a scripted adapter and checks, line by line, what it sends
 * and what it returns for OBD-II and UDS requests. Each test builds a ScriptedElmSession and
 * connects through connect(), which scripts the test vehicle and discards the initialisation
 * traffic. It then compares session.take_lines() after each request with the exact commands
 * expected. The adapter's header state carries over between the requests of one session, so the
 * order of steps matters: a UDS request leaves the unit's header and flow control set, and the
 * next OBD-II request must restore the functional address. One-off failures are scripted with
 * silence_once and answer_once just before the request they must hit.
 */
#include <gtest/gtest.h>

#include "diag-core/obd/pid.hpp"
#include "diag-core/obd/services.hpp"
#include "diag-core/tests/support/scripted_elm_session.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedElm327;
using testing::ScriptedElmSession;
using Lines = std::vector<std::string>;

// Request and response ids of the two scripted units; 7E8 is also the sender of the engine's
// OBD-II answers in add_vehicle.
constexpr CanIds kEngine{0x7E0, 0x7E8};
constexpr CanIds kGateway{0x713, 0x77D};

// Sent before every UDS request to a unit, even when its header is already set: the receive
// address on the response id, the flow-control header on the request id, the flow-control data,
// then flow-control mode 1. The ids inside must match the CanIds above.
const Lines kEngineSetup{"ATCRA7E8", "ATFCSH7E0", "ATFCSD300000", "ATFCSM1"};
const Lines kGatewaySetup{"ATCRA77D", "ATFCSH713", "ATFCSD300000", "ATFCSM1"};
// Sent before the first OBD-II request after UDS: header back to 7DF, automatic receive,
// flow-control mode 0. A failure part-way leaves the rest unsent, and the next OBD-II request
// starts the whole restore over.
const Lines kRestoreObd{"ATSH7DF", "ATAR", "ATFCSM0"};

// Joins line lists in the order given; used to spell an expected command sequence out of the
// set-up blocks above.
Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The vehicle of these tests: an engine unit (7E0/7E8) that answers OBD-II and UDS, with a
// multi-frame VIN, and a gateway (713/77D).
void add_vehicle(ScriptedElm327& adapter) {
    adapter.on_obd("010D", {"7E8 03 41 0D 2D"});
    // The first frame announces 0x14 = 20 bytes, 49 02 01 and the 17 bytes of kVin; 6 ride in the
    // first frame and 7 in each consecutive frame, 6 + 7 + 7 = 20.
    adapter.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    // Scripted under request id 7E0: the same 17 bytes follow 62 F1 90.
    adapter.on_uds(0x7E0, "22F190",
                   {"7E8 10 14 62 F1 90 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    // Both units give the same positive answer to 1003, so in the sequence test only the sent
    // lines show which unit was addressed.
    adapter.on_uds(0x7E0, "1003", {"7E8 06 50 03 00 32 01 F4"});
    adapter.on_uds(0x713, "1003", {"77D 06 50 03 00 32 01 F4"});
}

// The 17 bytes both VIN answers above carry; read_vin is expected to return them as text.
const Bytes kVin{0x57, 0x56, 0x57, 0x5A, 0x5A, 0x5A, 0x31, 0x4B, 0x5A, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};

// An initialised interface over the scripted adapter with the test vehicle; its initialisation
// lines and transcript already taken.
std::unique_ptr<Elm327Interface> connect(ScriptedElmSession& session, const char* protocol_number = "A6") {
    // Set before add_vehicle and init so that initialisation reports this protocol; the default A6
    // gives the Can11 class that the UDS tests need.
    session.adapter.protocol_number = protocol_number;
    add_vehicle(session.adapter);
    auto ready = session.init();
    if (!ready) {
        // Records the failure without aborting; the caller's ASSERT_TRUE on the null pointer then
        // stops the test.
        ADD_FAILURE() << ready.error().display();
        return nullptr;
    }
    (*ready)->take_transcript();
    session.take_lines();
    return std::move(*ready);
}

// One request of a sequence, with what the adapter does wrong (if anything), the lines that must
// go out for it and its outcome.
struct Step {
    // Picks obd_request or uds_request in the loop below; ids is read only for Uds.
    enum Kind { Obd, Uds } kind;
    CanIds ids;  // UDS only
    Bytes request;
    // Exactly the lines this request must send, in order and set-up included; on a failure the
    // list ends at the failing command.
    Lines sent;
    // Empty means the request must succeed.
    std::optional<DiagError> error;
    std::optional<std::string> silent_line;  // this command gets no answer at all
    std::optional<std::pair<std::string, std::string>> refused;  // this command is answered with text
};

// Builders for a step that succeeds; silent, refused and reset wrap one of them to add a scripted
// failure and its expected error.
Step obd(Bytes request, Lines sent) { return {Step::Obd, {}, std::move(request), std::move(sent), {}, {}, {}}; }
Step uds(CanIds ids, Bytes request, Lines sent) { return {Step::Uds, ids, std::move(request), std::move(sent), {}, {}, {}}; }
// The silenced command gets no answer, so the step expects a timeout.
Step silent(Step step, std::string line) {
    step.silent_line = std::move(line);
    step.error = DiagError::timeout();
    return step;
}
Step refused(Step step, std::string line, std::string answer) {
    // The expected adapter error names the command and its answer, e.g. "ATAR -> ?".
    step.error = DiagError::adapter(line + " -> " + answer);
    step.refused = {std::move(line), std::move(answer)};
    return step;
}

// The adapter answers this command with a word that says it has reset itself.
Step reset(Step step, std::string line, std::string word) {
    // Scripted like a refusal, but a reset word must surface as disconnected rather than as an
    // adapter error.
    step.error = DiagError::disconnected();
    step.refused = {std::move(line), std::move(word)};
    return step;
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

// The adapter's header state: the commands each request needs before it, and how a failed
// set-up command leaves the state unknown so that the next request sets everything up again.
TEST(Elm327RequestsTest, HeaderStateSendsExactlyTheNeededSetUp) {
    // The UDS request of every unit step; each unit answers it with 50 03 00 32 01 F4, the payload
    // the loop checks.
    const Bytes session_request{0x10, 0x03};
    // Scripted for the engine's 7E8.
    const Bytes speed{0x01, 0x0D};
    // In the second case the first engine request sends ATSH7E0, the four set-up lines and 1003;
    // the second sends the set-up lines again but no ATSH, as the header is known; the gateway
    // then needs ATSH713. A silent or refused set-up command, or a reset word, leaves the header
    // unknown, so the next step sends ATSH again. The "act alert" case is in lower case, so the
    // reset word is expected to be recognised whatever its case.
    const SequenceCase cases[] = {
        {"OBD-II requests after initialisation need no set-up",
         {obd(speed, {"010D"}), obd(speed, {"010D"})}},
        {"two requests to one unit, then another unit",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          uds(kEngine, session_request, concat({kEngineSetup, {"1003"}})),
          uds(kGateway, session_request, concat({{"ATSH713"}, kGatewaySetup, {"1003"}}))}},
        {"OBD-II after UDS restores the functional address once",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          obd(speed, concat({kRestoreObd, {"010D"}})), obd(speed, {"010D"}),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        {"a timed-out ATSH is sent again on the next request",
         {silent(uds(kEngine, session_request, {"ATSH7E0"}), "ATSH7E0"),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        {"a refused filter on a known unit sends the header again",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          refused(uds(kEngine, session_request, {"ATCRA7E8"}), "ATCRA7E8", "?"),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        {"a failed switch to another unit does not leave the old unit's header trusted",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          silent(uds(kGateway, session_request, {"ATSH713"}), "ATSH713"),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        {"a failed restore is repeated in full by the next OBD-II request",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          refused(obd(speed, {"ATSH7DF", "ATAR"}), "ATAR", "?"),
          obd(speed, concat({kRestoreObd, {"010D"}}))}},
        {"after a failed restore a UDS request sets its unit up in full",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          silent(obd(speed, {"ATSH7DF"}), "ATSH7DF"),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        // A reset adapter sends to 7DF again: the unit's header must be set anew, or the next
        // request (a fault-memory clear, say) would go out on the functional address.
        {"a unit request answered LV RESET sets the header again",
         {uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}})),
          reset(uds(kEngine, session_request, concat({kEngineSetup, {"1003"}})), "1003", "LV RESET"),
          uds(kEngine, session_request, concat({{"ATSH7E0"}, kEngineSetup, {"1003"}}))}},
        {"an OBD-II request answered ACT ALERT restores the functional address in full",
         {reset(obd(speed, {"010D"}), "010D", "act alert"),
          obd(speed, concat({kRestoreObd, {"010D"}}))}},
    };
    // A fresh session per case, so no header state passes from one case to the next.
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedElmSession session;
        const auto elm = connect(session);
        ASSERT_TRUE(elm);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // Scripted right before the request, so the failure hits this step's command and no
            // later one.
            if (step.silent_line) session.adapter.silence_once(*step.silent_line);
            if (step.refused) session.adapter.answer_once(step.refused->first, step.refused->second);
            std::optional<DiagError> error;
            if (step.kind == Step::Obd) {
                auto answer = elm->obd_request(step.request);
                if (!answer) error = answer.error();
            } else {
                auto answer = elm->uds_request(step.ids, step.request);
                if (answer) {
                    // The answer came from the addressed unit, never over the functional address.
                    EXPECT_EQ(*answer, std::vector<Bytes>{Bytes({0x50, 0x03, 0x00, 0x32, 0x01, 0xF4})});
                } else {
                    error = answer.error();
                }
            }
            // Every step compares both the error, or its absence, and the exact lines, failing
            // steps included.
            EXPECT_EQ(error, step.error);
            EXPECT_EQ(session.take_lines(), step.sent);
        }
    }
}

// Left on the last unit's flow-control id, the adapter would never let the engine's multi-frame
// OBD-II answer continue past its first frame.
TEST(Elm327RequestsTest, MultiFrameObdAnswerAfterUdsToAnotherUnit) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // Leaves the adapter on the gateway's header and receive address, in flow-control mode 1.
    ASSERT_TRUE(elm->uds_request(kGateway, {0x10, 0x03}));
    // Drops the gateway's lines so the check below sees only the OBD-II request.
    session.take_lines();

    auto vin = elm->obd_request({0x09, 0x02});
    ASSERT_TRUE(vin) << vin.error().display();
    EXPECT_EQ(session.take_lines(), concat({kRestoreObd, {"0902"}}));
    // Mode 0 shows the restore's ATFCSM0 reached the adapter before 0902 went out.
    EXPECT_EQ(session.adapter.flow_control_mode(), 0);
    Bytes expected{0x49, 0x02, 0x01};
    expected.insert(expected.end(), kVin.begin(), kVin.end());
    // One message from 7E8 of 3 + 17 = 20 bytes, the length the first frame announced, with no
    // unit cut short.
    EXPECT_EQ(*vin, (ReassembledAnswer{{RawFrame{"7E8", expected}}, {}}));
}

// The 22 F1 90 answer is joined from its three frames into one payload, 62 F1 90 followed by kVin.
TEST(Elm327RequestsTest, UdsMultiFrameAnswerGivesThePayload) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    auto answer = elm->uds_request(kEngine, {0x22, 0xF1, 0x90});
    ASSERT_TRUE(answer) << answer.error().display();
    Bytes expected{0x62, 0xF1, 0x90};
    expected.insert(expected.end(), kVin.begin(), kVin.end());
    EXPECT_EQ(*answer, std::vector<Bytes>{expected});

    // The transcript holds every exchange of the request, set-up included.
    const std::vector<TranscriptEntry> transcript = elm->take_transcript();
    // Six exchanges: ATSH7E0, the four kEngineSetup lines and 22F190.
    ASSERT_EQ(transcript.size(), 6u);
    EXPECT_EQ(transcript[0], (TranscriptEntry{"ATSH7E0", "OK"}));
    // The last entry keeps the adapter's raw answer, its frames joined by newlines.
    EXPECT_EQ(transcript[5], (TranscriptEntry{"22F190", "7E8 10 14 62 F1 90 57 56 57\n7E8 21 5A 5A 5A 31 4B 5A 41\n"
                                                         "7E8 22 42 43 44 45 46 47 48"}));
}

// A clone that says OK to "ATE0" and echoes every command all the same: every answer, of the
// set-up commands, single frames, multi-frame OBD-II and UDS answers alike, still reads.
TEST(Elm327RequestsTest, AnAdapterThatKeepsEchoingWorksEndToEnd) {
    ScriptedElmSession session;
    session.adapter.keeps_echoing = true;
    // Scripted only in this test; elsewhere 010C gets no answer.
    session.adapter.on_obd("010C", {"7E8 04 41 0C 1A F8"});
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    EXPECT_EQ(elm->protocol_class(), ProtocolClass::Can11);
    EXPECT_EQ(elm->firmware(), "ELM327 v1.5");

    const auto rpm = read_pid(*elm, 0x0C);
    ASSERT_TRUE(rpm) << rpm.error().display();
    ASSERT_EQ(rpm->size(), 1u);
    // 1A F8 is 0x1AF8 = 6904, and a quarter of that is 1726.
    EXPECT_EQ((*rpm)[0].value, (PidValue{PidValue::Number{1726.0, "rpm"}}));
    const auto vin = read_vin(*elm);
    ASSERT_TRUE(vin) << vin.error().display();
    EXPECT_EQ(*vin, "WVWZZZ1KZABCDEFGH");
    const auto did = read_did(*elm, kEngine, 0xF190);
    ASSERT_TRUE(did) << did.error().display();
    EXPECT_EQ(*did, kVin);
    // This read comes after UDS, so it must restore the functional address first; its lines close
    // the list checked below.
    EXPECT_EQ(read_vin(*elm).value_or(""), "WVWZZZ1KZABCDEFGH");  // back to OBD-II after UDS
    // The first two OBD-II requests need no restore, since initialisation left the functional
    // address set.
    EXPECT_EQ(session.take_lines(), concat({{"010C", "0902", "ATSH7E0"}, kEngineSetup, {"22F190"}, kRestoreObd, {"0902"}}));

    // The audit trail shows the adapter as it was: echoing.
    const std::vector<TranscriptEntry> transcript = elm->take_transcript();
    ASSERT_FALSE(transcript.empty());
    // The first entry keeps the echoed command line ahead of the frame.
    EXPECT_EQ(transcript[0], (TranscriptEntry{"010C", "010C\n7E8 04 41 0C 1A F8"}));
}

TEST(Elm327RequestsTest, AnswerErrorsComeFromTheErrorWordsAndTheParser) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // No answer is scripted for 010C in this session.
    EXPECT_EQ(elm->obd_request({0x01, 0x0C}).error(), DiagError::no_data());  // the vehicle stays silent
    // The single frame claims 3 bytes but only two follow, so the parser refuses it.
    session.adapter.answer_once("0105", "7E8 03 41 05");
    EXPECT_EQ(elm->obd_request({0x01, 0x05}).error(), DiagError::malformed("bad single-frame length 3"));
    // A valid frame followed by CAN ERROR: the error word wins over the frame.
    session.adapter.answer_once("3E00", "7E8 02 7E 00\rCAN ERROR");
    EXPECT_EQ(elm->uds_request(kEngine, {0x3E, 0x00}).error(), DiagError::adapter("bus_error"));
}

TEST(Elm327RequestsTest, RequestLimitsAreCheckedBeforeAnyTraffic) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // Both zero bytes and eight bytes are out of range for an OBD-II request.
    EXPECT_EQ(elm->obd_request({}).error(), DiagError::invalid_input("OBD request length"));
    EXPECT_EQ(elm->obd_request(Bytes(8, 0x01)).error(), DiagError::invalid_input("OBD request length"));
    // Eight bytes exceed the seven a single frame can carry, and sending multi-frame is refused.
    EXPECT_EQ(elm->uds_request(kEngine, Bytes(8, 0x22)).error(), DiagError::not_supported("elm_multiframe_tx"));
    // None of the refused requests puts a line on the wire.
    EXPECT_TRUE(session.take_lines().empty());

    session.adapter.answer_once("03", "7E8 02 43 00");
    // One byte is the shortest OBD-II request accepted.
    EXPECT_TRUE(elm->obd_request({0x03}));
    EXPECT_EQ(session.take_lines(), Lines{"03"});
    // Seven bytes, the longest UDS request, go out as fourteen hex digits after the usual set-up;
    // nothing answers them, hence no_data.
    ASSERT_EQ(elm->uds_request(kEngine, Bytes(7, 0x22)).error(), DiagError::no_data());
    EXPECT_EQ(session.take_lines(), concat({{"ATSH7E0"}, kEngineSetup, {"22222222222222"}}));
}

TEST(Elm327RequestsTest, OnlyCan11CarriesUdsAndOthersNeverSwitchHeaders) {
    // Two protocols other than the Can11 one that A6 gives.
    for (const char* protocol : {"A7", "A3"}) {
        SCOPED_TRACE(protocol);
        ScriptedElmSession session;
        const auto elm = connect(session, protocol);
        ASSERT_TRUE(elm);
        // UDS is refused before any traffic, so no header is ever switched.
        EXPECT_EQ(elm->uds_request(kEngine, {0x10, 0x03}).error(), DiagError::not_supported("uds_requires_can11"));
        EXPECT_TRUE(session.take_lines().empty());
        session.adapter.answer_once("010D", "48 6B 10 41 0D 2D 5A");
        auto speed = elm->obd_request({0x01, 0x0D});
        // Only the request itself: no restore lines, as the header never moved.
        EXPECT_EQ(session.take_lines(), Lines{"010D"});
        // The answer is checked for A3 only: of 48 6B 10, just 10 becomes the frame's header, and
        // the data is 41 0D 2D without the trailing 5A.
        if (std::string_view(protocol) == "A3") {
            ASSERT_TRUE(speed) << speed.error().display();
            EXPECT_EQ(speed->messages, (std::vector<RawFrame>{{"10", {0x41, 0x0D, 0x2D}}}));
        }
    }
}

TEST(Elm327RequestsTest, BatteryVoltageReadsTheAtrvAnswer) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // A comma as decimal separator, read as 12.3.
    session.adapter.voltage = "12,3V";
    auto volts = elm->battery_voltage();
    ASSERT_TRUE(volts);
    EXPECT_EQ(*volts, std::optional<double>(12.3));
    EXPECT_EQ(session.take_lines(), Lines{"ATRV"});

    session.adapter.silence_once("ATRV");
    // A silent ATRV is an error, not an empty value.
    EXPECT_EQ(elm->battery_voltage().error(), DiagError::timeout());
}

TEST(ParseElmVoltageTest, OneNumberWithPointOrComma) {
    // Accepted: one number with optional surrounding whitespace, at most one point or comma, then
    // V. Refused: no digits, two numbers, two separators of either kind, or no answer text at all.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.3V", 12.3},
        {"12,3V", 12.3},
        {" 14V\n\n", 14.0},
        {"0.5V", 0.5},
        {"?", std::nullopt},
        {"", std::nullopt},
        {"V", std::nullopt},
        {"12.3V 11.9V", std::nullopt},
        {"1.2.3V", std::nullopt},
        {"12,3.4V", std::nullopt},
        {".V", std::nullopt},
    };
    for (const auto& [answer, volts] : cases) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(parse_elm_voltage(answer), volts);
    }
}

}  // namespace
}  // namespace karvelo
