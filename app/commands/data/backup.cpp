#include "app/commands/data/backup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include "app/commands/registry.hpp"
#include "app/commands/data/file_replace.hpp"
#include "app/commands/data/temporary_files.hpp"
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

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Copies what is left to read of `in` to `out`; a failure tells which side it was on.
struct CopyFailure {
    std::error_code error;
    bool reading;
};
std::optional<CopyFailure> copy_bytes(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CopyFailure{last_error(), true};
        if (n == 0) return std::nullopt;
        if (auto ec = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)))) return CopyFailure{ec, false};
    }
}

// A candidate that cannot be read is no backup; a copy that cannot be written is a file error.
CommandError copy_error(const CopyFailure& failure) {
    CommandError error = command_error_from_io(failure.error);
    return failure.reading ? invalid_backup(std::move(error.message)) : error;
}

// Copies the open file `in` to the new file `to` (which must not exist yet).
std::optional<CopyFailure> copy_to_new_file(int in, const std::filesystem::path& to) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return CopyFailure{last_error(), false};
    auto failure = copy_bytes(in, out);
    if (::close(out) != 0 && !failure) failure = CopyFailure{last_error(), false};
    return failure;
}

// The candidate, read into a private copy in the live database's folder and checked there: it
// must be an existing, non-empty regular file (opening a missing or empty path would make an
// empty database of it, and restoring that would empty the workshop) that opens as a database,
// passes the integrity check, migrates, and then has exactly the workshop's schema. A
// write-ahead log or rollback journal beside it comes along, so the copy holds what a connection
// to the candidate would see: they are looked for beside the file itself, not beside a link to
// it, where SQLite would not look either. The user's file is only ever read, so a backup on a
// read-only medium restores, and a writable one stays exactly as it was.
CommandResult<TemporaryFile> checked_copy(const std::filesystem::path& candidate, const std::filesystem::path& db_path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(candidate.c_str(), nullptr), &std::free);
    if (!resolved) return unexpected(invalid_backup(command_error_from_errno(errno).message));
    const std::string real = resolved.get();
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return unexpected(invalid_backup(command_error_from_errno(errno).message));
    if (!S_ISREG(st.st_mode)) return unexpected(invalid_backup("not a regular file"));
    const int in = ::open(real.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return unexpected(invalid_backup(command_error_from_errno(errno).message));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    // The path may have been replaced between the two looks.
    if (::fstat(in, &st) != 0) return unexpected(invalid_backup(command_error_from_errno(errno).message));
    if (!S_ISREG(st.st_mode)) return unexpected(invalid_backup("not a regular file"));
    if (st.st_size == 0) return unexpected(invalid_backup(sqlite3_errstr(SQLITE_NOTADB)));

    const std::filesystem::path folder = db_path.parent_path();
    auto copy = TemporaryFile::create(folder, TemporaryKind::Restore, folder);
    if (!copy) return unexpected(command_error_from_io(copy.error()));
    auto failure = copy_bytes(in, copy->fd());
    if (auto ec = copy->close_fd(); ec && !failure) failure = CopyFailure{ec, false};
    if (failure) return unexpected(copy_error(*failure));
    for (const char* suffix : {"-wal", "-journal"}) {
        const int companion = ::open((real + suffix).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (companion < 0) continue;
        struct stat cs {};
        if (::fstat(companion, &cs) == 0 && S_ISREG(cs.st_mode)) failure = copy_to_new_file(companion, copy->path().string() + suffix);
        ::close(companion);
        if (failure) return unexpected(copy_error(*failure));
    }
    auto checked = open_database(copy->path().string());
    if (!checked) return unexpected(invalid_backup(std::move(checked).error().message));
    // Restoring a database of another shape would leave a workshop that no command can read, or
    // one whose planted triggers and views change what later commands do.
    if (auto shaped = check_workshop_schema(*checked); !shaped) return unexpected(invalid_backup(std::move(shaped).error().message));
    return std::move(copy).value();
}

// Pages are copied one for one, and a database in write-ahead-log mode takes no pages of another
// size: a backup with other pages (older databases have 1024-byte ones) is rebuilt with the live
// database's page size first. `source` is the private copy, never the user's file.
DbResult<void> match_page_size(const Database& source, const Database& live) {
    KARVELO_TRY_ASSIGN(auto live_size, live.query_int64("PRAGMA page_size"));
    KARVELO_TRY_ASSIGN(auto source_size, source.query_int64("PRAGMA page_size"));
    if (live_size == source_size) return {};
    KARVELO_TRY(source.exec("PRAGMA journal_mode = DELETE"));
    KARVELO_TRY(source.exec(fmt::format("PRAGMA page_size = {}", live_size.value_or(4096))));
    return source.exec("VACUUM");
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
    const std::filesystem::path records = state.db_path.parent_path();
    remove_abandoned_temporary_files(records);
    if (is_protected_target(target, state.db_path)) return unexpected(CommandError("invalid_path"));
    if (is_folder(target)) return unexpected(command_error_from_errno(EISDIR));
    auto file = ReplacementFile::create_beside(target, records);
    // A missing folder fails as the copy itself would; a folder that takes no new file (no
    // permission, a read-only file system) is a file error.
    if (!file) {
        if (file.error() == std::errc::no_such_file_or_directory) return unexpected(copy_not_started(file.error()));
        return unexpected(command_error_from_io(file.error()));
    }
    if (auto copied = backup_database(*state.db(), file->path().string()); !copied)
        return unexpected(command_error_from_db(std::move(copied).error()));
    if (auto ec = file->commit()) return unexpected(command_error_from_io(ec));
    return {};
}

CommandResult<void> db_restore_job(AppState& state, const std::filesystem::path& candidate,
                                   std::chrono::milliseconds busy_limit) {
    remove_abandoned_temporary_files(state.db_path.parent_path());
    KARVELO_TRY_ASSIGN(const TemporaryFile copy, checked_copy(candidate, state.db_path));

    // The connection slot is held for the whole restore, so no connect can open a session in the
    // database that is being replaced; the database lock comes second, as everywhere.
    auto connection = state.connection();
    if (connection->has_value()) return unexpected(CommandError("disconnect_first"));
    auto db = state.db();

    // The data being replaced is saved, and put in place as the safety copy, before the live
    // database is touched: every failure up to the copy of the pages leaves the live database as
    // it was, and after it the live database holds the backup, so the answer always tells which.
    // (Restoring the safety copy itself is safe: the candidate was read into the private copy.)
    const std::filesystem::path safety = safety_copy_path(state.db_path);
    if (is_folder(safety)) return unexpected(copy_not_started(std::error_code(EISDIR, std::generic_category())));
    {
        auto safety_copy = ReplacementFile::create_beside(safety, state.db_path.parent_path());
        if (!safety_copy) return unexpected(copy_not_started(safety_copy.error()));
        if (auto copied = backup_database(*db, safety_copy->path().string()); !copied)
            return unexpected(command_error_from_db(std::move(copied).error()));
        // A journal left beside an older safety copy must not be applied to the new one.
        remove_companions(safety);
        if (auto ec = safety_copy->commit()) return unexpected(copy_not_started(ec));
    }

    {
        auto source = Database::open(copy.path().string());
        if (!source) return unexpected(command_error_from_db(std::move(source).error()));
        if (auto matched = match_page_size(*source, *db); !matched)
            return unexpected(command_error_from_db(std::move(matched).error()));
        if (auto copied = copy_pages(*source, *db, busy_limit); !copied)
            return unexpected(command_error_from_db(std::move(copied).error()));
    }  // the private copy is closed here

    // Reopen so that the restored file runs with the usual pragmas, checks and migration.
    auto reopened = open_database(state.db_path.string());
    if (!reopened) return unexpected(command_error_from_db(std::move(reopened).error()));
    *db = std::move(reopened).value();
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
