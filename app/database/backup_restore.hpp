// The database side of backup and restore: the compact copy of the live database, and the page
// copy that puts a checked backup in its place.
#pragma once

#include <chrono>
#include <string>

#include "app/database/connection.hpp"

struct sqlite3_backup;

namespace karvelo {

// A complete, compacted copy of the main database into a new file ("VACUUM INTO").
DbResult<void> backup_database(const Database& db, const std::string& target_path);

// Pages are copied one for one, and a database in write-ahead-log mode takes no pages of another
// size: a backup with other pages (older databases have 1024-byte ones) is rebuilt with the live
// database's page size first. `source` is the private copy, never the user's file.
DbResult<void> match_page_size(const Database& source, const Database& live);

// Every page of `source` copied into `target` with SQLite's online backup, in two parts: lock()
// takes the target's write lock and writes nothing, run() copies the pages and ends with the
// lock released. In between no other connection, of this process or another, can write to the
// target: a writer there waits (its busy time-out) and writes after the copy. Readers on other
// connections still see the target as it was until run() is complete (the live database is in
// write-ahead-log mode), which is how the data being replaced is saved first. Busy and locked
// answers are waited out, but only for `busy_limit` in a row. A copy that is not complete when
// the object goes is rolled back, leaving the target as it was.
//
// The two connections are left to the copy while it lives: their own busy time-outs are off (the
// copy does the waiting) and come back afterwards.
class PageCopy {
public:
    PageCopy(const Database& source, const Database& target, std::chrono::milliseconds busy_limit);
    ~PageCopy();
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;

    DbResult<void> lock();
    // Takes the lock first when lock() was not called.
    DbResult<void> run();

private:
    // Steps of `pages` pages until one answers neither busy nor locked; with `to_end`, until the
    // copy is complete.
    DbResult<void> step(int pages, bool to_end);
    DbResult<void> finish(int failure);

    const Database& source_;
    const Database& target_;
    std::chrono::milliseconds busy_limit_;
    sqlite3_backup* backup_;
    bool complete_ = false;
    DbError error_;  // why the copy stopped or never started
};

// The whole copy at once, for callers with nothing to do while the target is held.
DbResult<void> copy_pages(const Database& source, const Database& target, std::chrono::milliseconds busy_limit);

// SQLite's own words for a file that is not a database.
std::string not_a_database_text();

}  // namespace karvelo
