// The ELM327 adapter's own failure words, found in an answer before it is parsed.
#pragma once

#include <string_view>

#include "diag-core/error.hpp"

namespace karvelo {

// Nothing when `answer` holds no error word; else the error of the first word in this order,
// matched anywhere in the answer without regard to case: NO DATA, UNABLE TO CONNECT, the bus
// errors, BUFFER FULL, BUS BUSY, STOPPED, LV RESET, ACT ALERT, and an answer that is only "?".
// A single hit fails the whole answer, even one with good data lines from another unit.
DiagResult<void> elm_error_words(std::string_view answer);

// True when `answer` holds a word with which the adapter reports that it has reset itself ("LV
// RESET", "ACT ALERT", in any case): every setting made since initialisation is gone.
bool reports_adapter_reset(std::string_view answer);

}  // namespace karvelo
