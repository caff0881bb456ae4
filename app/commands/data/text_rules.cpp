#include "app/commands/data/text_rules.hpp"

#include <cstdint>

namespace karvelo {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point encoded by the bytes of one character (a lead byte and its continuations).
std::uint32_t decode(std::string_view ch) {
    const auto b0 = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) return b0;
    std::uint32_t c = b0 & (0x7F >> ch.size());
    for (std::size_t i = 1; i < ch.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(ch[i]) & 0x3F);
    return c;
}

std::size_t length_at(std::string_view text, std::size_t i) {
    std::size_t n = 1;
    while (i + n < text.size() && is_continuation(static_cast<unsigned char>(text[i + n]))) ++n;
    return n;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = length_at(text, begin);
        if (!is_white_space(decode(text.substr(begin, n)))) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        if (!is_white_space(decode(text.substr(start, end - start)))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace karvelo
