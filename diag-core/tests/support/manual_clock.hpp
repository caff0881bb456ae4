// A monotonic clock for tests that moves only when told to, installed for its lifetime.
#pragma once

#include <chrono>

#include "diag-core/clock.hpp"

namespace karvelo::testing {

class ManualClock {
public:
    ManualClock() : scope_([this] { return now_; }) {}
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(std::chrono::nanoseconds step) { now_ += step; }
    // Time passed since the clock was installed.
    std::chrono::nanoseconds elapsed() const { return now_ - MonotonicTime{}; }

private:
    MonotonicTime now_{};
    ScopedMonotonicClock scope_;
};

}  // namespace karvelo::testing
