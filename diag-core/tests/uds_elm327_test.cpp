// UDS transactions, identification and the verified coding write over the scripted ELM327
// adapter: real request lines, header set-up and bus answers under the UDS layer.
#include <gtest/gtest.h>

#include "diag-core/coding/verified_write.hpp"
#include "diag-core/tests/support/scripted_elm_session.hpp"
#include "diag-core/uds/identify.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {
namespace {

using testing::ScriptedElmSession;
using Lines = std::vector<std::string>;

// The engine and airbag units with their request and response ids as hex text; kAirbagIds are the
// airbag's ids as numbers.
const ModuleDef kEngine{"01", "engine", "7E0", "7E8"};
const ModuleDef kAirbag{"15", "airbag", "715", "77F"};
constexpr CanIds kAirbagIds{0x715, 0x77F};

// The lines of a run of requests to one unit: its header once, then before every request its
// receive filter and flow control.
Lines unit_traffic(const std::string& request_id, const std::string& response_id, const Lines& requests) {
    // For example, unit_traffic("746", "7B0", {"22F187"}) gives six lines: ATSH746, ATCRA7B0,
    // ATFCSH746, ATFCSD300000, ATFCSM1 and 22F187.
    Lines out{"ATSH" + request_id};
    for (const auto& request : requests) {
        for (const auto& line : {"ATCRA" + response_id, "ATFCSH" + request_id, std::string("ATFCSD300000"),
                                 std::string("ATFCSM1"), request})
            out.push_back(line);
    }
    return out;
}

// The initialisation lines are taken and dropped, so a later take_lines holds only the traffic of
// the test itself; on failure the error is reported and nullptr lets ASSERT_TRUE stop the test.
std::unique_ptr<Elm327Interface> connect(ScriptedElmSession& session) {
    auto ready = session.init();
    if (!ready) {
        ADD_FAILURE() << ready.error().display();
        return nullptr;
    }
    session.take_lines();
    return std::move(*ready);
}

TEST(UdsOverElm327Test, IdentifiesAUnitWithMultiFrameAnswers) {
    ScriptedElmSession session;
    auto& unit = session.adapter;
    // "DEMO01ENGINE": 15 bytes with the echo, so a first frame and one consecutive frame.
    unit.on_uds(0x7E0, "22F187", {"7E8 10 0F 62 F1 87 44 45 4D", "7E8 21 4F 30 31 45 4E 47 49", "7E8 22 4E 45"});
    unit.on_uds(0x7E0, "22F189", {"7E8 07 62 F1 89 44 30 30 31"});
    // The 7F 22 31 refusal here and the empty answer to 22F18C below leave two identity fields
    // empty, yet all six requests still go out.
    unit.on_uds(0x7E0, "22F191", {"7E8 03 7F 22 31"});
    // A 7F 22 78 pending answer comes first and is skipped; the real answer follows it.
    unit.on_uds(0x7E0, "22F197", {"7E8 03 7F 22 78", "7E8 07 62 F1 97 45 43 55 20"});
    unit.on_uds(0x7E0, "22F18C", {});
    unit.on_uds(0x7E0, "220600", {"7E8 05 62 06 00 01 02"});
    const auto elm = connect(session);
    ASSERT_TRUE(elm);

    const auto identity = identify_ecu(*elm, kEngine);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (EcuIdentity{"01", "engine", true, "DEMO01ENGINE", "D001", std::nullopt, "ECU",
                                      std::nullopt, "0102", "UDS / ISO-TP", std::nullopt}));
    EXPECT_EQ(session.take_lines(),
              unit_traffic("7E0", "7E8", {"22F187", "22F189", "22F191", "22F197", "22F18C", "220600"}));
}

