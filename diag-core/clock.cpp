#include "diag-core/clock.hpp"

#include <atomic>
#include <chrono>

namespace karvelo {

namespace {
std::atomic<WallClock*> g_override{nullptr};

std::int64_t system_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t now_ms() {
    WallClock* clock = g_override.load(std::memory_order_acquire);
    const std::int64_t ms = clock ? (*clock)() : system_ms();
    return ms < 0 ? 0 : ms;
}

ScopedWallClock::ScopedWallClock(WallClock clock) : clock_(std::move(clock)) {
    previous_ = g_override.exchange(&clock_, std::memory_order_acq_rel);
}

ScopedWallClock::~ScopedWallClock() { g_override.store(previous_, std::memory_order_release); }

}  // namespace karvelo
