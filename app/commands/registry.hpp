// Each area of commands adds its own to the application's table.
#pragma once

namespace karvelo {

class CommandTable;

void register_port_commands(CommandTable& table);
void register_connection_commands(CommandTable& table);
void register_obd_commands(CommandTable& table);

}  // namespace karvelo
