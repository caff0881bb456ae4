/*
 * Supplies the core's wall time and monotonic time, each read through an atomic override slot that
 * ScopedClock fills and restores; while a slot holds null, the real system or steady clock
 * answers.
 */
#include "diag-core/clock.hpp"

namespace karvelo {

namespace detail {
template <>
std::atomic<WallClock*>& clock_override<WallClock>() {
    static std::atomic<WallClock*> slot{nullptr};
    return slot;
}

template <>
std::atomic<MonotonicClock*>& clock_override<MonotonicClock>() {
    static std::atomic<MonotonicClock*> slot{nullptr};
    return slot;
}
}  // namespace detail

namespace {
// Reads the installed override of `Clock`, else `fallback`.
template <class Clock, class Fallback>
auto read_clock(Fallback fallback) {
    // Acquire pairs with the exchange and release in ScopedClock, so a clock installed on one
    // thread is seen whole by readers.
    Clock* clock = detail::clock_override<Clock>().load(std::memory_order_acquire);
    return clock ? (*clock)() : fallback();
}
}  // namespace

std::int64_t now_ms() {
    const std::int64_t ms = read_clock<WallClock>([] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    });
    // An override or a system clock set before 1970 gives negative milliseconds, which are
    // clamped; e.g. -5 becomes 0.
    return ms < 0 ? 0 : ms;
}

MonotonicTime monotonic_now() {
    return read_clock<MonotonicClock>([] { return std::chrono::steady_clock::now(); });
}

}  // namespace karvelo
