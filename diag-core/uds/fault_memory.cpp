/*
 * Parses a control unit's answer to a fault-memory read into UdsDtc records. read_module_dtcs
 * sends the request over the catalogue's CAN ids and hands the answer to the parser, and to_json
 * renders one record.
 */
#include "diag-core/uds/fault_memory.hpp"

#include <fmt/format.h>

#include "diag-core/obd/dtc.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

constexpr std::uint8_t kReportDtcByStatusMask = 0x02;
constexpr std::size_t kRecordBytes = 4;

}  // namespace

nlohmann::json to_json(const UdsDtc& dtc) {
    return {{"code", dtc.number}, {"display", dtc.display}, {"status", dtc.status}};
}

DiagResult<std::vector<UdsDtc>> parse_dtc_records(const Bytes& answer) {
    // Byte 1 must echo sub-function 02; an answer shorter than three bytes lacks even the mask
    // byte.
    if (answer.size() < 3 || answer[1] != kReportDtcByStatusMask)
        return unexpected(DiagError::malformed("not a reportDTCByStatusMask response"));
    // The third byte is the unit's status availability mask, which nothing here needs.
    const std::size_t record_bytes = answer.size() - 3;
    if (record_bytes % kRecordBytes != 0)
        return unexpected(DiagError::malformed("DTC record length not a multiple of 4"));
    std::vector<UdsDtc> dtcs;
    dtcs.reserve(record_bytes / kRecordBytes);
    // Example: 59 02 FF 01 71 00 08 leaves 4 record bytes, so one record with number 0x017100,
    // display format_dtc(0x01, 0x71) followed by "-00", and status 0x08.
    for (std::size_t at = 3; at < answer.size(); at += kRecordBytes) {
        const std::uint8_t b0 = answer[at], b1 = answer[at + 1], b2 = answer[at + 2];
        dtcs.push_back({fmt::format("{}-{:02X}", format_dtc(b0, b1), b2),
                        (std::uint32_t{b0} << 16) | (std::uint32_t{b1} << 8) | b2, answer[at + 3]});
    }
    return dtcs;
}

DiagResult<std::vector<UdsDtc>> read_module_dtcs(DiagInterface& interface, const ModuleDef& module) {
    // A bad CAN id in the catalogue returns here, before anything is sent.
    KARVELO_TRY_ASSIGN(const auto ids, module_can_ids(module));
    KARVELO_TRY_ASSIGN(const auto answer, uds_transact(interface, ids, read_dtcs_by_status_request()));
    return parse_dtc_records(answer);
}

}  // namespace karvelo
