// Picking the answer frames that belong to an OBD-II request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

// Why an answer gave nothing to read: a unit cut short when there was one (it did answer, so
// it is no absent unit), else NoData.
inline DiagError nothing_read(const ReassembledAnswer& answer) {
    return answer.cut_short.empty() ? DiagError::no_data() : answer.cut_short.front().error;
}

// A read that can tell a unit's failure apart hands its units cut short to `failed_units`; one
// whose caller cannot (no list given) fails as the first of them, so a cut-short answer never
// reads as the whole vehicle's.
inline DiagResult<void> hand_over_cut_short(const std::vector<UnitFailure>& cut_short,
                                            std::vector<UnitFailure>* failed_units) {
    if (cut_short.empty()) return {};
    if (failed_units == nullptr) return unexpected(cut_short.front().error);
    failed_units->insert(failed_units->end(), cut_short.begin(), cut_short.end());
    return {};
}

}  // namespace karvelo::obd_detail
