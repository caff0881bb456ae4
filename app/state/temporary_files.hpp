// The hidden temporary files that backups, restores and file writes make while they work, and
// the removal of those that a killed run of the program left behind.
//
// Each temporary file is named in a small record in the data folder before it is created, and
// the record goes only after the file is gone (or has been renamed into place). The run that
// owns a record holds an advisory lock on it, which the kernel releases when that process ends,
// however it ends. A record whose lock can be taken therefore belongs to a run that is over, and
// the files it names are leftovers; a record still locked belongs to a run that is working right
// now, whose files are left alone. A target's folder is never scanned: only files named in a
// record, with a name this program gives its temporary files, are ever removed.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "diag-core/expected.hpp"

namespace karvelo {

enum class TemporaryKind {
    Write,    // a file being written beside its target, renamed over it when complete
    Restore,  // a restore candidate's private copy, checked and read in the data folder
};

class TemporaryFile {
public:
    // Names a new file in a new record in `records` (the data folder), then creates the file,
    // empty and readable by the current user only, in `folder`.
    static Expected<TemporaryFile, std::error_code> create(const std::filesystem::path& folder, TemporaryKind kind,
                                                           const std::filesystem::path& records);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    // Removes the file with the companions SQLite may have left beside it, then its record.
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    // Open for reading and writing until close_fd(), which tells whether the last writes failed.
    int fd() const { return fd_; }
    std::error_code close_fd();

    // The file was renamed into place: only its record goes.
    void release();

private:
    TemporaryFile(std::filesystem::path path, int fd, std::filesystem::path record, int record_fd)
        : path_(std::move(path)), fd_(fd), record_(std::move(record)), record_fd_(record_fd) {}
    void drop_record();

    std::filesystem::path path_;
    int fd_ = -1;
    std::filesystem::path record_;
    int record_fd_ = -1;
    bool released_ = false;
};

// Writes all of `bytes` to the open file `fd`, going on after an interrupted write; every writer
// of these files (records, replacement files, restore copies) goes through it.
std::error_code write_all(int fd, std::string_view bytes);

// Removes every temporary file named in a record in `records` whose run has ended, with its
// companions and the record itself. Records of runs still working are left as they are.
void remove_abandoned_temporary_files(const std::filesystem::path& records);

}  // namespace karvelo
