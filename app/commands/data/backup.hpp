// Database backup and restore, the two data commands that run as jobs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/commands/call/command_error.hpp"

namespace karvelo {

struct AppState;

// A compact copy of the live database at `target` (already checked as a path argument). The
// file already there is replaced only when the copy is complete.
CommandResult<void> db_backup_job(AppState& state, const std::filesystem::path& target);

// How long the restore waits out consecutive busy or locked answers before it gives up.
inline constexpr std::chrono::milliseconds kRestoreBusyLimit{5000};

// Puts the database file `candidate` in place of the live database, keeping the data it replaces
// in the safety copy beside the live file. Holds the connection slot for its whole run and
// refuses while an adapter is connected, and the live database's write lock from the safety copy
// until the restored pages are in. `before_copy` (for tests) runs with that lock held and the
// safety copy in place, right before the first page is copied.
CommandResult<void> db_restore_job(AppState& state, const std::filesystem::path& candidate,
                                   std::chrono::milliseconds busy_limit = kRestoreBusyLimit,
                                   const std::function<void()>& before_copy = {});

// The safety copy that a restore writes: `karvelo.sqlite` gives `karvelo.before-restore.sqlite`.
std::filesystem::path safety_copy_path(const std::filesystem::path& db_path);

}  // namespace karvelo
