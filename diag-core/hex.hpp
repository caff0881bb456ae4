// Hex text of byte strings: the upper-case, separator-free form in which raw data leaves the core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

// Two upper-case hex digits per byte, no separators ("" for no bytes).
std::string hex_upper(std::span<const std::uint8_t> bytes);

// The bytes of a text of hex digit pairs (either case, no separators); none when the text has
// an odd length or a character that is not a hex digit.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace karvelo
