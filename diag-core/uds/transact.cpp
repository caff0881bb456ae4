/*
 * Builds UDS requests and interprets answers. classify_uds_reply sorts one answer into positive,
 * pending or negative against its request SID. expect_positive turns the latter two into errors,
 * and uds_transact applies this to the list of answers the adapter returns for one request.
 * read_did and read_coding add the ReadDataByIdentifier echo check on top.
 */
#include "diag-core/uds/transact.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "diag-core/catalog/modules.hpp"
#include "diag-core/isotp/single_frame.hpp"

namespace karvelo {

namespace {

constexpr std::uint8_t kNegativeResponseSid = 0x7F;
// 2E and the DID's two bytes, ahead of the data of a write.
constexpr std::uint64_t kWriteDidHeaderBytes = 3;

}  // namespace

Bytes read_did_request(std::uint16_t did) {
    // The DID goes high byte first: 0xF187 gives 22 F1 87.
    return {kSidReadDataByIdentifier, static_cast<std::uint8_t>(did >> 8), static_cast<std::uint8_t>(did & 0xFF)};
}

Bytes extended_session_request() { return {0x10, 0x03}; }

Bytes write_did_request(std::uint16_t did, const Bytes& data) {
    // Sized once and filled in place: growing a three-byte list by the data makes GCC's optimiser
    // see a copy past its end that cannot happen.
    Bytes request(kWriteDidHeaderBytes + data.size());
    request[0] = 0x2E;
    request[1] = static_cast<std::uint8_t>(did >> 8);
    request[2] = static_cast<std::uint8_t>(did & 0xFF);
    std::copy(data.begin(), data.end(), request.begin() + kWriteDidHeaderBytes);
    return request;
}

bool can_write_did(const AdapterInfo& info, std::uint64_t data_size) {
    const auto& caps = info.capabilities;
    // Compared on the data size so that no size, however large, wraps around.
    const bool single_frame = data_size <= kSingleFrameMaxBytes - kWriteDidHeaderBytes;
    // An adapter without single-frame writes can send none, whatever the size.
    return caps.uds_write_single_frame && (single_frame || caps.uds_write_multi_frame);
}

Bytes read_dtcs_by_status_request() { return {0x19, 0x02, 0xFF}; }

Bytes clear_all_dtcs_request() { return {0x14, 0xFF, 0xFF, 0xFF}; }

std::string_view nrc_name(std::uint8_t nrc) {
    switch (nrc) {
        case 0x10: return "generalReject";
        case 0x11: return "serviceNotSupported";
        case 0x12: return "subFunctionNotSupported";
        case 0x13: return "incorrectMessageLengthOrInvalidFormat";
        case 0x14: return "responseTooLong";
        case 0x21: return "busyRepeatRequest";
        case 0x22: return "conditionsNotCorrect";
        case 0x24: return "requestSequenceError";
        case 0x25: return "noResponseFromSubnetComponent";
        case 0x26: return "failurePreventsExecutionOfRequestedAction";
        case 0x31: return "requestOutOfRange";
        case 0x33: return "securityAccessDenied";
        case 0x35: return "invalidKey";
        case 0x36: return "exceedNumberOfAttempts";
        case 0x37: return "requiredTimeDelayNotExpired";
        case 0x70: return "uploadDownloadNotAccepted";
        case 0x71: return "transferDataSuspended";
        case 0x72: return "generalProgrammingFailure";
        case 0x73: return "wrongBlockSequenceCounter";
        case 0x78: return "requestCorrectlyReceivedResponsePending";
        case 0x7E: return "subFunctionNotSupportedInActiveSession";
        case 0x7F: return "serviceNotSupportedInActiveSession";
        case 0x81: return "rpmTooHigh";
        case 0x82: return "rpmTooLow";
        case 0x83: return "engineIsRunning";
        case 0x84: return "engineIsNotRunning";
        case 0x88: return "vehicleSpeedTooHigh";
        case 0x92: return "voltageTooHigh";
        case 0x93: return "voltageTooLow";
        default: return "unknownNrc";
    }
}

// Example for request 0x22: 62 ... is positive, 7F 22 78 is pending, 7F 22 31 is negative with NRC
// 0x31, and 7F 2E 31 is malformed because it names another service.
DiagResult<UdsReply> classify_uds_reply(std::uint8_t request_sid, const Bytes& answer) {
    // An empty answer is NoData, not malformed.
    if (answer.empty()) return unexpected(DiagError::no_data());
    if (answer[0] == kNegativeResponseSid) {
        // A negative answer needs three bytes: 7F, the SID and the NRC.
        if (answer.size() < 3) return unexpected(DiagError::malformed("truncated negative response"));
        if (answer[1] != request_sid)
            return unexpected(DiagError::malformed(
                fmt::format("negative response for 0x{:02X}, expected 0x{:02X}", answer[1], request_sid)));
        if (answer[2] == kNrcResponsePending) return UdsReply{UdsPending{}};
        return UdsReply{UdsNegative{request_sid, answer[2]}};
    }
    // The cast keeps the sum in one byte, so it wraps for SIDs from 0xC0 upward.
    if (answer[0] == static_cast<std::uint8_t>(request_sid + 0x40)) return UdsReply{UdsPositive{answer}};
    return unexpected(DiagError::malformed(
        fmt::format("unexpected response SID 0x{:02X} for request 0x{:02X}", answer[0], request_sid)));
}

namespace {

DiagResult<Bytes> expect_positive(UdsReply reply) {
    if (auto* positive = std::get_if<UdsPositive>(&reply)) return std::move(positive->bytes);
    // Only reached through uds_expect_positive, since uds_transact skips pending answers before
    // calling this.
    if (std::holds_alternative<UdsPending>(reply)) return unexpected(DiagError::timeout());
    const auto& negative = std::get<UdsNegative>(reply);
    return unexpected(
        DiagError::negative_response(negative.sid, negative.nrc, std::string(nrc_name(negative.nrc))));
}

}  // namespace

DiagResult<Bytes> uds_expect_positive(std::uint8_t request_sid, const Bytes& answer) {
    KARVELO_TRY_ASSIGN(auto reply, classify_uds_reply(request_sid, answer));
    return expect_positive(std::move(reply));
}

DiagResult<Bytes> uds_transact(DiagInterface& interface, CanIds ids, const Bytes& request) {
    // The SID is taken from the first byte, so an empty request is refused before anything is
    // sent.
    if (request.empty()) return unexpected(DiagError::invalid_input("empty UDS request"));
    const std::uint8_t sid = request[0];
    KARVELO_TRY_ASSIGN(const auto answers, interface.uds_request(ids, request));
    bool pending_seen = false;
    // Walked from the last answer back, so earlier answers are never looked at once a later one
    // decides. Example: [7F 22 78, 62 F1 87 41] yields 62 F1 87 41, [7F 22 78] alone yields
    // Timeout, and an empty list yields NoData.
    for (auto answer = answers.rbegin(); answer != answers.rend(); ++answer) {
        // A malformed answer met on the way fails the exchange, even if an earlier answer in the
        // list was positive.
        KARVELO_TRY_ASSIGN(auto reply, classify_uds_reply(sid, *answer));
        if (std::holds_alternative<UdsPending>(reply)) {
            pending_seen = true;
            continue;
        }
        return expect_positive(std::move(reply));
    }
    return unexpected(pending_seen ? DiagError::timeout() : DiagError::no_data());
}

DiagResult<Bytes> read_did_payload(std::uint16_t did, const Bytes& answer) {
    KARVELO_TRY_ASSIGN(const auto positive, uds_expect_positive(kSidReadDataByIdentifier, answer));
    // positive[0] is already checked to be 0x62, and bytes 1 and 2 must echo the DID high byte
    // first. Example for 0xF187: 62 F1 87 41 42 gives 41 42, and 62 F1 87 alone gives an empty
    // payload.
    if (positive.size() < 3 || positive[1] != (did >> 8) || positive[2] != (did & 0xFF))
        return unexpected(DiagError::malformed(fmt::format("DID echo mismatch for 0x{:04X}", did)));
    return Bytes(positive.begin() + 3, positive.end());
}

DiagResult<Bytes> read_did(DiagInterface& interface, CanIds ids, std::uint16_t did) {
    KARVELO_TRY_ASSIGN(const auto answer, uds_transact(interface, ids, read_did_request(did)));
    return read_did_payload(did, answer);
}

DiagResult<Bytes> read_coding(DiagInterface& interface, CanIds ids, std::uint16_t did) {
    return read_did(interface, ids, did);
}

// coding_did() supplies the catalogue's DID, and the three-argument overload reads it like any
// other DID.
DiagResult<Bytes> read_coding(DiagInterface& interface, CanIds ids) { return read_coding(interface, ids, coding_did()); }

}  // namespace karvelo
