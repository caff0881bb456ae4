/*
 * Turns a DiagError into its outward texts and builds the one kind that carries a service, a code
 * and a name. display gives the readable sentence. short_code narrows it to a compact key for
 * time-outs, missing data, negative responses and unsupported features, and falls back to display
 * for every other kind. tag gives a fixed snake_case key per kind. debug prints the kind with its
 * payload, quoting texts through debug_quoted, which escapes quotes, backslashes, control and
 * invisible characters and bytes that decode to no character.
 */
#include "diag-core/error.hpp"

#include <ostream>

#include <fmt/format.h>

#include "diag-core/utf8.hpp"

namespace karvelo {

// Only this factory fills sid_, nrc_ and name_; every other kind keeps them at zero and empty, so
// the defaulted equality compares two negative responses on all three.
DiagError DiagError::negative_response(std::uint8_t sid, std::uint8_t nrc, std::string name) {
    DiagError error(Kind::NegativeResponse);
    error.sid_ = sid;
    error.nrc_ = nrc;
    error.name_ = std::move(name);
    return error;
}

// True for exactly the five kinds whose factories take a detail text; debug uses it to decide
// whether to print a detail field.
bool DiagError::has_detail() const {
    switch (kind_) {
        case Kind::Malformed:
        case Kind::Io:
        case Kind::NotSupported:
        case Kind::Adapter:
        case Kind::InvalidInput:
            return true;
        default:
            return false;
    }
}

// Every enumerator has its own case, so the empty string after the switch is reached only by a
// Kind value outside them. Example: service 0x22, NRC 0x31, name "n" gives "negative response:
// service 0x22, NRC 0x31 (n)".
std::string DiagError::display() const {
    switch (kind_) {
        case Kind::Timeout: return "timeout waiting for response";
        case Kind::NoData: return "no data returned (ECU did not respond or request not supported)";
        case Kind::NegativeResponse:
            return fmt::format("negative response: service 0x{:02X}, NRC 0x{:02X} ({})", sid_, nrc_, name_);
        case Kind::Malformed: return "malformed response: " + detail_;
        case Kind::Io: return "I/O error: " + detail_;
        case Kind::NotSupported: return "not supported: " + detail_;
        case Kind::Disconnected: return "adapter disconnected";
        case Kind::Cancelled: return "operation cancelled";
        case Kind::Adapter: return "adapter error: " + detail_;
        case Kind::InvalidInput: return "invalid input: " + detail_;
        case Kind::NotConnected: return "not connected to an adapter";
    }
    return {};
}

// The NRC is written in lower-case hex, unlike display: NRC 0x7F gives "nrc_7f". NotSupported
// keeps its detail, as in "not_supported:uds_requires_can11".
std::string DiagError::short_code() const {
    switch (kind_) {
        case Kind::Timeout: return "timeout";
        case Kind::NoData: return "no_data";
        case Kind::NegativeResponse: return fmt::format("nrc_{:02x}", nrc_);
        case Kind::NotSupported: return "not_supported:" + detail_;
        default: return display();
    }
}

std::string_view DiagError::tag() const {
    switch (kind_) {
        case Kind::Timeout: return "timeout";
        case Kind::NoData: return "no_data";
        case Kind::NegativeResponse: return "negative_response";
        case Kind::Malformed: return "malformed";
        case Kind::Io: return "io";
        case Kind::NotSupported: return "not_supported";
        case Kind::Disconnected: return "disconnected";
        case Kind::Cancelled: return "cancelled";
        case Kind::Adapter: return "adapter";
        case Kind::InvalidInput: return "invalid_input";
        case Kind::NotConnected: return "not_connected";
    }
    return {};
}

// Spells each kind as its enumerator for debug, where tag uses snake_case instead.
static std::string_view variant_name(DiagError::Kind kind) {
    using Kind = DiagError::Kind;
    switch (kind) {
        case Kind::Timeout: return "Timeout";
        case Kind::NoData: return "NoData";
        case Kind::NegativeResponse: return "NegativeResponse";
        case Kind::Malformed: return "Malformed";
        case Kind::Io: return "Io";
        case Kind::NotSupported: return "NotSupported";
        case Kind::Disconnected: return "Disconnected";
        case Kind::Cancelled: return "Cancelled";
        case Kind::Adapter: return "Adapter";
        case Kind::InvalidInput: return "InvalidInput";
        case Kind::NotConnected: return "NotConnected";
    }
    return {};
}

// The doubled braces print literal ones. Example: a time-out gives "Timeout", io("x") gives Io {
// detail: "x" }, and a negative response prints sid and nrc in decimal, 0x22 as 34.
std::string DiagError::debug() const {
    if (kind_ == Kind::NegativeResponse)
        return fmt::format("NegativeResponse {{ sid: {}, nrc: {}, name: {} }}", sid_, nrc_, debug_quoted(name_));
    if (has_detail())
        return fmt::format("{} {{ detail: {} }}", variant_name(kind_), debug_quoted(detail_));
    return std::string(variant_name(kind_));
}

std::ostream& operator<<(std::ostream& out, const DiagError& error) { return out << error.display(); }

namespace {

// Rejects C0 and C1 controls, DEL, the soft hyphen, zero-width and direction marks, line and
// paragraph separators, the 0x2060 block, the byte order mark, surrogates, 0xFFF9 to 0xFFFB and
// anything past the Unicode range; debug_quoted escapes these instead of copying them.
bool is_printable(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp >= 0x80 && cp < 0xA0) return false;
    if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
        (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (cp >= 0xFFF9 && cp <= 0xFFFB) || cp > 0x10FFFF)
        return false;
    return true;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Sequence sequence = decode_utf8(text, i);
        if (!sequence.valid) {
            // Bytes that form no character are shown one by one, so nothing is hidden.
            for (std::size_t k = 0; k < sequence.length; ++k)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(text[i + k])));
        } else {
            switch (const char32_t cp = sequence.code_point) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '\n': out += "\\n"; break;
                case 0: out += "\\0"; break;
                default:
                    if (is_printable(cp)) out.append(text.substr(i, sequence.length));
                    else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
            }
        }
        i += sequence.length;
    }
    out += '"';
    return out;
}

}  // namespace karvelo
