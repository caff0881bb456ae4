/*
 * Turns an ELM327 answer into frames. After the error-word check, every non-empty line that is not
 * a progress line loses its spaces and is checked as hex. The protocol's LineLayout then cuts it
 * into the sender header as printed and the data bytes, and drops the legacy checksum. One bad
 * line fails the whole answer.
 */
#include "diag-core/elm327/frames.hpp"

#include <string>

#include <fmt/format.h>

#include "diag-core/elm327/error_words.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

struct LineLayout {
    std::size_t min_length;    // hex characters
    std::size_t header_begin;  // where the sender's header starts
    std::size_t header_length;
    std::size_t trailer;       // checksum characters dropped from the end
};

LineLayout layout_of(ProtocolClass protocol) {
    switch (protocol) {
        // A three-digit header such as 7E8 plus at least one data byte gives five digits at least.
        case ProtocolClass::Can11: return {5, 0, 3, 0};
        // Eight header digits plus one data byte.
        case ProtocolClass::Can29: return {10, 0, 8, 0};
        case ProtocolClass::Legacy: break;
    }
    // Priority, target, sender, data..., checksum: the sender is the third header byte.
    return {10, 4, 2, 2};
}

// Lines are compared after trimming, so only lines that begin with these words are skipped.
bool is_progress_line(std::string_view line) {
    return line.starts_with("SEARCHING") || line.starts_with("BUS INIT");
}

}  // namespace

DiagResult<std::vector<RawFrame>> parse_frames(std::string_view answer, ProtocolClass protocol) {
    KARVELO_TRY(elm_error_words(answer));
    const LineLayout layout = layout_of(protocol);

    std::vector<RawFrame> frames;
    for (std::string_view line : trimmed_lines(answer)) {
        if (line.empty() || is_progress_line(line)) continue;

        std::string hex;
        hex.reserve(line.size());
        for (char c : line) {
            if (is_ascii_space(c)) continue;
            // Spaces anywhere in the line are dropped; any other non-hex character fails the
            // answer.
            if (hex_digit_value(c) < 0) return unexpected(DiagError::malformed(fmt::format("non-hex line: {}", line)));
            hex.push_back(c);
        }
        // min_length also keeps the substr below within the line: a legacy line needs its 6 header
        // digits and 2 checksum digits plus one byte.
        if (hex.size() < layout.min_length) return unexpected(DiagError::malformed(fmt::format("short frame: {}", line)));
        const std::size_t data_begin = layout.header_begin + layout.header_length;
        // Example, legacy: "11 22 33 41 0D 2D 44" becomes 14 digits, with header "33", data 41 0D
        // 2D and checksum 44 dropped.
        const std::string_view data_hex =
            std::string_view(hex).substr(data_begin, hex.size() - data_begin - layout.trailer);
        // Can11 lines with an even digit count fail here, since the header takes three digits.
        if (data_hex.size() % 2 != 0) return unexpected(DiagError::malformed(fmt::format("odd hex length: {}", line)));

        // The header is kept as printed text; a legacy line keeps only its sender byte.
        RawFrame frame{hex.substr(layout.header_begin, layout.header_length), {}};
        frame.data.reserve(data_hex.size() / 2);
        for (std::size_t i = 0; i < data_hex.size(); i += 2) {
            frame.data.push_back(
                static_cast<std::uint8_t>(hex_digit_value(data_hex[i]) * 16 + hex_digit_value(data_hex[i + 1])));
        }
        frames.push_back(std::move(frame));
    }
    // An answer made only of progress or empty lines yields NoData.
    if (frames.empty()) return unexpected(DiagError::no_data());
    return frames;
}

}  // namespace karvelo
