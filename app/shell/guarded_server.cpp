#include "app/shell/guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace karvelo {

namespace {

using Clock = std::chrono::steady_clock;

// How long a closing connection still takes (and drops) what its peer sends.
constexpr std::chrono::milliseconds kLinger{1000};

// How much of an answer is gathered before it is sent.
constexpr std::size_t kGatherBytes = 64 * 1024;

// How much one read of a socket takes at most.
constexpr std::size_t kReadBytes = 64 * 1024;

// A head ends with an empty line; the library takes no other line ending there.
constexpr std::string_view kHeadEnd = "\r\n\r\n";

struct Address {
    std::string ip;
    int port = 0;
};

// The address of one end of a socket as text and port.
Address address_of(int sock, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                        : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0 || address.ss_family != AF_INET) return {};
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return {text, ntohs(v4.sin_port)};
}

void set_no_delay(int sock) {
    // An answer can leave in more than one write; with Nagle's algorithm the last one would wait
    // for the page's delayed acknowledgement, some 40 ms on every call.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

}  // namespace

// One request of a connection as the library's request handling reads and writes it, on a server
// thread: first the bytes the loop has already taken (the whole head, perhaps more), then the
// socket, each read waiting only until the current deadline or until the server stops.
class GuardedServer::Connection final : public httplib::Stream {
public:
    Connection(GuardedServer& server, int sock, std::string bytes)
        : server_(server), sock_(sock), in_(std::move(bytes)), deadline_(Clock::now() + server.limits_.head),
          head_bytes_(in_.size()) {}

    enum class Phase { Head, Body, Answering };

    void accept_head(bool with_body) {
        phase_ = with_body ? Phase::Body : Phase::Answering;
        if (with_body) deadline_ = Clock::now() + server_.limits_.body;
    }

    bool timed_out() const { return timed_out_; }
    // A read was refused (time or size limit, the server stopping): whatever the library answers,
    // the rest of the connection's bytes cannot be trusted to start a request.
    bool read_failed() const { return read_failed_; }

    // What was read beyond this request: the start of the next one.
    std::string take_rest() { return in_.substr(begin_); }

    bool is_readable() const override { return buffered() > 0 || wait_readable(); }

    bool is_writable() const override {
        pollfd pfd{sock_, POLLOUT, 0};
        const auto limit = server_.write_timeout_sec_ * 1000 + server_.write_timeout_usec_ / 1000;
        return ::poll(&pfd, 1, static_cast<int>(limit)) > 0 && !(pfd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (buffered() == 0) {
            if (phase_ == Phase::Head && head_bytes_ >= server_.limits_.head_bytes) {
                read_failed_ = true;
                return -1;
            }
            const ssize_t got = refill();
            if (got <= 0) return got;
        }
        const std::size_t n = std::min(size, buffered());
        std::memcpy(ptr, in_.data() + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    // The library writes an answer's head and its body apart; they are gathered here and leave
    // together once the request is answered (flush), so that the page receives the answer whole
    // instead of waking for its head and again for its body. A piece that does not fit goes out at
    // once, after what was gathered.
    ssize_t write(const char* ptr, std::size_t size) override {
        if (gathered_.size() + size <= kGatherBytes) {
            gathered_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        if (!flush() || !send_all(ptr, size)) return -1;
        return static_cast<ssize_t>(size);
    }

    // Sends what was gathered; false when the connection cannot take it.
    bool flush() {
        const bool sent = send_all(gathered_.data(), gathered_.size());
        gathered_.clear();
        return sent;
    }

    // Asked for every request; a connection's two ends do not change, so they are looked up once.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        if (!peer_) peer_ = address_of(sock_, true);
        ip = peer_->ip;
        port = peer_->port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        if (!local_) local_ = address_of(sock_, false);
        ip = local_->ip;
        port = local_->port;
    }
    socket_t socket() const override { return sock_; }

private:
    std::size_t buffered() const { return in_.size() - begin_; }

    // The next piece from the socket in place of what was read: its size, 0 when the peer ended,
    // -1 when the read is refused or fails.
    ssize_t refill() {
        in_.resize(kReadBytes);
        begin_ = 0;
        for (;;) {
            if (!wait_readable()) {
                in_.clear();
                read_failed_ = true;
                return -1;
            }
            const ssize_t n = ::recv(sock_, in_.data(), kReadBytes, 0);
            if (n > 0) {
                in_.resize(static_cast<std::size_t>(n));
                if (phase_ == Phase::Head) head_bytes_ += in_.size();
                return n;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            in_.clear();
            return n;
        }
    }

    // All of `size` bytes, each piece waiting for room within the write time limit.
    bool send_all(const char* ptr, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                ptr += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || !is_writable()) {
                return false;
            }
        }
        return true;
    }

    // Until data is there (true), or the deadline passes, or the server stops.
    bool wait_readable() const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                timed_out_ = true;
                return false;
            }
            pollfd fds[2] = {{sock_, POLLIN, 0}, {server_.stopped_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1 << 30)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents != 0) return false;
            if (ready > 0) return true;  // data, or a hang-up that the read then sees
        }
    }

    GuardedServer& server_;
    const int sock_;
    std::string in_;
    std::size_t begin_ = 0;
    Phase phase_ = Phase::Head;
    Clock::time_point deadline_;
    std::size_t head_bytes_;
    mutable bool timed_out_ = false;
    bool read_failed_ = false;
    std::string gathered_;
    mutable std::optional<Address> peer_;
    mutable std::optional<Address> local_;
};

