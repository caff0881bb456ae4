#include "diag-core/text/utf8.hpp"

#include <cstdint>

namespace karvelo {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence started by `lead`, and the allowed range of the byte after
// it (the ranges that exclude overlong forms, surrogates and code points above U+10FFFF).
struct LeadInfo {
    int length;
    std::uint8_t second_lo;
    std::uint8_t second_hi;
};

LeadInfo lead_info(std::uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // never starts a sequence
}
}  // namespace

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        const LeadInfo info = lead_info(lead);
        if (info.length == 1) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        if (info.length == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        // Take continuation bytes as long as they can still belong to this sequence.
        std::size_t taken = 1;
        while (taken < static_cast<std::size_t>(info.length) && i + taken < bytes.size()) {
            const auto b = static_cast<std::uint8_t>(bytes[i + taken]);
            const bool ok = taken == 1 ? (b >= info.second_lo && b <= info.second_hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++taken;
        }
        if (taken == static_cast<std::size_t>(info.length)) {
            out.append(bytes.substr(i, taken));
        } else {
            out.append(kReplacement);
        }
        i += taken;
    }
    return out;
}

}  // namespace karvelo
