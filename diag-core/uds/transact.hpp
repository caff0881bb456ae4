// The UDS client layer: the request messages the system sends, one request to one control unit
// with the answer that counts picked among those that came back, negative answers turned into
// errors with their ISO 14229 names, and the coding read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

// The whole positive answer; its first byte is the request SID + 0x40.
struct UdsPositive {
    Bytes bytes;
    bool operator==(const UdsPositive&) const = default;
};
// "Response pending" (NRC 0x78): the unit is still working on the request.
struct UdsPending {
    bool operator==(const UdsPending&) const = default;
};
struct UdsNegative {
    std::uint8_t sid = 0;
    std::uint8_t nrc = 0;
    bool operator==(const UdsNegative&) const = default;
};
using UdsReply = std::variant<UdsPositive, UdsPending, UdsNegative>;

inline constexpr std::uint8_t kSidReadDataByIdentifier = 0x22;
inline constexpr std::uint8_t kNrcResponsePending = 0x78;

// 22 hi lo.
Bytes read_did_request(std::uint16_t did);
// 10 03: DiagnosticSessionControl, extended session.
Bytes extended_session_request();
// 2E hi lo data...
Bytes write_did_request(std::uint16_t did, const Bytes& data);
// Whether the adapter can send the write of `data_size` bytes: it writes at all, and the request
// fits one single frame or the adapter sends multi-frame requests.
bool can_write_did(const AdapterInfo& info, std::uint64_t data_size);
// 19 02 FF: ReadDTCInformation, reportDTCByStatusMask, every status bit.
Bytes read_dtcs_by_status_request();
// 14 FF FF FF: ClearDiagnosticInformation of every group of codes.
Bytes clear_all_dtcs_request();

// The ISO 14229 name of a negative response code; "unknownNrc" for codes outside the table.
std::string_view nrc_name(std::uint8_t nrc);

// Classifies one answer against its request's SID.
DiagResult<UdsReply> classify_uds_reply(std::uint8_t request_sid, const Bytes& answer);
// The whole positive answer; Pending gives Timeout, a negative answer NegativeResponse.
DiagResult<Bytes> uds_expect_positive(std::uint8_t request_sid, const Bytes& answer);

// Sends `request` once; the last answer that is not "response pending" decides (a malformed one
// on the way fails the whole exchange). Only pending answers give Timeout, none give NoData.
DiagResult<Bytes> uds_transact(DiagInterface& interface, CanIds ids, const Bytes& request);

// The data bytes of a ReadDataByIdentifier answer after the checked DID echo (possibly none).
DiagResult<Bytes> read_did_payload(std::uint16_t did, const Bytes& answer);

// ReadDataByIdentifier of one DID: the data bytes after the checked echo (possibly none).
DiagResult<Bytes> read_did(DiagInterface& interface, CanIds ids, std::uint16_t did);

// The unit's coding, read under the catalogue's coding DID (possibly empty).
DiagResult<Bytes> read_coding(DiagInterface& interface, CanIds ids);
// The same under a DID the caller has already taken from the catalogue.
DiagResult<Bytes> read_coding(DiagInterface& interface, CanIds ids, std::uint16_t did);

}  // namespace karvelo
