/*
 * Tests the coding text helpers. parse_coding_hex turns hex with space, tab, newline, dash or
 * colon separators into bytes, and refuses bad text with one fixed message per rule. coding_hex
 * writes the bytes back as upper-case digit pairs. apply_bit_changes returns a changed copy of a
 * coding, setting the masked bits of one byte to either its enabled or its disabled value. Each
 * table-driven test loops over its cases and streams the input, so a failure names the offending
 * text.
 */
#include "diag-core/coding/coding_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace karvelo {
namespace {

struct AcceptedText {
    std::string text;
    Bytes bytes;
};

TEST(ParseCodingHexTest, AcceptsHexWithItsSeparatorsInEitherCase) {
    // The last case sits at the limit: 256 digits make 128 bytes, one pair short of the 258 digits
    // refused below.
    const AcceptedText cases[] = {
        {"0a:1B-2c 3d", {0x0A, 0x1B, 0x2C, 0x3D}},
        {"\t1c\n0A ", {0x1C, 0x0A}},
        {"ff", {0xFF}},
        {"00-00:00", {0x00, 0x00, 0x00}},
        {std::string(256, 'f'), Bytes(128, 0xFF)},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_coding_hex(c.text);
        // ASSERT stops the whole test at the first refused case, since dereferencing a failed
        // parse would be invalid.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.bytes) << c.text;
    }
}

struct RefusedText {
    std::string text;
    const char* detail;
};

TEST(ParseCodingHexTest, RefusesWithTheEarliestFailingRule) {
    const char* empty = "coding is empty";
    const char* odd = "coding must contain an even number of hex digits";
    const char* non_hex = "coding contains non-hex characters";
    const char* too_long = "coding longer than 128 bytes";
    // The cases fix the order of the rules: empty once separators are dropped, then an odd count
    // of the remaining characters, then a non-hex character, then more than 128 bytes. For
    // example, 299 zeros and a G make 300 characters, an even count, so the G is reported rather
    // than the length.
    const RefusedText cases[] = {
        {"", empty},
        {"   ", empty},
        {" -:\t\n- ", empty},
        {"ABC", odd},
        // The carriage return is not a separator, so it counts and breaks the pairs.
        {"AB\r\n", odd},
        {"AB\r\nCD\r\n", non_hex},
        // An en dash is three bytes of UTF-8, an e with acute accent two.
        {"AB\xE2\x80\x93" "CD", odd},
        {"AB\xC3\xA9" "CD", non_hex},
        {"0x1C", non_hex},
        {"ABG", odd},
        {std::string(258, '0'), too_long},
        {std::string(299, '0') + "G", non_hex},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_coding_hex(c.text);
        ASSERT_FALSE(parsed) << c.text;
        // The whole error is compared, kind and message text, so a changed wording fails here.
        EXPECT_EQ(parsed.error(), DiagError::invalid_input(c.detail)) << c.text;
    }
}

// A round trip loses separators and lower case: "de:ad:be:ef" comes back as "DEADBEEF".
TEST(CodingHexTest, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(coding_hex({0x0A, 0x1B, 0x2C, 0x3D}), "0A1B2C3D");
    EXPECT_EQ(coding_hex({0x00, 0xFF, 0xab}), "00FFAB");
    EXPECT_EQ(coding_hex({}), "");
    const auto parsed = parse_coding_hex("de:ad:be:ef");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(coding_hex(*parsed), "DEADBEEF");
}

struct BitCase {
    Bytes coding;
    std::vector<BitChange> changes;
    Bytes enabled;
    Bytes disabled;
};

TEST(ApplyBitChangesTest, SetsOnlyTheMaskedBits) {
    // Each change gives a byte index, a mask and the values for enabled and disabled. In the
    // second case, mask 0x0F with enabled value 0xFF turns 0x00 into 0x0F, and the disabled value
    // 0x03 gives 0x03.
    const BitCase cases[] = {
        {{0x1C}, {{0, 0x04, 0x04, 0x00}}, {0x1C}, {0x18}},
        // Value bits outside the mask are ignored.
        {{0x00}, {{0, 0x0F, 0xFF, 0x03}}, {0x0F}, {0x03}},
        {{0x1C, 0x0A, 0x3E, 0x8F, 0x00}, {{4, 0x0F, 0x05, 0x03}}, {0x1C, 0x0A, 0x3E, 0x8F, 0x05},
         {0x1C, 0x0A, 0x3E, 0x8F, 0x03}},
        // Two changes on one byte: the later works on the result of the earlier.
        {{0xF0}, {{0, 0xFF, 0x00, 0x11}, {0, 0x01, 0x01, 0x00}}, {0x01}, {0x10}},
        {{0xAA, 0xBB}, {}, {0xAA, 0xBB}, {0xAA, 0xBB}},
    };
    for (const auto& c : cases) {
        const Bytes before = c.coding;
        const auto enabled = apply_bit_changes(c.coding, c.changes, true);
        const auto disabled = apply_bit_changes(c.coding, c.changes, false);
        ASSERT_TRUE(enabled && disabled);
        EXPECT_EQ(*enabled, c.enabled) << coding_hex(c.coding);
        EXPECT_EQ(*disabled, c.disabled) << coding_hex(c.coding);
        // The input coding stays unchanged; both results are separate copies.
        EXPECT_EQ(c.coding, before);
    }
}

// A later change that is out of range fails the whole call even though the first change was valid;
// index 3 equals the size of a three-byte coding, so it is the first index that is refused.
TEST(ApplyBitChangesTest, ByteAtTheCodingLengthIsOutOfRangeEvenAfterValidChanges) {
    const Bytes coding{0x01, 0x02, 0x03};
    const auto result = apply_bit_changes(coding, {{0, 0xFF, 0x00, 0x00}, {3, 0x01, 0x01, 0x00}}, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DiagError::invalid_input("procedure byte 3 out of range"));
    EXPECT_EQ(coding, (Bytes{0x01, 0x02, 0x03}));
}

}  // namespace
}  // namespace karvelo
