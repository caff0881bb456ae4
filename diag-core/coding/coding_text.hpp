// Coding text: what the technician types, pastes and stores, turned into coding bytes and back,
// and the masked bit changes of coding procedures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/coding/bit_change.hpp"
#include "diag-core/error.hpp"

namespace karvelo {

// The longest coding that enters the core as text.
inline constexpr std::size_t kMaxCodingBytes = 128;

// Drops tabs, line feeds, blanks, hyphens and colons, then decodes hex digit pairs (either case).
// Refused, in this order: "coding is empty", "coding must contain an even number of hex digits",
// "coding contains non-hex characters", "coding longer than 128 bytes" (all InvalidInput).
DiagResult<Bytes> parse_coding_hex(std::string_view text);

// A copy of `coding` with every change applied in order (the enabled or the disabled value,
// within its mask). InvalidInput "procedure byte {index} out of range" when a change names a byte
// past the end; `coding` itself is never changed.
DiagResult<Bytes> apply_bit_changes(const Bytes& coding, const std::vector<BitChange>& changes, bool enable);

// Two upper-case hex digits per byte, no separators; the empty list gives the empty text.
std::string coding_hex(const Bytes& coding);

}  // namespace karvelo
