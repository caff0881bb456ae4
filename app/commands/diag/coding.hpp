// The command side of coding: the original backup of a coding read from a unit, and every coding
// write (raw or by a coding procedure) with its record, audit line and identity-cache update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/call/command_error.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/coding/verified_write.hpp"

namespace karvelo {

// The id of the session's original backup of `coding` for `address` (as given), inserted on
// first sight with the session's vehicle and VIN and the cached identity's part number.
CommandResult<std::int64_t> ensure_original_backup(AppState& state, const ActiveConnection& connection,
                                                   std::string_view address, std::string_view coding);

// Looks the unit up, makes sure the original is backed up, runs the verified write and records
// the attempt. A report of any status is a success; only lookup and database failures are errors.
CommandResult<CodingWriteReport> write_coding(AppState& state, ActiveConnection& connection, const std::string& address,
                                              const Bytes& original, const Bytes& proposed,
                                              const std::optional<std::string>& procedure_id);

// A command's result from a write: the report's JSON form, or the write's error.
CommandResult<nlohmann::ordered_json> report_result(CommandResult<CodingWriteReport> written);

}  // namespace karvelo
