/*
 * Writes and reads the coding_backups and coding_changes tables on the caller's connection. An
 * original is looked up by session, address and coding before one is inserted, so reading the same
 * coding again returns the stored id. Profiles are stored without a session, and a failed delete
 * can be tested with refused_as_immutable.
 */
#include "app/database/coding_backups.hpp"

#include <sqlite3.h>

#include "app/database/row_json.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

namespace {

// An absent text binds as SQL NULL, not as an empty string.
SqlValue optional_text(std::optional<std::string_view> text) {
    return text ? SqlValue(std::string(*text)) : SqlValue(nullptr);
}

}  // namespace

DbResult<std::int64_t> find_or_insert_original_backup(const Database& db, std::int64_t session_id,
                                                      std::string_view address, std::string_view part_number,
                                                      std::string_view coding, bool is_demo) {
    // Only a successful lookup that found a non-null id returns early; a failed query or no row
    // falls through to the insert.
    if (auto existing = db.query_int64(
            "SELECT id FROM coding_backups WHERE session_id = ?1 AND address = ?2 AND coding = ?3 AND kind = 'original'",
            {session_id, std::string(address), std::string(coding)});
        existing && *existing)
        return **existing;

    KARVELO_TRY_ASSIGN(Statement session, db.prepare("SELECT vehicle_id, vin FROM sessions WHERE id = ?"));
    KARVELO_TRY(session.bind_all({session_id}));
    KARVELO_TRY_ASSIGN(const bool found, session.step());
    if (!found) return unexpected(DbError{0, "session row not found"});
    // NULL columns of the session stay NULL in the backup instead of turning into 0 or an empty
    // string.
    const SqlValue vehicle_id = session.column_is_null(0) ? SqlValue(nullptr) : SqlValue(session.column_int64(0));
    const SqlValue vin = session.column_is_null(1) ? SqlValue(nullptr) : SqlValue(session.column_text(1));

    // kind, name and source are fixed in the SQL text, so eight values fill the eight
    // placeholders, with is_demo bound as integer 0 or 1.
    KARVELO_TRY(db.execute(
        "INSERT INTO coding_backups (session_id, vehicle_id, vin, address, part_number, coding, kind, name, source, "
        "is_demo, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'original', '', 'read_from_ecu', ?7, ?8)",
        {session_id, vehicle_id, vin, std::string(address), std::string(part_number), std::string(coding),
         std::int64_t{is_demo ? 1 : 0}, now_ms()}));
    return db.last_insert_rowid();
}

DbResult<std::int64_t> insert_profile_backup(const Database& db, const ProfileBackup& backup) {
    // The session, vehicle and VIN columns are left out of a profile's insert.
    KARVELO_TRY(db.execute("INSERT INTO coding_backups (address, part_number, coding, kind, name, source, is_demo, "
                           "created_at) VALUES (?1, ?2, ?3, 'profile', ?4, 'user', ?5, ?6)",
                           {std::string(backup.address), std::string(backup.part_number), std::string(backup.coding),
                            std::string(backup.name), std::int64_t{backup.is_demo ? 1 : 0}, now_ms()}));
    return db.last_insert_rowid();
}

DbResult<void> delete_coding_backup(const Database& db, std::int64_t id) {
    return db.execute("DELETE FROM coding_backups WHERE id = ?", {id});
}

bool refused_as_immutable(const DbError& error) {
    // Both the extended code and the exact message must match, so any other constraint failure, or
    // a trigger raising other words, counts as an ordinary failure.
    return error.code == SQLITE_CONSTRAINT_TRIGGER && error.message == "original coding backups are immutable";
}

DbResult<std::vector<nlohmann::json>> list_coding_backups(const Database& db) {
    return query_json(db, "SELECT * FROM coding_backups ORDER BY created_at DESC");
}

DbResult<void> insert_coding_change(const Database& db, const CodingChange& change) {
    return db.execute(
        "INSERT INTO coding_changes (session_id, address, before, after, status, detail, procedure_id, is_demo, "
        "created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
        {change.session_id, std::string(change.address), std::string(change.before), std::string(change.after),
         std::string(change.status), std::string(change.detail), optional_text(change.procedure_id),
         std::int64_t{change.is_demo ? 1 : 0}, now_ms()});
}

}  // namespace karvelo
