/*
 * Pins down how uds_transact turns the answers to one request into a single result, and tests the
 * helpers it rests on. It sends one request through the adapter. It sorts each answer with
 * classify_uds_reply into pending, negative or positive. The last answer that is not pending
 * decides. The remaining tests cover the fixed request byte layouts, NRC names, the DID echo check
 * in read_did_payload, read_coding, and can_write_did's capability and frame-size rule.
 */
#include "diag-core/uds/transact.hpp"

#include <gtest/gtest.h>

#include "diag-core/tests/support/scripted_uds_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedInterface;

constexpr CanIds kEngine{0x7E0, 0x7E8};
const Bytes kReadPartNumber{0x22, 0xF1, 0x87};

// One scripted answer list for the request, and the bytes or error it must come to.
struct ReplySequence {
    const char* what;
    std::vector<Bytes> answers;
    DiagResult<Bytes> expected;
};

TEST(UdsTransactTest, TheLastAnswerThatIsNotPendingDecides) {
    // A later deciding answer always wins, even an empty one or one from a wrong service.
    // Pending-only ends in timeout and no answer at all in no_data. A pending reply counts as
    // pending only when it names the requested service, as the 0x10 case shows.
    const ReplySequence cases[] = {
        {"pending then positive", {{0x7F, 0x22, 0x78}, {0x62, 0xF1, 0x87, 0x41}}, Bytes{0x62, 0xF1, 0x87, 0x41}},
        {"positive then pending", {{0x62, 0xF1, 0x87, 0x41}, {0x7F, 0x22, 0x78}}, Bytes{0x62, 0xF1, 0x87, 0x41}},
        {"positive then negative",
         {{0x62, 0xF1, 0x87, 0x41}, {0x7F, 0x22, 0x31}},
         unexpected(DiagError::negative_response(0x22, 0x31, "requestOutOfRange"))},
        {"negative with trailing bytes",
         {{0x7F, 0x22, 0x33, 0x00, 0x01}},
         unexpected(DiagError::negative_response(0x22, 0x33, "securityAccessDenied"))},
        {"only pending", {{0x7F, 0x22, 0x78}, {0x7F, 0x22, 0x78}}, unexpected(DiagError::timeout())},
        {"nothing", {}, unexpected(DiagError::no_data())},
        {"an empty answer decides", {{0x62, 0xF1, 0x87, 0x41}, {}}, unexpected(DiagError::no_data())},
        {"a wrong service after a good answer",
         {{0x62, 0xF1, 0x87, 0x41}, {0x50, 0x03, 0x00, 0x32, 0x01, 0xF4}},
         unexpected(DiagError::malformed("unexpected response SID 0x50 for request 0x22"))},
        {"an earlier malformed answer is not looked at once a later one decides",
         {{0x7F, 0x22}, {0x62, 0xF1, 0x87, 0x41}},
         Bytes{0x62, 0xF1, 0x87, 0x41}},
        {"a truncated negative answer", {{0x7F, 0x22}}, unexpected(DiagError::malformed("truncated negative response"))},
        {"a negative answer for another service",
         {{0x7F, 0x2E, 0x31}},
         unexpected(DiagError::malformed("negative response for 0x2E, expected 0x22"))},
        {"a pending answer for another service behind a good one",
         {{0x62, 0xF1, 0x87, 0x41}, {0x7F, 0x10, 0x78}},
         unexpected(DiagError::malformed("negative response for 0x10, expected 0x22"))},
    };
    for (const auto& c : cases) {
        ScriptedInterface adapter;
        adapter.then_answer(c.answers);
        const auto result = uds_transact(adapter, kEngine, kReadPartNumber);
        // Whatever the answers, exactly one request goes out, to the engine ids.
        EXPECT_EQ(adapter.sent(), (std::vector<testing::SentRequest>{{kEngine, kReadPartNumber}})) << c.what;
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.what;
        if (result) EXPECT_EQ(*result, *c.expected) << c.what;
        else EXPECT_EQ(result.error(), c.expected.error()) << c.what << ": " << result.error();
    }
}

