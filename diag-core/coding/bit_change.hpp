// One masked change of one coding byte, as a coding procedure states it.
#pragma once

#include <cstdint>

namespace karvelo {

struct BitChange {
    std::uint64_t byte = 0;  // index of the coding byte, from 0
    std::uint8_t mask = 0;   // the bits the change sets
    std::uint8_t enabled_value = 0;
    std::uint8_t disabled_value = 0;

    bool operator==(const BitChange&) const = default;
};

}  // namespace karvelo
