// What a session leaves beside its rows: live-data recordings and the log of written reports.
// The caller holds the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

struct Recording {
    std::optional<std::int64_t> session_id;
    std::string_view name;
    std::int64_t started_at = 0;
    std::int64_t ended_at = 0;
    std::string_view data;  // JSON text, checked by the caller
};
// Returns the new row's id.
DbResult<std::int64_t> insert_recording(const Database& db, const Recording& recording);
// Every recording without its data, newest start first, as row objects.
DbResult<std::vector<nlohmann::json>> list_recordings(const Database& db);
// The whole row, none when there is no such recording.
DbResult<std::optional<nlohmann::json>> find_recording(const Database& db, std::int64_t id);

struct ReportEntry {
    std::optional<std::int64_t> session_id;
    std::string_view language;
    std::string_view format;
    std::string_view file_path;
};
// One reports row stamped now_ms.
DbResult<void> insert_report(const Database& db, const ReportEntry& report);
// The newest 200 reports, as row objects.
DbResult<std::vector<nlohmann::json>> list_reports(const Database& db);

}  // namespace karvelo
