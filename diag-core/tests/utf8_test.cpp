#include "diag-core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace karvelo {
namespace {

TEST(Utf8Test, DecodesEachLengthAndRefusesWhatIsNotACharacter) {
    struct Case {
        std::string bytes;
        bool valid;
        std::size_t length;
        char32_t code_point;
    };
    const Case cases[] = {
        {"A", true, 1, U'A'},
        {std::string("\0", 1), true, 1, 0},
        {"\xC3\xAB", true, 2, U'\u00EB'},
        {"\xE2\x80\x94", true, 3, U'\u2014'},
        {"\xF0\x9F\x9A\x97", true, 4, U'\U0001F697'},
        {"\xF4\x8F\xBF\xBF", true, 4, U'\U0010FFFF'},
        {"\x80", false, 1, 0},              // a continuation byte on its own
        {"\xC0\xA0", false, 1, 0},          // overlong blank
        {"\xE0\x80\xA0", false, 1, 0},      // overlong three-byte form
        {"\xED\xA0\x80", false, 1, 0},      // a surrogate
        {"\xF4\x90\x80\x80", false, 1, 0},  // above U+10FFFF
        {"\xFF", false, 1, 0},
        {"\xE2\x80", false, 2, 0},          // cut short: the lead and its one continuation
        {"\xF0\x9F\x9A" "A", false, 3, 0},  // cut short before another character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Utf8Sequence sequence = decode_utf8(c.bytes, 0);
        EXPECT_EQ(sequence.valid, c.valid);
        EXPECT_EQ(sequence.length, c.length);
        EXPECT_EQ(sequence.code_point, c.code_point);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(Utf8Test, LossyTextReplacesEachMaximalInvalidPieceOnce) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"\xC3\xA7\xC3\xAB ok", "\xC3\xA7\xC3\xAB ok"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x80" "A", "\xEF\xBF\xBD" "A"},                          // one piece, one replacement
        {"\xC0\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},                      // two bytes that start nothing
        {"\xF0\x9F\x9A", "\xEF\xBF\xBD"},                              // cut short at the end
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // a surrogate is three pieces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    }
}

}  // namespace
}  // namespace karvelo
