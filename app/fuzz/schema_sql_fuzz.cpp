// The SQL reduction that a restore compares a candidate's schema by: the schema text comes from
// the candidate file, so any bytes can reach it. Reducing twice must change nothing (a reduced
// text reads as itself) and never make the text longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/database/schema.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string once = karvelo::normalised_sql(text);
    if (once.size() > text.size()) std::abort();
    if (karvelo::normalised_sql(once) != once) std::abort();
    return 0;
}
