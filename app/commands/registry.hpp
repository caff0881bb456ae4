// Each area of commands adds its own to the application's table.
#pragma once

namespace karvelo {

class CommandTable;

// Each function adds its area's commands to the table passed by reference. The function chooses
// each command's name and whether it is immediate or a job: register_scan_commands uses
// add_framed_job and add_immediate, and register_service_commands uses add_immediate and add_job.
void register_settings_commands(CommandTable& table);
void register_customer_vehicle_commands(CommandTable& table);
void register_session_commands(CommandTable& table);
void register_record_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_backup_commands(CommandTable& table);
void register_port_commands(CommandTable& table);
void register_connection_commands(CommandTable& table);
void register_obd_commands(CommandTable& table);
void register_scan_commands(CommandTable& table);
void register_fault_memory_commands(CommandTable& table);
void register_coding_commands(CommandTable& table);
void register_procedure_commands(CommandTable& table);
void register_service_commands(CommandTable& table);

}  // namespace karvelo
