/*
 * Reads the identification of one catalogue unit. The part number comes first, and its outcome
 * decides whether the unit counts as silent, refusing or answering. Then come four more text DIDs
 * and the coding, each optional, and to_json renders the result with its keys in a fixed order.
 */
#include "diag-core/uds/identify.hpp"

#include "diag-core/hex.hpp"
#include "diag-core/text/ascii.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    // An absent value becomes JSON null, so the key is still written.
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const EcuIdentity& identity) {
    nlohmann::ordered_json out;
    out["address"] = identity.address;
    out["key"] = identity.key;
    out["responded"] = identity.responded;
    out["part_number"] = optional_text(identity.part_number);
    out["software_version"] = optional_text(identity.software_version);
    out["hardware_number"] = optional_text(identity.hardware_number);
    out["system_name"] = optional_text(identity.system_name);
    out["serial"] = optional_text(identity.serial);
    out["coding"] = optional_text(identity.coding);
    out["protocol"] = identity.protocol;
    out["error"] = optional_text(identity.error);
    return out;
}

std::optional<std::string> read_did_text(DiagInterface& interface, CanIds ids, std::uint16_t did) {
    const auto payload = read_did(interface, ids, did);
    if (!payload) return std::nullopt;
    auto text = printable_text(*payload);
    // A read failure and an empty printable text both give no value, so the caller cannot tell
    // them apart.
    if (text.empty()) return std::nullopt;
    return text;
}

DiagResult<EcuIdentity> identify_ecu(DiagInterface& interface, const ModuleDef& module) {
    KARVELO_TRY_ASSIGN(const auto ids, module_can_ids(module));
    EcuIdentity identity;
    identity.address = module.address;
    identity.key = module.key;

    const auto part = read_did(interface, ids, kDidPartNumber);
    if (part) {
        // Unlike the other DIDs, an empty printable text is kept here as an empty string.
        identity.part_number = printable_text(*part);
    } else {
        // Timeout and NoData mean silence, so this returns at once with responded still false and
        // sends no further requests. NegativeResponse means the unit did answer, so reading goes
        // on with the other DIDs.
        switch (part.error().kind()) {
            case DiagError::Kind::Timeout:
            case DiagError::Kind::NoData:
                identity.error = part.error().short_code();
                return identity;
            case DiagError::Kind::NegativeResponse:
                identity.error = part.error().short_code();
                break;
            default:
                return unexpected(part.error());
        }
    }

    identity.software_version = read_did_text(interface, ids, kDidSoftwareVersion);
    identity.hardware_number = read_did_text(interface, ids, kDidHardwareNumber);
    identity.system_name = read_did_text(interface, ids, kDidSystemName);
    identity.serial = read_did_text(interface, ids, kDidSerialNumber);
    // A failed coding read leaves coding unset rather than failing the identity.
    if (const auto coding = read_coding(interface, ids)) identity.coding = hex_upper(*coding);
    // Set only here, so every early return above leaves it false.
    identity.responded = true;
    return identity;
}

}  // namespace karvelo
