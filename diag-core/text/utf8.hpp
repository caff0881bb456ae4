// Turning bytes from outside (an adapter's answer) into valid UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace karvelo {

// `bytes` as UTF-8 text with every ill-formed sequence replaced by U+FFFD: one replacement per
// maximal ill-formed subpart, as the Unicode standard recommends.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace karvelo
