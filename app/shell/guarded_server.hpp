// The HTTP server under the browser host: the library's request handling, run for requests that
// have arrived, never for connections that are still waiting.
//
// One thread (run()) owns every connection while it waits: for its first byte, for the rest of its
// head, or for its peer to finish after a refusal. It never blocks on one of them, so silent or
// slow connections cost a socket and a few bytes each, never a server thread. Once a connection
// has sent a whole head it goes to a server thread, which answers that one request (reading its
// body, when the head is accepted, within the body time limit) and hands the connection back.
// A connection that holds a request is never cut: every request whose head has arrived is
// answered or refused before the connection closes. When the host holds as many connections as it
// may, the one that has waited longest (without a request) is cut to make room for a new one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <httplib.h>

#include "app/shell/browser_host.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

class GuardedServer final : public httplib::Server {
public:
    // `prepare` sees every request once its head is read, before it is routed.
    GuardedServer(RequestLimits limits, std::function<void(httplib::Request&)> prepare);
    ~GuardedServer() override;

    // Listens on 127.0.0.1:port; port 0 takes a free port. Gives the bound port.
    Expected<std::uint16_t, std::string> bind_local(std::uint16_t port);

    // Serves until stop(), on the calling thread; returns at once when stop() came first. Requests
    // already taken by a server thread are answered before it returns.
    void run();
    // Ends run(); any thread, at any time. Reads of bodies still arriving end at once.
    void stop();

    // Answers the next request on `stream` (`last`: the answer closes the connection). True when
    // the connection may carry another request: the host accepted the request's head, so the
    // library has read the request whole, and neither side ended the connection. A request the
    // library refuses by itself, before the host sees it, may leave bytes of its head or body
    // unread, which must never be taken for a request: its answer ends the connection. Sockets
    // are served this way, and BrowserHost::answer_connection serves a connection's bytes in
    // memory the same way.
    bool answer_request(httplib::Stream& stream, bool last);

    // Called on the connection's thread once its request's head is accepted: the request may now
    // take its body (`with_body`) within the body time limit.
    static void head_accepted(bool with_body);
    // Called on the connection's thread for a refused request: the connection is closed after the
    // answer, its body (if any) never read.
    static void close_after_answer();
    // True on the connection's thread when the last read failed because its time was up.
    static bool read_timed_out();

private:
    class Connection;
    class Loop;

    const RequestLimits limits_;
    const std::function<void(httplib::Request&)> prepare_;
    int listen_fd_ = -1;
    // Readable once stop() was called, and stays so: every wait of the server watches it.
    int stopped_fd_ = -1;
    std::atomic<bool> stop_requested_{false};

    // What the host said of the request being answered on this thread.
    struct Verdict {
        bool accepted = false;
        bool close = false;
    };

    static thread_local Connection* current_;
    static thread_local Verdict* verdict_;
};

}  // namespace karvelo
