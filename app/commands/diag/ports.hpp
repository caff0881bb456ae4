// adapter_list_ports: the machine's serial ports for the connection page.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/commands/call/command_error.hpp"

namespace karvelo {

// [{"name", "kind", "description"}] in the lister's order; the sysfs root is a parameter for tests.
CommandResult<nlohmann::ordered_json> list_ports(const std::filesystem::path& sysfs_root = "/sys");

}  // namespace karvelo
