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

// How long a new connection may take to send its first byte.
constexpr std::chrono::milliseconds kFirstByte{5000};

// How long a kept-alive connection stays open while idle. Browsers and other clients keep idle
// connections for a minute or more; a host that closed them sooner would now and then close one
// just as its client sends on it. The answers say 60 s; the host keeps them a few seconds longer,
// so that a client keeping to what it was told never sends on a connection being closed.
constexpr std::chrono::seconds kIdleSaid{60};
constexpr std::chrono::seconds kIdleHeld{65};

// How long a server thread that has answered a request waits for the connection's next one
// before the loop takes the connection back. A page's calls come one after another, or every few
// hundred milliseconds while it polls live data: they are read, run and answered on one thread
// without a hand-over. A connection waited on this way yields its thread to another connection's
// request at once, so the wait can be generous.
constexpr std::chrono::milliseconds kPromptWait{1000};

// How much of an answer is gathered before it is sent.
constexpr std::size_t kGatherBytes = 64 * 1024;

// How much one read of a socket takes at most.
constexpr std::size_t kReadBytes = 64 * 1024;

// A head ends with an empty line; every line of it ends in CR LF.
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

// What the bytes of a head so far make of it.
enum class Head {
    Incomplete,
    Whole,         // its empty line has arrived (more bytes may follow it)
    BareLineFeed,  // a line ends in LF alone: the library would skip that line, so it is refused
    TooLarge,      // over the size limit, whole or not
};

// Judges a head as its bytes come, each byte looked at once: a head that trickles in a byte at a
// time costs no more than one that comes whole.
class HeadScan {
public:
    // `bytes` starts with the head and grows between calls; `limit` is the head's size limit.
    Head judge(std::string_view bytes, std::size_t limit) {
        while (scanned_ < bytes.size()) {
            const void* found = std::memchr(bytes.data() + scanned_, '\n', bytes.size() - scanned_);
            if (found == nullptr) {
                scanned_ = bytes.size();
                break;
            }
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            scanned_ = at + 1;
            if (at == 0 || bytes[at - 1] != '\r') return Head::BareLineFeed;
            if (at >= 3 && bytes.substr(at - 3, kHeadEnd.size()) == kHeadEnd) {
                return scanned_ > limit ? Head::TooLarge : Head::Whole;
            }
        }
        return bytes.size() >= limit ? Head::TooLarge : Head::Incomplete;
    }

private:
    std::size_t scanned_ = 0;
};

// Sends a whole small answer without waiting (it fits the socket's buffer), then ends the
// connection's sending side: the peer reads the answer, and what it still sends is dropped.
void send_final(int sock, std::string_view answer) {
    while (!answer.empty()) {
        const ssize_t n = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(sock, SHUT_WR);
}

}  // namespace

// One connection as the library's request handling reads and writes it, on a server thread, one
// request after another: first the bytes already taken (the whole head, perhaps more), then the
// socket, each read waiting only until the current deadline or until the server stops.
class GuardedServer::Connection final : public httplib::Stream {
public:
    Connection(GuardedServer& server, int sock, std::string bytes)
        : server_(server), sock_(sock), in_(std::move(bytes)), deadline_(Clock::now() + server.limits_.head),
          head_bytes_(in_.size()) {}

    enum class Phase { Head, Body, Answering };

    // The next request on the connection begins with the bytes read beyond the last one.
    void next_request() {
        phase_ = Phase::Head;
        deadline_ = Clock::now() + server_.limits_.head;
        head_bytes_ = buffered();
        timed_out_ = false;
        read_failed_ = false;
    }

    void accept_head(bool with_body) {
        phase_ = with_body ? Phase::Body : Phase::Answering;
        if (with_body) deadline_ = Clock::now() + server_.limits_.body;
    }

    // The body's time counts from now (it waited for its turn).
    void restart_body_time() {
        if (phase_ == Phase::Body) deadline_ = Clock::now() + server_.limits_.body;
    }

    // The next write leaves at once with what was gathered before it.
    void send_next_at_once() { send_next_at_once_ = true; }

    bool timed_out() const { return timed_out_; }
    // A read was refused (time or size limit, the server stopping): whatever the library answers,
    // the rest of the connection's bytes cannot be trusted to start a request.
    bool read_failed() const { return read_failed_; }

    // The bytes read and not yet taken: the start of the next request.
    std::string_view unread() const { return std::string_view(in_).substr(begin_); }
    std::string take_rest() {
        in_.erase(0, begin_);
        begin_ = 0;
        return std::move(in_);
    }