TEST(UdsTransactTest, EmptyRequestIsRefusedBeforeAnythingIsSent) {
    ScriptedInterface adapter;
    // The empty request is refused before any traffic, since no service id can be read from it.
    const auto result = uds_transact(adapter, kEngine, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DiagError::invalid_input("empty UDS request"));
    EXPECT_TRUE(adapter.sent().empty());
}

TEST(UdsTransactTest, AdapterErrorsPassThroughUnchanged) {
    // Each adapter failure comes back as the same error, not remapped.
    for (const auto& error : {DiagError::not_supported("uds_requires_can11"), DiagError::disconnected(),
                              DiagError::timeout(), DiagError::malformed("bad consecutive frame")}) {
        ScriptedInterface adapter;
        adapter.then_fail(error);
        const auto result = uds_transact(adapter, kEngine, kReadPartNumber);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
}

TEST(UdsTransactTest, SidWrapsAroundForThePositiveAnswer) {
    // A request SID above 0xBF has its positive answer wrap past 0xFF.
    const auto reply = classify_uds_reply(0xC5, {0x05, 0x01});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, UdsReply(UdsPositive{{0x05, 0x01}}));
}

TEST(ClassifyUdsReplyTest, ThreeKindsOfAnswer) {
    EXPECT_EQ(*classify_uds_reply(0x22, {0x7F, 0x22, 0x78}), UdsReply(UdsPending{}));
    // Bytes after the NRC are ignored, as with 33 AA here.
    EXPECT_EQ(*classify_uds_reply(0x2E, {0x7F, 0x2E, 0x33, 0xAA}), UdsReply((UdsNegative{0x2E, 0x33})));
    EXPECT_EQ(*classify_uds_reply(0x10, {0x50, 0x03}), UdsReply(UdsPositive{{0x50, 0x03}}));
    // 0x7F is tested before the positive SID: a request SID of 0x3F would otherwise match it.
    EXPECT_EQ(classify_uds_reply(0x3F, {0x7F}).error(), DiagError::malformed("truncated negative response"));
    // uds_expect_positive turns a lone pending answer into timeout rather than returning it.
    EXPECT_EQ(uds_expect_positive(0x22, {0x7F, 0x22, 0x78}).error(), DiagError::timeout());
}

TEST(NrcNameTest, KnownAndUnknownCodes) {
    // Named codes follow the UDS negative response codes; gaps such as 0x23, and both ends 0x00
    // and 0xFF, give unknownNrc.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x10, "generalReject"},
        {0x11, "serviceNotSupported"},
        {0x12, "subFunctionNotSupported"},
        {0x13, "incorrectMessageLengthOrInvalidFormat"},
        {0x14, "responseTooLong"},
        {0x21, "busyRepeatRequest"},
        {0x22, "conditionsNotCorrect"},
        {0x24, "requestSequenceError"},
        {0x25, "noResponseFromSubnetComponent"},
        {0x26, "failurePreventsExecutionOfRequestedAction"},
        {0x31, "requestOutOfRange"},
        {0x33, "securityAccessDenied"},
        {0x35, "invalidKey"},
        {0x36, "exceedNumberOfAttempts"},
        {0x37, "requiredTimeDelayNotExpired"},
        {0x70, "uploadDownloadNotAccepted"},
        {0x71, "transferDataSuspended"},
        {0x72, "generalProgrammingFailure"},
        {0x73, "wrongBlockSequenceCounter"},
        {0x78, "requestCorrectlyReceivedResponsePending"},
        {0x7E, "subFunctionNotSupportedInActiveSession"},
        {0x7F, "serviceNotSupportedInActiveSession"},
        {0x81, "rpmTooHigh"},
        {0x82, "rpmTooLow"},
        {0x83, "engineIsRunning"},
        {0x84, "engineIsNotRunning"},
        {0x88, "vehicleSpeedTooHigh"},
        {0x92, "voltageTooHigh"},
        {0x93, "voltageTooLow"},
        {0x00, "unknownNrc"},
        {0x23, "unknownNrc"},
        {0xFF, "unknownNrc"},
    };
    for (const auto& [nrc, name] : cases) EXPECT_EQ(nrc_name(nrc), name) << int(nrc);
}

