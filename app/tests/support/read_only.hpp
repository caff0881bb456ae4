// Makes a file or folder unwritable for the guard's lifetime, as a read-only medium or a locked
// file would be. Root is not stopped by permissions, so as root the immutable attribute is used
// (nothing may then write, rename or remove it); otherwise the write permissions are taken away.
// `active()` is false where neither can be done (a file system without the attribute).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace karvelo::testing {

class ReadOnly {
public:
    explicit ReadOnly(std::filesystem::path path) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            immutable_ = set_immutable(true);
            active_ = immutable_;
            return;
        }
        std::error_code ec;
        saved_ = std::filesystem::status(path_, ec).permissions();
        std::filesystem::permissions(path_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
        active_ = !ec;
    }
    ~ReadOnly() {
        if (immutable_) set_immutable(false);
        else if (active_) std::filesystem::permissions(path_, saved_);
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    bool active() const { return active_; }
    // Not even a rename over it or a removal works (the attribute, not permissions).
    bool immutable() const { return immutable_; }

private:
    bool set_immutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    std::filesystem::perms saved_{};
    bool active_ = false;
    bool immutable_ = false;
};

}  // namespace karvelo::testing
