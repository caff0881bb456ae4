/*
 * Holds the constant PID table and decodes service 01 and 02 data bytes through it. pid_def finds
 * a row, and decode_pid checks its byte count, then builds a coded value or evaluates a numeric
 * formula. read_supported_pids walks the supported-PID bitmaps range by range through
 * bitmap_to_pids. read_pid sends one request and decodes the answer of every unit. Decoded values
 * keep string_views into the table or into string literals, so they stay valid for the program's
 * lifetime. The JSON forms of values and readings are built here too.
 */
#include "diag-core/obd/pid.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "diag-core/clock.hpp"
#include "diag-core/hex.hpp"
#include "diag-core/obd/frames.hpp"

namespace karvelo {

using F = PidFormula;

// clang-format off
const std::array<PidDef, 41> pid_table = {{
    {"monitor_status", "Monitor status since DTCs cleared", "", 4, 0, 0, 0x01, F::MonitorStatus},
    {"fuel_system_status", "Fuel system status", "", 2, 0, 0, 0x03, F::FuelSystem},
    {"engine_load", "Calculated engine load", "%", 1, 0, 100, 0x04, F::APercent},
    {"coolant_temp", "Engine coolant temperature", "\u00B0C", 1, -40, 215, 0x05, F::AMinus40},
    {"stft_b1", "Short term fuel trim \u2014 Bank 1", "%", 1, -100, 99.2, 0x06, F::FuelTrim},
    {"ltft_b1", "Long term fuel trim \u2014 Bank 1", "%", 1, -100, 99.2, 0x07, F::FuelTrim},
    {"stft_b2", "Short term fuel trim \u2014 Bank 2", "%", 1, -100, 99.2, 0x08, F::FuelTrim},
    {"ltft_b2", "Long term fuel trim \u2014 Bank 2", "%", 1, -100, 99.2, 0x09, F::FuelTrim},
    {"fuel_pressure", "Fuel pressure (gauge)", "kPa", 1, 0, 765, 0x0A, F::ATimes3},
    {"map", "Intake manifold absolute pressure", "kPa", 1, 0, 255, 0x0B, F::A},
    {"rpm", "Engine speed", "rpm", 2, 0, 16383.75, 0x0C, F::ABDiv4},
    {"speed", "Vehicle speed", "km/h", 1, 0, 255, 0x0D, F::A},
    {"timing_advance", "Timing advance", "\u00B0", 1, -64, 63.5, 0x0E, F::ADiv2Minus64},
    {"iat", "Intake air temperature", "\u00B0C", 1, -40, 215, 0x0F, F::AMinus40},
    {"maf", "Mass air flow rate", "g/s", 2, 0, 655.35, 0x10, F::ABDiv100},
    {"throttle", "Throttle position", "%", 1, 0, 100, 0x11, F::APercent},
    {"o2_b1s1", "Oxygen sensor voltage B1S1", "V", 2, 0, 1.275, 0x14, F::ADiv200},
    {"o2_b1s2", "Oxygen sensor voltage B1S2", "V", 2, 0, 1.275, 0x15, F::ADiv200},
    {"o2_b1s3", "Oxygen sensor voltage B1S3", "V", 2, 0, 1.275, 0x16, F::ADiv200},
    {"o2_b1s4", "Oxygen sensor voltage B1S4", "V", 2, 0, 1.275, 0x17, F::ADiv200},
    {"o2_b2s1", "Oxygen sensor voltage B2S1", "V", 2, 0, 1.275, 0x18, F::ADiv200},
    {"o2_b2s2", "Oxygen sensor voltage B2S2", "V", 2, 0, 1.275, 0x19, F::ADiv200},
    {"obd_standard", "OBD standard", "", 1, 0, 0, 0x1C, F::RawCode},
    {"run_time", "Run time since engine start", "s", 2, 0, 65535, 0x1F, F::AB},
    {"distance_mil", "Distance travelled with MIL on", "km", 2, 0, 65535, 0x21, F::AB},
    {"commanded_egr", "Commanded EGR", "%", 1, 0, 100, 0x2C, F::APercent},
    {"fuel_level", "Fuel tank level input", "%", 1, 0, 100, 0x2F, F::APercent},
    {"distance_cleared", "Distance since codes cleared", "km", 2, 0, 65535, 0x31, F::AB},
    {"baro", "Barometric pressure", "kPa", 1, 0, 255, 0x33, F::A},
    {"cat_temp_b1s1", "Catalyst temperature B1S1", "\u00B0C", 2, -40, 6513.5, 0x3C, F::ABDiv10Minus40},
    {"module_voltage", "Control module voltage", "V", 2, 0, 65.535, 0x42, F::ABDiv1000},
    {"absolute_load", "Absolute load value", "%", 2, 0, 25700, 0x43, F::ABPercent},
    {"commanded_lambda", "Commanded air-fuel equivalence ratio", "\u03BB", 2, 0, 2, 0x44, F::ABTimes2Div65536},
    {"relative_throttle", "Relative throttle position", "%", 1, 0, 100, 0x45, F::APercent},
    {"ambient_temp", "Ambient air temperature", "\u00B0C", 1, -40, 215, 0x46, F::AMinus40},
    {"throttle_b", "Absolute throttle position B", "%", 1, 0, 100, 0x47, F::APercent},
    {"pedal_d", "Accelerator pedal position D", "%", 1, 0, 100, 0x49, F::APercent},
    {"commanded_throttle", "Commanded throttle actuator", "%", 1, 0, 100, 0x4C, F::APercent},
    {"fuel_type", "Fuel type", "", 1, 0, 0, 0x51, F::RawCode},
    {"oil_temp", "Engine oil temperature", "\u00B0C", 1, -40, 210, 0x5C, F::AMinus40},
    {"fuel_rate", "Engine fuel rate", "L/h", 2, 0, 3276.75, 0x5E, F::ABDiv20},
}};
// clang-format on

const PidDef* pid_def(std::uint8_t pid) {
    // Linear scan of the 41 rows; the PIDs in the table are distinct, so the first match is the
    // only one, and the pointer refers to the static table.
    for (const PidDef& row : pid_table)
        if (row.pid == pid) return &row;
    return nullptr;
}

namespace {

// Each known status is a single bit; a combined value such as 3, or any other byte, maps to
// "unknown". The keys are literals, so the returned views stay valid.
std::string_view fuel_status_key(std::uint8_t a) {
    switch (a) {
        case 0: return "fuel_status_unused";
        case 1: return "fuel_status_ol_temp";
        case 2: return "fuel_status_cl";
        case 4: return "fuel_status_ol_load";
        case 8: return "fuel_status_ol_fault";
        case 16: return "fuel_status_cl_fault";
        default: return "unknown";
    }
}

// The numeric formulas, written in the order the table gives them so that the results match it
// to the last bit (multiplication before division).
double evaluate(PidFormula formula, double a, double b) {
    // Example: rpm bytes 1A F8 give ab = 256 × 26 + 248 = 6904, and ABDiv4 returns 1726; fuel trim
    // byte 0x80 gives 0 %, 0x00 gives -100 %.
    const double ab = 256.0 * a + b;
    switch (formula) {
        case F::APercent: return a * 100.0 / 255.0;
        case F::AMinus40: return a - 40.0;
        case F::FuelTrim: return (a - 128.0) * 100.0 / 128.0;
        case F::ATimes3: return a * 3.0;
        case F::A: return a;
        case F::ABDiv4: return ab / 4.0;
        case F::ADiv2Minus64: return a / 2.0 - 64.0;
        case F::ABDiv100: return ab / 100.0;
        case F::ADiv200: return a / 200.0;
        case F::AB: return ab;
        case F::ABDiv10Minus40: return ab / 10.0 - 40.0;
        case F::ABDiv1000: return ab / 1000.0;
        case F::ABPercent: return ab * 100.0 / 255.0;
        case F::ABTimes2Div65536: return ab * 2.0 / 65536.0;
        case F::ABDiv20: return ab / 20.0;
        case F::MonitorStatus:
        case F::FuelSystem:
        case F::RawCode: break;
    }
    return 0.0;  // not reached: the coded formulas are handled by decode_pid
}

}  // namespace

DiagResult<PidValue> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data) {
    const PidDef* row = pid_def(pid);
    if (!row) return unexpected(DiagError::not_supported(fmt::format("PID 0x{:02X} has no decoder", pid)));
    // min_bytes is at least 1 in every row, so passing this check makes data[0] readable.
    if (data.size() < row->min_bytes)
        return unexpected(DiagError::malformed(
            fmt::format("PID 0x{:02X} needs {} bytes, got {}", pid, row->min_bytes, data.size())));
    const std::uint8_t a = data[0];  // every row needs at least one byte
    switch (row->formula) {
        case F::MonitorStatus:
            // Example: A = 0x83 gives mil_on true and 3 codes; the bytes after A are not decoded,
            // though the row asks for four.
            return PidValue{PidValue::MonitorStatus{(a & 0x80) != 0, static_cast<std::uint8_t>(a & 0x7F)}};
        case F::FuelSystem: return PidValue{PidValue::Enum{fuel_status_key(a), a}};
        case F::RawCode: return PidValue{PidValue::Enum{"raw_code", a}};
        default: {
            // One-byte rows may have no B, and then B is 0; their formulas use only A. Two-byte
            // rows passed the min_bytes check, so their B is a real byte.
            const double b = data.size() > 1 ? data[1] : 0;
            return PidValue{PidValue::Number{evaluate(row->formula, a, b), row->unit}};
        }
    }
}

