// settings_get and settings_set: the key is checked against the fixed list before the size of
// the value, and both before the database lock.
#include "app/database/settings.hpp"

#include "app/commands/registry.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

void register_settings_commands(CommandTable& table) {
    table.add_immediate("settings_get", [](AppState& state, Args&) -> Reply {
        return from_db(settings_map(*state.db()));
    });

    table.add_immediate("settings_set", [](AppState& state, Args& args) -> Reply {
        const std::string key = args.text("key");
        const std::string value = args.text("value");
        if (args.failed()) return *args.rejection();
        if (!is_allowed_setting(key)) return CommandError("invalid_setting");
        if (value.size() > kMaxSettingValueBytes) return CommandError("value_too_large");
        return from_db(put_setting(*state.db(), key, value));
    });
}

}  // namespace karvelo
