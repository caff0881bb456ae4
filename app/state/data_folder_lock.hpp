// One running program per data folder. Two runs on one workshop would each take the other's
// answered saves for their own while a restore replaced the file under both, so a run claims the
// folder before it opens the database: an exclusive lock (flock) on the file "karvelo.lock" in
// it, held while the claim lives and released by the kernel when the process ends, however it
// ends. The file itself stays; only its lock tells.
#pragma once

#include <filesystem>
#include <string>

#include "diag-core/expected.hpp"

namespace karvelo {

// Why start-up stopped: the text it stops with, and whether that is because another run holds
// the data folder; the text is then one sentence a technician can read as it is.
struct SetupFailure {
    std::string text;
    bool folder_in_use = false;
};

class DataFolderLock {
public:
    // Claims `folder` (which exists) without waiting.
    static Expected<DataFolderLock, SetupFailure> claim(const std::filesystem::path& folder);

    DataFolderLock() = default;  // claims nothing
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The sentence a second start on `folder` ends with.
std::string folder_in_use_text(const std::filesystem::path& folder);

}  // namespace karvelo
