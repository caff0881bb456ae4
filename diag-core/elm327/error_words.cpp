/*
 * Finds the adapter's own failure and reset words in an answer by a case-insensitive substring
 * search over a fixed, ordered table, and turns the first hit into a DiagError. The reset words
 * appear both in the table and in reports_adapter_reset, so an answer holding one both fails and
 * counts as a reset.
 */
#include "diag-core/elm327/error_words.hpp"

#include <array>
#include <string>

#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {
// The words with which the adapter says it has just reset itself to its defaults.
constexpr std::string_view kLowVoltageReset = "LV RESET";
constexpr std::string_view kActivityAlert = "ACT ALERT";

// Captureless lambdas convert to this plain function pointer; the error is built only when its
// word is found.
struct ErrorWord {
    std::string_view word;
    DiagError (*error)();
};

// The order decides which error an answer with several words gets.
const std::array<ErrorWord, 12> kErrorWords{{
    {"NO DATA", [] { return DiagError::no_data(); }},
    {"UNABLE TO CONNECT", [] { return DiagError::adapter("unable_to_connect"); }},
    {"CAN ERROR", [] { return DiagError::adapter("bus_error"); }},
    {"BUS ERROR", [] { return DiagError::adapter("bus_error"); }},
    {"FB ERROR", [] { return DiagError::adapter("bus_error"); }},
    {"DATA ERROR", [] { return DiagError::adapter("bus_error"); }},
    {"RX ERROR", [] { return DiagError::adapter("bus_error"); }},
    {"BUFFER FULL", [] { return DiagError::adapter("buffer_full"); }},
    {"BUS BUSY", [] { return DiagError::adapter("bus_busy"); }},
    {"STOPPED", [] { return DiagError::cancelled(); }},
    {kLowVoltageReset, [] { return DiagError::disconnected(); }},
    {kActivityAlert, [] { return DiagError::disconnected(); }},
}};
}  // namespace

bool reports_adapter_reset(std::string_view answer) {
    const std::string upper = to_upper_ascii(answer);
    return upper.find(kLowVoltageReset) != std::string::npos || upper.find(kActivityAlert) != std::string::npos;
}

DiagResult<void> elm_error_words(std::string_view answer) {
    const std::string upper = to_upper_ascii(answer);
    for (const ErrorWord& entry : kErrorWords) {
        // A substring match: CAN ERROR inside a longer line counts. An answer holding both NO DATA
        // and BUS BUSY gets NoData, the earlier entry.
        if (upper.find(entry.word) != std::string::npos) return unexpected(entry.error());
    }
    // Only a lone "?" after trimming is an error; a "?" among other text passes.
    if (trim_ascii(upper) == "?") return unexpected(DiagError::adapter("command_not_understood"));
    return {};
}

}  // namespace karvelo
