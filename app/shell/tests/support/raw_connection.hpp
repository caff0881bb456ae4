// Connections for the browser host's tests that send exactly what a test says: requests an
// ordinary client would not make (a head without its body, repeated headers), and crowds of
// connections that send nothing.
#pragma once

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace karvelo::testing {

// A socket connected to 127.0.0.1:port, or -1.
inline int connect_local(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A whole invoke request for the host on `port`, as the page sends it.
inline std::string invoke_request(std::uint16_t port, const std::string& token, const std::string& body) {
    return "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A connection that sends exactly the bytes given, for requests an ordinary client would not
// make (a head without its body, repeated headers).
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) : fd_(connect_local(port)), connected_(fd_ >= 0) {}
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the host has closed its side.
    bool send(std::string_view bytes) {
        while (connected_ && !bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
            counted_ += static_cast<std::size_t>(n);
        }
        return connected_;
    }

    // Sends the bytes and waits until the host's side has acknowledged the last of them: they are
    // then in the host's socket, whether or not the host has read them. The kernel tells of the
    // acknowledgement on the socket's error queue, so this waits on an event, never a counter.
    // False when the connection fails or the acknowledgement does not come within `wait`.
    bool deliver(std::string_view bytes, std::chrono::milliseconds wait) {
        if (bytes.empty()) return connected_;
        if (!reporting_) {
            // The kernel numbers the bytes sent from here on; each report carries the number of
            // the last byte of the send it is for.
            const unsigned report = SOF_TIMESTAMPING_TX_ACK | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_ID |
                                    SOF_TIMESTAMPING_OPT_TSONLY;
            if (!connected_ || ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPING, &report, sizeof report) != 0) {
                return false;
            }
            reporting_ = true;
            counted_ = 0;
        }
        if (!send(bytes)) return false;
        const auto last = static_cast<std::uint32_t>(counted_ - 1);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd pfd{fd_, 0, 0};  // the error queue is reported as POLLERR, asked or not
            const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char control[512];
            msghdr message{};
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;  // not a report: the connection failed
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
                sock_extended_err report_of{};
                std::memcpy(&report_of, CMSG_DATA(c), sizeof report_of);
                if (report_of.ee_origin != SO_EE_ORIGIN_TIMESTAMPING) return false;
                if (report_of.ee_info == SCM_TSTAMP_ACK && report_of.ee_data == last) return true;
            }
        }
    }

    // The status code of the answer, or 0 when no status line came within `wait` (what came is
    // kept for the next look).
    int status(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (received_.find("\r\n") == std::string::npos) {
            if (!receive(deadline)) return 0;
        }
        return received_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(received_.c_str() + 9) : 0;
    }

    // One whole answer: its head (up to its last line break) and as many body bytes as it
    // announces. It is taken off what came, so the next look sees the answer after it.
    struct Answer {
        int status = 0;  // 0: no whole answer within the wait
        std::string head;
        std::string body;
    };
    Answer answer(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::size_t head_end;
        while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
            if (!receive(deadline)) return {};
        }
        Answer answer{received_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(received_.c_str() + 9) : 0,
                      received_.substr(0, head_end + 2), {}};
        std::size_t length = 0;
        static constexpr std::string_view kLength = "\r\nContent-Length: ";
        if (const std::size_t at = answer.head.find(kLength); at != std::string::npos) {
            length = std::strtoul(answer.head.c_str() + at + kLength.size(), nullptr, 10);
        }
        while (received_.size() < head_end + 4 + length) {
            if (!receive(deadline)) return {};
        }
        answer.body = received_.substr(head_end + 4, length);
        received_.erase(0, head_end + 4 + length);
        return answer;
    }

    // True when the host closes the connection within `wait` (an answer before that is kept).
    bool closed(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!ended_) {
            if (!receive(deadline) && !ended_) return false;
        }
        return true;
    }

private:
    // Takes what has arrived by `deadline` into `received_`; false when nothing did.
    bool receive(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd_, POLLIN, 0};
        if (ended_ || left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    bool connected_;
    bool ended_ = false;
    bool reporting_ = false;    // acknowledgements are reported (deliver)
    std::size_t counted_ = 0;  // bytes sent since they are
    std::string received_;
};

// Connections that are opened and send nothing, each opened again as soon as the host cuts it,
// until the object goes.
class IdleCrowd {
public:
    IdleCrowd(std::uint16_t port, std::size_t size) : port_(port), stop_(::eventfd(0, EFD_CLOEXEC)) {
        for (std::size_t i = 0; i < size; ++i) fds_.push_back(open());
        thread_ = std::thread([this] { keep_open(); });
    }
    ~IdleCrowd() {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        for (const int fd : fds_) ::close(fd);
        ::close(stop_);
    }
    // How many times the host cut one of them.
    std::size_t cuts() const { return cuts_; }

private:
    int open() const { return connect_local(port_); }
    void keep_open() {
        for (;;) {
            std::vector<pollfd> watched{{stop_, POLLIN, 0}};
            for (const int fd : fds_) watched.push_back({fd, POLLIN | POLLRDHUP, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
            if (watched[0].revents != 0) return;
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (watched[i + 1].revents == 0) continue;
                ::close(fds_[i]);
                fds_[i] = open();
                ++cuts_;
            }
        }
    }

    const std::uint16_t port_;
    const int stop_;
    std::vector<int> fds_;
    std::atomic<std::size_t> cuts_{0};
    std::thread thread_;
};

}  // namespace karvelo::testing
