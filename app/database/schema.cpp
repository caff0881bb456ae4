#include "app/database/schema.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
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

// One column of a table as "PRAGMA table_xinfo" lists it.
struct SchemaColumn {
    std::string name;
    std::string type;
    std::int64_t not_null = 0;
    std::optional<std::string> default_value;
    std::int64_t primary_key = 0;
    std::int64_t hidden = 0;
    bool operator==(const SchemaColumn&) const = default;
};

// One entry of the schema: a table, index, view or trigger, with its SQL text as read
// (normalised), and a table's columns, which name what sets two tables of one name apart.
struct SchemaObject {
    std::string type;
    std::string name;
    std::string table;
    std::string sql;
    std::vector<SchemaColumn> columns;
};

// The database's whole schema.
struct Schema {
    std::int64_t version = 0;
    std::vector<SchemaObject> objects;
};

// Characters that never join their neighbours into another token, so a blank beside them
// changes nothing.
bool is_separator(char c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

}  // namespace

std::string normalised_sql(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    bool blank = false;  // white space or a comment since the last character written
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (is_ascii_space(c)) {
            blank = true;
            ++i;
            continue;
        }
        if (sql.compare(i, 2, "--") == 0) {
            const std::size_t eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol;
            blank = true;
            continue;
        }
        if (sql.compare(i, 2, "/*") == 0) {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
            blank = true;
            continue;
        }
        if (blank && !out.empty() && !is_separator(out.back()) && !is_separator(c)) out += ' ';
        blank = false;
        const char close = c == '[' ? ']' : c;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // Quoted text as written, up to its closing quote (a doubled quote reads as two
            // quoted pieces side by side, which keeps it as written too).
            const std::size_t end = sql.find(close, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop;
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        ++i;
    }
    return out;
}

namespace {

DbResult<std::vector<SchemaColumn>> table_columns(const Database& db, const std::string& table) {
    KARVELO_TRY_ASSIGN(Statement columns, db.prepare(
        "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)"));
    KARVELO_TRY(columns.bind_all({table}));
    std::vector<SchemaColumn> found;
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, columns.step());
        if (!has_row) break;
        found.push_back({columns.column_text(0), columns.column_text(1), columns.column_int64(2),
                         columns.column_is_null(3) ? std::nullopt : std::optional(columns.column_text(3)),
                         columns.column_int64(4), columns.column_int64(5)});
    }
    return found;
}

// The statistics tables that ANALYZE makes, each with the one definition SQLite writes for it
// (older versions made the second and third). They are SQLite's own, not the workshop's: they
// hold only what the query planner reads, take no trigger, and a workshop a technician analysed
// has them. A table of such a name with any other definition is not SQLite's and stays in.
bool is_sqlite_statistics(const SchemaObject& object) {
    struct Statistics {
        std::string_view name;
        std::string_view sql;
    };
    static constexpr Statistics kStatistics[] = {
        {"sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
        {"sqlite_stat2", "CREATE TABLE sqlite_stat2(tbl,idx,sampleno,sample)"},
        {"sqlite_stat3", "CREATE TABLE sqlite_stat3(tbl,idx,neq,nlt,ndlt,sample)"},
        {"sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
    };
    if (object.type != "table" || object.table != object.name) return false;
    return std::any_of(std::begin(kStatistics), std::end(kStatistics), [&](const Statistics& own) {
        return object.name == own.name && object.sql == normalised_sql(own.sql);
    });
}

DbResult<Schema> read_schema(const Database& db) {
    Schema schema;
    KARVELO_TRY_ASSIGN(auto version, db.query_int64("PRAGMA user_version"));
    schema.version = version.value_or(0);
    KARVELO_TRY_ASSIGN(Statement objects, db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, objects.step());
        if (!has_row) break;
        SchemaObject object{objects.column_text(0), objects.column_text(1), objects.column_text(2),
                            normalised_sql(objects.column_text(3)), {}};
        if (!is_sqlite_statistics(object)) schema.objects.push_back(std::move(object));
    }
    for (SchemaObject& object : schema.objects) {
        if (object.type != "table") continue;
        KARVELO_TRY_ASSIGN(object.columns, table_columns(db, object.name));
    }
    return schema;
}

// The schema that the migrations make, read once per run from an empty database they have just
// brought up to date, exactly as a restore's candidate is.
const DbResult<Schema>& workshop_schema() {
    static const DbResult<Schema> made = []() -> DbResult<Schema> {
        KARVELO_TRY_ASSIGN(Database db, open_database(":memory:"));
        return read_schema(db);
    }();
    return made;
}

// Triggers have names of their own; tables, indexes and views share theirs. SQLite reads names
// without case.
bool same_namespace(const SchemaObject& a, const SchemaObject& b) {
    return (a.type == "trigger") == (b.type == "trigger") && equals_ignoring_ascii_case(a.name, b.name);
}

// What tells two tables of the same name apart, as far as their columns show it.
std::string column_difference(const std::string& table, const std::vector<SchemaColumn>& expected,
                              const std::vector<SchemaColumn>& present) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i >= present.size()) return fmt::format("no column {}.{}", table, expected[i].name);
        if (present[i].name != expected[i].name) {
            const bool elsewhere = std::any_of(present.begin(), present.end(),
                                               [&](const SchemaColumn& c) { return c.name == expected[i].name; });
            if (!elsewhere) return fmt::format("no column {}.{}", table, expected[i].name);
            return fmt::format("column {}.{} is not where it belongs", table, expected[i].name);
        }
        if (present[i] != expected[i]) return fmt::format("column {}.{} differs", table, expected[i].name);
    }
    if (present.size() > expected.size()) return fmt::format("unexpected column {}.{}", table, present[expected.size()].name);
    return fmt::format("table {} differs", table);
}

// The first way in which `present` is not the schema `expected`, or nothing.
std::optional<std::string> first_difference(const Schema& expected, const Schema& present) {
    for (const SchemaObject& want : expected.objects) {
        const auto found = std::find_if(present.objects.begin(), present.objects.end(),
                                        [&](const SchemaObject& o) { return same_namespace(o, want); });
        if (found == present.objects.end()) return fmt::format("no {} {}", want.type, want.name);
        if (found->type != want.type) return fmt::format("{} is a {}, not a {}", want.name, found->type, want.type);
        if (found->sql == want.sql && equals_ignoring_ascii_case(found->table, want.table)) continue;
        if (want.type != "table") return fmt::format("{} {} differs", want.type, want.name);
        return column_difference(want.name, want.columns, found->columns);
    }
    for (const SchemaObject& have : present.objects) {
        const bool known = std::any_of(expected.objects.begin(), expected.objects.end(),
                                       [&](const SchemaObject& o) { return same_namespace(o, have); });
        if (!known) return fmt::format("unexpected {} {}", have.type, have.name);
    }
    if (present.version != expected.version)
        return fmt::format("schema version {}, not {}", present.version, expected.version);
    return std::nullopt;
}

}  // namespace

DbResult<void> check_workshop_schema(const Database& db) {
    const auto& expected = workshop_schema();
    if (!expected) return unexpected(expected.error());
    KARVELO_TRY_ASSIGN(Schema present, read_schema(db));
    if (auto difference = first_difference(*expected, present))
        return unexpected(DbError{SQLITE_CORRUPT, "not a workshop database: " + *difference});
    return {};
}

}  // namespace karvelo
