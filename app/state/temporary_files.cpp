#include "app/state/temporary_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

namespace karvelo {

namespace {

constexpr std::string_view kRecordPrefix = ".karvelo-inflight-";
constexpr std::string_view kWritePrefix = ".karvelo-write-";
constexpr std::string_view kRestorePrefix = ".karvelo-restore-";
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkostemp
// A record names one path; anything longer was not written by this program.
constexpr std::size_t kMaxRecordBytes = 8192;
// The rollback journal of a "VACUUM INTO" target, and the companions of a database opened in
// write-ahead-log mode.
constexpr std::array<const char*, 3> kCompanions = {"-journal", "-wal", "-shm"};

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::string_view prefix_of(TemporaryKind kind) { return kind == TemporaryKind::Write ? kWritePrefix : kRestorePrefix; }

bool is_unique_part(std::string_view text) {
    return text.size() == kUniqueLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A name this program gives its temporary files, and nothing else: a record that was tampered
// with can make the clean-up remove no other file.
bool is_temporary_file(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    const std::string name = path.filename().string();
    for (std::string_view prefix : {kWritePrefix, kRestorePrefix}) {
        if (name.size() > prefix.size() && std::string_view(name).substr(0, prefix.size()) == prefix)
            return is_unique_part(std::string_view(name).substr(prefix.size()));
    }
    return false;
}

void remove_with_companions(const std::filesystem::path& path) {
    ::unlink(path.c_str());
    for (const char* suffix : kCompanions) ::unlink((path.string() + suffix).c_str());
}

// A new record, locked, that no clean-up has taken away: a clean-up that found it between its
// creation and the lock took it for the empty record of a killed run and removed it.
Expected<std::pair<std::filesystem::path, int>, std::error_code> new_record(const std::filesystem::path& records) {
    for (;;) {
        std::string name = (records / (std::string(kRecordPrefix) + "XXXXXX")).string();
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return unexpected(last_error());
        int locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR) locked = ::flock(fd, LOCK_EX);
        struct stat st {};
        if (locked != 0 || ::fstat(fd, &st) != 0) {
            const std::error_code ec = last_error();
            ::unlink(name.c_str());
            ::close(fd);
            return unexpected(ec);
        }
        if (st.st_nlink > 0) return std::pair{std::filesystem::path(name), fd};
        ::close(fd);
    }
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Expected<TemporaryFile, std::error_code> TemporaryFile::create(const std::filesystem::path& folder, TemporaryKind kind,
                                                               const std::filesystem::path& records) {
    std::error_code ec;
    const std::filesystem::path absolute_folder = std::filesystem::absolute(folder, ec);
    if (ec) return unexpected(ec);
    for (;;) {
        KARVELO_TRY_ASSIGN(auto record, new_record(records));
        const std::string unique = record.first.string().substr(record.first.string().size() - kUniqueLength);
        const std::filesystem::path path = absolute_folder / (std::string(prefix_of(kind)) + unique);
        // The record names the file before it exists, so no moment leaves a file unrecorded.
        ec = write_all(record.second, path.string() + '\0');
        int fd = -1;
        if (!ec) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) ec = last_error();
        }
        if (fd >= 0) return TemporaryFile(path, fd, std::move(record.first), record.second);
        // The record must not name a file that is not ours.
        ::unlink(record.first.c_str());
        ::close(record.second);
        if (ec != std::errc::file_exists) return unexpected(ec);
    }
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      record_(std::move(other.record_)),
      record_fd_(std::exchange(other.record_fd_, -1)),
      released_(std::exchange(other.released_, true)) {}

TemporaryFile::~TemporaryFile() {
    (void)close_fd();
    if (!released_) remove_with_companions(path_);
    drop_record();
}

std::error_code TemporaryFile::close_fd() {
    if (fd_ < 0) return {};
    const std::error_code ec = ::close(fd_) == 0 ? std::error_code() : last_error();
    fd_ = -1;
    return ec;
}

void TemporaryFile::release() {
    released_ = true;
    drop_record();
}

void TemporaryFile::drop_record() {
    if (record_fd_ < 0) return;
    ::unlink(record_.c_str());
    ::close(record_fd_);  // releases the lock
    record_fd_ = -1;
}

void remove_abandoned_temporary_files(const std::filesystem::path& records) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(records, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kRecordPrefix, 0) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        // Still locked: its run is working. Gone from the folder: another clean-up took it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        std::string contents(kMaxRecordBytes, '\0');
        std::size_t size = 0;
        for (;;) {
            const ssize_t n = ::read(fd, contents.data() + size, contents.size() - size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size += static_cast<std::size_t>(n);
            if (size == contents.size()) break;
        }
        // The one entry ends with a NUL; an empty or cut record named no file yet.
        const std::size_t end_of_path = std::string_view(contents.data(), size).find('\0');
        if (end_of_path != std::string_view::npos) {
            const std::filesystem::path leftover(contents.substr(0, end_of_path));
            if (is_temporary_file(leftover)) remove_with_companions(leftover);
        }
        ::unlink(it->path().c_str());
        ::close(fd);
    }
}

}  // namespace karvelo