thread_local GuardedServer::Connection* GuardedServer::current_ = nullptr;
thread_local GuardedServer::Verdict* GuardedServer::verdict_ = nullptr;

// The waiting side and the server threads. Only run()'s thread touches the connections that wait;
// a connection with a request is the server thread's alone until it is handed back.
class GuardedServer::Loop {
public:
    explicit Loop(GuardedServer& server)
        : server_(server), epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
          back_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~Loop() {
        for (const auto& [fd, held] : held_) ::close(fd);
        if (back_fd_ >= 0) ::close(back_fd_);
        if (epoll_fd_ >= 0) ::close(epoll_fd_);
    }

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void run() {
        if (epoll_fd_ < 0 || back_fd_ < 0) return;
        watch(server_.listen_fd_, EPOLL_CTL_ADD);
        watch(server_.stopped_fd_, EPOLL_CTL_ADD);
        watch(back_fd_, EPOLL_CTL_ADD);
        for (std::size_t i = 0; i < std::max<std::size_t>(server_.limits_.threads, 1); ++i) {
            threads_.emplace_back([this] { work(); });
        }
        epoll_event events[64];
        while (!server_.stop_requested_) {
            const int ready = ::epoll_wait(epoll_fd_, events, 64, timeout_ms());
            if (ready < 0 && errno != EINTR) break;
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                if (fd == server_.listen_fd_) accept_all();
                else if (fd == back_fd_) take_back();
                else if (fd != server_.stopped_fd_) on_readable(fd);
            }
            expire(Clock::now());
        }
        // No new connection or request from here on; the requests the threads took are answered.
        for (const auto& [fd, held] : held_) ::close(fd);
        held_.clear();
        deadlines_.clear();
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        work_ready_.notify_all();
        for (auto& thread : threads_) thread.join();
        take_back();
    }

