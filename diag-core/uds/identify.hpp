// Identification of one control unit of the catalogue over UDS: five identification DIDs and the
// coding, telling a silent unit from one that answers but refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/catalog/modules.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

inline constexpr std::uint16_t kDidPartNumber = 0xF187;
inline constexpr std::uint16_t kDidSoftwareVersion = 0xF189;
inline constexpr std::uint16_t kDidSerialNumber = 0xF18C;
inline constexpr std::uint16_t kDidHardwareNumber = 0xF191;
inline constexpr std::uint16_t kDidSystemName = 0xF197;

inline constexpr const char* kUdsProtocolText = "UDS / ISO-TP";

struct EcuIdentity {
    std::string address;
    std::string key;
    bool responded = false;  // the unit answered the part-number request, positively or not
    std::optional<std::string> part_number;
    std::optional<std::string> software_version;
    std::optional<std::string> hardware_number;
    std::optional<std::string> system_name;
    std::optional<std::string> serial;
    std::optional<std::string> coding;  // upper-case hex
    std::string protocol = kUdsProtocolText;
    std::optional<std::string> error;   // short code of why the part number is missing

    bool operator==(const EcuIdentity&) const = default;
};

// The eleven keys in field order; absent values are null.
nlohmann::ordered_json to_json(const EcuIdentity& identity);

// A silent unit (Timeout or NoData on the part number) gives an identity with `error` set after one
// request; a refusing one (NegativeResponse) is read in full. Any other part-number failure, or a
// bad CAN id in the catalogue, is returned as the error.
DiagResult<EcuIdentity> identify_ecu(DiagInterface& interface, const ModuleDef& module);

// The printable text of one DID; every error, and an empty text, give no value.
std::optional<std::string> read_did_text(DiagInterface& interface, CanIds ids, std::uint16_t did);

}  // namespace karvelo
