// The Base64 text that the page sends a binary file in (a PDF report, say).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karvelo {

// Standard Base64 (RFC 4648) in its canonical form only: a length that is a multiple of 4, "="
// padding exactly where needed, no white space, and the unused low bits of the last character 0.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace karvelo