TEST(ReadDidPayloadTest, ChecksTheEcho) {
    // The payload is what follows the three-byte echo, possibly nothing. An answer too short to
    // hold both DID bytes counts as an echo mismatch. A refusal keeps its service, NRC and name.
    EXPECT_EQ(*read_did_payload(0xF187, {0x62, 0xF1, 0x87, 0x41, 0x42}), (Bytes{0x41, 0x42}));
    EXPECT_EQ(*read_did_payload(0xF187, {0x62, 0xF1, 0x87}), Bytes{});
    EXPECT_EQ(read_did_payload(0xF187, {0x62, 0xF1, 0x88, 0x41}).error(),
              DiagError::malformed("DID echo mismatch for 0xF187"));
    EXPECT_EQ(read_did_payload(0x0600, {0x62, 0x06}).error(), DiagError::malformed("DID echo mismatch for 0x0600"));
    EXPECT_EQ(read_did_payload(0xF187, {0x7F, 0x22, 0x31}).error(),
              DiagError::negative_response(0x22, 0x31, "requestOutOfRange"));
}

TEST(ReadCodingTest, ReadsTheCatalogueCodingDid) {
    ScriptedInterface adapter;
    // Each call sends a fresh read of DID 0x0600; an empty payload is a valid empty coding.
    adapter.then_answer({{0x62, 0x06, 0x00, 0x1C, 0x0A}}).then_answer({{0x62, 0x06, 0x00}});
    EXPECT_EQ(*read_coding(adapter, kEngine), (Bytes{0x1C, 0x0A}));
    EXPECT_EQ(*read_coding(adapter, kEngine), Bytes{});
    EXPECT_EQ(adapter.sent_requests(), (std::vector<Bytes>{{0x22, 0x06, 0x00}, {0x22, 0x06, 0x00}}));

    ScriptedInterface refusing;
    refusing.then_answer({{0x7F, 0x22, 0x31}});
    EXPECT_EQ(read_coding(refusing, kEngine).error(), DiagError::negative_response(0x22, 0x31, "requestOutOfRange"));
}

TEST(RequestBuildersTest, BytesOfEachRequest) {
    // The clear request 14 FF FF FF asks for all DTC groups; the DID is written high byte first.
    EXPECT_EQ(read_did_request(0xF187), (Bytes{0x22, 0xF1, 0x87}));
    EXPECT_EQ(extended_session_request(), (Bytes{0x10, 0x03}));
    EXPECT_EQ(write_did_request(0x0600, {0x1C, 0x0A}), (Bytes{0x2E, 0x06, 0x00, 0x1C, 0x0A}));
    EXPECT_EQ(read_dtcs_by_status_request(), (Bytes{0x19, 0x02, 0xFF}));
    EXPECT_EQ(clear_all_dtcs_request(), (Bytes{0x14, 0xFF, 0xFF, 0xFF}));
}

TEST(CanWriteDidTest, SingleFrameWritesUpToFourDataBytesUnlessTheAdapterSendsMore) {
    // single and multi stand for the adapter's two write capabilities; writable is the expected
    // can_write_did answer.
    const struct {
        bool single;
        bool multi;
        std::uint64_t data_size;
        bool writable;
    } cases[] = {
        {true, false, 1, true},
        {true, false, 4, true},    // 2E, the DID and four bytes: seven, one frame
        {true, false, 5, false},   // eight bytes need a first frame
        {true, true, 5, true},
        {true, true, 128, true},
        {false, false, 1, false},
        {false, true, 1, false},   // an adapter that writes nothing, whatever else it says
        {true, false, UINT64_MAX, false},
    };
    // The last case guards the size arithmetic: 3 + UINT64_MAX wraps to 2 in 64 bits, which would
    // wrongly fit one frame. Without the single-frame capability nothing is writable, even with
    // multi-frame set.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.single << c.multi << " " << c.data_size);
        AdapterInfo info;
        info.capabilities.uds_write_single_frame = c.single;
        info.capabilities.uds_write_multi_frame = c.multi;
        EXPECT_EQ(can_write_did(info, c.data_size), c.writable);
    }
}

}  // namespace
}  // namespace karvelo
