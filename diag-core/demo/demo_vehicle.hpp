// The simulated vehicle behind the DEMO adapter: its control units with their identification,
// coding and fault memory, and the UDS answers each unit gives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

inline constexpr std::string_view kDemoVin = "DEMVEH00000000001";
inline constexpr std::string_view kDemoCalibrationId = "DEMOCALID0000001";
inline constexpr std::string_view kDemoSerialNumber = "DEMO0000001";

// The data identifier that holds a unit's coding.
inline constexpr std::uint16_t kDemoCodingDid = 0x0600;

struct DemoDtc {
    std::string code;  // "P0171"
    std::uint8_t ftb = 0;
    std::uint8_t status = 0;
};

// One simulated control unit.
struct DemoEcu {
    // The coding is given as hex text; the built-in texts are valid hex.
    DemoEcu(std::string part, std::string name, std::string_view coding_hex, std::vector<DemoDtc> dtcs);

    // Answers one non-empty UDS request: a positive answer or the negative answer 7F, SID, NRC.
    // Session requests, coding writes and fault-memory clears change the unit.
    Bytes answer(const Bytes& request);

    Bytes coding;
    std::vector<DemoDtc> dtcs;
    std::string part;
    std::string software = "D001";
    std::string hardware = "DEMO-HW";
    std::string name;
    bool extended_session = false;
    bool write_protected = false;
};

// The eight units of the vehicle as it starts, by request CAN id.
std::map<std::uint32_t, DemoEcu> demo_initial_units();

}  // namespace karvelo
