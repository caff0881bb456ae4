// settings_get and settings_set through the command table.
#include <gtest/gtest.h>

#include "app/database/settings.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

class SettingsTest : public testing::DataCommandTest {};

// An empty table gives an empty object, not null.
TEST_F(SettingsTest, ANewDatabaseHasNoSettings) { EXPECT_EQ(ok("settings_get").dump(), "{}"); }

TEST_F(SettingsTest, SetReplacesTheValueAndGetListsKeysInByteOrder) {
    ok("settings_set", {{"key", "theme"}, {"value", "light"}});
    // A second set on the same key replaces the value rather than adding a row, as the count below
    // confirms.
    ok("settings_set", {{"key", "theme"}, {"value", "dark"}});
    ok("settings_set", {{"key", "live.groups"}, {"value", "[]"}});
    ok("settings_set", {{"key", "live.favorites"}, {"value", ""}});  // empty is a value, not a deletion
    ok("settings_set", {{"key", "adapter.kind"}, {"value", "demo"}});
    ok("settings_set", {{"key", "adapter.baud"}, {"value", "38400"}});
    // Keys come back in byte order, so adapter.baud precedes adapter.kind and live.favorites
    // precedes live.groups.
    EXPECT_EQ(ok("settings_get").dump(),
              R"({"adapter.baud":"38400","adapter.kind":"demo","live.favorites":"","live.groups":"[]","theme":"dark"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'theme'"), 1);
}

TEST_F(SettingsTest, EveryListedKeyIsAcceptedAndNoOther) {
    for (auto key : ALLOWED_SETTINGS) ok("settings_set", {{"key", key}, {"value", "x"}});
    // All 19 allowed keys are stored, one row each.
    EXPECT_EQ(ok("settings_get").size(), 19u);
    // Keys must match exactly. Case changes, surrounding spaces, the empty key and a name that
    // extends an allowed one are all refused.
    for (const char* key : {"Language", "language ", " language", "", "units", "workshop.logo2"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(code("settings_set", {{"key", key}, {"value", "x"}}), "invalid_setting");
    }
}

TEST_F(SettingsTest, ValueSizeIsCountedInBytes) {
    // "é" is two bytes: 262144 of them are exactly the limit.
    std::string two_byte;
    // 262144 two-byte characters make 524288 bytes, the same size as the longest accepted ASCII
    // value.
    for (int i = 0; i < 262144; ++i) two_byte += "\xC3\xA9";
    struct Case {
        std::string value;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(524288, 'a'), true},
        {std::string(524289, 'a'), false},
        {two_byte, true},
        {two_byte + "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.size());
        // Resetting to "before" in each round shows that a refused write leaves the stored value
        // untouched.
        ok("settings_set", {{"key", "workshop.logo"}, {"value", "before"}});
        if (c.accepted) {
            ok("settings_set", {{"key", "workshop.logo"}, {"value", c.value}});
            EXPECT_EQ(ok("settings_get")["workshop.logo"], c.value);
        } else {
            EXPECT_EQ(code("settings_set", {{"key", "workshop.logo"}, {"value", c.value}}), "value_too_large");
            EXPECT_EQ(ok("settings_get")["workshop.logo"], "before");
        }
    }
}

TEST_F(SettingsTest, TheKeyIsCheckedBeforeTheSize) {
    // The value is also over the size limit, but the bad key is what gets reported.
    EXPECT_EQ(code("settings_set", {{"key", "Language"}, {"value", std::string(524289, 'a')}}), "invalid_setting");
}

TEST_F(SettingsTest, AValueStoredAsAnotherTypeFailsTheRead) {
    // TEXT affinity turns numbers into text; a blob stays a blob.
    exec("INSERT INTO settings (key, value) VALUES ('theme', X'6461726B')");
    // One unreadable row fails the whole read instead of being skipped.
    EXPECT_EQ(code("settings_get"), "database_error");
}

TEST_F(SettingsTest, BadArgumentsAreRefusedByTheShell) {
    // Both calls are rejected during argument parsing, so err is text rather than a CommandError
    // object.
    EXPECT_EQ(call("settings_set", {{"key", "theme"}}).dump(),
              R"({"err":"invalid args `value` for command `settings_set`: command settings_set missing required key value"})");
    EXPECT_EQ(call("settings_set", {{"key", "theme"}, {"value", 1}})["err"],
              "invalid args `value` for command `settings_set`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace karvelo
