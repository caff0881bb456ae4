// The data-identifier argument of vag_read_did: white space at both ends is dropped, then every
// leading "0x" (lower-case x only), and the rest must be a hex number of at most FFFF with an
// optional "+" and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace karvelo {

std::optional<std::uint16_t> parse_did_text(std::string_view text);

}  // namespace karvelo
