// DiagError: the one error type of the diagnostic core, with its four outward forms
// (display text, short code, serialised tag, debug text).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "diag-core/expected.hpp"

namespace karvelo {

class DiagError {
public:
    enum class Kind : std::uint8_t {
        Timeout,
        NoData,
        NegativeResponse,
        Malformed,
        Io,
        NotSupported,
        Disconnected,
        Cancelled,
        Adapter,
        InvalidInput,
        NotConnected,
    };

    static DiagError timeout() { return DiagError(Kind::Timeout); }
    static DiagError no_data() { return DiagError(Kind::NoData); }
    static DiagError negative_response(std::uint8_t sid, std::uint8_t nrc, std::string name);
    static DiagError malformed(std::string_view detail) { return DiagError(Kind::Malformed, detail); }
    static DiagError io(std::string_view detail) { return DiagError(Kind::Io, detail); }
    static DiagError not_supported(std::string_view detail) { return DiagError(Kind::NotSupported, detail); }
    static DiagError disconnected() { return DiagError(Kind::Disconnected); }
    static DiagError cancelled() { return DiagError(Kind::Cancelled); }
    static DiagError adapter(std::string_view detail) { return DiagError(Kind::Adapter, detail); }
    static DiagError invalid_input(std::string_view detail) { return DiagError(Kind::InvalidInput, detail); }

    Kind kind() const { return kind_; }
    // The detail text of Malformed, Io, NotSupported, Adapter and InvalidInput; empty otherwise.
    const std::string& detail() const { return detail_; }
    // NegativeResponse only.
    std::uint8_t sid() const { return sid_; }
    std::uint8_t nrc() const { return nrc_; }
    const std::string& nrc_name() const { return name_; }

    bool has_detail() const;

    std::string display() const;
    std::string short_code() const;
    std::string debug() const;
    // The serialised tag: "timeout", "negative_response", ...
    std::string_view tag() const;

    bool operator==(const DiagError&) const = default;

private:
    explicit DiagError(Kind kind) : kind_(kind) {}
    DiagError(Kind kind, std::string_view detail) : kind_(kind), detail_(detail) {}

    Kind kind_;
    std::string detail_;
    std::uint8_t sid_ = 0;
    std::uint8_t nrc_ = 0;
    std::string name_;
};

// Formatting a DiagError as text gives its display text.
std::ostream& operator<<(std::ostream& out, const DiagError& error);

// The quoted debug form of a text: "...", with \" \\ \t \r \n \0 and \u{hex} escapes.
std::string debug_quoted(std::string_view text);

template <class T>
using DiagResult = Expected<T, DiagError>;

}  // namespace karvelo
