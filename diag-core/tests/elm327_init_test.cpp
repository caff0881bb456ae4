/*
 * Tests Elm327Interface initialisation through ScriptedElmSession. It checks the fixed order of
 * commands in kInitLines, what is learnt from the answers (firmware from the reset reply, protocol
 * name and class from ATDPN) and how the first failing step stops the run. The scripted adapter
 * answers each line by default, and answer_once or silence_once replace one line's answer, so each
 * case changes a single step. The capabilities in the adapter info follow from the protocol class.
 */
#include <gtest/gtest.h>

#include "diag-core/tests/support/scripted_elm_session.hpp"

namespace karvelo {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedElmSession;

// The failure test counts the lines sent as a prefix of this list, so a new step must be added
// here in its real position.
const std::vector<std::string> kInitLines{"ATZ", "ATE0", "ATL0", "ATS1", "ATH1", "ATSP0", "0100", "ATDPN"};

TEST(Elm327InitTest, RunsTheFixedSequenceAndRecordsIt) {
    ScriptedElmSession session;
    auto elm = session.init();
    ASSERT_TRUE(elm) << elm.error().display();
    EXPECT_EQ(session.take_lines(), kInitLines);

    const std::vector<TranscriptEntry> transcript = (*elm)->take_transcript();
    ASSERT_EQ(transcript.size(), kInitLines.size());
    // The reset answer keeps its echo and blank line in the transcript.
    EXPECT_EQ(transcript[0], (TranscriptEntry{"ATZ", "ATZ\n\nELM327 v1.5"}));
    EXPECT_EQ(transcript[1], (TranscriptEntry{"ATE0", "ATE0\nOK"}));  // the echo goes with this command
    // Once ATE0 has taken effect, answers carry no echo.
    EXPECT_EQ(transcript[2], (TranscriptEntry{"ATL0", "OK"}));
    EXPECT_EQ(transcript[6], (TranscriptEntry{"0100", "SEARCHING...\n7E8 06 41 00 BE 3F B8 13 00"}));
    EXPECT_EQ(transcript[7], (TranscriptEntry{"ATDPN", "A6"}));

    EXPECT_EQ((*elm)->firmware(), "ELM327 v1.5");
    // The name comes from the ATDPN answer A6.
    EXPECT_EQ((*elm)->protocol(), "ISO 15765-4 CAN (11 bit, 500 kbaud)");
    EXPECT_EQ((*elm)->protocol_class(), ProtocolClass::Can11);
}

TEST(Elm327InitTest, FirmwareIsTheFirstLineThatIsNotTheEcho) {
    struct Case {
        const char* reset_answer;  // as the adapter sends it
        const char* firmware;
    } cases[] = {
        {"ATZ\r\rELM327 v2.1 \r\r>", "ELM327 v2.1"},
        {"\r  elm327 v1.4b\rextra\r>", "elm327 v1.4b"},  // lower case still identifies the adapter
        {"STN1110 v4.2\r>", "STN1110 v4.2"},
        {"atz\rELM327\r>", "ELM327"},  // an echo in other letters is still the echo
        {"ELM327 v1.5\rATZ\r>", "ELM327 v1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset_answer);
        ScriptedElmSession session;
        session.script->then_answer({c.reset_answer});
        auto elm = session.init();
        ASSERT_TRUE(elm) << elm.error().display();
        EXPECT_EQ((*elm)->firmware(), c.firmware);
    }
}

// The protocol number decides the name, the class and with it what the adapter info offers.
TEST(Elm327InitTest, ProtocolNumberGivesNameClassAndInfo) {
    struct Case {
        const char* dpn;
        const char* name;
        ProtocolClass protocol_class;
    } cases[] = {
        {"A6", "ISO 15765-4 CAN (11 bit, 500 kbaud)", ProtocolClass::Can11},
        {"7", "ISO 15765-4 CAN (29 bit, 500 kbaud)", ProtocolClass::Can29},
        {" AA8 ", "ISO 15765-4 CAN (11 bit, 250 kbaud)", ProtocolClass::Can11},
        {"A9", "ISO 15765-4 CAN (29 bit, 250 kbaud)", ProtocolClass::Can29},
        {"1", "SAE J1850 PWM", ProtocolClass::Legacy},
        {"A2", "SAE J1850 VPW", ProtocolClass::Legacy},
        {"3", "ISO 9141-2", ProtocolClass::Legacy},
        {"A4", "ISO 14230-4 KWP (5 baud init)", ProtocolClass::Legacy},
        {"5", "ISO 14230-4 KWP (fast init)", ProtocolClass::Legacy},
        {"AA", "unknown", ProtocolClass::Legacy},
        {"B", "unknown", ProtocolClass::Legacy},
        {"a6", "unknown", ProtocolClass::Legacy},
        {"0", "unknown", ProtocolClass::Legacy},
        {"?", "unknown", ProtocolClass::Legacy},
        {"", "unknown", ProtocolClass::Legacy},
        // A clone that keeps echoing after "ATE0" puts the command ahead of the number.
        {"ATDPN\rA6", "ISO 15765-4 CAN (11 bit, 500 kbaud)", ProtocolClass::Can11},
        {"ATDPN\r\r7", "ISO 15765-4 CAN (29 bit, 500 kbaud)", ProtocolClass::Can29},
        {"ATDPN\r?", "unknown", ProtocolClass::Legacy},
    };
    // Every protocol reports these same three limitations.
    const std::vector<std::string> limitations{"limit_elm_no_multiframe_tx", "limit_elm_no_security_access",
                                               "limit_elm_clone_quality"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpn);
        ScriptedElmSession session;
        // The scripted adapter answers ATDPN with this text verbatim. Upper-case A before the
        // number is accepted, but a lower-case a6 gives unknown.
        session.adapter.protocol_number = c.dpn;
        auto elm = session.init();
        ASSERT_TRUE(elm) << elm.error().display();
        EXPECT_EQ((*elm)->protocol(), c.name);
        EXPECT_EQ((*elm)->protocol_class(), c.protocol_class);

        // CAN means either CAN class. UDS read and single-frame write are offered only on 11-bit
        // CAN, while multi-frame write and KWP2000 are never offered.
        const bool can = c.protocol_class != ProtocolClass::Legacy;
        const bool uds = c.protocol_class == ProtocolClass::Can11;
        const AdapterInfo info = (*elm)->info();
        EXPECT_EQ(info.kind, InterfaceKind::Elm327Serial);
        EXPECT_EQ(info.name, "ELM327-compatible");
        EXPECT_EQ(info.firmware, std::optional<std::string>("ELM327 v1.5"));
        EXPECT_EQ(info.protocol, std::optional<std::string>(c.name));
        EXPECT_EQ(info.is_can, can);
        EXPECT_FALSE(info.is_demo);
        EXPECT_EQ(info.capabilities, (Capabilities{.obd2 = true,
                                                   .uds_read = uds,
                                                   .uds_write_single_frame = uds,
                                                   .uds_write_multi_frame = false,
                                                   .kwp2000 = false,
                                                   .battery_voltage = true}));
        EXPECT_EQ(info.limitations, limitations);
    }
}

TEST(Elm327InitTest, FirstFailingStepEndsInitialisation) {
    struct Case {
        const char* name;
        const char* line;             // the command that misbehaves
        std::optional<const char*> answer;  // nothing: no answer at all
        DiagError error;
        std::size_t lines_sent;
    } cases[] = {
        {"not an ELM327", "ATZ", "OBDLink?", DiagError::adapter("not_elm327"), 1},
        {"reset unanswered", "ATZ", std::nullopt, DiagError::timeout(), 1},
        {"set-up refused", "ATSP0", "?", DiagError::adapter("ATSP0 -> ?"), 6},
        {"set-up without OK", "ATH1", "ok", DiagError::adapter("ATH1 -> ok"), 5},
        {"no vehicle", "0100", "SEARCHING...\rNO DATA", DiagError::no_data(), 7},
        {"bus not found", "0100", "SEARCHING...\rUNABLE TO CONNECT", DiagError::adapter("unable_to_connect"), 7},
        {"search never ends", "0100", std::nullopt, DiagError::timeout(), 7},
        {"protocol query unanswered", "ATDPN", std::nullopt, DiagError::timeout(), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedElmSession session;
        if (c.answer) {
            session.adapter.answer_once(c.line, *c.answer);
        } else {
            session.adapter.silence_once(c.line);
        }
        auto elm = session.init();
        ASSERT_FALSE(elm);
        EXPECT_EQ(elm.error(), c.error);
        // lines_sent is the length of the prefix of kInitLines written before the stop, for
        // example 6 when ATSP0, the sixth line, is refused.
        EXPECT_EQ(session.take_lines(), std::vector<std::string>(kInitLines.begin(), kInitLines.begin() + c.lines_sent));
    }
}

TEST(Elm327InitTest, SearchGetsTenSecondsAndTheRestTheAdapterTimeout) {
    {
        ScriptedElmSession session;
        session.adapter.silence_once("0100");
        EXPECT_EQ(session.init(200ms).error(), DiagError::timeout());
        // A silent 0100 is given 10 s, even though the adapter time-out is only 200 ms.
        EXPECT_EQ(session.clock.elapsed(), 10s);
    }
    {
        ScriptedElmSession session;
        session.adapter.silence_once("ATDPN");
        EXPECT_EQ(session.init(200ms).error(), DiagError::timeout());
        // Only ATDPN's 200 ms passes, because the earlier steps answer at once on the simulated
        // clock.
        EXPECT_EQ(session.clock.elapsed(), 200ms);
    }
}

}  // namespace
}  // namespace karvelo
