// Generic OBD-II vehicle information (service 09: VIN, calibration id) and on-board monitor test
// results (service 06, on CAN).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

// One test result of service 06.
struct MonitorTest {
    std::string ecu;  // header of the answer frame, e.g. "7E8"
    std::uint8_t mid = 0;
    std::uint8_t tid = 0;
    std::uint8_t uasid = 0;  // unit-and-scaling id as received, not interpreted
    std::uint16_t value = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    bool passed = false;  // min <= value <= max

    bool operator==(const MonitorTest&) const = default;
};

// {"ecu","max","mid","min","passed","tid","uasid","value"}
nlohmann::json to_json(const MonitorTest& test);

inline constexpr std::uint8_t kMode09Vin = 0x02;
inline constexpr std::uint8_t kMode09CalibrationId = 0x04;

// The printable text of the first complete answer to 09 pid. A unit whose answer was cut short
// goes to `failed_units`; without that list it fails the read. With no answer to read the read
// fails: as that unit when one was cut short, else NoData.
DiagResult<std::string> read_mode09_text(DiagInterface& iface, std::uint8_t pid,
                                         std::vector<UnitFailure>* failed_units = nullptr);

// The VIN (09 02); an answer that is not a valid VIN is Malformed. Units cut short as above.
DiagResult<std::string> read_vin(DiagInterface& iface, std::vector<UnitFailure>* failed_units = nullptr);

// The results of every supported monitor of the first range, in MID order. Fails only when the
// supported-MID request does; a MID that fails is left out, and so is a unit cut short in a
// MID's answer (the audit trail names it).
DiagResult<std::vector<MonitorTest>> read_monitor_tests(DiagInterface& iface);

}  // namespace karvelo