TEST(UdsOverElm327Test, SilentUnitGetsOneRequest) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // Nothing is scripted, so the request gets no reply; identification stops after its first
    // request and reports the unit as not responding.
    const auto identity = identify_ecu(*elm, {"08", "hvac", "746", "7B0"});
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_FALSE(identity->responded);
    EXPECT_EQ(identity->error, "no_data");
    EXPECT_EQ(session.take_lines(), unit_traffic("746", "7B0", {"22F187"}));
}

TEST(UdsOverElm327Test, PendingAnswersOnTheBusAreSkipped) {
    ScriptedElmSession session;
    // Two 7F 10 78 pending answers precede the positive 50 03 answer and are skipped; 1001 gets
    // only a pending answer, so its transaction ends in a time-out.
    session.adapter.on_uds(0x715, "1003", {"77F 03 7F 10 78", "77F 03 7F 10 78", "77F 06 50 03 00 32 01 F4"});
    session.adapter.on_uds(0x715, "1001", {"77F 03 7F 10 78"});
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    EXPECT_EQ(*uds_transact(*elm, kAirbagIds, extended_session_request()),
              (Bytes{0x50, 0x03, 0x00, 0x32, 0x01, 0xF4}));
    EXPECT_EQ(uds_transact(*elm, kAirbagIds, {0x10, 0x01}).error(), DiagError::timeout());
}

