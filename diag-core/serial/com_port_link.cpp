#include "diag-core/serial/com_port_link.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace karvelo {

namespace {

std::optional<speed_t> speed_of(std::uint32_t baud) {
    switch (baud) {
        case 9600: return B9600;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 500000: return B500000;
        default: return std::nullopt;
    }
}

// Owns a descriptor until it is handed over, so that every early return of open closes it.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

template <class F>
auto retry_on_eintr(F call) {
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

timespec to_timespec(std::chrono::nanoseconds d) {
    if (d < std::chrono::nanoseconds::zero()) d = std::chrono::nanoseconds::zero();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    return timespec{static_cast<time_t>(secs.count()), static_cast<long>((d - secs).count())};
}

constexpr const char* kNotAPort = "not a serial port";

}  // namespace

bool is_supported_baud(std::uint32_t baud) {
    return std::find(kSupportedBaudRates.begin(), kSupportedBaudRates.end(), baud) != kSupportedBaudRates.end();
}

DiagResult<std::unique_ptr<ComPortLink>> ComPortLink::open(const std::string& path, std::uint32_t baud) {
    auto fail = [&path](std::string_view reason) {
        return unexpected(DiagError::io(fmt::format("cannot open {}: {}", path, reason)));
    };
    const std::optional<speed_t> speed = speed_of(baud);
    if (!speed) return fail(fmt::format("unsupported baud rate {}", baud));
    if (path.find('\0') != std::string::npos) return fail(kNotAPort);

    // Look before opening: opening a FIFO or another kind of file can itself have effects.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISCHR(info.st_mode)) return fail(kNotAPort);

    // Non-blocking so that the open does not wait for a modem carrier line.
    FdGuard fd(retry_on_eintr([&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (fd.get() < 0) return fail(std::strerror(errno));
    if (::fstat(fd.get(), &info) != 0 || !S_ISCHR(info.st_mode)) return fail(kNotAPort);
    termios tio{};
    if (::tcgetattr(fd.get(), &tio) != 0) return fail(kNotAPort);

    // Exclusive use: the lock keeps out every other open that also locks (our own connections
    // and well-behaved serial programs); TIOCEXCL keeps out unprivileged opens that do not lock.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return fail(errno == EWOULDBLOCK ? std::strerror(EBUSY) : std::strerror(errno));
    }
    int already_exclusive = 0;
    if (::ioctl(fd.get(), TIOCGEXCL, &already_exclusive) == 0 && already_exclusive != 0) {
        return fail(std::strerror(EBUSY));
    }
    // From here on the link owns the descriptor, so a failure also ends the exclusive mode.
    std::unique_ptr<ComPortLink> link(new ComPortLink(fd.release(), baud));
    const int port = link->fd_;
    if (::ioctl(port, TIOCEXCL) != 0) return fail(std::strerror(errno));

    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Reads never block in the driver: every wait happens in ppoll, bounded by its time-out.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return fail(std::strerror(errno));
    if (::tcsetattr(port, TCSANOW, &tio) != 0) return fail(std::strerror(errno));

    // The descriptor stays non-blocking: reads wait in ppoll, and a write to a port that takes no
    // more bytes waits there too, bounded by its time-out, instead of in the driver for ever.
    if (::tcflush(port, TCIOFLUSH) != 0) return fail(std::strerror(errno));

    return link;
}

ComPortLink::~ComPortLink() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the lock
}

DiagResult<void> ComPortLink::write_all(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto remaining = [deadline] {
        return std::max<std::chrono::nanoseconds>(deadline - Clock::now(), std::chrono::nanoseconds::zero());
    };
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return unexpected(io_error_to_diag(errno));
        // The port takes nothing more for now (a stalled USB or Bluetooth link, flow control).
        const std::chrono::nanoseconds left = remaining();
        if (left == std::chrono::nanoseconds::zero()) return unexpected(DiagError::timeout());
        pollfd pfd{fd_, POLLOUT, 0};
        const timespec wait = to_timespec(left);
        const int ready = ::ppoll(&pfd, 1, &wait, nullptr);
        if (ready < 0 && errno != EINTR) return unexpected(io_error_to_diag(errno));
        if (ready > 0 && (pfd.revents & POLLNVAL)) return unexpected(DiagError::io(std::strerror(EBADF)));
        if (ready > 0 && (pfd.revents & POLLHUP)) return unexpected(DiagError::disconnected());
    }
    return drain(deadline);
}

// Waits until the written bytes have left the port. tcdrain would wait without a limit, and no
// event says "the output queue is empty", so the queue is looked at again after about the time
// its bytes need at the port's speed, until it is empty or the deadline has passed.
DiagResult<void> ComPortLink::drain(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return unexpected(io_error_to_diag(errno));
        if (queued <= 0) return {};
        const nanoseconds left = deadline - steady_clock::now();
        if (left <= nanoseconds::zero()) return unexpected(DiagError::timeout());
        // Ten bit times a byte: start bit, eight data bits, stop bit.
        const nanoseconds needed = duration_cast<nanoseconds>(seconds(queued) * 10) / baud_;
        const timespec pause = to_timespec(std::clamp<nanoseconds>(needed, milliseconds(1), left));
        ::nanosleep(&pause, nullptr);
    }
}

DiagResult<std::size_t> ComPortLink::read(std::span<std::uint8_t> buffer, std::chrono::nanoseconds timeout) {
    if (buffer.empty()) return std::size_t{0};
    pollfd pfd{fd_, POLLIN, 0};
    // A remainder of zero polls once and returns: ppoll is never given a null time-out.
    const timespec wait = to_timespec(timeout);
    const int ready = ::ppoll(&pfd, 1, &wait, nullptr);
    if (ready < 0) {
        // An interrupted wait counts as a short one; the caller's deadline decides what follows.
        if (errno == EINTR) return std::size_t{0};
        return unexpected(io_error_to_diag(errno));
    }
    if (ready == 0) return std::size_t{0};
    if (pfd.revents & POLLNVAL) return unexpected(DiagError::io(std::strerror(EBADF)));
    if ((pfd.revents & POLLHUP) && !(pfd.revents & POLLIN)) return unexpected(DiagError::disconnected());

    const ssize_t n = retry_on_eintr([&] { return ::read(fd_, buffer.data(), buffer.size()); });
    if (n < 0) {
        if (errno == EAGAIN) return std::size_t{0};
        return unexpected(io_error_to_diag(errno));
    }
    // Readiness without a byte is the end of the stream: the device has hung up.
    if (n == 0) return unexpected(DiagError::disconnected());
    return static_cast<std::size_t>(n);
}

DiagResult<void> ComPortLink::clear_input() {
    if (::tcflush(fd_, TCIFLUSH) != 0) return unexpected(io_error_to_diag(errno));
    return {};
}

}  // namespace karvelo
