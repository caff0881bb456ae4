#include "app/commands/data/text_rules.hpp"

#include <algorithm>
#include <cstdint>

#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    // One pass from the front: `begin` stops at the first character that is not white space,
    // `end` follows the last one.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = decode_utf8(text, i);
        const bool white = sequence.valid && is_white_space(sequence.code_point);
        if (!white) {
            begin = std::min(begin, i);
            end = i + sequence.length;
        }
        i += sequence.length;
    }
    return begin < end ? text.substr(begin, end - begin) : text.substr(0, 0);
}

}  // namespace karvelo
