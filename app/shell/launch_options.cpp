/*
 * Turns the arguments after the program name into LaunchOptions, and tells whether the environment
 * names a display; parse_launch_options reads the arguments in one pass and checks each port value
 * with parse_port.
 */
#include "app/shell/launch_options.hpp"

#include <cstdlib>

namespace karvelo {

namespace {

Expected<std::uint16_t, std::string> parse_port(const std::string& text) {
    // Digits only, at most five, so std::stoul cannot overflow and signs are refused; "65536"
    // passes here and is refused below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return unexpected("invalid port " + text);
    }
    const unsigned long value = std::stoul(text);
    if (value > 65535) return unexpected("invalid port " + text);
    return static_cast<std::uint16_t>(value);
}

}  // namespace

Expected<LaunchOptions, std::string> parse_launch_options(const std::vector<std::string>& args) {
    LaunchOptions options;
    bool port_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--serve") {
            options.serve = true;
        } else if (arg == "--port" || arg.starts_with("--port=")) {
            std::string value;
            if (arg == "--port") {
                if (i + 1 == args.size()) return unexpected(std::string("--port needs a number"));
                value = args[++i];
            } else {
                // Seven is the length of "--port=", so "--port=8080" gives "8080" and "--port="
                // gives an empty, refused value.
                value = arg.substr(7);
            }
            KARVELO_TRY_ASSIGN(options.port, parse_port(value));
            port_given = true;
        } else {
            return unexpected("unknown argument " + arg);
        }
    }
    // Checked after the loop, so "--port 80 --serve" is accepted too.
    if (port_given && !options.serve) return unexpected(std::string("--port is an option of --serve"));
    return options;
}

bool display_named_in_environment() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty names no display.
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace karvelo
