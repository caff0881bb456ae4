// Coding text and bit changes: what a technician types or pastes as a coding, and the masked
// changes of a procedure applied to it.
//
// Input: one byte with the number of changes (low 3 bits) and whether they are enabled (bit 3),
// four bytes per change (byte index, mask, enabled value, disabled value), then the coding text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "diag-core/coding/coding_text.hpp"

using namespace karvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t count = data[0] & 7;
    const bool enable = (data[0] & 8) != 0;
    if (size < 1 + 4 * count) return 0;
    std::vector<BitChange> changes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* c = data + 1 + 4 * i;
        changes.push_back(BitChange{c[0], c[1], c[2], c[3]});
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + 4 * count, size - 1 - 4 * count);

    const auto coding = parse_coding_hex(text);
    if (!coding) return 0;
    if (coding->empty() || coding->size() > kMaxCodingBytes) std::abort();
    // The stored text reads back as the same coding.
    const std::string stored = coding_hex(*coding);
    const auto again = parse_coding_hex(stored);
    if (!again || *again != *coding || stored.size() != 2 * coding->size()) std::abort();

    const auto changed = apply_bit_changes(*coding, changes, enable);
    if (!changed) return 0;
    if (changed->size() != coding->size()) std::abort();
    // Only bits inside the masks of the changes to a byte may differ.
    for (std::size_t i = 0; i < coding->size(); ++i) {
        std::uint8_t masks = 0;
        for (const BitChange& change : changes)
            if (change.byte == i) masks |= change.mask;
        if (((*changed)[i] ^ (*coding)[i]) & ~masks) std::abort();
    }
    return 0;
}
