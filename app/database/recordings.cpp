/*
 * Stores and reads live-data recordings and the log of written reports with plain SQL, returning
 * new ids or row objects built by query_json. An absent session_id in either record is bound
 * through sql_optional, so the row keeps no session.
 */
#include "app/database/recordings.hpp"

#include <string>

#include "app/database/row_json.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

DbResult<std::int64_t> insert_recording(const Database& db, const Recording& recording) {
    KARVELO_TRY(db.execute("INSERT INTO live_recordings (session_id, name, started_at, ended_at, data) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           {sql_optional(recording.session_id), std::string(recording.name), recording.started_at,
                            recording.ended_at, std::string(recording.data)}));
    // Read straight after the insert while the caller still holds the lock, so the id belongs to
    // this row.
    return db.last_insert_rowid();
}

DbResult<std::vector<nlohmann::json>> list_recordings(const Database& db) {
    // The data column is left out of the list, so find_recording is the only reader that returns
    // it.
    return query_json(db, "SELECT id, session_id, name, started_at, ended_at FROM live_recordings ORDER BY started_at DESC");
}

DbResult<std::optional<nlohmann::json>> find_recording(const Database& db, std::int64_t id) {
    KARVELO_TRY_ASSIGN(auto rows, query_json(db, "SELECT * FROM live_recordings WHERE id = ?", {id}));
    // id is the primary key, so there is at most one row, and a missing recording is an empty
    // optional rather than an error.
    if (rows.empty()) return std::optional<nlohmann::json>();
    return std::optional<nlohmann::json>(std::move(rows.front()));
}

DbResult<void> insert_report(const Database& db, const ReportEntry& report) {
    return db.execute(
        "INSERT INTO reports (session_id, language, format, file_path, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        {sql_optional(report.session_id), std::string(report.language), std::string(report.format),
         std::string(report.file_path), now_ms()});
}

DbResult<std::vector<nlohmann::json>> list_reports(const Database& db) {
    return query_json(db, "SELECT * FROM reports ORDER BY created_at DESC LIMIT 200");
}

}  // namespace karvelo
