// A DiagInterface for tests whose UDS answers are scripted one request at a time. It records every
// request it is given and how often its adapter information was asked for; a request beyond the
// script fails the test and answers NoData.
#pragma once

#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "diag-core/adapter/interface.hpp"

namespace karvelo::testing {

struct SentRequest {
    CanIds ids;
    Bytes request;
    bool operator==(const SentRequest&) const = default;
};

class ScriptedInterface : public DiagInterface {
public:
    using UdsOutcome = DiagResult<std::vector<Bytes>>;

    ScriptedInterface() {
        info_.name = "scripted";
        info_.is_can = true;
        info_.capabilities = {.obd2 = true, .uds_read = true, .uds_write_single_frame = true,
                              .uds_write_multi_frame = true};
    }

    // The answers to the next request (in arrival order), or its error.
    ScriptedInterface& then_answer(std::vector<Bytes> answers) {
        script_.emplace_back(std::move(answers));
        return *this;
    }
    ScriptedInterface& then_fail(DiagError error) {
        script_.emplace_back(unexpected(std::move(error)));
        return *this;
    }

    void set_capabilities(Capabilities caps) { info_.capabilities = caps; }

    const std::vector<SentRequest>& sent() const { return sent_; }
    std::vector<Bytes> sent_requests() const {
        std::vector<Bytes> out;
        for (const auto& s : sent_) out.push_back(s.request);
        return out;
    }
    int info_calls() const { return info_calls_; }
    std::size_t unanswered() const { return script_.size(); }

    AdapterInfo info() const override {
        ++info_calls_;
        return info_;
    }
    DiagResult<ReassembledAnswer> obd_request(const Bytes&) override {
        ADD_FAILURE() << "unexpected OBD request";
        return unexpected(DiagError::no_data());
    }
    DiagResult<std::vector<Bytes>> uds_request(CanIds ids, const Bytes& request) override {
        sent_.push_back({ids, request});
        if (script_.empty()) {
            ADD_FAILURE() << "UDS request beyond the script";
            return unexpected(DiagError::no_data());
        }
        auto next = std::move(script_.front());
        script_.pop_front();
        return next;
    }
    DiagResult<std::optional<double>> battery_voltage() override { return std::optional<double>{}; }
    std::vector<TranscriptEntry> take_transcript() override { return {}; }

private:
    AdapterInfo info_;
    std::deque<UdsOutcome> script_;
    std::vector<SentRequest> sent_;
    mutable int info_calls_ = 0;
};

}  // namespace karvelo::testing
