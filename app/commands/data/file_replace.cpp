#include "app/commands/data/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace karvelo {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// The process's file-creation mask, read without changing it (umask() would race with other
// threads creating files).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 022;
}

// The permissions the target keeps: those of the file already there, else (nothing there, or a
// link, which the new file replaces) those a newly created file would get.
mode_t target_mode(const std::filesystem::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~current_umask();
}

std::error_code sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    const std::error_code ec = ::fsync(fd) == 0 ? std::error_code() : last_error();
    ::close(fd);
    return ec;
}

}  // namespace

Expected<ReplacementFile, std::error_code> ReplacementFile::create_beside(const std::filesystem::path& target,
                                                                         const std::filesystem::path& records) {
    KARVELO_TRY_ASSIGN(TemporaryFile file, TemporaryFile::create(target.parent_path(), TemporaryKind::Write, records));
    return ReplacementFile(target, std::move(file));
}

std::error_code ReplacementFile::write(std::string_view bytes) { return write_all(file_.fd(), bytes); }

std::error_code ReplacementFile::commit() {
    // The file may have been filled through another descriptor: flush it through a fresh one.
    if (auto ec = file_.close_fd()) return ec;
    const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code ec;
    if (::fsync(fd) != 0 || ::fchmod(fd, target_mode(target_)) != 0) ec = last_error();
    ::close(fd);
    if (ec) return ec;
    // rename() replaces whatever name stands at the target, a symbolic link included, and never
    // follows it.
    if (::rename(path().c_str(), target_.c_str()) != 0) return last_error();
    file_.release();
    (void)sync_folder(target_.parent_path());  // the rename is done; a folder flush failure loses nothing
    return {};
}

namespace {

bool is_special_file(const std::filesystem::path& target) {
    struct stat st {};
    return ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool names_live_database(const std::filesystem::path& target, const std::filesystem::path& db_path) {
    struct stat target_stat {};
    const bool target_exists = ::stat(target.c_str(), &target_stat) == 0;
    std::error_code ec;
    const auto canonical_target = std::filesystem::weakly_canonical(target, ec);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path live = db_path.string() + suffix;
        struct stat live_stat {};
        if (target_exists && ::stat(live.c_str(), &live_stat) == 0) {
            if (target_stat.st_dev == live_stat.st_dev && target_stat.st_ino == live_stat.st_ino) return true;
            continue;
        }
        std::error_code live_ec;
        const auto canonical_live = std::filesystem::weakly_canonical(live, live_ec);
        if (!ec && !live_ec && canonical_target == canonical_live) return true;
    }
    return false;
}

}  // namespace

bool is_protected_target(const std::filesystem::path& target, const std::filesystem::path& db_path) {
    return names_live_database(target, db_path) || is_special_file(target);
}

}  // namespace karvelo
