/*
 * Converts OBD-II trouble codes between their two-byte wire form and five-character text. It also
 * runs the three code-list requests, the clear request and the freeze-frame read over a
 * DiagInterface. Each read sends obd_request and walks the reassembled answer frames, whose sender
 * header names the unit. The kind table ties each ObdDtcKind to its request and positive-answer
 * bytes. Units whose answer was cut short reach read_dtcs and clear_dtcs through the obd_detail
 * helpers, either handed to the caller's list or turned into the call's error.
 */
#include "diag-core/obd/dtc.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "diag-core/clock.hpp"
#include "diag-core/hex.hpp"
#include "diag-core/obd/frames.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

// The index is the top two bits of a code's first byte (0 P, 1 C, 2 B, 3 U); encode_dtc uses the
// position the other way round.
constexpr char kLetters[] = {'P', 'C', 'B', 'U'};

// Request byte, positive answer byte and text of each kind, indexed by ObdDtcKind.
struct KindInfo {
    std::uint8_t request;
    std::uint8_t answer;
    std::string_view text;
};

// Rows are looked up by the numeric value of ObdDtcKind, so they must stay in the enum's order
// Confirmed, Pending, Permanent; each answer byte is the request byte plus 0x40.
constexpr KindInfo kKinds[] = {
    {0x03, 0x43, "confirmed"},
    {0x07, 0x47, "pending"},
    {0x0A, 0x4A, "permanent"},
};

const KindInfo& info_of(ObdDtcKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The cast keeps chars above 0x7F from reaching std::isspace as negative values, which the C
// library does not accept.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string_view obd_dtc_kind_text(ObdDtcKind kind) { return info_of(kind).text; }

nlohmann::json to_json(const ObdDtc& dtc) {
    return {{"code", dtc.code}, {"raw", dtc.raw}, {"kind", obd_dtc_kind_text(dtc.kind)}, {"ecu", dtc.ecu}};
}

nlohmann::json to_json(const FreezeFrame& frame) {
    nlohmann::json values = nlohmann::json::array();
    for (const PidReading& reading : frame.values) values.push_back(to_json(reading));
    // A freeze frame without a stored code writes null, not an empty string.
    return {{"dtc", frame.dtc ? nlohmann::json(*frame.dtc) : nlohmann::json(nullptr)}, {"values", std::move(values)}};
}

std::string format_dtc(std::uint8_t first, std::uint8_t second) {
    // Example: bytes 0x01 0x71 give letter index 0 (P), digit 0, nibble 1 and "71", so "P0171";
    // 0xC1 0x23 give "U0123". Every byte pair maps to some text.
    return fmt::format("{}{}{:X}{:02X}", kLetters[first >> 6], (first >> 4) & 0x3, first & 0x0F, second);
}

DiagResult<std::array<std::uint8_t, 2>> encode_dtc(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    // Trimming happens before the length check, so " p0171 " passes; only ASCII a-z is folded.
    std::string code(text);
    for (char& c : code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    if (code.size() != 5) return unexpected(DiagError::invalid_input("DTC must have 5 characters: " + code));
    const char* letter = std::find(std::begin(kLetters), std::end(kLetters), code[0]);
    if (letter == std::end(kLetters)) return unexpected(DiagError::invalid_input("bad DTC letter: " + code));
    if (code[1] < '0' || code[1] > '3') return unexpected(DiagError::invalid_input("bad DTC digit: " + code));
    // The three hex digits: the low nibble of the first byte, then the second byte.
    const int x = hex_digit_value(code[2]), y = hex_digit_value(code[3]), z = hex_digit_value(code[4]);
    if (x < 0 || y < 0 || z < 0) return unexpected(DiagError::invalid_input("bad DTC hex: " + code));

    // Example: "P0171" gives letter bits 0, digit 0 in bits 4-5 and x = 1, so 0x01; y = 7 and z =
    // 1 give 0x71, which format_dtc turns back into the same text.
    const int letter_bits = static_cast<int>(letter - std::begin(kLetters)) << 6;
    return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(letter_bits | (code[1] - '0') << 4 | x),
                                       static_cast<std::uint8_t>(y << 4 | z)};
}

DiagResult<std::vector<ObdDtc>> read_dtcs(DiagInterface& iface, ObdDtcKind kind, std::vector<UnitFailure>* failed_units) {
    const bool is_can = iface.info().is_can;
    const KindInfo& wire = info_of(kind);
    auto frames = iface.obd_request(Bytes{wire.request});
    if (!frames) {
        // A vehicle without service 0A answers with no data, reported as the service being
        // unsupported; the other kinds keep NoData.
        if (kind == ObdDtcKind::Permanent && frames.error().kind() == DiagError::Kind::NoData)
            return unexpected(DiagError::not_supported("mode_0a"));
        return unexpected(std::move(frames).error());
    }

    std::vector<ObdDtc> codes;
    for (const RawFrame& frame : frames->messages) {
        const Bytes& d = frame.data;
        // An empty frame or a wrong first byte ends the whole read, dropping codes already
        // collected from earlier units.
        if (d.empty()) return unexpected(DiagError::no_data());
        if (d[0] != wire.answer)
            return unexpected(
                DiagError::malformed(fmt::format("expected response 0x{:02X}, got 0x{:02X}", wire.answer, d[0])));
        std::span<const std::uint8_t> pairs;
        if (is_can) {
            // CAN answers carry a count byte; bytes after the counted codes are padding.
            if (d.size() < 2) return unexpected(DiagError::malformed("missing DTC count"));
            // Example: 43 02 01 71 03 00 00 00 has count 2, so the pairs are 01 71 and 03 00,
            // giving P0171 and P0300; the trailing zeros are never read.
            const std::size_t count = d[1];
            if (d.size() - 2 < 2 * count)
                return unexpected(
                    DiagError::malformed(fmt::format("DTC count {} but only {} bytes", count, d.size() - 2)));
            pairs = std::span<const std::uint8_t>(d).subspan(2, 2 * count);
        } else {
            // Without a count byte every byte after the answer byte belongs to a code pair, so the
            // length must be even.
            pairs = std::span<const std::uint8_t>(d).subspan(1);
            if (pairs.size() % 2 != 0) return unexpected(DiagError::malformed("odd DTC byte count"));
        }
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            if (pairs[i] == 0 && pairs[i + 1] == 0) continue;  // filler of the fixed-size older frames
            codes.push_back(ObdDtc{format_dtc(pairs[i], pairs[i + 1]), hex_upper(pairs.subspan(i, 2)), frame.header, kind});
        }
    }
    // Cut-short units are handled only after every complete frame parsed, so with a list given the
    // collected codes are still returned.
    KARVELO_TRY(obd_detail::hand_over_cut_short(frames->cut_short, failed_units));
    return codes;
}

