#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {

// Length of the valid sequence at bytes[i], or the length of its maximal invalid subpart
// (at least 1) with valid = false.
std::size_t next_sequence(std::string_view bytes, std::size_t i, bool& valid) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = at(i);
    valid = true;
    if (b0 < 0x80) return 1;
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
    else { valid = false; return 1; }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= bytes.size()) { valid = false; return k; }
        const unsigned char b = at(i + k);
        const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) { valid = false; return k; }
    }
    return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool valid = false;
        const std::size_t n = next_sequence(bytes, i, valid);
        if (valid) out.append(bytes.substr(i, n));
        else out += "\xEF\xBF\xBD";
        i += n;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool valid = false;
        i += next_sequence(bytes, i, valid);
        if (!valid) return false;
    }
    return true;
}

}  // namespace karvelo
