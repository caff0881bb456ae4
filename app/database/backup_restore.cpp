#include "app/database/backup_restore.hpp"

#include <optional>
#include <thread>

#include <sqlite3.h>

#include <fmt/format.h>

namespace karvelo {

namespace {

constexpr int kPagesPerStep = 256;
constexpr std::chrono::milliseconds kBusyPause{5};

}  // namespace

DbResult<void> backup_database(const Database& db, const std::string& target_path) {
    return db.execute("VACUUM INTO ?1", {target_path});
}

DbResult<void> match_page_size(const Database& source, const Database& live) {
    KARVELO_TRY_ASSIGN(auto live_size, live.query_int64("PRAGMA page_size"));
    KARVELO_TRY_ASSIGN(auto source_size, source.query_int64("PRAGMA page_size"));
    if (live_size == source_size) return {};
    KARVELO_TRY(source.exec("PRAGMA journal_mode = DELETE"));
    KARVELO_TRY(source.exec(fmt::format("PRAGMA page_size = {}", live_size.value_or(4096))));
    return source.exec("VACUUM");
}

DbResult<void> copy_pages(const Database& source, const Database& target, std::chrono::milliseconds busy_limit) {
    // The loop below does the waiting: SQLite's own busy wait inside each step would stretch the
    // limit by its time-out per step. The live connection gets its time-out back afterwards.
    struct BusyWaitOff {
        const Database& db;
        explicit BusyWaitOff(const Database& d) : db(d) { sqlite3_busy_timeout(db.raw(), 0); }
        ~BusyWaitOff() { sqlite3_busy_timeout(db.raw(), static_cast<int>(kBusyTimeout.count())); }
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

std::string not_a_database_text() { return sqlite3_errstr(SQLITE_NOTADB); }

}  // namespace karvelo
