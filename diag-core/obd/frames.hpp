// Picking the answer frames that belong to an OBD-II request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "diag-core/adapter/interface.hpp"

namespace karvelo::obd_detail {

// The frame holds at least min_size bytes, starts with the positive answer byte and, when given,
// echoes the parameter byte (PID, MID) in second place.
inline bool is_answer(const RawFrame& frame, std::uint8_t answer_byte, std::optional<std::uint8_t> echo,
                      std::size_t min_size) {
    const Bytes& d = frame.data;
    if (d.size() < min_size || d.empty() || d[0] != answer_byte) return false;
    return !echo || (d.size() >= 2 && d[1] == *echo);
}

// The first answer frame that passes is_answer, or none.
inline const RawFrame* first_answer(const std::vector<RawFrame>& frames, std::uint8_t answer_byte,
                                    std::optional<std::uint8_t> echo, std::size_t min_size) {
    for (const RawFrame& frame : frames)
        if (is_answer(frame, answer_byte, echo, min_size)) return &frame;
    return nullptr;
}

}  // namespace karvelo::obd_detail
