#include "app/commands/data/backup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>

#include "app/commands/registry.hpp"
#include "app/commands/data/file_replace.hpp"
#include "app/commands/table.hpp"
#include "app/database/backup_restore.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "app/state/temporary_files.hpp"

namespace karvelo {

namespace {

CommandError invalid_backup(std::string message) { return CommandError::with_message("invalid_backup", std::move(message)); }

// A database copy that could not even begin (no temporary file beside the target) fails as the
// copy itself would.
CommandError copy_not_started(std::error_code ec) {
    return CommandError::with_message("database_error", CommandError(ec).message);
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
    CommandError error = CommandError(failure.error);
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
    if (!resolved) return unexpected(invalid_backup(CommandError::from_errno(errno).message));
    const std::string real = resolved.get();
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return unexpected(invalid_backup(CommandError::from_errno(errno).message));
    if (!S_ISREG(st.st_mode)) return unexpected(invalid_backup("not a regular file"));
    const int in = ::open(real.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return unexpected(invalid_backup(CommandError::from_errno(errno).message));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    // The path may have been replaced between the two looks.
    if (::fstat(in, &st) != 0) return unexpected(invalid_backup(CommandError::from_errno(errno).message));
    if (!S_ISREG(st.st_mode)) return unexpected(invalid_backup("not a regular file"));
    if (st.st_size == 0) return unexpected(invalid_backup(not_a_database_text()));

    const std::filesystem::path folder = db_path.parent_path();
    KARVELO_TRY_ASSIGN(auto copy, TemporaryFile::create(folder, TemporaryKind::Restore, folder));
    auto failure = copy_bytes(in, copy.fd());
    if (auto ec = copy.close_fd(); ec && !failure) failure = CopyFailure{ec, false};
    if (failure) return unexpected(copy_error(*failure));
    for (const char* suffix : {"-wal", "-journal"}) {
        const int companion = ::open((real + suffix).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (companion < 0) continue;
        struct stat cs {};
        if (::fstat(companion, &cs) == 0 && S_ISREG(cs.st_mode)) failure = copy_to_new_file(companion, copy.path().string() + suffix);
        ::close(companion);
        if (failure) return unexpected(copy_error(*failure));
    }
    auto checked = open_database(copy.path().string());
    if (!checked) return unexpected(invalid_backup(std::move(checked).error().message));
    // Restoring a database of another shape would leave a workshop that no command can read, or
    // one whose planted triggers and views change what later commands do.
    if (auto shaped = check_workshop_schema(*checked); !shaped) return unexpected(invalid_backup(std::move(shaped).error().message));
    return copy;
}

// A folder (not a link to one) stands at the path: a file can never be renamed over it.
bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_companions(const std::filesystem::path& database) {
    for (const char* suffix : {"-wal", "-shm"}) ::unlink((database.string() + suffix).c_str());
}

// The live database as it is, read through a connection of its own (the live one holds the write
// lock), compacted into the safety copy. A failure leaves the live database untouched.
CommandResult<void> save_safety_copy(const std::filesystem::path& db_path, const std::filesystem::path& safety) {
    auto file = ReplacementFile::create_beside(safety, db_path.parent_path());
    if (!file) return unexpected(copy_not_started(file.error()));
    KARVELO_TRY_ASSIGN(const Database reader, Database::open(db_path.string()));
    KARVELO_TRY(backup_database(reader, file->path().string()));
    // A journal left beside an older safety copy must not be applied to the new one.
    remove_companions(safety);
    if (auto ec = file->commit()) return unexpected(copy_not_started(ec));
    return {};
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
    if (is_folder(target)) return unexpected(CommandError::from_errno(EISDIR));
    auto file = ReplacementFile::create_beside(target, records);
    // A missing folder fails as the copy itself would; a folder that takes no new file (no
    // permission, a read-only file system) is a file error.
    if (!file) {
        if (file.error() == std::errc::no_such_file_or_directory) return unexpected(copy_not_started(file.error()));
        return unexpected(CommandError(file.error()));
    }
    KARVELO_TRY(backup_database(*state.db(), file->path().string()));
    if (auto ec = file->commit()) return unexpected(CommandError(ec));
    return {};
}

CommandResult<void> db_restore_job(AppState& state, const std::filesystem::path& candidate,
                                   std::chrono::milliseconds busy_limit, const std::function<void()>& before_copy) {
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
        KARVELO_TRY_ASSIGN(auto source, Database::open(copy.path().string()));
        KARVELO_TRY(match_page_size(source, *db));
        // The live database's write lock is taken before the safety copy and held until the
        // restored pages are in: a save on another connection (a tool, another program) either
        // came before and is in the safety copy, or waits and goes into the restored workshop.
        PageCopy pages(source, *db, busy_limit);
        KARVELO_TRY(pages.lock());
        KARVELO_TRY(save_safety_copy(state.db_path, safety));
        if (before_copy) before_copy();
        KARVELO_TRY(pages.run());
    }  // the private copy is closed here

    // Reopen so that the restored file runs with the usual pragmas, checks and migration.
    KARVELO_TRY_ASSIGN(auto reopened, open_database(state.db_path.string()));
    *db = std::move(reopened);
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
