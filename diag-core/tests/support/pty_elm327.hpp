// PtyElm327: a pseudo-terminal whose slave path is a serial port (for ComPortLink) and whose master
// side is served by a thread running a ScriptedElm327. For tests of the real port code and of
// whole adapter sessions over it. The adapter can be unplugged: the master is then closed, which
// the port's user sees as a hang-up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diag-core/tests/support/scripted_elm327.hpp"

namespace karvelo::testing {

class PtyElm327 {
public:
    explicit PtyElm327(ScriptedElm327 adapter = {}) : adapter_(std::move(adapter)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("posix_openpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
        path_ = name;
        // Held open so the master never sees a hang-up while no port user has the slave open.
        keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keeper_ < 0) fail("open slave");
        termios tio{};
        if (::tcgetattr(keeper_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(keeper_, TCSANOW, &tio);
        }
        if (::pipe2(wake_, O_CLOEXEC) != 0) fail("pipe2");
        thread_ = std::thread([this] { serve(); });
    }

    ~PtyElm327() {
        const char stop = 'x';
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
        close_master();
        ::close(keeper_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    PtyElm327(const PtyElm327&) = delete;
    PtyElm327& operator=(const PtyElm327&) = delete;

    // The slave path: the "serial port" to open.
    const std::string& port() const { return path_; }

    // When `line` arrives the adapter is unplugged instead of answering.
    void unplug_on(std::string line) {
        std::lock_guard lock(mutex_);
        unplug_on_ = std::move(line);
    }

    // The port stops taking bytes (as a stalled USB or Bluetooth link does): writes to it wait
    // until resume_output().
    bool stall_output() { return ::tcflow(keeper_, TCOOFF) == 0; }
    bool resume_output() { return ::tcflow(keeper_, TCOON) == 0; }

    // Sends bytes nobody asked for (the late rest of an answer, say) to the port's user.
    bool send_unasked(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        return master_ >= 0 && write_all(bytes);
    }

    // Runs `f` on the adapter under the fixture's lock (configure it, or look at its state).
    template <class F>
    auto with_adapter(F f) {
        std::lock_guard lock(mutex_);
        return f(adapter_);
    }

    std::vector<std::string> received() {
        return with_adapter([](ScriptedElm327& adapter) { return adapter.received(); });
    }

private:
    [[noreturn]] static void fail(const char* what) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }

    void close_master() {
        std::lock_guard lock(mutex_);
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void serve() {
        std::string partial;
        char buf[256];
        while (true) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') continue;
                if (buf[i] != '\r') {
                    partial.push_back(buf[i]);
                    continue;
                }
                const std::string line = std::exchange(partial, {});
                std::optional<std::string> reply;
                {
                    std::lock_guard lock(mutex_);
                    if (unplug_on_ && *unplug_on_ == line) {
                        adapter_.reply(line);  // recorded as received
                        ::close(master_);
                        master_ = -1;
                        return;
                    }
                    reply = adapter_.reply(line);
                }
                if (reply && !write_all(*reply)) return;
            }
        }
    }

    bool write_all(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::mutex mutex_;
    ScriptedElm327 adapter_;
    std::optional<std::string> unplug_on_;
    std::string path_;
    int master_ = -1;
    int keeper_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace karvelo::testing
