// Readable GoogleTest output for the adapter value types.
#pragma once

#include <ostream>

#include <fmt/format.h>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

// GoogleTest finds PrintTo through argument-dependent lookup in the value's namespace, so these
// overloads must stay in karvelo.
inline void PrintTo(const RawFrame& frame, std::ostream* out) {
    *out << "RawFrame{" << debug_quoted(frame.header) << ",";
    // Each data byte is printed as a space followed by two uppercase hex digits, for example " 49
    // 02".
    for (std::uint8_t b : frame.data) *out << fmt::format(" {:02X}", b);
    *out << "}";
}

inline void PrintTo(const UnitFailure& unit, std::ostream* out) {
    *out << "UnitFailure{" << debug_quoted(unit.header) << ", " << unit.error.debug() << "}";
}

inline void PrintTo(const TranscriptEntry& entry, std::ostream* out) {
    *out << "TranscriptEntry{" << debug_quoted(entry.request) << ", " << debug_quoted(entry.response);
    // Each cut_short unit is appended after the response, separated by a comma.
    for (const UnitFailure& unit : entry.cut_short) {
        *out << ", ";
        PrintTo(unit, out);
    }
    *out << "}";
}

}  // namespace karvelo