    // Adds what has arrived to the unread bytes, without waiting: the count, 0 when the peer
    // ended, -1 when nothing came (errno EAGAIN) or the read failed.
    ssize_t receive_now() {
        char buffer[16 * 1024];
        ssize_t n;
        do {
            n = ::recv(sock_, buffer, sizeof buffer, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            in_.erase(0, begin_);
            begin_ = 0;
            in_.append(buffer, static_cast<std::size_t>(n));
        }
        return n;
    }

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
    // once, after what was gathered, and so does an interim answer the client waits for.
    ssize_t write(const char* ptr, std::size_t size) override {
        if (gathered_.size() + size <= kGatherBytes && !send_next_at_once_) {
            gathered_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        send_next_at_once_ = false;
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

    // Until data is there (true), or the deadline passes, or the server stops: bytes that have
    // arrived are read whatever the time, only a wait for more ends.
    bool wait_readable() const {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            pollfd fds[2] = {{sock_, POLLIN, 0}, {server_.stopped_fd_, POLLIN, 0}};
            const int ready =
                ::poll(fds, 2, static_cast<int>(std::clamp<std::int64_t>(left, 0, std::int64_t{1} << 30)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && fds[0].revents != 0) return true;  // data, or a hang-up that the read then sees
            if (ready < 0 || fds[1].revents != 0) return false;
            if (left <= 0) {
                timed_out_ = true;
                return false;
            }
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
    bool send_next_at_once_ = false;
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
          back_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), demand_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          too_large_(server.refusal(431, "Request Header Fields Too Large", "the request's head is too large")),
          bare_line_feed_(server.refusal(400, "Bad Request", "every line of the request's head must end in CR LF")) {}

    ~Loop() {
        for (const auto& [fd, held] : held_) ::close(fd);
        for (const int fd : {back_fd_, demand_fd_, epoll_fd_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void run() {
        if (epoll_fd_ < 0 || back_fd_ < 0 || demand_fd_ < 0) return;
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
        // No new connection from here on. What has arrived on the waiting connections is read, and
        // the requests whose heads are whole are answered with the rest the threads have taken.
        std::vector<int> waiting;
        for (const auto& [fd, held] : held_) {
            if (held.wait != Wait::Linger) waiting.push_back(fd);
        }
        for (const int fd : waiting) on_readable(fd);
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
    enum class Wait {
        First,   // a new connection, for its first byte
        Idle,    // a kept-alive connection, for its next request
        Head,    // for the rest of a head
        Linger,  // closing: what still comes is dropped
    };

    struct Held {
        Wait wait;
        std::string bytes;        // the head so far
        HeadScan scan;            // of `bytes`
        Clock::time_point since;  // when this wait began: the longest waiting is cut first
        Clock::time_point deadline;
    };

    struct Handed {
        int fd;
        std::string bytes;  // to a thread: the whole head and what came with it; back: the next request's start
        enum class End { Keep, Linger, Close } end = End::Keep;  // back: how the connection goes on
    };

    // How a server thread's wait for its connection's next request ended.
    enum class Next { Request, Back, Refused, Closed };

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

    // Whether a new connection waits to be accepted.
    bool connection_waits() const {
        pollfd pfd{server_.listen_fd_, POLLIN, 0};
        return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
    }

    void accept_all() {
        for (;;) {
            // At the cap, a connection is cut only for one that waits: none for the room alone.
            if (open_connections() >= server_.limits_.connections) {
                if (!connection_waits()) return;
                if (!make_room()) return set_accepting(false);
            }
            const int fd = ::accept4(server_.listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: a waiting connection makes room, or new ones wait their turn.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    if (make_room()) continue;
                    set_accepting(false);
                }
                return;
            }
            set_no_delay(fd);
            watch(fd, EPOLL_CTL_ADD);
            hold(fd, Wait::First, {});
        }
    }

    // Registers a connection that waits, with the deadline of its wait.
    void hold(int fd, Wait wait, std::string bytes) {
        auto& held = held_[fd];
        held = Held{wait, std::move(bytes), {}, {}, {}};
        start_wait(fd, held, wait);
    }

    void start_wait(int fd, Held& held, Wait wait) {
        const auto now = Clock::now();
        const std::chrono::milliseconds limit = wait == Wait::First  ? kFirstByte
                                                : wait == Wait::Idle ? std::chrono::milliseconds(kIdleHeld)
                                                : wait == Wait::Head ? server_.limits_.head
                                                                     : kLinger;
        if (held.deadline != Clock::time_point{}) deadlines_.erase({held.deadline, fd});
        held.wait = wait;
        held.since = now;
        held.deadline = now + limit;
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

    // Closes a connection that holds no request, to make room for a new one: one closing after a
    // refusal, else one that holds no bytes (kept-alive idle ones first, then the one that has
    // waited longest for its first byte), else the oldest whose head is incomplete. What has
    // arrived on a connection is read before it is cut, so one whose request (or the rest of its
    // head) is there but not read yet is served instead. False when no connection can be cut.
    bool make_room() {
        const std::size_t open = open_connections();
        for (;;) {
            const auto victim = std::min_element(held_.begin(), held_.end(), [](const auto& a, const auto& b) {
                const auto rank = [](const Held& held) {
                    switch (held.wait) {
                        case Wait::Linger: return 0;
                        case Wait::Idle: return 1;
                        case Wait::First: return 2;
                        case Wait::Head: return 3;
                    }
                    return 3;
                };
                const int ra = rank(a.second), rb = rank(b.second);
                return ra != rb ? ra < rb : a.second.since < b.second.since;
            });
            if (victim == held_.end()) return false;
            const int fd = victim->first;
            const Wait wait = victim->second.wait;
            if (wait != Wait::Linger) {
                on_readable(fd);
                if (open_connections() < open) return true;  // its peer had ended it
                // A silent one that holds bytes now, or a head now whole (handed to a thread) or
                // refused, is not cut; a head still incomplete is.
                const auto now = held_.find(fd);
                if (now == held_.end() || now->second.wait != wait) continue;
            }
            drop(fd);
            return true;
        }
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
            // The head's time runs from its first byte.
            if (held.wait != Wait::Head) start_wait(fd, held, Wait::Head);
            held.bytes.append(buffer, static_cast<std::size_t>(n));
            if (!judge(it)) return;
        }
    }

    // Hands a whole head to a thread, or refuses one that cannot become a request; true while the
    // head is incomplete.
    bool judge(std::unordered_map<int, Held>::iterator it) {
        Held& held = it->second;
        switch (held.scan.judge(held.bytes, server_.limits_.head_bytes)) {
            case Head::Incomplete: return true;
            case Head::Whole: hand_to_thread(it); return false;
            case Head::BareLineFeed: refuse(it, bare_line_feed_); return false;
            case Head::TooLarge: refuse(it, too_large_); return false;
        }
        return false;
    }

    void refuse(std::unordered_map<int, Held>::iterator it, std::string_view answer) {
        send_final(it->first, answer);
        it->second.bytes = std::string();
        start_wait(it->first, it->second, Wait::Linger);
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
            // More requests than free threads: the threads waiting on their connections give
            // them back and take these.
            if (tasks_.size() > idle_threads_) raise_demand();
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
            if (server_.stop_requested_ || handed.end == Handed::End::Close) {
                ::close(handed.fd);
                continue;
            }
            watch(handed.fd, EPOLL_CTL_ADD);
            if (handed.end == Handed::End::Linger) {
                hold(handed.fd, Wait::Linger, {});
            } else if (handed.bytes.empty()) {
                hold(handed.fd, Wait::Idle, {});
            } else {
                hold(handed.fd, Wait::Head, std::move(handed.bytes));
                judge(held_.find(handed.fd));
            }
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

    // Under mutex_: the demand descriptor is readable while requests wait for a thread.
    void raise_demand() {
        if (demand_raised_) return;
        const std::uint64_t one = 1;
        (void)!::write(demand_fd_, &one, sizeof one);
        demand_raised_ = true;
    }
    void lower_demand() {
        if (!demand_raised_) return;
        std::uint64_t count = 0;
        (void)!::read(demand_fd_, &count, sizeof count);
        demand_raised_ = false;
    }

    // A server thread: serves one connection at a time, then hands it back.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_threads_;
            work_ready_.wait(lock, [this] { return finishing_ || !tasks_.empty(); });
            --idle_threads_;
            if (tasks_.empty()) return;
            Handed task = std::move(tasks_.front());
            tasks_.pop_front();
            if (tasks_.empty()) lower_demand();
            lock.unlock();
            serve(task);
            lock.lock();
            handed_back_.push_back(std::move(task));
            const std::uint64_t one = 1;
            (void)!::write(back_fd_, &one, sizeof one);
        }
    }

    // Answers the connection's request, and the next ones while they come promptly.
    void serve(Handed& task) {
        Connection connection(server_, task.fd, std::move(task.bytes));
        current_ = &connection;
        for (;;) {
            bool keep = server_.answer_request(connection, false);
            if (!connection.flush()) keep = false;
            if (!keep || connection.read_failed()) {
                // Ends the connection without resetting it: the peer may still be sending a body
                // that was never read (a refused request), and a reset could throw the answer away
                // before the peer reads it. The loop reads and drops what still comes, for a while.
                ::shutdown(task.fd, SHUT_WR);
                task.end = Handed::End::Linger;
                break;
            }
            connection.next_request();
            const Next next = await_next(connection, task.fd);
            if (next == Next::Request) continue;
            task.end = next == Next::Back      ? Handed::End::Keep
                       : next == Next::Refused ? Handed::End::Linger
                                               : Handed::End::Close;
            break;
        }
        current_ = nullptr;
        task.bytes = task.end == Handed::End::Keep ? connection.take_rest() : std::string();
    }

    // Waits on a server thread for the connection's next request: until its head is whole
    // (Request), until the connection is idle for longer than a prompt request would take or
    // another connection's request needs the thread (Back: the loop takes it), until its head is
    // refused (Refused) or its peer ends it or the server stops without a whole request there
    // (Closed).
    Next await_next(Connection& connection, int fd) {
        HeadScan scan;
        const auto until = Clock::now() + kPromptWait;
        for (;;) {
            switch (scan.judge(connection.unread(), server_.limits_.head_bytes)) {
                case Head::Incomplete: break;
                case Head::Whole: return Next::Request;
                case Head::BareLineFeed: send_final(fd, bare_line_feed_); return Next::Refused;
                case Head::TooLarge: send_final(fd, too_large_); return Next::Refused;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd fds[3] = {{fd, POLLIN, 0}, {server_.stopped_fd_, POLLIN, 0}, {demand_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 3, static_cast<int>(std::max<std::int64_t>(left, 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && fds[0].revents != 0) {
                // What has arrived is read, also once the server stops: a request there is answered.
                const ssize_t n = connection.receive_now();
                if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
                return Next::Closed;
            }
            if (ready > 0 && fds[1].revents != 0) return Next::Closed;
            return Next::Back;
        }
    }

    GuardedServer& server_;
    const int epoll_fd_;
    const int back_fd_;
    const int demand_fd_;
    // The answers to heads that cannot become requests.
    const std::string too_large_;
    const std::string bare_line_feed_;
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
    std::size_t idle_threads_ = 0;
    bool demand_raised_ = false;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

GuardedServer::GuardedServer(RequestLimits limits, std::function<void(httplib::Request&)> prepare,
                             std::function<void(httplib::Response&)> finish)
    : limits_(limits), prepare_(std::move(prepare)), finish_(std::move(finish)),
      stopped_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    set_keep_alive_timeout(kIdleSaid.count());
    set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        // The library counts requests per connection in its Keep-Alive header ("max=5"); this
        // server takes any number on a connection, so only the idle limit is said, and nothing
        // on an answer that closes its connection.
        if (res.has_header("Keep-Alive")) {
            res.headers.erase("Keep-Alive");
            if (res.get_header_value("Connection") != "close") {
                res.set_header("Keep-Alive", "timeout=" + std::to_string(kIdleSaid.count()));
            }
        }
        if (finish_) finish_(res);
    });
}

GuardedServer::~GuardedServer() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (stopped_fd_ >= 0) ::close(stopped_fd_);
}

std::string GuardedServer::refusal(int status, std::string_view reason, const std::string& text) const {
    httplib::Response res;
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
    res.set_header("Connection", "close");
    if (finish_) finish_(res);
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : res.headers) answer += name + ": " + value + "\r\n";
    return answer + "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n" + res.body;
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

void GuardedServer::continue_at_once() {
    if (current_ != nullptr) current_->send_next_at_once();
}

void GuardedServer::body_turn_came() {
    if (current_ != nullptr) current_->restart_body_time();
}

void GuardedServer::close_after_answer() {
    if (verdict_ != nullptr) verdict_->close = true;
}

bool GuardedServer::read_timed_out() { return current_ != nullptr && current_->timed_out(); }

}  // namespace karvelo
