/*
 * Makes backups with VACUUM INTO and restores them through SQLite's online backup API.
 * match_page_size first rebuilds a copy whose page size differs from the live database's. PageCopy
 * then holds the target with lock() and copies every page with run(), both through step(), which
 * waits out busy and locked answers. finish() closes the backup handle once and keeps the error
 * that later calls return.
 */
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
    // SQLite does not change the page size of a database in write-ahead-log mode, so the journal
    // mode is switched first and VACUUM then rewrites the file at the new size.
    KARVELO_TRY(source.exec("PRAGMA journal_mode = DELETE"));
    KARVELO_TRY(source.exec(fmt::format("PRAGMA page_size = {}", live_size.value_or(4096))));
    return source.exec("VACUUM");
}

PageCopy::PageCopy(const Database& source, const Database& target, std::chrono::milliseconds busy_limit)
    : source_(source), target_(target), busy_limit_(busy_limit) {
    // SQLite's own busy wait inside each step would stretch the limit by its time-out per step.
    sqlite3_busy_timeout(target_.raw(), 0);
    sqlite3_busy_timeout(source_.raw(), 0);
    backup_ = sqlite3_backup_init(target_.raw(), "main", source_.raw(), "main");
    if (!backup_) error_ = target_.last_error(sqlite3_extended_errcode(target_.raw()));
}

PageCopy::~PageCopy() {
    if (backup_) sqlite3_backup_finish(backup_);  // rolls back an unfinished copy
    sqlite3_busy_timeout(target_.raw(), static_cast<int>(kBusyTimeout.count()));
    sqlite3_busy_timeout(source_.raw(), static_cast<int>(kBusyTimeout.count()));
}

DbResult<void> PageCopy::lock() { return step(0, false); }

DbResult<void> PageCopy::run() { return step(kPagesPerStep, true); }

DbResult<void> PageCopy::step(int pages, bool to_end) {
    if (complete_) return {};
    if (!backup_) return unexpected(error_);
    // Set at the first busy answer in a row and cleared by every step that makes progress, so
    // busy_limit_ counts only consecutive waiting.
    std::optional<std::chrono::steady_clock::time_point> busy_since;
    for (;;) {
        // A step of no pages takes the locks and copies nothing.
        const int rc = sqlite3_backup_step(backup_, pages);
        if (rc == SQLITE_DONE) return finish(SQLITE_OK);
        if (rc == SQLITE_OK) {
            if (!to_end) return {};
            busy_since.reset();
            continue;
        }
        // With extended result codes on, the low byte is the primary code, so every busy or locked
        // variant is waited out like plain busy or locked.
        const int primary = rc & 0xFF;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) return finish(rc);
        const auto now = std::chrono::steady_clock::now();
        if (!busy_since) busy_since = now;
        else if (now - *busy_since >= busy_limit_) return finish(rc);
        std::this_thread::sleep_for(kBusyPause);
    }
}

DbResult<void> PageCopy::finish(int failure) {
    const int finished = sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    // A clean end still reports what sqlite3_backup_finish returned; backup_ is cleared first so
    // the destructor does not finish the handle a second time.
    if (failure == SQLITE_OK) failure = finished;
    if (failure != SQLITE_OK) {
        error_ = DbError{failure, sqlite3_errstr(failure)};
        return unexpected(error_);
    }
    complete_ = true;
    return {};
}

DbResult<void> copy_pages(const Database& source, const Database& target, std::chrono::milliseconds busy_limit) {
    return PageCopy(source, target, busy_limit).run();
}

std::string not_a_database_text() { return sqlite3_errstr(SQLITE_NOTADB); }

}  // namespace karvelo
