// The settings store: key/value texts in the `settings` table under a fixed list of keys.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

// The keys settings_set accepts, matched byte for byte.
inline constexpr std::array<std::string_view, 19> ALLOWED_SETTINGS = {
    "language",       "theme",           "units.temperature", "units.distance", "adapter.kind",
    "adapter.port",   "adapter.baud",    "adapter.timeout_ms", "live.refresh_ms", "report.language",
    "workshop.name",  "workshop.address", "workshop.phone",   "workshop.logo",  "report.footer",
    "current_vehicle_id", "onboarding.done", "live.favorites", "live.groups",
};

// The largest value stored, in bytes of UTF-8 (the workshop logo is a data URL).
inline constexpr std::size_t kMaxSettingValueBytes = 524288;

bool is_allowed_setting(std::string_view key);

// Upserts one row; checks neither the key nor the value.
DbResult<void> put_setting(const Database& db, std::string_view key, std::string_view value);

// Every stored row as one object, key to value text (keys in byte order). A value stored as
// anything but text fails the whole read.
DbResult<nlohmann::json> settings_map(const Database& db);

}  // namespace karvelo