// A unit's answers to 22 F1 87 as the adapter prints them, and the transaction's outcome.
TEST(UdsOverElm327Test, AnswersAsTheAdapterPrintsThem) {
    struct Case {
        const char* answer;
        DiagResult<Bytes> outcome;
    };
    const Bytes part_number{0x62, 0xF1, 0x87, 0x44, 0x45, 0x4D, 0x4F, 0x30, 0x31, 0x45, 0x4E, 0x47, 0x49, 0x4E, 0x45};
    // Each answer is the whole text the adapter prints for one request, with \r between lines; the
    // AA bytes beyond each frame's length are padding that the expected outcomes leave out.
    const Case cases[] = {
        {"7E8 03 7F 22 78\r7E8 03 7F 22 78\r7E8 03 7F 22 78\r7E8 06 62 F1 87 41 42 43 AA",
         Bytes{0x62, 0xF1, 0x87, 0x41, 0x42, 0x43}},
        {"7E8 03 7F 22 78\r7E8 10 0F 62 F1 87 44 45 4D\r7E8 21 4F 30 31 45 4E 47 49\r7E8 22 4E 45 AA AA AA AA AA",
         part_number},
        {"7E8 03 7F 22 78\r7E8 03 7F 22 78", unexpected(DiagError::timeout())},
        {"7E8 03 7F 2E 31", unexpected(DiagError::malformed("negative response for 0x2E, expected 0x22"))},
        // The first frame came, its consecutive frames did not: the unit did answer.
        {"7E8 10 0F 62 F1 87 44 45 4D\r7E8 21 4F 30 31 45 4E 47 49",
         unexpected(DiagError::malformed("incomplete message from 7E8: 13 of 15 bytes"))},
        {"7E8 10 0F 62 F1 87 44 45 4D\r7E8 22 4F 30 31 45 4E 47 49",
         unexpected(DiagError::malformed("sequence error: expected 1, got 2"))},
        {"NO DATA", unexpected(DiagError::no_data())},
        {"STOPPED", unexpected(DiagError::cancelled())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh session per case keeps the answer_once of one case from reaching the next.
        ScriptedElmSession session;
        session.adapter.answer_once("22F187", c.answer);
        const auto elm = connect(session);
        ASSERT_TRUE(elm);
        const auto outcome = uds_transact(*elm, {0x7E0, 0x7E8}, read_did_request(0xF187));
        // Success and failure are compared first, printing the error text when they differ, before
        // the value or error itself.
        ASSERT_EQ(outcome.has_value(), c.outcome.has_value()) << (outcome ? "answer" : outcome.error().display());
        if (outcome) EXPECT_EQ(*outcome, *c.outcome);
        else EXPECT_EQ(outcome.error(), c.outcome.error());
    }
}

// A unit whose part-number answer was cut short is not taken for an absent one.
TEST(UdsOverElm327Test, AnAnswerCutShortIsNoSilentUnit) {
    ScriptedElmSession session;
    // Only the first frame arrives, 6 of 15 bytes, and identification fails with that error rather
    // than reporting a silent unit.
    session.adapter.on_uds(0x7E0, "22F187", {"7E8 10 0F 62 F1 87 44 45 4D"});
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    EXPECT_EQ(identify_ecu(*elm, kEngine).error(), DiagError::malformed("incomplete message from 7E8: 6 of 15 bytes"));
}

// One write scenario: a label, the answer lines to the 2E request, the reply to the second coding
// read (none when empty), and the expected status and step count.
struct ElmWrite {
    const char* what;
    Lines write_answer;
    Lines read_back;
    CodingWriteStatus status;
    std::size_t steps;
};

TEST(UdsOverElm327Test, FourByteCodingWriteLadder) {
    // The step counts follow the ladder: 7 when verified, 4 when it ends at write_request_sent,
    // and 6 when the read-back is made but does not match.
    const ElmWrite cases[] = {
        {"verified", {"77F 03 6E 06 00"}, {"77F 07 62 06 00 00 33 67 00"}, CodingWriteStatus::verified(), 7},
        {"refused", {"77F 03 7F 2E 33"}, {}, CodingWriteStatus::rejected("nrc_33"), 4},
        {"silent write", {}, {}, CodingWriteStatus::unknown("no_data"), 4},
        {"read-back differs", {"77F 03 6E 06 00"}, {"77F 07 62 06 00 00 33 66 00"},
         CodingWriteStatus::verification_mismatch("00336600"), 6},
    };
    for (const auto& c : cases) {
        ScriptedElmSession session;
        session.adapter.on_uds(0x715, "1003", {"77F 06 50 03 00 32 01 F4"});
        // The write request is 2E, the identifier 06 00 and the four proposed bytes, seven bytes
        // in all.
        session.adapter.on_uds(0x715, "2E060000336700", c.write_answer);
        // The two coding reads of the ladder, in order: before the write and after it.
        session.adapter.answer_once("220600", "77F 07 62 06 00 00 33 66 00");
        // Without a read_back the second coding read gets no reply, though those cases stop before
        // making it.
        if (!c.read_back.empty()) session.adapter.answer_once("220600", c.read_back[0]);
        const auto elm = connect(session);
        ASSERT_TRUE(elm);

        const auto report = verified_coding_write(*elm, kAirbagIds, {0x00, 0x33, 0x66, 0x00}, {0x00, 0x33, 0x67, 0x00});
        EXPECT_EQ(report.status, c.status) << c.what;
        EXPECT_EQ(report.steps.size(), c.steps) << c.what;
        Lines requests{"220600", "1003", "2E060000336700"};
        // The read-back request goes out only in the cases whose ladder went past
        // write_request_sent.
        if (c.steps > 4) requests.push_back("220600");
        EXPECT_EQ(session.take_lines(), unit_traffic("715", "77F", requests)) << c.what;
    }
}

TEST(UdsOverElm327Test, FiveByteCodingIsBeyondASingleFrame) {
    ScriptedElmSession session;
    const auto elm = connect(session);
    ASSERT_TRUE(elm);
    // Five coding bytes make an eight-byte write request, more than an ISO-TP single frame's seven
    // data bytes; the write is blocked before any step, and not one line reaches the adapter.
    const auto report = verified_coding_write(*elm, kAirbagIds, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 6});
    EXPECT_EQ(report.status, CodingWriteStatus::blocked("interface_cannot_write"));
    EXPECT_TRUE(report.steps.empty());
    EXPECT_TRUE(session.take_lines().empty());
}

}  // namespace
}  // namespace karvelo
