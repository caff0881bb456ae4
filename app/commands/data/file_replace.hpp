// Writing a file so that the old one stays whole until the new one is complete: the contents go
// to a unique temporary file in the target's folder, are flushed, and the temporary file is
// renamed over the target. A failed or abandoned write removes the temporary file.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "diag-core/expected.hpp"

namespace karvelo {

class ReplacementFile {
public:
    // Creates an empty temporary file beside `target` (only the current user can read it until
    // the commit).
    static Expected<ReplacementFile, std::error_code> create_beside(const std::filesystem::path& target);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ~ReplacementFile();  // removes the temporary file unless it was committed or kept

    // Where the contents go until the commit (another writer, such as SQLite, may fill it).
    const std::filesystem::path& path() const { return path_; }

    std::error_code write(std::string_view bytes);

    // Flushes the contents to the disk, gives the file the permissions the target has (or that a
    // new file would get) and renames it over the target.
    std::error_code commit();

    // Leaves the temporary file on disk.
    void keep() { finished_ = true; }

private:
    ReplacementFile(std::filesystem::path target, std::filesystem::path path, int fd)
        : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}
    void close_fd();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool finished_ = false;
};

// True when something other than a regular file or a folder (a device node, a named pipe, a
// socket) stands at `target`, links followed: writing a file there would replace it, and a port or
// disk node, once replaced, is gone.
bool is_special_file(const std::filesystem::path& target);

// True when `target` is the live database file or one of its "-wal" and "-shm" companions (the
// same file by device and inode, or by canonical path when either does not exist yet). Writing
// there would replace the file under the open connection, whose later writes would then go to
// an unlinked file.
bool names_live_database(const std::filesystem::path& target, const std::filesystem::path& db_path);

}  // namespace karvelo