private:
    enum class Wait { Request, Head, Linger };

    struct Held {
        Wait wait;
        std::string bytes;             // the head so far
        Clock::time_point since;       // when it began to wait: the longest waiting is cut first
        Clock::time_point deadline;
    };

    struct Handed {
        int fd;
        std::string bytes;  // to a thread: the whole head and what came with it; back: the next request's start
        bool keep = true;   // back: false when the connection ends
    };

    void watch(int fd, int op) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll_fd_, op, fd, &event);
    }

    std::size_t open_connections() const { return held_.size() + with_threads_; }

    // Stops or resumes taking new connections (they wait in the listen queue meanwhile).
    void set_accepting(bool accepting) {
        if (accepting == accepting_) return;
        accepting_ = accepting;
        if (accepting) watch(server_.listen_fd_, EPOLL_CTL_ADD);
        else ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, server_.listen_fd_, nullptr);
    }

    void accept_all() {
        for (;;) {
            if (open_connections() >= server_.limits_.connections && !cut_longest_waiting()) {
                return set_accepting(false);
            }
            const int fd = ::accept4(server_.listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: a waiting connection makes room, or new ones wait their turn.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    if (cut_longest_waiting()) continue;
                    set_accepting(false);
                }
                return;
            }
            set_no_delay(fd);
            watch(fd, EPOLL_CTL_ADD);
            hold(fd, Wait::Request, {});
        }
    }

    // Registers a connection that waits, with the deadline of its wait.
    void hold(int fd, Wait wait, std::string bytes) {
        const auto now = Clock::now();
        const auto limit = wait == Wait::Request ? std::chrono::milliseconds(std::chrono::seconds(server_.keep_alive_timeout_sec_))
                           : wait == Wait::Head  ? server_.limits_.head
                                                 : kLinger;
        auto& held = held_[fd];
        held = Held{wait, std::move(bytes), now, now + limit};
        deadlines_.emplace(held.deadline, fd);
    }

    void drop(int fd) {
        const auto it = held_.find(fd);
        if (it == held_.end()) return;
        deadlines_.erase({it->second.deadline, fd});
        held_.erase(it);
        ::close(fd);
        set_accepting(true);
    }

    // Closes the connection that has waited longest; false when none waits.
    bool cut_longest_waiting() {
        const auto longest = std::min_element(held_.begin(), held_.end(), [](const auto& a, const auto& b) {
            return a.second.since < b.second.since;
        });
        if (longest == held_.end()) return false;
        drop(longest->first);
        return true;
    }

    void on_readable(int fd) {
        const auto it = held_.find(fd);
        if (it == held_.end()) return;
        Held& held = it->second;
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) return drop(fd);
            if (held.wait == Wait::Linger) continue;  // read and dropped
            if (held.wait == Wait::Request) {
                // The head's time runs from its first byte.
                deadlines_.erase({held.deadline, fd});
                held.wait = Wait::Head;
                held.deadline = Clock::now() + server_.limits_.head;
                deadlines_.emplace(held.deadline, fd);
            }
            held.bytes.append(buffer, static_cast<std::size_t>(n));
            if (head_complete(held.bytes, static_cast<std::size_t>(n))) return hand_to_thread(it);
            if (held.bytes.size() >= server_.limits_.head_bytes) return drop(fd);
        }
    }

    // Whether the head ends within `bytes`, whose last `added` bytes just came.
    static bool head_complete(const std::string& bytes, std::size_t added) {
        const std::size_t from = bytes.size() - std::min(bytes.size(), added + kHeadEnd.size() - 1);
        return bytes.find(kHeadEnd, from) != std::string::npos;
    }

    void hand_to_thread(std::unordered_map<int, Held>::iterator it) {
        const int fd = it->first;
        std::string bytes = std::move(it->second.bytes);
        deadlines_.erase({it->second.deadline, fd});
        held_.erase(it);
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
        ++with_threads_;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(Handed{fd, std::move(bytes)});
        }
        work_ready_.notify_one();
    }

    // Connections the threads are done with: each waits for its next request, or for its end.
    void take_back() {
        std::uint64_t count = 0;
        (void)!::read(back_fd_, &count, sizeof count);
        std::vector<Handed> back;
        {
            std::lock_guard lock(mutex_);
            back.swap(handed_back_);
        }
        for (auto& handed : back) {
            --with_threads_;
            if (server_.stop_requested_) {
                ::close(handed.fd);
                continue;
            }
            watch(handed.fd, EPOLL_CTL_ADD);
            if (!handed.keep) {
                hold(handed.fd, Wait::Linger, {});
                continue;
            }
            const bool started = !handed.bytes.empty();
            const bool whole = head_complete(handed.bytes, handed.bytes.size());
            hold(handed.fd, started ? Wait::Head : Wait::Request, std::move(handed.bytes));
            if (whole) hand_to_thread(held_.find(handed.fd));
        }
        set_accepting(true);
    }

    void expire(Clock::time_point now) {
        while (!deadlines_.empty() && deadlines_.begin()->first <= now) drop(deadlines_.begin()->second);
    }

    int timeout_ms() const {
        if (deadlines_.empty()) return -1;
        const auto left = deadlines_.begin()->first - Clock::now();
        // Rounded up, so that the wait does not end just before the deadline and spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 1 << 30));
    }

    // A server thread: answers one request at a time, then hands its connection back.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [this] { return finishing_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            Handed task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            answer(task);
            lock.lock();
            handed_back_.push_back(std::move(task));
            const std::uint64_t one = 1;
            (void)!::write(back_fd_, &one, sizeof one);
        }
    }

    void answer(Handed& task) {
        Connection connection(server_, task.fd, std::move(task.bytes));
        current_ = &connection;
        bool keep = server_.answer_request(connection, false);
        if (!connection.flush()) keep = false;
        current_ = nullptr;
        task.keep = keep && !connection.read_failed() && !server_.stop_requested_;
        if (task.keep) {
            task.bytes = connection.take_rest();
        } else {
            // Ends the connection without resetting it: the peer may still be sending a body that
            // was never read (a refused request), and a reset could throw the answer away before
            // the peer reads it. The loop reads and drops what still comes, for a short while.
            ::shutdown(task.fd, SHUT_WR);
        }
    }

    GuardedServer& server_;
    const int epoll_fd_;
    const int back_fd_;
    // Run()'s thread only.
    std::unordered_map<int, Held> held_;
    std::set<std::pair<Clock::time_point, int>> deadlines_;
    std::size_t with_threads_ = 0;
    bool accepting_ = true;
    // Shared with the server threads.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::deque<Handed> tasks_;
    std::vector<Handed> handed_back_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

