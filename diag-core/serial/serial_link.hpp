// The byte link under an ELM327 adapter. The ELM327 layer talks to its adapter only through these
// three operations, so it runs over a real port, a pseudo-terminal or a scripted link alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "diag-core/error.hpp"

namespace karvelo {

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Sends every byte and returns once they have left, or Timeout when that has not happened
    // within `timeout` (a stalled port must not hold its user for ever).
    virtual DiagResult<void> write_all(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds timeout) = 0;
    // Places what has arrived at the start of `buffer` and returns how much, as soon as anything is
    // there or when `timeout` has passed (0 bytes: nothing came, never "the link is gone").
    virtual DiagResult<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::nanoseconds timeout) = 0;
    // Drops bytes received but not yet read.
    virtual DiagResult<void> clear_input() = 0;
};

// An operating-system error number as a DiagError: the errors of a lost connection (hang-up,
// device gone, broken pipe, reset) are Disconnected, every other one is Io with the system's text.
DiagError io_error_to_diag(int error_number);

}  // namespace karvelo
