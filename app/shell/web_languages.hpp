// The languages the window's web engine is told the user reads, as language tags.
//
// The engine takes them from the process locale when told nothing, and hands a locale such as
// "C.UTF-8" (the usual one on servers, containers and virtual displays) to the page as the tag
// "C". That is no language tag: scripts that format numbers for navigator.language (the chart
// library does so when its module loads) then throw a RangeError and the page fails.
#pragma once

#include <string>
#include <vector>

namespace karvelo {

// The language tags for locale names as the C library lists them, most wanted first
// ("sq_AL.UTF-8@euro" -> "sq-AL"). The C and POSIX locales are American English; names that do not
// make a tag are left out, as are repeats. Never empty: with nothing usable it is {"en-US"}.
std::vector<std::string> web_languages(const std::vector<std::string>& locale_names);

}  // namespace karvelo
