// Text rules shared by the data commands: names are trimmed of white space as Unicode defines
// it (not only ASCII blanks), and sizes are counted in bytes of UTF-8.
#pragma once

#include <string_view>

namespace karvelo {

// The text without the characters of the Unicode White_Space property at either end (tab to
// carriage return, blank, U+0085, no-break space, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). Bytes that form no valid UTF-8 character are not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace karvelo
