/*
 * Stores, removes and lists the saved adapter profiles, and lists imported datasets, each as one
 * SQL statement on the caller's connection.
 */
#include "app/database/adapter_profiles.hpp"

#include <string>

#include "app/database/row_json.hpp"
#include "diag-core/clock.hpp"

namespace karvelo {

DbResult<std::int64_t> insert_adapter_profile(const Database& db, const AdapterProfile& profile) {
    // The views are copied into strings for binding, and created_at is stamped with now_ms.
    KARVELO_TRY(db.execute(
        "INSERT INTO adapter_profiles (name, kind, port, baud, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        {std::string(profile.name), std::string(profile.kind), std::string(profile.port), profile.baud, now_ms()}));
    return db.last_insert_rowid();
}

DbResult<void> delete_adapter_profile(const Database& db, std::int64_t id) {
    // An id that matches no row deletes nothing and is not an error.
    return db.execute("DELETE FROM adapter_profiles WHERE id = ?", {id});
}

DbResult<std::vector<nlohmann::json>> list_adapter_profiles(const Database& db) {
    return query_json(db, "SELECT * FROM adapter_profiles ORDER BY name");
}

DbResult<std::vector<nlohmann::json>> list_imported_datasets(const Database& db) {
    return query_json(db, "SELECT * FROM imported_datasets ORDER BY imported_at DESC");
}

}  // namespace karvelo