// Example: base 0x00 and first byte 0xBE (1011 1110) give PIDs 01, 03, 04, 05, 06, 07; the lowest
// bit of the last byte gives base + 0x20, the flag for the next range.
std::vector<std::uint8_t> bitmap_to_pids(std::uint8_t base, std::span<const std::uint8_t, 4> bitmap) {
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < 4; ++i)
        for (int k = 7; k >= 0; --k)
            if (bitmap[i] >> k & 1) out.push_back(static_cast<std::uint8_t>(base + 1 + 8 * i + (7 - k)));
    return out;
}

DiagResult<std::vector<std::uint8_t>> read_supported_pids(DiagInterface& iface) {
    std::vector<std::uint8_t> supported;
    // Ranges go 0x00, 0x20, ... 0xC0; each request carries the range start as its PID.
    for (unsigned base = 0x00;; base += 0x20) {
        auto frames = iface.obd_request(Bytes{0x01, static_cast<std::uint8_t>(base)});
        if (!frames) {
            // A vehicle that stops answering after the first range simply has no more ranges.
            if (base != 0x00 && frames.error().kind() == DiagError::Kind::NoData) break;
            return unexpected(std::move(frames).error());
        }
        bool next_range = false;
        for (const RawFrame& frame : frames->messages) {
            // Minimum size 6 covers 41, the echoed range and the four bitmap bytes read from
            // offset 2.
            if (!obd_detail::is_answer(frame, 0x41, static_cast<std::uint8_t>(base), 6)) continue;
            const auto pids = bitmap_to_pids(static_cast<std::uint8_t>(base),
                                             std::span<const std::uint8_t, 4>(frame.data.data() + 2, 4));
            for (std::uint8_t pid : pids) {
                // One unit announcing the next range is enough to request it from all.
                if (pid == base + 0x20) next_range = true;
                // Multiples of 0x20 are range flags, not readable PIDs, so they stay out of the
                // result.
                if ((pid & 0x1F) != 0) supported.push_back(pid);
            }
        }
        // The walk ends after 0xC0, whatever that range announces.
        if (!next_range || base >= 0xC0) break;
    }
    // Several units may announce the same PID, so the merged list is sorted and deduplicated.
    std::sort(supported.begin(), supported.end());
    supported.erase(std::unique(supported.begin(), supported.end()), supported.end());
    return supported;
}

