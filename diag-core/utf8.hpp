// UTF-8 helpers for text that arrives from outside (the database, files, control units). Every
// reader of UTF-8 in the program decodes through decode_utf8, so all of them agree on what a
// character is and where an invalid sequence ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace karvelo {

// One character of a UTF-8 text, or one invalid piece of it.
struct Utf8Sequence {
    char32_t code_point = 0;  // of a valid sequence; 0 for an invalid one
    std::size_t length = 1;   // bytes taken: the whole character, or the maximal invalid subpart
    bool valid = false;
};

// The sequence that starts at bytes[at] (at < bytes.size()). Overlong forms, surrogates and code
// points above U+10FFFF are invalid; an invalid piece is its maximal subpart as the Unicode
// standard defines it, at least one byte, so a reader that steps by `length` always advances.
Utf8Sequence decode_utf8(std::string_view bytes, std::size_t at);

// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal invalid
// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace karvelo
