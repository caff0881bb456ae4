// A DiagInterface for command tests: it answers nothing by itself, records an exchange for every
// request (so the audit trail has something to write) and lets a test hook into each request.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "diag-core/adapter/interface.hpp"

namespace karvelo::testing {

class FakeAdapter : public DiagInterface {
public:
    explicit FakeAdapter(AdapterInfo info = can11_info()) : info_(std::move(info)) {}

    static AdapterInfo can11_info() {
        AdapterInfo info;
        info.kind = InterfaceKind::Elm327Serial;
        info.name = "ELM327-compatible";
        info.firmware = "ELM327 v1.5";
        info.protocol = "ISO 15765-4 CAN (11 bit ID, 500 kbaud)";
        info.is_can = true;
        info.capabilities = Capabilities{true, true, true, false, false, true};
        return info;
    }

    // Called on every OBD request before it is answered; returns the answer.
    std::function<DiagResult<std::vector<RawFrame>>(const Bytes&)> on_obd =
        [](const Bytes&) -> DiagResult<std::vector<RawFrame>> { return unexpected(DiagError::no_data()); };

    void record(std::string request, std::string response) {
        std::lock_guard lock(mutex_);
        transcript_.push_back({std::move(request), std::move(response)});
    }

    AdapterInfo info() const override { return info_; }
    DiagResult<ReassembledAnswer> obd_request(const Bytes& request) override {
        std::string line;
        for (auto b : request) line += fmt::format("{:02X}", b);
        auto answer = on_obd(request);
        record(line, answer ? "OK" : "NO DATA");
        if (!answer) return unexpected(std::move(answer).error());
        return ReassembledAnswer{std::move(*answer), {}};
    }
    DiagResult<std::vector<Bytes>> uds_request(CanIds, const Bytes&) override { return unexpected(DiagError::no_data()); }
    DiagResult<std::optional<double>> battery_voltage() override { return std::optional<double>(12.5); }
    std::vector<TranscriptEntry> take_transcript() override {
        std::lock_guard lock(mutex_);
        return std::exchange(transcript_, {});
    }

private:
    AdapterInfo info_;
    std::mutex mutex_;
    std::vector<TranscriptEntry> transcript_;
};

}  // namespace karvelo::testing
