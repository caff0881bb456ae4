/*
 * Turns the C library's locale names into web language tags. tag_of cuts off the codeset and
 * modifier, maps C and POSIX to en-US, swaps underscores for hyphens and checks each
 * hyphen-separated part: is_language for the first part and is_subtag for the rest. web_languages
 * keeps the first copy of each valid tag in input order and falls back to en-US.
 */
#include "app/shell/web_languages.hpp"

#include <algorithm>
#include <string_view>

namespace karvelo {

namespace {

constexpr const char* kPlainLocaleTag = "en-US";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

bool all_of(std::string_view part, bool (*test)(char)) { return std::all_of(part.begin(), part.end(), test); }

// A language of 2-3 or 5-8 letters.
bool is_language(std::string_view part) {
    return (part.size() == 2 || part.size() == 3 || (part.size() >= 5 && part.size() <= 8)) && all_of(part, is_alpha);
}

// A script (4 letters), region (2 letters or 3 digits) or variant (5-8 letters and digits, or a
// digit and 3 of them).
bool is_subtag(std::string_view part) {
    if (part.size() == 4 && all_of(part, is_alpha)) return true;
    if (part.size() == 2 && all_of(part, is_alpha)) return true;
    if (part.size() == 3 && all_of(part, is_digit)) return true;
    if (part.size() >= 5 && part.size() <= 8 && all_of(part, is_alnum)) return true;
    return part.size() == 4 && is_digit(part[0]) && all_of(part, is_alnum);
}

// language[_TERRITORY][.codeset][@modifier] -> language[-TERRITORY], or "" when that is no tag.
std::string tag_of(const std::string& locale) {
    // When neither '.' nor '@' occurs, find_first_of gives npos and substr keeps the whole name;
    // "de_DE.UTF-8@euro" becomes "de_DE".
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return kPlainLocaleTag;
    std::replace(name.begin(), name.end(), '_', '-');
    const std::string_view tag(name);
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = std::min(tag.find('-', start), tag.size());
        const std::string_view part = tag.substr(start, end - start);
        // An empty part, as from "", "en--US" or a trailing hyphen, fails both tests, so the name
        // gives "". For "sq-AL", "sq" passes as a language, "AL" as a region, and the name comes
        // back.
        if (!(first ? is_language(part) : is_subtag(part))) return "";
        if (end == tag.size()) return name;
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> web_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> tags;
    for (const auto& locale : locale_names) {
        std::string tag = tag_of(locale);
        // An empty tag means the locale made no tag; the linear search keeps only the first of
        // repeats.
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
    }
    // This keeps the result from ever being empty, even for an empty input list.
    if (tags.empty()) tags.emplace_back(kPlainLocaleTag);
    return tags;
}

}  // namespace karvelo
