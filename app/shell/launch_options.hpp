// The process's command line: `karvelo` opens the window, `karvelo --serve [--port N]` runs the
// browser host (port 0 or none: a free port chosen by the system).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag-core/expected.hpp"

namespace karvelo {

struct LaunchOptions {
    bool serve = false;
    std::uint16_t port = 0;
};

inline constexpr const char* kUsage = "usage: karvelo [--serve [--port N]]";

// The arguments after the program name. An unknown argument, a port without --serve or a port
// that is not a number from 0 to 65535 is refused with a text that names it.
Expected<LaunchOptions, std::string> parse_launch_options(const std::vector<std::string>& args);

// Whether the environment names a display the window could open on (DISPLAY or WAYLAND_DISPLAY
// set and not empty). GTK still has to initialise on it.
bool display_named_in_environment();

}  // namespace karvelo
