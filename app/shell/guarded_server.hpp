// The HTTP server under the browser host: the library's request handling, with connections that
// cannot hold the server. A request's head must arrive within a time limit and a size limit, an
// accepted invoke's body within its own time limit; and when every server thread is taken, the
// connection that has waited longest for its next request is cut, so that slow or silent
// connections (which never get past their head) cannot keep the page's calls from a thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>

#include <httplib.h>

#include "app/shell/browser_host.hpp"

namespace karvelo {

class GuardedServer final : public httplib::Server {
public:
    explicit GuardedServer(RequestLimits limits);
    ~GuardedServer() override;

    // For new_task_queue: the server threads, which cut a waiting connection when all are taken.
    httplib::TaskQueue* make_threads();

    // The library's handling of one request on a stream; BrowserHost::answer_connection runs it on
    // a connection's bytes in memory.
    using httplib::Server::process_request;

    // Ends every wait for a request (the server is stopping); answers being written still go out.
    void wake_connections();

    // Called on the connection's thread once its request's head is accepted: the request is no
    // longer waiting, and may now take its body (`with_body`) within the body time limit.
    static void head_accepted(bool with_body);
    // Called on the connection's thread for a refused request: the connection is closed after the
    // answer, its body (if any) never read.
    static void close_after_answer();
    // True on the connection's thread when the last read failed because its time was up.
    static bool read_timed_out();

private:
    class Connection;
    class Threads;

    bool process_and_close_socket(socket_t sock) override;

    void set_waiting(int sock, bool waiting);
    // Shuts down the connection that has waited longest for its next request; false when none.
    bool cut_longest_waiting();

    struct Entry {
        bool waiting = true;
        bool cut = false;
        std::chrono::steady_clock::time_point since;
    };

    static thread_local Connection* current_;

    const RequestLimits limits_;
    int wake_fd_ = -1;
    std::mutex mutex_;
    std::map<int, Entry> connections_;
};

}  // namespace karvelo
