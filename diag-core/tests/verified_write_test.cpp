/*
 * Walks verified_coding_write through every outcome of its ladder and checks the report it
 * returns. The ladder reads the current coding and compares it with the backup, opens the extended
 * session, then writes. It then reads the coding back and compares it with the proposed bytes.
 * Each passed rung adds a step name. The outcome follows from the rung that fails: blocked before
 * the session, rejected on a refusal, unknown when the write got no definite answer,
 * accepted_unverified or verification_mismatch after acceptance, verified when all pass. Checks
 * that need no traffic come before any request.
 */
#include "diag-core/coding/verified_write.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "diag-core/tests/support/scripted_uds_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedInterface;

constexpr CanIds kBcm{0x70E, 0x778};
const Bytes kOriginal{0x1C, 0x0A};
const Bytes kProposed{0x1C, 0x0B};
const Bytes kReadRequest{0x22, 0x06, 0x00};
const Bytes kSessionRequest{0x10, 0x03};
// The write request is 2E, the coding DID 06 00, then the proposed bytes.
const Bytes kWriteRequest{0x2E, 0x06, 0x00, 0x1C, 0x0B};

// Scripted answers: positive SIDs 0x62, 0x50 and 0x6E echo the read, session and write requests;
// kReadBackAnswer holds the proposed coding.
const Bytes kCodingAnswer{0x62, 0x06, 0x00, 0x1C, 0x0A};
const Bytes kSessionAnswer{0x50, 0x03, 0x00, 0x32, 0x01, 0xF4};
const Bytes kWriteAnswer{0x6E, 0x06, 0x00};
const Bytes kReadBackAnswer{0x62, 0x06, 0x00, 0x1C, 0x0B};

// Step lists up to each failing rung; "ecu_accepted" and "read_back" appear only once the write
// was answered positively.
const std::vector<std::string> kThroughSession{"read_current", "current_matches_backup", "extended_session"};
const std::vector<std::string> kThroughWrite{"read_current", "current_matches_backup", "extended_session",
                                             "write_request_sent"};
const std::vector<std::string> kThroughReadBack{"read_current",       "current_matches_backup", "extended_session",
                                                "write_request_sent", "ecu_accepted",           "read_back"};

// One ladder run: the script, expected status, recorded steps and requests in send order.
struct LadderCase {
    const char* what;
    std::function<void(ScriptedInterface&)> script;
    CodingWriteStatus status;
    std::vector<std::string> steps;
    std::vector<Bytes> requests;
};

