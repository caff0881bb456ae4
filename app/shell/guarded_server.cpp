#include "app/shell/guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace karvelo {

namespace {

using Clock = std::chrono::steady_clock;

// How long a closing connection still takes (and drops) what its peer sends.
constexpr std::chrono::milliseconds kLinger{1000};

// How much of an answer is gathered before it is sent.
constexpr std::size_t kGatherBytes = 64 * 1024;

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

}  // namespace

// One connection as the library's request handling reads and writes it: reads wait only until the
// current deadline (or until the server stops), and a head reads no more than its size limit.
class GuardedServer::Connection final : public httplib::Stream {
public:
    Connection(GuardedServer& server, int sock) : server_(server), sock_(sock) {}

    enum class Phase { Waiting, Head, Body, Answering };

    // Waits up to `idle` for the first byte of the next request; false when none comes.
    bool await_request(std::chrono::seconds idle) {
        phase_ = Phase::Waiting;
        server_.set_waiting(sock_, true);
        if (buffered() == 0) {
            deadline_ = Clock::now() + idle;
            if (!wait_readable()) return false;
        }
        phase_ = Phase::Head;
        deadline_ = Clock::now() + server_.limits_.head;
        head_bytes_ = buffered();
        timed_out_ = false;
        read_failed_ = false;
        return true;
    }

    void accept_head(bool with_body) {
        server_.set_waiting(sock_, false);
        phase_ = with_body ? Phase::Body : Phase::Answering;
        if (with_body) deadline_ = Clock::now() + server_.limits_.body;
    }

    bool close_requested = false;
    bool timed_out() const { return timed_out_; }
    // A read was refused (time or size limit, the server stopping): whatever the library answers,
    // the rest of the connection's bytes cannot be trusted to start a request.
    bool read_failed() const { return read_failed_; }

    bool is_readable() const override { return buffered() > 0 || wait_readable(); }

    bool is_writable() const override {
        pollfd pfd{sock_, POLLOUT, 0};
        return ::poll(&pfd, 1, static_cast<int>(server_.write_timeout_sec_ * 1000 + server_.write_timeout_usec_ / 1000)) > 0 &&
               !(pfd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (buffered() == 0) {
            if ((phase_ == Phase::Head && head_bytes_ >= server_.limits_.head_bytes) || !wait_readable()) {
                read_failed_ = true;
                return -1;
            }
            ssize_t n;
            do {
                n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            if (phase_ == Phase::Head) head_bytes_ += end_;
        }
        const std::size_t n = std::min(size, buffered());
        std::memcpy(ptr, buffer_ + begin_, n);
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

    // Ends the connection without resetting it: the peer may still be sending a body that was
    // never read (a refused request), and a reset could throw the answer away before the peer
    // reads it. What still comes is read and dropped for a short while; the connection counts as
    // waiting meanwhile, so it is the first to go when the threads are needed.
    void linger() {
        ::shutdown(sock_, SHUT_WR);
        server_.set_waiting(sock_, true);
        deadline_ = Clock::now() + kLinger;
        char scratch[4096];
        while (wait_readable()) {
            ssize_t n;
            do {
                n = ::recv(sock_, scratch, sizeof scratch, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) break;
        }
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
    std::size_t buffered() const { return end_ - begin_; }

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

    // Until data is there (true), or the deadline passes, the peer hangs up or the server stops.
    bool wait_readable() const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                timed_out_ = true;
                return false;
            }
            pollfd fds[2] = {{sock_, POLLIN, 0}, {server_.wake_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1 << 30)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents != 0) return false;
            if (ready > 0) return true;  // data, or a hang-up that the read then sees
        }
    }

    GuardedServer& server_;
    const int sock_;
    Phase phase_ = Phase::Waiting;
    Clock::time_point deadline_{};
    std::size_t head_bytes_ = 0;
    mutable bool timed_out_ = false;
    bool read_failed_ = false;
    char buffer_[4096];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string gathered_;
    mutable std::optional<Address> peer_;
    mutable std::optional<Address> local_;
};

thread_local GuardedServer::Connection* GuardedServer::current_ = nullptr;

// Server threads that run one connection each. When a connection arrives and every thread is
// taken, the connection that has waited longest for its next request is cut to make room.
class GuardedServer::Threads final : public httplib::TaskQueue {
public:
    Threads(GuardedServer& server, std::size_t count) : server_(server) {
        for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Threads() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            full = busy_ + tasks_.size() > threads_.size();
        }
        wake_.notify_one();
        if (full) server_.cut_longest_waiting();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            ++busy_;
            lock.unlock();
            task();
            lock.lock();
            --busy_;
        }
    }

    GuardedServer& server_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they start once the rest exists
};

GuardedServer::GuardedServer(RequestLimits limits)
    : limits_(limits), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

GuardedServer::~GuardedServer() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

httplib::TaskQueue* GuardedServer::make_threads() { return new Threads(*this, limits_.threads); }

void GuardedServer::wake_connections() {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void GuardedServer::head_accepted(bool with_body) {
    if (current_ != nullptr) current_->accept_head(with_body);
}

void GuardedServer::close_after_answer() {
    if (current_ != nullptr) current_->close_requested = true;
}

bool GuardedServer::read_timed_out() { return current_ != nullptr && current_->timed_out(); }

void GuardedServer::set_waiting(int sock, bool waiting) {
    std::lock_guard lock(mutex_);
    auto& entry = connections_[sock];
    entry.waiting = waiting;
    entry.since = Clock::now();
}

bool GuardedServer::cut_longest_waiting() {
    std::lock_guard lock(mutex_);
    auto longest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (!it->second.waiting || it->second.cut) continue;
        if (longest == connections_.end() || it->second.since < longest->second.since) longest = it;
    }
    if (longest == connections_.end()) return false;
    // Still registered, so the socket is still open and still this connection's.
    longest->second.cut = true;
    ::shutdown(longest->first, SHUT_RDWR);
    return true;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    Connection connection(*this, sock);
    current_ = &connection;
    bool ok = true;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!connection.await_request(std::chrono::seconds(keep_alive_timeout_sec_))) break;
        bool closed = false;
        ok = process_request(connection, left == 1, closed, nullptr);
        if (!connection.flush()) ok = false;
        if (!ok || closed || connection.close_requested || connection.read_failed()) break;
    }
    current_ = nullptr;
    connection.linger();
    {
        // Unregistered before it is closed, so a cut never reaches a socket number used again.
        std::lock_guard lock(mutex_);
        connections_.erase(sock);
    }
    ::close(sock);
    return ok;
}

}  // namespace karvelo