GuardedServer::GuardedServer(RequestLimits limits, std::function<void(httplib::Request&)> prepare)
    : limits_(limits), prepare_(std::move(prepare)), stopped_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

GuardedServer::~GuardedServer() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (stopped_fd_ >= 0) ::close(stopped_fd_);
}

Expected<std::uint16_t, std::string> GuardedServer::bind_local(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected(std::string(std::strerror(errno)));
    // No SO_REUSEPORT: it would let a second process bind the same port and take over part of the
    // connections; a taken port is refused instead.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        return unexpected(reason);
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = fd;
    return ntohs(address.sin_port);
}

void GuardedServer::run() {
    if (stop_requested_ || listen_fd_ < 0) return;
    Loop loop(*this);
    loop.run();
}

void GuardedServer::stop() {
    stop_requested_ = true;
    const std::uint64_t one = 1;
    (void)!::write(stopped_fd_, &one, sizeof one);
}

bool GuardedServer::answer_request(httplib::Stream& stream, bool last) {
    Verdict verdict;
    verdict_ = &verdict;
    bool closed = false;
    const bool answered = process_request(stream, last, closed, prepare_);
    verdict_ = nullptr;
    return answered && !closed && verdict.accepted && !verdict.close;
}

void GuardedServer::head_accepted(bool with_body) {
    if (verdict_ != nullptr) verdict_->accepted = true;
    if (current_ != nullptr) current_->accept_head(with_body);
}

void GuardedServer::close_after_answer() {
    if (verdict_ != nullptr) verdict_->close = true;
}

bool GuardedServer::read_timed_out() { return current_ != nullptr && current_->timed_out(); }

}  // namespace karvelo
