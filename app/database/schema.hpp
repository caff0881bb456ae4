// The workshop database file: opening, the integrity check, the schema version and its migration.
#pragma once

#include <array>
#include <string>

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

// Every table and column that the migrations create is in `db`: a database whose version says it
// is migrated may still have been made by another program.
DbResult<void> check_workshop_schema(const Database& db);

// A complete, compacted copy of the main database into a new file ("VACUUM INTO").
DbResult<void> backup_database(const Database& db, const std::string& target_path);

}  // namespace karvelo
