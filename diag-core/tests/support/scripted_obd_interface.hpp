// A DiagInterface for the OBD-II reader tests: answers each request with the frames (or the
// error) scripted for it, NoData for anything unscripted, and records every request sent.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "diag-core/adapter/interface.hpp"

namespace karvelo::testing {

// Requests are matched by exact byte equality against a sorted map, so a later on or fail for the
// same request replaces the earlier entry, and every request is appended to requests_ before the
// lookup, whether scripted or not.
class ScriptedObdInterface final : public DiagInterface {
public:
    // The flag only sets is_can in what info reports.
    explicit ScriptedObdInterface(bool is_can = true) : is_can_(is_can) {}

    // One 7E8 frame for the request.
    ScriptedObdInterface& on(Bytes request, Bytes answer) {
        // Wraps the answer in a single RawFrame with header "7E8" and forwards to the frame-list
        // overload.
        return on(std::move(request), std::vector<RawFrame>{RawFrame{"7E8", std::move(answer)}});
    }
    ScriptedObdInterface& on(Bytes request, std::vector<RawFrame> frames) {
        script_.insert_or_assign(std::move(request), DiagResult<ReassembledAnswer>(ReassembledAnswer{std::move(frames), {}}));
        return *this;
    }
    ScriptedObdInterface& fail(Bytes request, DiagError error) {
        script_.insert_or_assign(std::move(request), DiagResult<ReassembledAnswer>(unexpected(std::move(error))));
        return *this;
    }

    const std::vector<Bytes>& requests() const { return requests_; }
    int info_calls() const { return info_calls_; }

    AdapterInfo info() const override {
        // info is const but counts its calls, which is why info_calls_ is mutable.
        ++info_calls_;
        AdapterInfo info;
        info.kind = InterfaceKind::Elm327Serial;
        info.name = "scripted";
        info.is_can = is_can_;
        return info;
    }
    DiagResult<ReassembledAnswer> obd_request(const Bytes& request) override {
        requests_.push_back(request);
        const auto found = script_.find(request);
        // An unscripted request answers NoData, and it is still recorded above.
        if (found == script_.end()) return unexpected(DiagError::no_data());
        // Returns a copy of the stored result, so the same request can be answered any number of
        // times.
        return found->second;
    }
    DiagResult<std::vector<Bytes>> uds_request(CanIds, const Bytes&) override {
        return unexpected(DiagError::not_supported("scripted OBD only"));
    }
    // Success with an empty optional, not an error: no voltage reading.
    DiagResult<std::optional<double>> battery_voltage() override { return std::optional<double>(); }
    std::vector<TranscriptEntry> take_transcript() override { return {}; }

private:
    bool is_can_;
    mutable int info_calls_ = 0;
    std::map<Bytes, DiagResult<ReassembledAnswer>> script_;
    std::vector<Bytes> requests_;
};

}  // namespace karvelo::testing
