/*
 * Turns the did argument text into a 16-bit identifier, or none when it does not parse.
 */
#include "app/commands/diag/data_identifier.hpp"

#include "app/commands/data/text_rules.hpp"
#include "diag-core/catalog/modules.hpp"

namespace karvelo {

std::optional<std::uint16_t> parse_did_text(std::string_view text) {
    text = trim_white_space(text);
    while (text.starts_with("0x")) text.remove_prefix(2);
    const auto value = parse_hex_number(text, 0xFFFF);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

}  // namespace karvelo
