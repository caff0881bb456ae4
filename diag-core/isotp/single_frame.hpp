// The ISO-TP single frame on classic CAN: a frame has eight data bytes and the first is the
// transport byte, so a message of up to seven bytes goes out, and comes back, in one frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace karvelo {

inline constexpr std::size_t kSingleFrameMaxBytes = 7;

// Whether a message of `size` bytes fits one single frame.
constexpr bool fits_single_frame(std::uint64_t size) { return size <= kSingleFrameMaxBytes; }

}  // namespace karvelo
