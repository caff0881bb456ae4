/*
 * Decodes UTF-8 one sequence at a time with decode_utf8. Both utf8_lossy and is_valid_utf8 step
 * through the text by its returned length, so they split invalid input at the same places.
 */
#include "diag-core/utf8.hpp"

namespace karvelo {

Utf8Sequence decode_utf8(std::string_view bytes, std::size_t at) {
    const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = byte_at(at);
    if (b0 < 0x80) return {b0, 1, true};
    // The number of continuation bytes, and the range the first of them must fall in: these
    // ranges are what rule out overlong forms, surrogates and values above U+10FFFF.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
    else if (b0 == 0xED) { need = 2; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) { need = 3; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
    else return {0, 1, false};
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two-, three- or
    // four-byte sequences. Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    char32_t code_point = b0 & (0x3F >> need);
    for (std::size_t k = 1; k <= need; ++k) {
        // A truncated sequence takes the k bytes seen so far as one invalid piece.
        if (at + k >= bytes.size()) return {0, k, false};
        const unsigned char b = byte_at(at + k);
        const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        // The offending byte is not counted, so it starts the next sequence: E0 80 gives two
        // invalid pieces of one byte each.
        if (b < low || b > high) return {0, k, false};
        code_point = (code_point << 6) | (b & 0x3F);
    }
    return {code_point, need + 1, true};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Sequence sequence = decode_utf8(bytes, i);
        if (sequence.valid) out.append(bytes.substr(i, sequence.length));
        else out += "\xEF\xBF\xBD";
        i += sequence.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Sequence sequence = decode_utf8(bytes, i);
        // Stops at the first invalid piece; an empty text counts as valid.
        if (!sequence.valid) return false;
        i += sequence.length;
    }
    return true;
}

}  // namespace karvelo
