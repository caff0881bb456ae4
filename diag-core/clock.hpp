// The clocks of the diagnostic core, each replaceable in tests: the wall clock that every stored
// time comes from, and the monotonic clock that adapter time-outs are measured on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace karvelo {

// Unix time in milliseconds: whole seconds times 1000 plus the whole milliseconds of the
// fraction. A clock set before 1970 gives 0, never a negative number.
std::int64_t now_ms();

// The system clock as signed milliseconds since 1970 (negative before it); what now_ms reads.
using WallClock = std::function<std::int64_t()>;

using MonotonicTime = std::chrono::steady_clock::time_point;

// A clock that never goes back; deadlines of adapter exchanges are measured on it.
MonotonicTime monotonic_now();

using MonotonicClock = std::function<MonotonicTime()>;

namespace detail {
// Where the override of each clock kind is installed (defined for WallClock and MonotonicClock).
template <class Clock>
std::atomic<Clock*>& clock_override();
}  // namespace detail

// Replaces a clock for the life of the object (tests only; not for concurrent use with another
// override of the same clock).
template <class Clock>
class ScopedClock {
public:
    explicit ScopedClock(Clock clock) : clock_(std::move(clock)) {
        previous_ = detail::clock_override<Clock>().exchange(&clock_, std::memory_order_acq_rel);
    }
    ~ScopedClock() { detail::clock_override<Clock>().store(previous_, std::memory_order_release); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
    Clock clock_;
};

using ScopedWallClock = ScopedClock<WallClock>;
// Tests of time-outs run without waiting on a replaced monotonic clock.
using ScopedMonotonicClock = ScopedClock<MonotonicClock>;

}  // namespace karvelo
