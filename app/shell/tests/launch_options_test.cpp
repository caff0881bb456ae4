/*
 * Checks parse_launch_options both ways: argument lists it accepts, read into the serve flag and
 * port, and lists it refuses, each refusal naming the offending argument.
 */
#include "app/shell/launch_options.hpp"

#include <gtest/gtest.h>

namespace {

using karvelo::parse_launch_options;

TEST(LaunchOptionsTest, ReadsTheWindowAndTheBrowserHostForms) {
    struct Case {
        std::vector<std::string> args;
        bool serve;
        std::uint16_t port;
    };
    // --port may come before or after --serve and as "--port=N"; without it the port stays 0, and
    // leading zeros still read as decimal, so "00080" gives 80.
    const Case cases[] = {
        {{}, false, 0},
        {{"--serve"}, true, 0},
        {{"--serve", "--port", "8123"}, true, 8123},
        {{"--port", "8123", "--serve"}, true, 8123},
        {{"--serve", "--port=0"}, true, 0},
        {{"--serve", "--port", "65535"}, true, 65535},
        {{"--serve", "--port", "00080"}, true, 80},
    };
    for (const auto& c : cases) {
        const auto options = parse_launch_options(c.args);
        // Stops the case before options-> is read on a failed parse.
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(options->serve, c.serve);
        EXPECT_EQ(options->port, c.port);
    }
}

TEST(LaunchOptionsTest, RefusesWhatItDoesNotKnowNamingIt) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Ports above 65535, negative, trailing letters, empty or overflowing text all fail alike,
    // quoting the text as given.
    const Case cases[] = {
        {{"--serve", "--port", "65536"}, "invalid port 65536"},
        {{"--serve", "--port", "-1"}, "invalid port -1"},
        {{"--serve", "--port", "80a"}, "invalid port 80a"},
        {{"--serve", "--port", ""}, "invalid port "},
        {{"--serve", "--port", "99999999999999999999"}, "invalid port 99999999999999999999"},
        {{"--serve", "--port"}, "--port needs a number"},
        {{"--port", "80"}, "--port is an option of --serve"},
        {{"--serve", "--verbose"}, "unknown argument --verbose"},
        {{"serve"}, "unknown argument serve"},
    };
    for (const auto& c : cases) {
        const auto options = parse_launch_options(c.args);
        // Stops the case before error() is read on a parse that succeeded.
        ASSERT_FALSE(options) << c.error;
        EXPECT_EQ(options.error(), c.error);
    }
}

}  // namespace
