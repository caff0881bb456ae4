// The database side of backup and restore: the compact copy of the live database, and the page
// copy that puts a checked backup in its place.
#pragma once

#include <chrono>
#include <string>

#include "app/database/connection.hpp"

namespace karvelo {

// A complete, compacted copy of the main database into a new file ("VACUUM INTO").
DbResult<void> backup_database(const Database& db, const std::string& target_path);

// Pages are copied one for one, and a database in write-ahead-log mode takes no pages of another
// size: a backup with other pages (older databases have 1024-byte ones) is rebuilt with the live
// database's page size first. `source` is the private copy, never the user's file.
DbResult<void> match_page_size(const Database& source, const Database& live);

// Copies every page of `source` into `target` with SQLite's online backup. Busy and locked
// answers are waited out, but only for `busy_limit` in a row.
DbResult<void> copy_pages(const Database& source, const Database& target, std::chrono::milliseconds busy_limit);

// SQLite's own words for a file that is not a database.
std::string not_a_database_text();

}  // namespace karvelo
