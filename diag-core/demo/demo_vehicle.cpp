/*
 * Defines the simulated control units. Each DemoEcu holds its coding, fault codes and
 * identification strings, and answer() maps one UDS request onto them. A request can switch the
 * session, rewrite the coding or clear the fault memory, and that state stays in the unit.
 * demo_initial_units builds the starting set keyed by request CAN id; DemoInterface keeps that map
 * and calls answer() on its units in place.
 */
#include "diag-core/demo/demo_vehicle.hpp"

#include <cassert>

#include "diag-core/hex.hpp"
#include "diag-core/obd/dtc.hpp"

namespace karvelo {

namespace {

constexpr std::uint8_t kNegative = 0x7F;
constexpr std::uint8_t kServiceNotSupported = 0x11;
constexpr std::uint8_t kIncorrectLength = 0x13;
constexpr std::uint8_t kRequestOutOfRange = 0x31;
constexpr std::uint8_t kSecurityAccessDenied = 0x33;
constexpr std::uint8_t kNotInActiveSession = 0x7F;

// Example: a read of an unknown identifier gives 7F 22 31.
Bytes negative(std::uint8_t sid, std::uint8_t nrc) { return Bytes{kNegative, sid, nrc}; }

void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

DemoEcu::DemoEcu(std::string part_, std::string name_, std::string_view coding_hex, std::vector<DemoDtc> dtcs_)
    : coding(hex_decode(coding_hex).value_or(Bytes{})), dtcs(std::move(dtcs_)), part(std::move(part_)),
      name(std::move(name_)) {
    // Undecodable hex leaves the coding empty; this assert catches that only in builds without
    // NDEBUG.
    assert(hex_decode(coding_hex).has_value() && "built-in coding must be hex");
}

Bytes DemoEcu::answer(const Bytes& request) {
    // request[0] is read without a check, so callers must pass a non-empty request.
    const std::uint8_t sid = request[0];
    const std::size_t size = request.size();

    if (sid == 0x10 && size == 2) {
        // Only sub-function 0x03 allows coding writes; any other session request, 0x01 included,
        // turns them off again.
        extended_session = request[1] == 0x03;
        return Bytes{0x50, request[1], 0x00, 0x32, 0x01, 0xF4};
    }
    if (sid == 0x3E && size == 2 && request[1] == 0x00) return Bytes{0x7E, 0x00};
    // Only codes whose status shares a bit with the mask are listed: with mask 0x01 the engine's
    // 0x2F matches, but the BCM's 0x08 does not.
    if (sid == 0x19 && size == 3 && request[1] == 0x02) {
        const std::uint8_t mask = request[2];
        Bytes out{0x59, 0x02, 0xFF};
        for (const DemoDtc& dtc : dtcs) {
            if ((dtc.status & mask) == 0) continue;
            auto bytes = encode_dtc(dtc.code);
            if (!bytes) continue;  // the built-in codes are all valid
            // Four bytes per code: two code bytes, then ftb and status.
            out.insert(out.end(), {(*bytes)[0], (*bytes)[1], dtc.ftb, dtc.status});
        }
        return out;
    }
    if (sid == 0x22 && size == 3) {
        // The identifier is big-endian: 22 F1 90 reads 0xF190 and answers 62 F1 90 followed by
        // kDemoVin's characters.
        const std::uint16_t did = static_cast<std::uint16_t>(request[1] << 8 | request[2]);
        Bytes out{0x62, request[1], request[2]};
        switch (did) {
            case 0xF187: append_text(out, part); break;
            case 0xF189: append_text(out, software); break;
            case 0xF18C: append_text(out, kDemoSerialNumber); break;
            case 0xF190: append_text(out, kDemoVin); break;
            case 0xF191: append_text(out, hardware); break;
            case 0xF197: append_text(out, name); break;
            case kDemoCodingDid: out.insert(out.end(), coding.begin(), coding.end()); break;
            default: return negative(sid, kRequestOutOfRange);
        }
        return out;
    }
    // The size check comes before bytes 1 and 2 are read; a write to any other identifier falls
    // through to 0x11.
    if (sid == 0x2E && size >= 3 && (request[1] << 8 | request[2]) == kDemoCodingDid) {
        // The checks run in this order, so a write-protected unit outside the extended session
        // gets 0x7F, not 0x33.
        if (!extended_session) return negative(sid, kNotInActiveSession);
        if (write_protected) return negative(sid, kSecurityAccessDenied);
        // The new coding must be exactly as long as the current one: the gearbox's two-byte coding
        // needs a five-byte request.
        if (size - 3 != coding.size()) return negative(sid, kIncorrectLength);
        coding.assign(request.begin() + 3, request.end());
        return Bytes{0x6E, request[1], request[2]};
    }
    // Only the all-groups clear 14 FF FF FF is accepted; any other group gets 0x11.
    if (sid == 0x14 && size == 4 && request[1] == 0xFF && request[2] == 0xFF && request[3] == 0xFF) {
        dtcs.clear();
        return Bytes{0x54};
    }
    return negative(sid, kServiceNotSupported);
}

std::map<std::uint32_t, DemoEcu> demo_initial_units() {
    std::map<std::uint32_t, DemoEcu> units;
    // DemoDtc's fields are code, ftb and status in that order, so this code has ftb 0x00 and
    // status 0x2F.
    units.emplace(0x7E0, DemoEcu("DEMO01ENGINE", "DEMO ENGINE", "0102030405060708", {{"P0171", 0x00, 0x2F}}));
    units.emplace(0x7E1, DemoEcu("DEMO02GEARBX", "DEMO GEARBOX", "0010", {}));
    units.emplace(0x713, DemoEcu("DEMO03BRAKES", "DEMO ABS", "1A2B3C4D5E", {{"C0035", 0x00, 0x09}}));
    // 20 hex digits plus 40 zeros make a 30-byte coding.
    units.emplace(0x70E, DemoEcu("DEMO09CENTRL", "DEMO BCM", "1C0A3E8F00440A001108" + std::string(40, '0'),
                                 {{"B1234", 0x00, 0x08}}));
    // Built apart from the others so write_protected is set before the unit is moved into the map.
    DemoEcu airbag("DEMO15AIRBAG", "DEMO AIRBAG", "00336600", {});
    airbag.write_protected = true;
    units.emplace(0x715, std::move(airbag));
    units.emplace(0x714, DemoEcu("DEMO17INSTRU", "DEMO CLUSTER", "0D0400200000100000000000", {{"U0155", 0x00, 0x08}}));
    units.emplace(0x710, DemoEcu("DEMO19GATEWY", "DEMO GATEWAY", "03" + std::string(32, '0'), {}));
    units.emplace(0x712, DemoEcu("DEMO44STEERG", "DEMO EPS", "000002", {}));
    return units;
}

}  // namespace karvelo
