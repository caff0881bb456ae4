// Coding backups and coding changes: the original of every coding read from a unit, the profiles
// the user saves, and the record of every coding write. The caller holds the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

// The session's 'original' backup of `coding` for `address`: the id of the one already stored, or
// of a new row (stamped now_ms) that takes the session's vehicle and VIN. A failed lookup is no
// reason to refuse the backup: the insert then decides. A session that has no row is an error.
DbResult<std::int64_t> find_or_insert_original_backup(const Database& db, std::int64_t session_id,
                                                      std::string_view address, std::string_view part_number,
                                                      std::string_view coding, bool is_demo);

// A 'profile' backup saved by the user ('user' source), stamped now_ms; returns its id.
struct ProfileBackup {
    std::string_view address;
    std::string_view part_number;
    std::string_view coding;
    std::string_view name;
    bool is_demo = false;
};
DbResult<std::int64_t> insert_profile_backup(const Database& db, const ProfileBackup& backup);

// Deletes the backup row; the immutability trigger refuses originals.
DbResult<void> delete_coding_backup(const Database& db, std::int64_t id);
// The refusal of that trigger, told apart from every other failure of a delete.
bool refused_as_immutable(const DbError& error);

// Every backup, newest first, as row objects.
DbResult<std::vector<nlohmann::json>> list_coding_backups(const Database& db);

// One coding_changes row, stamped now_ms.
struct CodingChange {
    std::int64_t session_id = 0;
    std::string_view address;
    std::string_view before;
    std::string_view after;
    std::string_view status;
    std::string_view detail;
    std::optional<std::string_view> procedure_id;
    bool is_demo = false;
};
DbResult<void> insert_coding_change(const Database& db, const CodingChange& change);

}  // namespace karvelo
