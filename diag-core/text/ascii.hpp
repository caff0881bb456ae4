// Small ASCII text helpers for the adapter's line protocol and the texts control units send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

// Blank, tab, line feed, vertical tab, form feed or carriage return. Inline: the answer parsers
// ask it of every character.
inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The letters a to z as A to Z; every other byte unchanged.
inline char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// `text` without ASCII white space at either end.
std::string_view trim_ascii(std::string_view text);
// A copy with the letters a to z turned to upper case; every other byte unchanged.
std::string to_upper_ascii(std::string_view text);
// Equal in length and in every byte, the letters a to z and A to Z compared without case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
// The pieces of `text` between line feeds, each trimmed of ASCII white space (empty ones kept).
std::vector<std::string_view> trimmed_lines(std::string_view text);
// The value of a hex digit (0-9, A-F, a-f), or -1 for any other character.
int hex_digit_value(char c);
// The bytes 0x20..0x7E in order, every other byte dropped, leading and trailing blanks removed.
std::string printable_text(const std::vector<std::uint8_t>& bytes);

}  // namespace karvelo
