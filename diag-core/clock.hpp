// The wall clock that every stored time comes from, replaceable in tests.
#pragma once

#include <cstdint>
#include <functional>

namespace karvelo {

// Unix time in milliseconds: whole seconds times 1000 plus the whole milliseconds of the
// fraction. A clock set before 1970 gives 0, never a negative number.
std::int64_t now_ms();

// The system clock as signed milliseconds since 1970 (negative before it); what now_ms reads.
using WallClock = std::function<std::int64_t()>;

// Replaces the wall clock for the life of the object (tests only; not for concurrent use with
// another override).
class ScopedWallClock {
public:
    explicit ScopedWallClock(WallClock clock);
    ~ScopedWallClock();
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

private:
    WallClock* previous_;
    WallClock clock_;
};

}  // namespace karvelo
