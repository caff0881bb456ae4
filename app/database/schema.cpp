#include "app/database/schema.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <fmt/format.h>

#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

constexpr const char* kMigration1 = R"sql(
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);

CREATE TABLE vehicles (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    vin TEXT NOT NULL DEFAULT '',
    make TEXT NOT NULL DEFAULT '',
    model TEXT NOT NULL DEFAULT '',
    generation TEXT NOT NULL DEFAULT '',
    model_year TEXT NOT NULL DEFAULT '',
    engine_code TEXT NOT NULL DEFAULT '',
    engine_type TEXT NOT NULL DEFAULT '',
    fuel_type TEXT NOT NULL DEFAULT '',
    transmission TEXT NOT NULL DEFAULT '',
    mileage INTEGER,
    registration TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    -- JSON object: field name -> source of its value ("ecu", "detected", "manual" or "imported")
    sources TEXT NOT NULL DEFAULT '{}',
    is_demo INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

CREATE TABLE sessions (
    id INTEGER PRIMARY KEY,
    vehicle_id INTEGER REFERENCES vehicles(id) ON DELETE SET NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    interface_kind TEXT NOT NULL,
    interface_name TEXT NOT NULL,
    protocol TEXT NOT NULL DEFAULT '',
    vin TEXT NOT NULL DEFAULT '',
    is_demo INTEGER NOT NULL,
    notes TEXT NOT NULL DEFAULT ''
);

CREATE TABLE ecu_inventory (
    id INTEGER PRIMARY KEY,
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    address TEXT NOT NULL,
    data TEXT NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE dtc_records (
    id INTEGER PRIMARY KEY,
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    source TEXT NOT NULL,
    ecu TEXT NOT NULL,
    code TEXT NOT NULL,
    raw TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE live_recordings (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER NOT NULL,
    data TEXT NOT NULL
);

CREATE TABLE coding_backups (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,
    vehicle_id INTEGER REFERENCES vehicles(id) ON DELETE SET NULL,
    vin TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL,
    part_number TEXT NOT NULL DEFAULT '',
    coding TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('original', 'profile')),
    name TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL,
    is_demo INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);

-- Original codings are immutable evidence.
CREATE TRIGGER coding_backups_original_no_update
BEFORE UPDATE ON coding_backups
WHEN OLD.kind = 'original'
BEGIN
    SELECT RAISE(ABORT, 'original coding backups are immutable');
END;

CREATE TRIGGER coding_backups_original_no_delete
BEFORE DELETE ON coding_backups
WHEN OLD.kind = 'original'
BEGIN
    SELECT RAISE(ABORT, 'original coding backups are immutable');
END;

CREATE TABLE coding_changes (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,
    address TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL,
    status TEXT NOT NULL,
    detail TEXT NOT NULL,
    procedure_id TEXT,
    is_demo INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE adaptation_changes (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,
    address TEXT NOT NULL,
    channel TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL,
    status TEXT NOT NULL,
    is_demo INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE service_operations (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,
    procedure_id TEXT NOT NULL,
    status TEXT NOT NULL,
    detail TEXT NOT NULL,
    is_demo INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE adapter_profiles (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    port TEXT NOT NULL DEFAULT '',
    baud INTEGER NOT NULL DEFAULT 38400,
    created_at INTEGER NOT NULL
);

CREATE TABLE diag_logs (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE CASCADE,
    level TEXT NOT NULL,
    message TEXT NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE reports (
    id INTEGER PRIMARY KEY,
    session_id INTEGER REFERENCES sessions(id) ON DELETE SET NULL,
    language TEXT NOT NULL,
    format TEXT NOT NULL,
    file_path TEXT NOT NULL,
    created_at INTEGER NOT NULL
);

CREATE TABLE imported_datasets (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    version TEXT NOT NULL,
    source TEXT NOT NULL,
    imported_at INTEGER NOT NULL
);
)sql";

// Lookups by session and by vehicle: the counts of the session list, the session detail, the
// audit trail of one session and the foreign keys' delete actions would otherwise scan the whole
// child table once per row. The session list reads the sessions newest first through their
// start-time index, so it counts for the rows it returns only, not for every session before
// sorting them; the index runs in the list's own order (start time descending, then the id
// ascending, the order in which a sort of the table gives sessions that started at the same
// time), so the list is the same with and without it. They are not part of a migration: every
// open adds the missing ones, so older files gain them without a change of version.
constexpr std::array<const char*, 13> kLookupIndexes = {
    "CREATE INDEX IF NOT EXISTS sessions_started_at ON sessions (started_at DESC, id)",
    "CREATE INDEX IF NOT EXISTS vehicles_customer_id ON vehicles (customer_id)",
    "CREATE INDEX IF NOT EXISTS sessions_vehicle_id ON sessions (vehicle_id)",
    "CREATE INDEX IF NOT EXISTS ecu_inventory_session_id ON ecu_inventory (session_id)",
    "CREATE INDEX IF NOT EXISTS dtc_records_session_id ON dtc_records (session_id)",
    "CREATE INDEX IF NOT EXISTS live_recordings_session_id ON live_recordings (session_id)",
    "CREATE INDEX IF NOT EXISTS coding_backups_session_id ON coding_backups (session_id)",
    "CREATE INDEX IF NOT EXISTS coding_backups_vehicle_id ON coding_backups (vehicle_id)",
    "CREATE INDEX IF NOT EXISTS coding_changes_session_id ON coding_changes (session_id)",
    "CREATE INDEX IF NOT EXISTS adaptation_changes_session_id ON adaptation_changes (session_id)",
    "CREATE INDEX IF NOT EXISTS service_operations_session_id ON service_operations (session_id)",
    "CREATE INDEX IF NOT EXISTS diag_logs_session_id ON diag_logs (session_id)",
    "CREATE INDEX IF NOT EXISTS reports_session_id ON reports (session_id)",
};

}  // namespace

const std::array<const char*, 1> MIGRATIONS = {kMigration1};

namespace {

DbResult<void> check_integrity(const Database& db) {
    KARVELO_TRY_ASSIGN(Statement check, db.prepare("PRAGMA quick_check"));
    KARVELO_TRY_ASSIGN(bool has_row, check.step());
    const std::string verdict = has_row ? check.column_text(0) : std::string();
    if (verdict != "ok")
        return unexpected(DbError{SQLITE_CORRUPT, fmt::format("database integrity check failed: {}", verdict)});
    return {};
}

DbResult<void> migrate(const Database& db) {
    KARVELO_TRY_ASSIGN(auto version, db.query_int64("PRAGMA user_version"));
    const std::int64_t applied = version.value_or(0);
    if (applied < 0) return {};
    for (std::size_t i = static_cast<std::size_t>(applied); i < MIGRATIONS.size(); ++i) {
        KARVELO_TRY(db.exec("BEGIN DEFERRED"));
        auto step = db.exec(MIGRATIONS[i]);
        if (step) step = db.exec(fmt::format("PRAGMA user_version={}", i + 1));
        if (step) step = db.exec("COMMIT");
        if (!step) {
            (void)db.exec("ROLLBACK");
            return step;
        }
    }
    return {};
}

// The lookup indexes, in one transaction. They only make lookups faster, so a file they cannot
// be added to (a table or column missing in a file of another version, a read-only file) opens as
// before: each index that fails is left out and the others are still made.
void add_lookup_indexes(const Database& db) {
    const bool in_transaction = db.exec("BEGIN IMMEDIATE").has_value();
    for (const char* sql : kLookupIndexes) (void)db.exec(sql);
    if (in_transaction && !db.exec("COMMIT")) (void)db.exec("ROLLBACK");
}

// The sync policy. Every commit waits until the write-ahead log holds it on disk, so a power cut
// loses nothing that was committed: customers, vehicles and sessions as they were saved, an
// original coding backup before the control unit is written, and the record of a coding write
// that was made before the command answers (a write to a car must never look as if it had not
// happened). The one exception is the audit trail that closes every diagnostic command, the live
// values' polls included: waiting for the disk there costs several times the adapter's own
// exchange, and those rows lose nothing the workshop keeps elsewhere. In write-ahead-log mode a
// commit that does not wait still leaves the file consistent after a crash or a power cut; only
// audit rows written since the last commit that waited can be lost to a power cut, and as the log
// is written in order, the next commit that waits puts them on disk too.
constexpr const char* kSyncedCommits = "PRAGMA synchronous = FULL";
constexpr const char* kUnsyncedCommits = "PRAGMA synchronous = NORMAL";

}  // namespace

UnsyncedCommits::UnsyncedCommits(const Database& db) : db_(db) { (void)db_.exec(kUnsyncedCommits); }

UnsyncedCommits::~UnsyncedCommits() { (void)db_.exec(kSyncedCommits); }

DbResult<Database> open_database(const std::string& path) {
    KARVELO_TRY_ASSIGN(Database db, Database::open(path));
    KARVELO_TRY(db.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA busy_timeout = 5000;"));
    KARVELO_TRY(db.exec(kSyncedCommits));
    KARVELO_TRY(check_integrity(db));
    KARVELO_TRY(migrate(db));
    add_lookup_indexes(db);
    return db;
}

namespace {

// A table's name and one of its columns, as the database lists them.
using TableColumn = std::pair<std::string, std::string>;

// Every column of every table and view, in the order the database lists them.
DbResult<std::vector<TableColumn>> table_columns(const Database& db) {
    KARVELO_TRY_ASSIGN(Statement columns, db.prepare(
        "SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c WHERE m.type IN ('table', 'view')"));
    std::vector<TableColumn> found;
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, columns.step());
        if (!has_row) break;
        found.emplace_back(columns.column_text(0), columns.column_text(1));
    }
    return found;
}

// SQLite finds a table whatever the letters' case, so tables are matched by their name in upper
// case; column names are matched as they are.
TableColumn match_key(const TableColumn& listed) { return {to_upper_ascii(listed.first), listed.second}; }

// The tables and columns the migrations make, read once from a database they have just made.
const DbResult<std::vector<TableColumn>>& workshop_columns() {
    static const DbResult<std::vector<TableColumn>> made = []() -> DbResult<std::vector<TableColumn>> {
        KARVELO_TRY_ASSIGN(Database db, Database::open(":memory:"));
        for (const char* migration : MIGRATIONS) KARVELO_TRY(db.exec(migration));
        return table_columns(db);
    }();
    return made;
}

}  // namespace

DbResult<void> check_workshop_schema(const Database& db) {
    const auto& expected = workshop_columns();
    if (!expected) return unexpected(expected.error());
    KARVELO_TRY_ASSIGN(std::vector<TableColumn> present, table_columns(db));
    for (TableColumn& column : present) column = match_key(column);
    std::sort(present.begin(), present.end());
    for (const auto& column : *expected) {
        if (!std::binary_search(present.begin(), present.end(), match_key(column)))
            return unexpected(DbError{SQLITE_CORRUPT, fmt::format("not a workshop database: no {}.{}", column.first, column.second)});
    }
    return {};
}

DbResult<void> backup_database(const Database& db, const std::string& target_path) {
    return db.execute("VACUUM INTO ?1", {target_path});
}

}  // namespace karvelo
