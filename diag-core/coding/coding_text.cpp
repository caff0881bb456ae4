/*
 * Turns typed coding text into bytes and back, and applies a procedure's masked bit changes to a
 * copy of a coding; parse_coding_hex and coding_hex are the two directions, and apply_bit_changes
 * works on bytes only.
 */
#include "diag-core/coding/coding_text.hpp"

#include <fmt/format.h>

#include "diag-core/hex.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

bool is_separator(char c) { return c == '\t' || c == '\n' || c == ' ' || c == '-' || c == ':'; }

}  // namespace

DiagResult<Bytes> parse_coding_hex(std::string_view text) {
    // Only ASCII separators are dropped, so working on UTF-8 bytes keeps every other character
    // whole and counts it by its encoded length, as the even-length rule wants.
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text)
        if (!is_separator(c)) digits.push_back(c);
    // Emptiness is checked after separators are dropped, so a text of only blanks or colons is
    // refused as empty too.
    if (digits.empty()) return unexpected(DiagError::invalid_input("coding is empty"));
    if (digits.size() % 2 != 0)
        return unexpected(DiagError::invalid_input("coding must contain an even number of hex digits"));
    Bytes coding;
    coding.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit_value(digits[i]);
        const int low = hex_digit_value(digits[i + 1]);
        // A negative digit value marks a non-hex character; e.g. "0G" passes the even-length rule
        // but fails here.
        if (high < 0 || low < 0) return unexpected(DiagError::invalid_input("coding contains non-hex characters"));
        coding.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // The length cap is checked only after decoding, so an over-long text that also holds a bad
    // digit reports the bad digit.
    if (coding.size() > kMaxCodingBytes)
        return unexpected(DiagError::invalid_input(fmt::format("coding longer than {} bytes", kMaxCodingBytes)));
    return coding;
}

DiagResult<Bytes> apply_bit_changes(const Bytes& coding, const std::vector<BitChange>& changes, bool enable) {
    Bytes changed = coding;
    for (const auto& change : changes) {
        if (change.byte >= changed.size())
            return unexpected(DiagError::invalid_input(fmt::format("procedure byte {} out of range", change.byte)));
        const std::uint8_t value = enable ? change.enabled_value : change.disabled_value;
        auto& target = changed[change.byte];
        // Keeps the bits outside the mask and takes the masked bits from the chosen value: target
        // 0xF3, mask 0x0F, value 5 gives 0xF0 | 0x05 = 0xF5.
        target = static_cast<std::uint8_t>((value & change.mask) | (target & ~change.mask));
    }
    return changed;
}

std::string coding_hex(const Bytes& coding) { return hex_upper(coding); }

}  // namespace karvelo
