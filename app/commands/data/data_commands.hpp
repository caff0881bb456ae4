// The workshop-database commands, one registration per area.
#pragma once

namespace karvelo {

class CommandTable;

void register_settings_commands(CommandTable& table);
void register_customer_vehicle_commands(CommandTable& table);
void register_session_commands(CommandTable& table);
void register_record_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_backup_commands(CommandTable& table);

}  // namespace karvelo