DiagResult<std::vector<PidReading>> read_pid(DiagInterface& iface, std::uint8_t pid,
                                             std::vector<UnitFailure>* failed_units) {
    const PidDef* row = pid_def(pid);
    if (!row) return unexpected(DiagError::not_supported(fmt::format("PID 0x{:02X}", pid)));
    KARVELO_TRY_ASSIGN(auto answer, iface.obd_request(Bytes{0x01, pid}));
    // One timestamp taken after the request serves every unit's reading.
    const std::int64_t timestamp = now_ms();
    std::vector<PidReading> readings;
    for (const RawFrame& frame : answer.messages) {
        // Frames of other services or echoing another PID are skipped; decode_pid checks the data
        // length against the row.
        if (!obd_detail::is_answer(frame, 0x41, pid, 2)) continue;
        const auto data = std::span<const std::uint8_t>(frame.data).subspan(2);
        // A frame too short for its row fails the whole read, dropping the other units' readings.
        KARVELO_TRY_ASSIGN(PidValue value, decode_pid(pid, data));
        readings.push_back(PidReading{frame.header, pid, std::string(row->key), value, hex_upper(data), timestamp});
    }
    // This check runs before the hand-over, so a read with no reading fails as the cut-short unit
    // even when a list is given.
    if (readings.empty()) return unexpected(obd_detail::nothing_read(answer));
    KARVELO_TRY(obd_detail::hand_over_cut_short(answer.cut_short, failed_units));
    return readings;
}

bool is_valid_vin(std::string_view text) {
    // Lower-case letters fail; nothing is folded to upper case.
    return text.size() == 17 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q');
           });
}

nlohmann::json to_json(const PidValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PidValue::Number>) {
                // Non-finite numbers are written as null, since JSON has no NaN or infinity.
                return {{"type", "number"},
                        {"value", std::isfinite(v.value) ? nlohmann::json(v.value) : nlohmann::json(nullptr)},
                        {"unit", v.unit}};
            } else if constexpr (std::is_same_v<T, PidValue::Enum>) {
                return {{"type", "enum"}, {"key", v.key}, {"raw", v.raw}};
            } else {
                return {{"type", "monitor_status"}, {"mil_on", v.mil_on}, {"dtc_count", v.dtc_count}};
            }
        },
        value.data);
}

nlohmann::json to_json(const PidReading& reading) {
    return {{"ecu", reading.ecu},         {"pid", reading.pid}, {"key", reading.key},
            {"value", to_json(reading.value)}, {"raw", reading.raw}, {"timestamp_ms", reading.timestamp_ms}};
}

}  // namespace karvelo
