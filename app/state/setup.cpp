#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "app/state/temporary_files.hpp"

namespace karvelo {

Expected<std::filesystem::path, std::string> app_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return unexpected(std::string("no home folder: HOME is not set to an absolute path"));
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / kApplicationIdentifier;
}

Expected<std::shared_ptr<AppState>, SetupFailure> setup_application() {
    const auto folder = app_data_dir();
    if (!folder) return unexpected(SetupFailure{folder.error()});
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return unexpected(SetupFailure{fmt::format("{} (os error {})", ec.message(), ec.value())});
    // Before anything in the folder is touched: the files there may be another run's.
    KARVELO_TRY_ASSIGN(DataFolderLock claim, DataFolderLock::claim(*folder));
    // A run killed in a backup, a restore or a file write left its temporary files behind.
    remove_abandoned_temporary_files(*folder);
    const std::filesystem::path db_path = *folder / "karvelo.sqlite";
    auto db = open_database(db_path.string());
    if (!db) return unexpected(SetupFailure{fmt::format("cannot open database {}: {}", db_path.string(), db.error().message)});
    auto procedures = load_procedures();
    if (!procedures) return unexpected(SetupFailure{fmt::format("procedure catalogue: {}", procedures.error().display())});
    return std::make_shared<AppState>(db_path, std::move(db).value(), std::move(procedures).value(), std::move(claim));
}

}  // namespace karvelo