TEST(VerifiedCodingWriteTest, EachOutcomeWithItsSteps) {
    // A refused or mismatching first read blocks the write. The reason then carries the ECU's
    // coding in hex, even when its length differs. Session refusal and no answer are both
    // rejected.
    const LadderCase cases[] = {
        {"current coding unreadable",
         [](auto& a) { a.then_answer({{0x7F, 0x22, 0x31}}); },
         CodingWriteStatus::blocked("nrc_31"),
         {"read_current"},
         {kReadRequest}},
        {"coding changed since it was read",
         [](auto& a) { a.then_answer({{0x62, 0x06, 0x00, 0x1C, 0x0B}}); },
         CodingWriteStatus::blocked("coding_changed_since_read:1C0B"),
         {"read_current"},
         {kReadRequest}},
        {"current coding of another length",
         [](auto& a) { a.then_answer({{0x62, 0x06, 0x00, 0x1C}}); },
         CodingWriteStatus::blocked("coding_changed_since_read:1C"),
         {"read_current"},
         {kReadRequest}},
        {"session refused",
         [](auto& a) { a.then_answer({kCodingAnswer}).then_answer({{0x7F, 0x10, 0x22}}); },
         CodingWriteStatus::rejected("nrc_22"),
         kThroughSession,
         {kReadRequest, kSessionRequest}},
        {"session not answered",
         [](auto& a) { a.then_answer({kCodingAnswer}).then_answer({}); },
         CodingWriteStatus::rejected("no_data"),
         kThroughSession,
         {kReadRequest, kSessionRequest}},
        {"write refused",
         [](auto& a) { a.then_answer({kCodingAnswer}).then_answer({kSessionAnswer}).then_answer({{0x7F, 0x2E, 0x33}}); },
         CodingWriteStatus::rejected("nrc_33"),
         kThroughWrite,
         {kReadRequest, kSessionRequest, kWriteRequest}},
        {"write timed out",
         [](auto& a) {
             // The write may have reached the unit, so a time-out here is unknown, not rejected.
             a.then_answer({kCodingAnswer}).then_answer({kSessionAnswer}).then_fail(DiagError::timeout());
         },
         CodingWriteStatus::unknown("timeout"),
         kThroughWrite,
         {kReadRequest, kSessionRequest, kWriteRequest}},
        {"write answered only pending",
         [](auto& a) {
             // Pending-only becomes timeout through uds_transact, and likewise unknown.
             a.then_answer({kCodingAnswer}).then_answer({kSessionAnswer}).then_answer({{0x7F, 0x2E, 0x78}});
         },
         CodingWriteStatus::unknown("timeout"),
         kThroughWrite,
         {kReadRequest, kSessionRequest, kWriteRequest}},
        {"adapter lost on the write",
         [](auto& a) {
             a.then_answer({kCodingAnswer}).then_answer({kSessionAnswer}).then_fail(DiagError::disconnected());
         },
         CodingWriteStatus::unknown("adapter disconnected"),
         kThroughWrite,
         {kReadRequest, kSessionRequest, kWriteRequest}},
        {"read-back timed out",
         [](auto& a) {
             // The unit accepted the write, so a failed read-back gives accepted_unverified.
             a.then_answer({kCodingAnswer})
                 .then_answer({kSessionAnswer})
                 .then_answer({kWriteAnswer})
                 .then_fail(DiagError::timeout());
         },
         CodingWriteStatus::accepted_unverified("timeout"),
         kThroughReadBack,
         {kReadRequest, kSessionRequest, kWriteRequest, kReadRequest}},
        {"read-back differs",
         [](auto& a) {
             // The read-back still shows the original 1C0A, reported as the mismatch value.
             a.then_answer({kCodingAnswer})
                 .then_answer({kSessionAnswer})
                 .then_answer({kWriteAnswer})
                 .then_answer({kCodingAnswer});
         },
         CodingWriteStatus::verification_mismatch("1C0A"),
         kThroughReadBack,
         {kReadRequest, kSessionRequest, kWriteRequest, kReadRequest}},
        {"verified after pending answers",
         [](auto& a) {
             // Pending before the write's positive answer is skipped, so the ladder reaches
             // read_back_matches.
             a.then_answer({kCodingAnswer})
                 .then_answer({kSessionAnswer})
                 .then_answer({{0x7F, 0x2E, 0x78}, kWriteAnswer})
                 .then_answer({kReadBackAnswer});
         },
         CodingWriteStatus::verified(),
         {"read_current", "current_matches_backup", "extended_session", "write_request_sent", "ecu_accepted",
          "read_back", "read_back_matches"},
         {kReadRequest, kSessionRequest, kWriteRequest, kReadRequest}},
    };
    for (const auto& c : cases) {
        ScriptedInterface adapter;
        c.script(adapter);
        const auto report = verified_coding_write(adapter, kBcm, kOriginal, kProposed);
        // Besides status and steps, every case checks that each scripted answer was used, that the
        // adapter info was read exactly once and that every request went to the BCM ids.
        EXPECT_EQ(report, (CodingWriteReport{c.status, "1C0A", "1C0B", c.steps})) << c.what;
        EXPECT_EQ(adapter.sent_requests(), c.requests) << c.what;
        EXPECT_EQ(adapter.unanswered(), 0u) << c.what;
        EXPECT_EQ(adapter.info_calls(), 1) << c.what;
        for (const auto& sent : adapter.sent()) EXPECT_EQ(sent.ids, kBcm) << c.what;
    }
}

struct BlockedEarly {
    const char* what;
    Bytes original;
    Bytes proposed;
    Capabilities caps;
    const char* reason;
    int info_calls;
};

