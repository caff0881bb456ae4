/*
 * Decodes canonical Base64 four characters at a time into a 24-bit group and splits it into up to
 * three bytes; any other form gives nullopt.
 */
#include "app/commands/data/base64.hpp"

#include <cstdint>

namespace karvelo {

std::optional<std::string> decode_base64(std::string_view text) {
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the final group may be padded: "QQ==" gives 2 and "QUI=" gives 1, while an "="
        // anywhere else reaches value() and fails as -1.
        const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded positions add zero bits, so the group stays 24 bits wide.
            const int v = k < 4 - padding ? value(text[i + k]) : 0;
            if (v < 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        // Two padding characters leave 4 unused bits, one leaves 2: they must be zero.
        if ((padding == 2 && (group & 0xFFFF)) || (padding == 1 && (group & 0xFF))) return std::nullopt;
        out += static_cast<char>(group >> 16);
        // Two padding characters leave only the top byte, one leaves two bytes.
        if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(group & 0xFF);
    }
    return out;
}

}  // namespace karvelo
