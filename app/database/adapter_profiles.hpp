// The workshop's saved adapter profiles and the list of imported datasets. The caller holds the
// database lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

struct AdapterProfile {
    std::string_view name;
    std::string_view kind;
    std::string_view port;
    std::int64_t baud = 0;
};
// One row stamped now_ms; returns its id.
DbResult<std::int64_t> insert_adapter_profile(const Database& db, const AdapterProfile& profile);
DbResult<void> delete_adapter_profile(const Database& db, std::int64_t id);
// Every profile by name, as row objects.
DbResult<std::vector<nlohmann::json>> list_adapter_profiles(const Database& db);

// Every imported dataset, newest first, as row objects.
DbResult<std::vector<nlohmann::json>> list_imported_datasets(const Database& db);

}  // namespace karvelo
