// A control unit's fault memory over UDS: ReadDTCInformation, reportDTCByStatusMask, every
// status bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/catalog/modules.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

struct UdsDtc {
    std::string display;      // "P0171-00": the two-byte code text, "-", the third byte
    std::uint32_t number = 0;  // the three code bytes, first byte highest
    std::uint8_t status = 0;   // ISO 14229 status bits as the unit reported them

    bool operator==(const UdsDtc&) const = default;
};

// {"code": number, "display": text, "status": number}.
nlohmann::json to_json(const UdsDtc& dtc);

// The records of a positive reportDTCByStatusMask answer (59 02 mask, then 4 bytes a code), in
// the unit's order, none filtered out.
DiagResult<std::vector<UdsDtc>> parse_dtc_records(const Bytes& answer);

// Sends 19 02 FF to the unit and reads its answer.
DiagResult<std::vector<UdsDtc>> read_module_dtcs(DiagInterface& interface, const ModuleDef& module);

}  // namespace karvelo
