// The one reading of a command call that both hosts share: the nesting limit on the raw text and
// the shape {name, args}.
#include "app/shell/command_call.hpp"

#include <gtest/gtest.h>

namespace karvelo {
namespace {

TEST(CommandCallTest, NestingIsCountedOnBracketsOutsideStrings) {
    const struct {
        const char* text;
        std::size_t limit;
        bool deeper;
    } cases[] = {
        {R"({"a": [1, {"b": []}]})", 4, false},
        {R"({"a": [1, {"b": []}]})", 3, true},
        {R"(["[[[[", "{{{{"])", 1, false},              // brackets in strings are text
        {R"(["\"[[[", "\\", [[]]])", 2, true},           // an escaped quote does not end the string, "\\" does
        {R"(]]]]]][[)", 2, false},                        // stray closers never lower the count below zero
        {R"({"a": 1}{"b": {"c": 2}})", 2, false},         // siblings do not add up
        {"", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nests_deeper_than(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
    }
}

TEST(CommandCallTest, ACallIsAnObjectWithATextNameAndObjectArgs) {
    auto call = read_command_call(R"({"name": "echo", "args": {"i": 1}, "extra": true})");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->name, "echo");
    EXPECT_EQ(call->args, nlohmann::json({{"i", 1}}));
    for (const char* without : {R"({"name": "echo"})", R"({"name": "echo", "args": null})"}) {
        auto bare = read_command_call(without);
        ASSERT_TRUE(bare) << without;
        EXPECT_EQ(bare->args, nlohmann::json::object()) << without;
    }

    const struct {
        std::string text;
        const char* refusal;
    } refused[] = {
        {"{name: echo", "a command call is an object {name, args}"},
        {R"(["echo"])", "a command call is an object {name, args}"},
        {R"({"name": 5})", "a command call is an object {name, args}"},
        {R"({"args": {}})", "a command call is an object {name, args}"},
        {R"({"name": "echo", "args": [1]})", "the arguments of a command call are an object"},
        {R"({"name": "echo", "args": {"a": )" + std::string(300, '[') + std::string(300, ']') + "}}",
         "a command call nests more than 256 levels deep"},
    };
    for (const auto& c : refused) {
        auto call_refused = read_command_call(c.text);
        ASSERT_FALSE(call_refused) << c.text;
        EXPECT_EQ(call_refused.error(), c.refusal) << c.text;
    }
}

}  // namespace
}  // namespace karvelo
