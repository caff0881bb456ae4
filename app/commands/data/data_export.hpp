// The data export file: the twelve exported tables and the time of the export as one pretty JSON
// document (members in byte order, two blanks of indentation per level). Rows are written as they
// are read, so the memory it takes does not grow with the database.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <system_error>

#include "app/commands/call/command_error.hpp"
#include "app/database/connection.hpp"

namespace karvelo {

inline constexpr std::array<const char*, 12> EXPORT_TABLES = {
    "customers",      "vehicles",          "sessions",          "ecu_inventory",
    "dtc_records",    "coding_backups",    "coding_changes",    "adaptation_changes",
    "service_operations", "adapter_profiles", "reports",        "imported_datasets",
};

// Where the document's bytes go, a piece at a time; an error ends the export.
using ExportSink = std::function<std::error_code(std::string_view bytes)>;

// Writes the whole document to `sink`. A table that cannot be read gives "database_error" (the
// first in EXPORT_TABLES order when several cannot be prepared), a column name that is not UTF-8
// "internal_error", a failed write "io_error"; the bytes written until then are incomplete.
CommandResult<void> write_data_export(const Database& db, const ExportSink& sink);

}  // namespace karvelo
