// UTF-8 helpers for text that arrives from outside (the database, files, control units).
#pragma once

#include <string>
#include <string_view>

namespace karvelo {

// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal invalid
// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace karvelo
