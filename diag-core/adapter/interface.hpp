// The adapter boundary: every vehicle exchange goes through DiagInterface, implemented by the
// ELM327 adapter and the DEMO vehicle. The value types that cross it live here too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/error.hpp"

namespace karvelo {

using Bytes = std::vector<std::uint8_t>;

enum class InterfaceKind : std::uint8_t { Demo, Elm327Serial };

// "demo" / "elm327_serial": the JSON form and the kind argument of the connect command.
std::string_view interface_kind_json(InterfaceKind kind);
// "Demo" / "Elm327Serial": the form stored in the session row.
std::string_view interface_kind_name(InterfaceKind kind);

// The vehicle-protocol class an ELM327 adapter found; UDS needs Can11.
enum class ProtocolClass : std::uint8_t { Can11 = 0, Can29 = 1, Legacy = 2 };

struct Capabilities {
    bool obd2 = false;
    bool uds_read = false;
    bool uds_write_single_frame = false;
    bool uds_write_multi_frame = false;
    bool kwp2000 = false;
    bool battery_voltage = false;

    bool operator==(const Capabilities&) const = default;
};

struct AdapterInfo {
    InterfaceKind kind = InterfaceKind::Demo;
    std::string name;
    std::optional<std::string> firmware;
    std::optional<std::string> protocol;
    bool is_can = false;
    bool is_demo = false;
    Capabilities capabilities;
    std::vector<std::string> limitations;

    bool operator==(const AdapterInfo&) const = default;
};

nlohmann::ordered_json to_json(const Capabilities& caps);
nlohmann::ordered_json to_json(const AdapterInfo& info);

// One answer unit: the sender's header text and its data bytes.
struct RawFrame {
    std::string header;
    Bytes data;

    bool operator==(const RawFrame&) const = default;
};

// A unit whose message in an answer did not come whole: its header and the error that says so.
// The unit did answer, so it is neither absent nor without data: its read failed.
struct UnitFailure {
    std::string header;
    DiagError error;

    bool operator==(const UnitFailure&) const = default;
};

// An answer joined into messages: one complete message per answering sender (sorted by header)
// and the senders whose message was cut short.
struct ReassembledAnswer {
    std::vector<RawFrame> messages;
    std::vector<UnitFailure> cut_short;

    bool operator==(const ReassembledAnswer&) const = default;
};

// The request and response CAN ids of one control unit.
struct CanIds {
    std::uint32_t request_id = 0;
    std::uint32_t response_id = 0;

    bool operator==(const CanIds&) const = default;
};

// One exchange with an ELM327 adapter: the line as sent (no carriage return) and the cleaned
// answer, or "<timeout>" when no prompt came.
struct TranscriptEntry {
    std::string request;
    std::string response;
    // The units whose message in this answer was cut short, as the request that read it found.
    std::vector<UnitFailure> cut_short{};

    bool operator==(const TranscriptEntry&) const = default;
};

class DiagInterface {
public:
    virtual ~DiagInterface() = default;

    virtual AdapterInfo info() const = 0;
    // One complete message per answering sender, and the senders cut short. A unit cut short
    // leaves the others' messages standing; with no complete message at all the request fails as
    // that unit's read did.
    virtual DiagResult<ReassembledAnswer> obd_request(const Bytes& request) = 0;
    // One payload per complete answer from the addressed unit.
    virtual DiagResult<std::vector<Bytes>> uds_request(CanIds ids, const Bytes& request) = 0;
    // Volts; no value when the adapter's answer holds no readable number.
    virtual DiagResult<std::optional<double>> battery_voltage() = 0;
    // Every exchange recorded since the last call; the adapter's own list is left empty.
    virtual std::vector<TranscriptEntry> take_transcript() = 0;
};

}  // namespace karvelo
