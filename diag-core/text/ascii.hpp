// Small ASCII text helpers for the adapter's line protocol.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

bool is_ascii_space(char c);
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

}  // namespace karvelo
