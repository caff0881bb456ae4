/*
 * Builds the application's single command table, which the register_* functions fill by name;
 * lookups then go by exact name to an entry holding an immediate handler or a job preparer.
 */
#include "app/commands/table.hpp"

#include <cassert>

#include "app/commands/registry.hpp"

namespace karvelo {

void CommandTable::add_immediate(std::string name, ImmediateHandler handler) {
    // A name already taken leaves the map unchanged, so the first handler stays; the assert stops
    // debug builds on the duplicate.
    [[maybe_unused]] auto [it, added] = entries_.emplace(std::move(name), Entry{std::move(handler), {}});
    assert(added);
}

void CommandTable::add_job(std::string name, JobPrepare prepare) {
    [[maybe_unused]] auto [it, added] = entries_.emplace(std::move(name), Entry{{}, std::move(prepare)});
    assert(added);
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

const CommandTable& command_table() {
    // Built on the first call only, and C++ runs this initialisation once even when threads call
    // at the same time.
    static const CommandTable table = [] {
        CommandTable t;
        register_port_commands(t);
        register_connection_commands(t);
        register_obd_commands(t);
        register_scan_commands(t);
        register_fault_memory_commands(t);
        register_coding_commands(t);
        register_procedure_commands(t);
        register_service_commands(t);
        register_settings_commands(t);
        register_customer_vehicle_commands(t);
        register_session_commands(t);
        register_record_commands(t);
        register_file_commands(t);
        register_backup_commands(t);
        return t;
    }();
    return table;
}

}  // namespace karvelo