TEST(VerifiedCodingWriteTest, RefusedBeforeAnyRequest) {
    // The cases show the check order: equal codings and length changes are blocked with no info
    // call, and only then is the adapter asked once for its write capabilities.
    const Capabilities demo{.obd2 = true, .uds_read = true, .uds_write_single_frame = true,
                            .uds_write_multi_frame = true, .battery_voltage = true};
    const Capabilities elm{.obd2 = true, .uds_read = true, .uds_write_single_frame = true};
    const Capabilities read_only{.obd2 = true, .uds_read = true};
    const BlockedEarly cases[] = {
        {"identical codings", {0x00, 0x10}, {0x00, 0x10}, demo, "no_changes", 0},
        {"length changed", {1, 2, 3, 4}, {1, 2, 3, 4, 5}, demo,
         "invalid input: coding length changed from 4 to 5 bytes", 0},
        {"length changed and identical prefix", {1, 2}, {1}, demo,
         "invalid input: coding length changed from 2 to 1 bytes", 0},
        {"five bytes need more than one frame", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, elm, "interface_cannot_write", 1},
        {"adapter cannot write at all", {1}, {2}, read_only, "interface_cannot_write", 1},
    };
    for (const auto& c : cases) {
        ScriptedInterface adapter;
        adapter.set_capabilities(c.caps);
        const auto report = verified_coding_write(adapter, kBcm, c.original, c.proposed);
        EXPECT_EQ(report.status, CodingWriteStatus::blocked(c.reason)) << c.what;
        EXPECT_TRUE(report.steps.empty()) << c.what;
        EXPECT_TRUE(adapter.sent().empty()) << c.what;
        EXPECT_EQ(adapter.info_calls(), c.info_calls) << c.what;
    }
}

TEST(VerifiedCodingWriteTest, FourByteCodingFitsOneFrameOnASingleFrameAdapter) {
    ScriptedInterface adapter;
    // Three header bytes plus four coding bytes make seven, which fits the single frame this
    // adapter can write.
    adapter.set_capabilities({.obd2 = true, .uds_read = true, .uds_write_single_frame = true});
    adapter.then_answer({{0x62, 0x06, 0x00, 0x00, 0x33, 0x66, 0x00}})
        .then_answer({kSessionAnswer})
        .then_answer({kWriteAnswer})
        .then_answer({{0x62, 0x06, 0x00, 0x00, 0x33, 0x67, 0x00}});
    const auto report = verified_coding_write(adapter, kBcm, {0x00, 0x33, 0x66, 0x00}, {0x00, 0x33, 0x67, 0x00});
    EXPECT_EQ(report.status, CodingWriteStatus::verified());
    EXPECT_EQ(adapter.sent_requests()[2], (Bytes{0x2E, 0x06, 0x00, 0x00, 0x33, 0x67, 0x00}));
}

TEST(WriteReportTest, SerialisesEachStatusShape) {
    // Blocked and rejected carry "reason", verification_mismatch carries "read_back", and verified
    // neither; bytes print as upper-case hex, so 0xab gives "AB".
    EXPECT_EQ(serialize_write_report(
                  CodingWriteReport::make({0x00, 0x10}, {0x00, 0x10}, CodingWriteStatus::blocked("no_changes"), {})),
              R"({"status":"blocked","reason":"no_changes","original":"0010","proposed":"0010","steps":[]})");
    EXPECT_EQ(serialize_write_report(CodingWriteReport::make({0xab}, {0xcd}, CodingWriteStatus::rejected("nrc_33"),
                                                             kThroughWrite)),
              R"({"status":"rejected","reason":"nrc_33","original":"AB","proposed":"CD","steps":)"
              R"(["read_current","current_matches_backup","extended_session","write_request_sent"]})");
    EXPECT_EQ(serialize_write_report(CodingWriteReport::make(
                  {0x01}, {0x02}, CodingWriteStatus::verification_mismatch("03"), {"read_back"})),
              R"({"status":"verification_mismatch","read_back":"03","original":"01","proposed":"02",)"
              R"("steps":["read_back"]})");
    EXPECT_EQ(serialize_write_report(CodingWriteReport::make({0x01}, {0x02}, CodingWriteStatus::verified(), {})),
              R"({"status":"verified","original":"01","proposed":"02","steps":[]})");
    EXPECT_EQ(CodingWriteStatus::unknown("timeout").json_name(), "unknown");
    EXPECT_EQ(CodingWriteStatus::accepted_unverified("timeout").json_name(), "accepted_unverified");
}

}  // namespace
}  // namespace karvelo
