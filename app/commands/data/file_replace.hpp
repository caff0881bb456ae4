// Writing a file so that the old one stays whole until the new one is complete: the contents go
// to a unique temporary file in the target's folder, are flushed, and the temporary file is
// renamed over the target. A failed or abandoned write removes the temporary file, and one left
// by a killed run is removed by the next (see temporary_files.hpp).
//
// Every file the program writes for the user (backups, data exports, exported files) goes this
// way, so one rule holds for a symbolic link at the target: the link itself is replaced by the
// new file, and the file it pointed to is never written.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/state/temporary_files.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

class ReplacementFile {
public:
    // Creates an empty temporary file beside `target` (only the current user can read it until
    // the commit), recorded in the data folder `records` while it exists.
    static Expected<ReplacementFile, std::error_code> create_beside(const std::filesystem::path& target,
                                                                    const std::filesystem::path& records);

    // The temporary file is removed when the last owner goes, unless it was committed.
    ReplacementFile(ReplacementFile&& other) noexcept = default;
    ReplacementFile& operator=(ReplacementFile&&) = delete;

    // Where the contents go until the commit (another writer, such as SQLite, may fill it).
    const std::filesystem::path& path() const { return file_.path(); }

    std::error_code write(std::string_view bytes);

    // Flushes the contents to the disk, gives the file the permissions the target has (or that a
    // new file would get) and renames it over the target, a link there included.
    std::error_code commit();

private:
    ReplacementFile(std::filesystem::path target, TemporaryFile file) : target_(std::move(target)), file_(std::move(file)) {}

    std::filesystem::path target_;
    TemporaryFile file_;
};

// True when no file may be written at `target`, which a backup or an export then refuses as an
// invalid path:
// - the live database file or one of its "-wal" and "-shm" companions (the same file by device
//   and inode, or by canonical path when either does not exist yet): replacing it would leave the
//   open connection writing to an unlinked file;
// - something other than a regular file or a folder (a device node, a named pipe, a socket): a
//   port or disk node, once replaced, is gone.
// Both are looked at through a link too: a link to them at the target is most likely a mistake.
bool is_protected_target(const std::filesystem::path& target, const std::filesystem::path& db_path);

}  // namespace karvelo
