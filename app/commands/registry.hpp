// Each area of commands adds its own to the application's table.
#pragma once

namespace karvelo {

class CommandTable;

void register_port_commands(CommandTable& table);

}  // namespace karvelo
