#include "app/commands/data/backup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include "app/commands/registry.hpp"
#include "app/commands/data/file_replace.hpp"
#include "app/commands/table.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

constexpr int kPagesPerStep = 256;
constexpr std::chrono::milliseconds kBusyPause{5};
constexpr int kBusyTimeoutMs = 5000;

CommandError invalid_backup(std::string message) { return CommandError::with_message("invalid_backup", std::move(message)); }

// A database copy that could not even begin (no temporary file beside the target) fails as the
// copy itself would.
CommandError copy_not_started(std::error_code ec) {
    return CommandError::with_message("database_error", command_error_from_io(ec).message);
}

// The candidate must be an existing regular file before anything opens it: opening a missing
// path would create an empty database there, and restoring that would empty the workshop.
CommandResult<void> check_candidate(const std::filesystem::path& candidate) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) return unexpected(invalid_backup(command_error_from_errno(errno).message));
    if (!S_ISREG(st.st_mode)) return unexpected(invalid_backup("not a regular file"));
    auto checked = open_database(candidate.string());
    if (!checked) return unexpected(invalid_backup(std::move(checked).error().message));
    return {};
}

// Copies every page of `source` into `target` with SQLite's online backup. Busy and locked
// answers are waited out, but only for `busy_limit` in a row.
DbResult<void> copy_pages(const Database& source, const Database& target, std::chrono::milliseconds busy_limit) {
    // The loop below does the waiting: SQLite's own busy wait inside each step would stretch the
    // limit by its time-out per step. The live connection gets its time-out back afterwards.
    struct BusyWaitOff {
        const Database& db;
        explicit BusyWaitOff(const Database& d) : db(d) { sqlite3_busy_timeout(db.raw(), 0); }
        ~BusyWaitOff() { sqlite3_busy_timeout(db.raw(), kBusyTimeoutMs); }
    } target_off(target), source_off(source);
    sqlite3_backup* backup = sqlite3_backup_init(target.raw(), "main", source.raw(), "main");
    if (!backup) return unexpected(target.last_error(sqlite3_extended_errcode(target.raw())));
    std::optional<std::chrono::steady_clock::time_point> busy_since;
    int failure = SQLITE_OK;
    for (;;) {
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) {
            busy_since.reset();
            continue;
        }
        const int primary = rc & 0xFF;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
            failure = rc;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!busy_since) busy_since = now;
        else if (now - *busy_since >= busy_limit) {
            failure = rc;
            break;
        }
        std::this_thread::sleep_for(kBusyPause);
    }
    const int finished = sqlite3_backup_finish(backup);  // rolls back an unfinished copy
    if (failure == SQLITE_OK) failure = finished;
    if (failure != SQLITE_OK) return unexpected(DbError{failure, sqlite3_errstr(failure)});
    return {};
}

// A folder (not a link to one) stands at the path: a file can never be renamed over it.
bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_companions(const std::filesystem::path& database) {
    for (const char* suffix : {"-wal", "-shm"}) ::unlink((database.string() + suffix).c_str());
}

}  // namespace

std::filesystem::path safety_copy_path(const std::filesystem::path& db_path) {
    std::filesystem::path safety = db_path;
    return safety.replace_extension(".before-restore.sqlite");
}

CommandResult<void> db_backup_job(AppState& state, const std::filesystem::path& target) {
    if (names_live_database(target, state.db_path)) return unexpected(CommandError("invalid_path"));
    if (is_folder(target)) return unexpected(command_error_from_errno(EISDIR));
    auto file = ReplacementFile::create_beside(target);
    if (!file) return unexpected(copy_not_started(file.error()));
    if (auto copied = backup_database(*state.db(), file->path().string()); !copied)
        return unexpected(command_error_from_db(std::move(copied).error()));
    if (auto ec = file->commit()) return unexpected(command_error_from_io(ec));
    return {};
}

CommandResult<void> db_restore_job(AppState& state, const std::filesystem::path& candidate,
                                   std::chrono::milliseconds busy_limit) {
    KARVELO_TRY(check_candidate(candidate));

    // The connection slot is held for the whole restore, so no connect can open a session in the
    // database that is being replaced; the database lock comes second, as everywhere.
    auto connection = state.connection();
    if (connection->has_value()) return unexpected(CommandError("disconnect_first"));
    auto db = state.db();

    // The data being replaced goes to a temporary file first; it becomes the safety copy only once
    // the restore has succeeded, so a failed restore keeps the previous safety copy, and restoring
    // the safety copy itself reads the old file, not the one being written.
    const std::filesystem::path safety = safety_copy_path(state.db_path);
    if (is_folder(safety)) return unexpected(copy_not_started(std::error_code(EISDIR, std::generic_category())));
    auto safety_copy = ReplacementFile::create_beside(safety);
    if (!safety_copy) return unexpected(copy_not_started(safety_copy.error()));
    if (auto copied = backup_database(*db, safety_copy->path().string()); !copied)
        return unexpected(command_error_from_db(std::move(copied).error()));

    {
        auto source = Database::open(candidate.string());
        if (!source) return unexpected(command_error_from_db(std::move(source).error()));
        if (auto copied = copy_pages(*source, *db, busy_limit); !copied)
            return unexpected(command_error_from_db(std::move(copied).error()));
    }  // the candidate is closed here

    // A journal left beside an older safety copy must not be applied to the new one.
    remove_companions(safety);
    const std::error_code unsaved = safety_copy->commit();
    if (unsaved) safety_copy->keep();  // the pre-restore data stays in the temporary file

    // Reopen so that the restored file runs with the usual pragmas, checks and migration.
    auto reopened = open_database(state.db_path.string());
    if (!reopened) return unexpected(command_error_from_db(std::move(reopened).error()));
    *db = std::move(reopened).value();
    if (unsaved) return unexpected(command_error_from_io(unsaved));
    return {};
}

void register_backup_commands(CommandTable& table) {
    const auto with_path = [](auto job) {
        return [job](Args& args) -> Expected<JobBody, Reply> {
            const std::string text = args.text("path");
            if (args.failed()) return unexpected(Reply(*args.rejection()));
            auto path = check_path_argument(text);
            if (!path) return unexpected(Reply(std::move(path).error()));
            return JobBody([job, path = std::move(path).value()](AppState& state) -> CommandResult<nlohmann::ordered_json> {
                KARVELO_TRY(job(state, path));
                return nlohmann::ordered_json(nullptr);
            });
        };
    };
    table.add_job("db_backup", with_path([](AppState& state, const std::filesystem::path& path) {
                      return db_backup_job(state, path);
                  }));
    table.add_job("db_restore", with_path([](AppState& state, const std::filesystem::path& path) {
                      return db_restore_job(state, path);
                  }));
}

}  // namespace karvelo
