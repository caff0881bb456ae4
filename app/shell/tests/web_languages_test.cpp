#include "app/shell/web_languages.hpp"

#include <gtest/gtest.h>

namespace {

using karvelo::web_languages;
using Names = std::vector<std::string>;

// The lists are as the C library gives them for the locale in the environment, most wanted first.
TEST(WebLanguagesTest, LocaleNamesBecomeLanguageTags) {
    struct Case {
        Names locales;
        Names tags;
    };
    const Case cases[] = {
        // The locale of servers, containers and virtual displays: no "C" may reach the page.
        {{"C.UTF-8", "C"}, {"en-US"}},
        {{"C.utf8", "C"}, {"en-US"}},
        {{"POSIX"}, {"en-US"}},
        {{"sq_AL.UTF-8", "sq_AL", "sq.UTF-8", "sq", "C"}, {"sq-AL", "sq", "en-US"}},
        {{"de_DE.ISO-8859-15@euro", "de_DE@euro", "de_DE", "de", "C"}, {"de-DE", "de", "en-US"}},
        {{"sr_RS@latin", "sr_RS", "sr", "C"}, {"sr-RS", "sr", "en-US"}},
        // LANGUAGE lists several languages before the locale's own.
        {{"en_GB", "en", "sq_AL.UTF-8", "sq_AL", "C"}, {"en-GB", "en", "sq-AL", "en-US"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web_languages(c.locales), c.tags) << c.locales.front();
    }
}

TEST(WebLanguagesTest, NamesThatMakeNoTagAreLeftOut) {
    struct Case {
        Names locales;
        Names tags;
    };
    const Case cases[] = {
        {{}, {"en-US"}},
        {{"", ".UTF-8", "@euro"}, {"en-US"}},
        {{"e", "engl", "englishlanguage", "12_AL", "sq__AL", "sq_", "sq AL", "sq_AL;q=1", "sq_ALB", "sq"}, {"sq"}},
        {{"ja_toolongsubtag", "ja_JP"}, {"ja-JP"}},
        // Script, numeric region and variant subtags are kept.
        {{"sr_Latn_RS", "es_419", "ca_ES_valencia"}, {"sr-Latn-RS", "es-419", "ca-ES-valencia"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web_languages(c.locales), c.tags) << ::testing::PrintToString(c.locales);
    }
}

}  // namespace
