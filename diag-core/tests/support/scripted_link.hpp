// ScriptedLink: an in-memory SerialLink driven by a script, for the exchange rules of the ELM327
// layer without a port. The script (shared, so the test keeps it after the link has been moved
// into an interface) records every line written and says what each read returns: answers queued
// per command, or a responder that answers each line as it is written. A read with nothing
// queued returns 0 bytes at once and, with a ManualClock, moves the clock on by the read's
// time-out, so time-out paths run instantly.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diag-core/serial/serial_link.hpp"
#include "diag-core/tests/support/manual_clock.hpp"

namespace karvelo::testing {

// What one read gives: some bytes, an error, or (no bytes, no error) nothing during the whole
// read's time-out.
struct ReadStep {
    std::string bytes;
    std::optional<DiagError> error;
};

struct LinkScript {
    // Answers queued for the next lines written, one per line; each is the reads it arrives in.
    std::deque<std::vector<ReadStep>> answers;
    // Used for a line when no queued answer is left; its chunks arrive one per read.
    std::function<std::vector<std::string>(const std::string& line)> responder;
    // Bytes that have arrived and not been read yet (clear_input drops them).
    std::deque<ReadStep> pending;

    std::vector<std::string> lines;     // every complete line written, without the carriage return
    std::string partial;                // written after the last carriage return
    std::vector<std::chrono::nanoseconds> read_timeouts;
    std::vector<std::chrono::nanoseconds> write_timeouts;
    // How long each write takes (moves the ManualClock on); one that would take longer than its
    // time-out ends with Timeout at the time-out, as a stalled port does.
    std::chrono::nanoseconds write_takes{0};
    int clears = 0;
    std::optional<DiagError> write_error;  // returned by every write while set
    std::optional<DiagError> clear_error;  // returned by every clear_input while set
    ManualClock* clock = nullptr;

    // The next command is answered with these chunks, one per read.
    void then_answer(std::vector<std::string> chunks) {
        std::vector<ReadStep> steps;
        for (std::string& chunk : chunks) steps.push_back({std::move(chunk), std::nullopt});
        answers.push_back(std::move(steps));
    }
    // The next command gets no answer at all.
    void then_silence() { answers.emplace_back(); }
    // The next command's first read fails.
    void then_read_error(DiagError error) { answers.push_back({ReadStep{{}, std::move(error)}}); }
    // Bytes that are already waiting before the next command goes out.
    void arrived(std::string bytes) { pending.push_back({std::move(bytes), std::nullopt}); }
};

class ScriptedLink final : public SerialLink {
public:
    explicit ScriptedLink(std::shared_ptr<LinkScript> script) : script_(std::move(script)) {}

    DiagResult<void> write_all(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds timeout) override {
        script_->write_timeouts.push_back(timeout);
        if (script_->write_error) return unexpected(*script_->write_error);
        if (script_->write_takes > timeout) {
            if (script_->clock != nullptr) script_->clock->advance(timeout);
            return unexpected(DiagError::timeout());
        }
        if (script_->clock != nullptr) script_->clock->advance(script_->write_takes);
        for (std::uint8_t b : bytes) {
            if (b != '\r') {
                script_->partial.push_back(static_cast<char>(b));
                continue;
            }
            std::string line = std::exchange(script_->partial, {});
            script_->lines.push_back(line);
            on_line(line);
        }
        return {};
    }

    DiagResult<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::nanoseconds timeout) override {
        script_->read_timeouts.push_back(timeout);
        auto& pending = script_->pending;
        std::optional<ReadStep> step;
        if (!pending.empty()) {
            step = std::move(pending.front());
            pending.pop_front();
        }
        if (step && step->error) return unexpected(*step->error);
        if (!step || step->bytes.empty()) {
            if (script_->clock != nullptr) script_->clock->advance(timeout);
            return std::size_t{0};
        }
        const std::size_t n = std::min(buffer.size(), step->bytes.size());
        std::memcpy(buffer.data(), step->bytes.data(), n);
        if (n < step->bytes.size()) pending.push_front({step->bytes.substr(n), std::nullopt});
        return n;
    }

    DiagResult<void> clear_input() override {
        ++script_->clears;
        if (script_->clear_error) return unexpected(*script_->clear_error);
        script_->pending.clear();
        return {};
    }

private:
    void on_line(const std::string& line) {
        auto& script = *script_;
        if (!script.answers.empty()) {
            for (ReadStep& step : script.answers.front()) script.pending.push_back(std::move(step));
            script.answers.pop_front();
        } else if (script.responder) {
            for (std::string& chunk : script.responder(line)) script.pending.push_back({std::move(chunk), std::nullopt});
        }
    }

    std::shared_ptr<LinkScript> script_;
};

}  // namespace karvelo::testing
