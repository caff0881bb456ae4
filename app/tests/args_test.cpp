/*
 * Tests the Args reader of command arguments. Each typed getter either returns the decoded value
 * or records a rejection. The rejection text names the argument and the command, then gives the
 * reason. A table runs one getter per case against a JSON object whose only key is "v". Further
 * tests check exact decoded values, optional getters, missing keys, which of several rejections is
 * kept, and exact key matching.
 */
#include "app/commands/call/args.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace karvelo {
namespace {

using nlohmann::json;

// Reads one argument of a kind from {"v": value} and returns the rejection text, or "" when accepted.
std::string read(const std::function<void(Args&)>& reader, const json& args) {
    Args a("cmd", args);
    reader(a);
    // rejection() is dereferenced only after failed() says one exists; an accepted value maps to
    // "".
    return a.failed() ? a.rejection()->text : "";
}

struct Case {
    const char* what;
    std::function<void(Args&)> reader;
    json value;
    std::string reason;  // "" = accepted
};

TEST(ArgsTest, TypesAndRangesAreCheckedStrictly) {
    const auto text = [](Args& a) { a.text("v"); };
    const auto boolean = [](Args& a) { a.boolean("v"); };
    const auto integer = [](Args& a) { a.integer("v"); };
    const auto u32 = [](Args& a) { a.u32("v"); };
    const auto u64 = [](Args& a) { a.u64("v"); };
    const auto bytes = [](Args& a) { a.byte_list("v"); };
    const auto texts = [](Args& a) { a.text_list("v"); };
    // The i64 minimum is written as max negated minus one because the literal 9223372036854775808
    // does not fit a long long. A float such as 1.0 is refused by type even though it is integral.
    // u32 accepts 0 through 4294967295 and refuses both -1 and 4294967296.
    const Case cases[] = {
        {"text", text, "abc", ""},
        {"text given a number", text, 5, "invalid type: integer `5`, expected a string"},
        {"text given null", text, nullptr, "invalid type: null, expected a string"},
        {"boolean", boolean, true, ""},
        {"boolean given a string", boolean, "true", "invalid type: string \"true\", expected a boolean"},
        {"integer", integer, -9223372036854775807LL - 1, ""},
        {"integer at i64 max", integer, 9223372036854775807LL, ""},
        {"integer past i64 max", integer, 9223372036854775808ULL, "invalid value: integer `9223372036854775808`, expected i64"},
        {"integer given 1.0", integer, 1.0, "invalid type: floating point `1.0`, expected i64"},
        {"integer given \"1\"", integer, "1", "invalid type: string \"1\", expected i64"},
        {"u32 zero", u32, 0, ""},
        {"u32 max", u32, 4294967295ULL, ""},
        {"u32 -1", u32, -1, "invalid value: integer `-1`, expected u32"},
        {"u32 2^32", u32, 4294967296ULL, "invalid value: integer `4294967296`, expected u32"},
        {"u32 given 2.5", u32, 2.5, "invalid type: floating point `2.5`, expected u32"},
        {"u64 max", u64, 18446744073709551615ULL, ""},
        {"u64 -1", u64, -1, "invalid value: integer `-1`, expected u64"},
        {"byte list", bytes, json::array({0, 12, 255}), ""},
        {"byte list empty", bytes, json::array(), ""},
        {"byte list with 256", bytes, json::array({1, 256}), "invalid value: integer `256`, expected u8"},
        {"byte list with -1", bytes, json::array({-1}), "invalid value: integer `-1`, expected u8"},
        {"byte list given a string", bytes, "0C", "invalid type: string \"0C\", expected a sequence"},
        {"text list", texts, json::array({"a", "b"}), ""},
        {"text list with a number", texts, json::array({"a", 1}), "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json args{{"v", c.value}};
        const std::string got = read(c.reader, args);
        // Every rejection is expected with the same prefix naming argument `v` and command `cmd`,
        // followed by the case's reason.
        EXPECT_EQ(got, c.reason.empty() ? "" : "invalid args `v` for command `cmd`: " + c.reason);
    }
}

TEST(ArgsTest, DecodedValuesAreExact) {
    // 4294967295 is the largest u32, and the byte list uses both ends of the u8 range, so the
    // decoded values are checked at their limits.
    const json args{{"i", -42}, {"u", 4294967295ULL}, {"b", json::array({0, 255})}, {"t", "x"}, {"f", false}};
    Args a("cmd", args);
    EXPECT_EQ(a.integer("i"), -42);
    EXPECT_EQ(a.u32("u"), 4294967295u);
    EXPECT_EQ(a.byte_list("b"), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(a.text("t"), "x");
    EXPECT_FALSE(a.boolean("f"));
    EXPECT_FALSE(a.failed());
}

TEST(ArgsTest, OptionalMissingAndNullBothMeanNone) {
    // A missing key and an explicit null are both read as absent, without recording a rejection.
    for (const json& args : {json::object(), json{{"sessionId", nullptr}}}) {
        Args a("logs_list", args);
        EXPECT_EQ(a.opt_integer("sessionId"), std::nullopt);
        EXPECT_EQ(a.opt_text("port"), std::nullopt);
        EXPECT_EQ(a.opt_u32("baud"), std::nullopt);
        EXPECT_FALSE(a.failed());
    }
    const json bad{{"sessionId", "7"}};
    Args a("logs_list", bad);
    // A present value of the wrong type also returns nullopt but records a rejection, so a caller
    // must check failed() to tell it from absence.
    EXPECT_EQ(a.opt_integer("sessionId"), std::nullopt);
    EXPECT_EQ(a.rejection()->text, "invalid args `sessionId` for command `logs_list`: invalid type: string \"7\", expected i64");
}

TEST(ArgsTest, MissingKeyIsReportedAndTheFirstBadArgumentWins) {
    const json args{{"did", 5}, {"unused", "ignored"}};
    Args a("vag_read_did", args);
    a.text("address");
    // "did" holds 5, not a string, so this read fails too, yet the kept rejection is still the
    // first one, for `address`.
    a.text("did");
    EXPECT_EQ(a.rejection()->text,
              "invalid args `address` for command `vag_read_did`: command vag_read_did missing required key address");
}

TEST(ArgsTest, KeysAreExactAndCaseSensitive) {
    // Neither "ID" nor "id " matches "id", so the lookup fails rather than folding case or
    // trimming spaces.
    const json args{{"ID", 1}, {"id ", 2}};
    Args a("session_detail", args);
    a.integer("id");
    EXPECT_TRUE(a.failed());
}

}  // namespace
}  // namespace karvelo
