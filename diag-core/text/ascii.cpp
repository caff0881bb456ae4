/*
 * Byte-wise ASCII helpers used to parse adapter answers and control unit texts. trim_ascii and
 * trimmed_lines return views into the caller's text, so that text must outlive them. The others
 * return copies or values.
 */
#include "diag-core/text/ascii.hpp"

namespace karvelo {

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Unequal lengths answer at once, which also keeps b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

std::vector<std::string_view> trimmed_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // With no further line feed the piece runs to the end, so "a\r\nb\n" gives "a", "b" and a
        // final empty piece; the carriage return goes with the trim.
        lines.push_back(trim_ascii(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return lines;
        // After a final line feed start equals the size, which substr allows and which yields the
        // empty last piece.
        start = end + 1;
    }
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string printable_text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const auto byte : bytes)
        if (byte >= 0x20 && byte <= 0x7E) text.push_back(static_cast<char>(byte));
    // Only blanks are trimmed here, since tabs and other controls were already dropped: bytes 20
    // 41 01 20 give "A".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace karvelo
