// The OBD-II parameter ids the system can decode: the constant PID table, the decoder, the
// supported-PID bitmaps and the reading of one PID from every answering control unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

// How a row turns its data bytes into a value. A is the first data byte, B the second, AB = 256A + B;
// every formula is evaluated left to right in double precision, exactly as its name reads.
enum class PidFormula : std::uint8_t {
    MonitorStatus,    // mil_on = bit 7 of A, dtc_count = A & 0x7F
    FuelSystem,       // coded: fuel-status key from A
    RawCode,          // coded: "raw_code", raw = A
    APercent,         // A * 100 / 255
    AMinus40,         // A - 40
    FuelTrim,         // (A - 128) * 100 / 128
    ATimes3,          // A * 3
    A,                // A
    ABDiv4,           // AB / 4
    ADiv2Minus64,     // A / 2 - 64
    ABDiv100,         // AB / 100
    ADiv200,          // A / 200
    AB,               // AB
    ABDiv10Minus40,   // AB / 10 - 40
    ABDiv1000,        // AB / 1000
    ABPercent,        // AB * 100 / 255
    ABTimes2Div65536, // AB * 2 / 65536
    ABDiv20,          // AB / 20
};

// One row of the PID table. min and max describe the display range only; values are never
// clamped to them.
struct PidDef {
    std::string_view key;
    std::string_view name;
    std::string_view unit;  // empty for the coded PIDs and the monitor status
    unsigned min_bytes;
    double min;
    double max;
    std::uint8_t pid;
    PidFormula formula;
};

extern const std::array<PidDef, 41> pid_table;

// The row of a PID, or none.
const PidDef* pid_def(std::uint8_t pid);

// One decoded value. The texts point into the constant PID table.
struct PidValue {
    struct Number {
        double value;
        std::string_view unit;
        bool operator==(const Number&) const = default;
    };
    struct Enum {
        std::string_view key;  // a fuel-status key or "raw_code"
        std::uint8_t raw;
        bool operator==(const Enum&) const = default;
    };
    struct MonitorStatus {
        bool mil_on;
        std::uint8_t dtc_count;  // 0..127
        bool operator==(const MonitorStatus&) const = default;
    };

    std::variant<Number, Enum, MonitorStatus> data;

    bool operator==(const PidValue&) const = default;
};

// One decoded value from one control unit.
struct PidReading {
    std::string ecu;  // header of the answer frame, e.g. "7E8"
    std::uint8_t pid = 0;
    std::string key;
    PidValue value;
    std::string raw;  // every decoded data byte as upper-case hex, extra bytes included
    std::int64_t timestamp_ms = 0;

    bool operator==(const PidReading&) const = default;
};

// JSON forms (keys in byte order): {"type":"number","unit","value"} (a value that is not finite
// is null), {"type":"enum","key","raw"}, {"type":"monitor_status","dtc_count","mil_on"};
// a reading is {"ecu","key","pid","raw","timestamp_ms","value"}.
nlohmann::json to_json(const PidValue& value);
nlohmann::json to_json(const PidReading& reading);

// Decodes the data bytes that follow the PID byte (and, in service 02, the frame byte).
DiagResult<PidValue> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data);

// The numbers announced by the set bits of a four-byte supported-PID bitmap, most significant bit
// first: bit k of byte i announces base + 1 + 8i + (7 - k), kept to 8 bits.
std::vector<std::uint8_t> bitmap_to_pids(std::uint8_t base, std::span<const std::uint8_t, 4> bitmap);

// Walks the supported-PID bitmaps 01 00, 01 20, ... 01 C0 while they announce the next range;
// returns the supported PIDs sorted, without duplicates and without the range numbers. A unit
// whose answer was cut short leaves only its own PIDs out (the audit trail names it).
DiagResult<std::vector<std::uint8_t>> read_supported_pids(DiagInterface& iface);

// Reads one PID (service 01) from every unit that answers in full; one request, one timestamp.
// A unit whose answer was cut short goes to `failed_units`, the other units' readings standing;
// without that list it fails the read. With no reading at all the read fails: as that unit when
// one was cut short, else NoData.
DiagResult<std::vector<PidReading>> read_pid(DiagInterface& iface, std::uint8_t pid,
                                             std::vector<UnitFailure>* failed_units = nullptr);

// 17 characters, each 0-9 or an upper-case letter other than I, O and Q. Nothing is trimmed.
bool is_valid_vin(std::string_view text);

}  // namespace karvelo
