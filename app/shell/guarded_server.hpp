// The HTTP server under the browser host: the library's request handling, run for requests that
// have arrived, never for connections that are still waiting.
//
// One thread (run()) owns every connection while it waits: for its first byte, for the rest of its
// head, for its next request once it has gone idle, or for its peer to finish after a refusal. It
// never blocks on one of them, so silent or slow connections cost a socket and a few bytes each,
// never a server thread. Once a connection has sent a whole head it goes to a server thread, which
// answers that request (reading its body, when the head is accepted, within the body time limit)
// and keeps the connection while its next requests come promptly, as a page's calls do: one call
// after another costs no hand-over between threads. The thread gives the connection back when it
// goes idle, or at once when another connection's request needs a thread.
//
// A connection that holds a whole head is never cut: every request whose head has arrived is
// answered or refused before the connection closes, also when the host stops. A head that cannot
// become a request (over its size limit, or lines ending in a bare line feed) is refused with its
// status before the close. When the host holds as many connections as it may, one that holds no
// bytes is cut to make room for a new one (an idle kept-alive one first, then the one that has
// waited longest for its first byte), or else the oldest whose head is still incomplete; what has
// arrived on it is read first, so a request that has reached the host is never cut.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <httplib.h>

#include "app/shell/browser_host.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

class GuardedServer final : public httplib::Server {
public:
    // `prepare` sees every request once its head is read, before it is routed; `finish` sees every
    // answer before it is written.
    GuardedServer(RequestLimits limits, std::function<void(httplib::Request&)> prepare,
                  std::function<void(httplib::Response&)> finish);
    ~GuardedServer() override;

    // Listens on 127.0.0.1:port; port 0 takes a free port. Gives the bound port.
    Expected<std::uint16_t, std::string> bind_local(std::uint16_t port);

    // Serves until stop(), on the calling thread; returns at once when stop() came first. Requests
    // already received are answered before it returns.
    void run();
    // Ends run(); any thread, at any time. Reads of bodies still arriving end at once (what has
    // arrived is read).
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
    // Called on the connection's thread before the library writes the interim answer "100
    // Continue": it leaves at once, not gathered with the final answer, since the client waits
    // for it before it sends the body.
    static void continue_at_once();
    // Called on the connection's thread when the request's body may be read only now (its turn
    // came after waiting for another): its time limit counts from here.
    static void body_turn_came();
    // Called on the connection's thread for a refused request: the connection is closed after the
    // answer, its body (if any) never read.
    static void close_after_answer();
    // True on the connection's thread when the last read failed because its time was up.
    static bool read_timed_out();

private:
    class Connection;
    class Loop;

    // A whole answer refusing a request that the library never sees, which ends its connection.
    std::string refusal(int status, std::string_view reason, const std::string& text) const;

    const RequestLimits limits_;
    const std::function<void(httplib::Request&)> prepare_;
    const std::function<void(httplib::Response&)> finish_;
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