DiagResult<std::vector<std::string>> clear_dtcs(DiagInterface& iface) {
    KARVELO_TRY_ASSIGN(const auto answer, iface.obd_request({0x04}));
    std::vector<std::string> acknowledged;
    for (const auto& frame : answer.messages)
        if (!frame.data.empty() && frame.data.front() == 0x44) acknowledged.push_back(frame.header);
    // Units cut short shape the error only when no unit acknowledged; otherwise they are not
    // reported.
    if (acknowledged.empty()) return unexpected(obd_detail::nothing_read(answer));
    return acknowledged;
}

DiagResult<FreezeFrame> read_freeze_frame(DiagInterface& iface) {
    FreezeFrame result;
    // Request 02 02 00 asks for PID 02 of frame 0, the code that stored the frame; a failed
    // request just leaves dtc empty.
    if (auto frames = iface.obd_request(Bytes{0x02, 0x02, 0x00})) {
        // Minimum size 5 guarantees bytes 3 and 4, after the answer byte, the PID and the frame
        // number; those two bytes hold the code.
        if (const RawFrame* frame = obd_detail::first_answer(frames->messages, 0x42, std::nullopt, 5)) {
            std::string code = format_dtc(frame->data[3], frame->data[4]);
            // Bytes 00 00 format as "P0000", meaning no stored code, so it is left out.
            if (code != "P0000") result.dtc = std::move(code);
        }
    }
    for (std::uint8_t pid : FREEZE_FRAME_PIDS) {
        const PidDef* row = pid_def(pid);
        if (!row) continue;
        auto frames = iface.obd_request(Bytes{0x02, pid, 0x00});
        if (!frames) continue;  // one missing value does not spoil the frame
        for (const RawFrame& frame : frames->messages) {
            // Each answer needs 42, the echoed PID, the frame byte and at least one data byte;
            // subspan(3) skips the first three.
            if (!obd_detail::is_answer(frame, 0x42, pid, 4)) continue;
            const auto data = std::span<const std::uint8_t>(frame.data).subspan(3);
            auto value = decode_pid(pid, data);
            if (!value) continue;
            result.values.push_back(
                PidReading{frame.header, pid, std::string(row->key), *value, hex_upper(data), now_ms()});
        }
    }
    // Only a frame with neither a code nor any value is an error; partial frames are returned.
    if (!result.dtc && result.values.empty()) return unexpected(DiagError::no_data());
    return result;
}

}  // namespace karvelo
