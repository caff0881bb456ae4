// DemoInterface: the built-in simulated vehicle. It answers OBD-II and UDS requests from memory,
// at once, in the shapes a real vehicle's answers have after reassembly; its changes (cleared
// codes, sessions, written codings) last for the life of the object.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/demo/demo_vehicle.hpp"

namespace karvelo {

class DemoInterface final : public DiagInterface {
public:
    // The monotonic clock the live values follow; tests pass one they control.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    DemoInterface();
    explicit DemoInterface(Clock clock);

    AdapterInfo info() const override;
    // Success is always exactly one frame, header "7E8".
    DiagResult<ReassembledAnswer> obd_request(const Bytes& request) override;
    // Success is always exactly one payload; refusals are 7F SID NRC payloads, not errors.
    DiagResult<std::vector<Bytes>> uds_request(CanIds ids, const Bytes& request) override;
    DiagResult<std::optional<double>> battery_voltage() override;
    std::vector<TranscriptEntry> take_transcript() override;

private:
    // Seconds since the object was built, with fraction.
    double elapsed() const;
    std::optional<Bytes> current_data(std::uint8_t pid, double t) const;

    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::vector<std::string> stored_{"P0171", "P0300"};
    std::vector<std::string> pending_{"P0420"};
    std::vector<std::string> permanent_{"P0171"};
    std::map<std::uint32_t, DemoEcu> modules_;
};

}  // namespace karvelo
