/*
 * Claims a data folder for one process by taking a non-blocking exclusive flock on a lock file it
 * creates inside the folder. The open descriptor lives in a move-only DataFolderLock, and the
 * claim lasts only while that descriptor stays open. claim reports a lock held elsewhere as a
 * SetupFailure marked folder_in_use, using the sentence from folder_in_use_text. It reports any
 * other open or lock error with the OS message and error number.
 */
#include "app/state/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace karvelo {

std::string folder_in_use_text(const std::filesystem::path& folder) {
    return fmt::format("KARVELO is already running with this workshop's data folder ({}): use that one, or close it "
                       "before starting KARVELO again.",
                       folder.string());
}

Expected<DataFolderLock, SetupFailure> DataFolderLock::claim(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "karvelo.lock";
    const auto os_failure = [&](const char* what) {
        // errno is saved on the first line, before formatting runs, so the reported number is the
        // one from the failing call.
        const int error = errno;
        return SetupFailure{fmt::format("cannot {} {}: {} (os error {})", what, path.string(), std::strerror(error), error)};
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return unexpected(os_failure("open"));
    // The lock is wrapped before flock, so every failing return below closes the descriptor.
    DataFolderLock lock(fd);
    int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR) locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0) {
        // EWOULDBLOCK means another open description holds the lock, so the folder is in use.
        if (errno == EWOULDBLOCK) return unexpected(SetupFailure{folder_in_use_text(folder), true});
        return unexpected(os_failure("lock"));
    }
    return lock;
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor gives up any claim this object held before taking the
        // other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace karvelo
