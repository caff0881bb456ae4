// OBD-II trouble codes: the two-byte code and its text ("P0171"), the confirmed, pending and
// permanent code lists (services 03, 07, 0A), their clearing (service 04) and freeze frame 0
// (service 02).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"
#include "diag-core/obd/pid.hpp"

namespace karvelo {

enum class ObdDtcKind : std::uint8_t { Confirmed, Pending, Permanent };

// "confirmed", "pending", "permanent": the kind in results and in the database.
std::string_view obd_dtc_kind_text(ObdDtcKind kind);

// One trouble code as one control unit reported it.
struct ObdDtc {
    std::string code;  // "P0171"
    std::string raw;   // "0171"
    std::string ecu;   // header of the answer frame, e.g. "7E8"
    ObdDtcKind kind = ObdDtcKind::Confirmed;

    bool operator==(const ObdDtc&) const = default;
};

struct FreezeFrame {
    std::optional<std::string> dtc;  // the code that stored frame 0
    std::vector<PidReading> values;

    bool operator==(const FreezeFrame&) const = default;
};

// The PIDs read for the freeze frame, in request order.
inline constexpr std::array<std::uint8_t, 9> FREEZE_FRAME_PIDS = {0x04, 0x05, 0x06, 0x07, 0x0B,
                                                                 0x0C, 0x0D, 0x0F, 0x11};

// {"code","ecu","kind","raw"} and {"dtc": text or null, "values": [readings]}.
nlohmann::json to_json(const ObdDtc& dtc);
nlohmann::json to_json(const FreezeFrame& frame);

// The display text of a two-byte code: letter from the top two bits, then a digit 0-3 and three
// upper-case hex digits. Never fails.
std::string format_dtc(std::uint8_t first, std::uint8_t second);

// The two bytes of a code text; blanks around it and lower case are accepted.
DiagResult<std::array<std::uint8_t, 2>> encode_dtc(std::string_view text);

// One request (03, 07 or 0A); the codes of every unit that answered in full, in frame order. One
// bad frame fails the whole kind. A unit whose answer was cut short goes to `failed_units`, the
// other units' codes standing; without that list it fails the whole kind.
DiagResult<std::vector<ObdDtc>> read_dtcs(DiagInterface& iface, ObdDtcKind kind,
                                          std::vector<UnitFailure>* failed_units = nullptr);

// Service 04: clears the codes of every unit that takes it. The headers of the units that
// acknowledged (answer 44), in answer order; other answers are ignored, and none at all is NoData
// (or the failure of a unit whose answer was cut short).
DiagResult<std::vector<std::string>> clear_dtcs(DiagInterface& iface);

// Freeze frame 0: its code and the FREEZE_FRAME_PIDS values. Adapter failures of single requests
// are dropped, as are units cut short (the audit trail names them); fails with NoData only when
// nothing at all came back.
DiagResult<FreezeFrame> read_freeze_frame(DiagInterface& iface);

}  // namespace karvelo
