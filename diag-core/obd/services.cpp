/*
 * Reads service 09 text items such as the VIN, and the service 06 on-board monitor test results.
 * Monitor tests take two steps: one 06 00 request whose bitmap lists the supported MIDs, then one
 * request per MID whose answers hold fixed eight-byte records. Text reads use only the first
 * matching answer frame and pass units cut short through the obd_detail helpers.
 */
#include "diag-core/obd/services.hpp"

#include "diag-core/obd/frames.hpp"
#include "diag-core/obd/pid.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

// Big-endian: bytes 01 50 give 0x0150 = 336.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

constexpr std::size_t kRecordSize = 8;  // TID, UASID, value, min, max

// The records of one MID from every answering unit.
DiagResult<std::vector<MonitorTest>> read_mid(DiagInterface& iface, std::uint8_t mid) {
    // Legacy interfaces are refused before any request goes out.
    if (!iface.info().is_can) return unexpected(DiagError::not_supported("mode_06_legacy"));
    KARVELO_TRY_ASSIGN(auto answer, iface.obd_request(Bytes{0x06, mid}));
    std::vector<MonitorTest> tests;
    for (const RawFrame& frame : answer.messages) {
        // Minimum size 2 keeps the body size below from underflowing; a frame of just 46 and the
        // MID holds no records.
        if (!obd_detail::is_answer(frame, 0x46, mid, 2)) continue;
        const std::size_t body = frame.data.size() - 2;
        // A body that is not a whole number of records fails this MID for every unit.
        if (body % kRecordSize != 0) return unexpected(DiagError::malformed("short mode 06 record"));
        for (std::size_t at = 2; at < frame.data.size(); at += kRecordSize) {
            const std::uint8_t* r = frame.data.data() + at;
            MonitorTest test{frame.header, mid, r[0], r[1], be16(r + 2), be16(r + 4), be16(r + 6), false};
            // The limits are inclusive and compared as unsigned 16-bit numbers: value 0x0150 with
            // min 0x0100 and max 0x0200 passes.
            test.passed = test.min <= test.value && test.value <= test.max;
            tests.push_back(std::move(test));
        }
    }
    return tests;
}

}  // namespace

nlohmann::json to_json(const MonitorTest& test) {
    return {{"ecu", test.ecu}, {"mid", test.mid},     {"tid", test.tid}, {"uasid", test.uasid},
            {"value", test.value}, {"min", test.min}, {"max", test.max}, {"passed", test.passed}};
}

DiagResult<std::string> read_mode09_text(DiagInterface& iface, std::uint8_t pid, std::vector<UnitFailure>* failed_units) {
    KARVELO_TRY_ASSIGN(auto answer, iface.obd_request(Bytes{0x09, pid}));
    // Only the first unit's answer is used; minimum size 4 leaves at least one byte after the
    // count byte.
    const RawFrame* frame = obd_detail::first_answer(answer.messages, 0x49, pid, 4);
    if (!frame) return unexpected(obd_detail::nothing_read(answer));
    // Cut-short units are handed over only after a usable answer was found.
    KARVELO_TRY(obd_detail::hand_over_cut_short(answer.cut_short, failed_units));
    // The third byte counts the data items; the text starts after it.
    return printable_text(Bytes(frame->data.begin() + 3, frame->data.end()));
}

DiagResult<std::string> read_vin(DiagInterface& iface, std::vector<UnitFailure>* failed_units) {
    // Collecting cut-short units locally lets an invalid VIN fail as Malformed before any
    // cut-short unit can fail the call.
    std::vector<UnitFailure> cut_short;
    KARVELO_TRY_ASSIGN(std::string text, read_mode09_text(iface, kMode09Vin, &cut_short));
    if (!is_valid_vin(text)) return unexpected(DiagError::malformed("ECU returned an invalid VIN: " + text));
    KARVELO_TRY(obd_detail::hand_over_cut_short(cut_short, failed_units));
    return text;
}

DiagResult<std::vector<MonitorTest>> read_monitor_tests(DiagInterface& iface) {
    KARVELO_TRY_ASSIGN(auto answer, iface.obd_request(Bytes{0x06, 0x00}));
    const RawFrame* frame = obd_detail::first_answer(answer.messages, 0x46, std::nullopt, 6);
    if (!frame) return unexpected(obd_detail::nothing_read(answer));
    const auto mids = bitmap_to_pids(0x00, std::span<const std::uint8_t, 4>(frame->data.data() + 2, 4));

    std::vector<MonitorTest> tests;
    for (std::uint8_t mid : mids) {
        if ((mid & 0x1F) == 0) continue;  // announces the next range, which is not read
        // On a non-CAN interface read_mid refuses every MID, so once the bitmap is read the result
        // is an empty list, not an error.
        auto records = read_mid(iface, mid);
        if (!records) continue;  // a monitor that fails leaves only its own results out
        tests.insert(tests.end(), records->begin(), records->end());
    }
    return tests;
}

}  // namespace karvelo
