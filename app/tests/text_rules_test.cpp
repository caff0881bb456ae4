#include "app/commands/data/text_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace karvelo {
namespace {

TEST(TextRulesTest, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\xC2\x85" "a" "\xC2\xA0", "a"},                                  // next line, no-break space
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A" "a", "a"},                   // ogham space, en quad, hair space
        {"a\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "a"},  // line and paragraph separators, narrow no-break, medium mathematical, ideographic space
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},                            // zero-width space is not white space
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},                                  // nor is the byte-order mark
        {"\xC3\xA9 \xC3\xA9", "\xC3\xA9 \xC3\xA9"},
        {"\xE2\x80\x8A", ""},
        {" \xFF\xC0\xA0 ", "\xFF\xC0\xA0"},                                // bytes that form no character are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

}  // namespace
}  // namespace karvelo
