// The workshop database file: opening, the integrity check, the schema version and its migration.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/database/connection.hpp"

namespace karvelo {

// The ordered migrations; user_version counts how many have been applied.
extern const std::array<const char*, 1> MIGRATIONS;

// Opens the file (creating it when missing), applies the connection pragmas, runs the quick
// integrity check and the pending migrations, each in its own transaction. Every commit on the
// connection waits until it is on disk, except those made under UnsyncedCommits.
DbResult<Database> open_database(const std::string& path);

// While it lives, commits on `db` are written to the write-ahead log without waiting for the disk:
// a crash of the program loses none of them and the file stays consistent, but a power cut may
// lose those made since the last commit that waited. For the audit trail of diagnostic commands
// only (see open_database for why); everything else keeps waiting.
class UnsyncedCommits {
public:
    explicit UnsyncedCommits(const Database& db);
    ~UnsyncedCommits();
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

private:
    const Database& db_;
};

// The schema of `db` is exactly what the migrations (and the lookup indexes every open adds)
// make: every table with its columns and constraints, every index, trigger and view, and the
// schema version; the error names the first difference. The statistics tables SQLite's ANALYZE
// makes are SQLite's own and not compared. A database whose version says it is
// migrated may still have been made or changed by another program, and a trigger or view it
// brings along would change what every later command does.
DbResult<void> check_workshop_schema(const Database& db);

// SQL text reduced to what SQLite reads of it, so that texts differing only in layout compare
// equal: comments dropped, white space kept as one blank, and none beside brackets, commas and
// semicolons; letters outside quotes in lower case (SQLite reads keywords and names without
// case); quoted text as written.
std::string normalised_sql(std::string_view sql);

}  // namespace karvelo
