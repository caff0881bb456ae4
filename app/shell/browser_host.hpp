// The browser host (`karvelo --serve`): an HTTP server on 127.0.0.1 only that serves the embedded
// interface and delivers command calls, for machines without a display and for browser tests.
//
//   GET  /, /index.html, /assets/..., /logo.svg   the embedded files, with the content security
//                                                 policy; any other path is 404
//   POST /invoke                                  body {"name": text, "args": object (optional)}
//                                                 headers Authorization: Bearer <token>,
//                                                         Content-Type: application/json
//                                                 answer 200 {"ok": value} or {"err": CommandError
//                                                 object or the rejection text}
//
// The token is fresh for every launch and travels only in the page URL's fragment, which the
// browser never sends to a server. Refusals, none of which runs a command:
//   403  a request whose Host is not 127.0.0.1:<port> or whose Origin (when sent) is not
//        http://127.0.0.1:<port> (another site, or DNS rebinding), and an invoke without the token
//   415  an invoke whose body is not declared application/json
//   400  an invoke whose body is not a JSON object with a text "name" and an object "args", or
//        nests deeper or carries more values than a call may; a request with two Host, two Origin
//        or two Content-Length headers, or a Content-Length that is not a plain decimal number; an
//        invoke whose body comes with neither its length nor chunks; a head whose lines end in a
//        bare LF
//   431  a head over its size limit
//   405  any other method; a body is taken by an invoke only
//   413  an invoke body over the limit, however it is framed
//   408  an invoke body that does not arrive within its time limit
// All of these but the last two are decided on the head, before any body is read; a request that
// asks for "100 Continue" gets it at once unless it is refused on its head. A head must arrive
// within its own time and size limits; until it has, a connection holds no server thread, and when
// the host holds as many connections as it may, one that holds no request is cut (RequestLimits,
// GuardedServer). A request whose head has arrived is answered, also when the host stops. A
// kept-alive connection stays open for 60 s idle, as its answers say.
//
// Command replies go out as they are, never compressed: the page is on the same machine, and
// compressing a reply of megabytes costs seconds. The embedded files may be compressed.
//
// Bodies over 1 MiB are read, decoded and run one at a time; others wait for their turn (the
// smaller calls do not), and their time limit counts from when it comes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/shell/assets.hpp"
#include "app/shell/command_thread.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

// Delivers one command call; answers exactly once through the responder (invoke_command).
using CommandInvoker =
    std::function<void(const std::string& name, const nlohmann::json& args, Responder respond)>;

// Runs a job command's call to its answer on the calling thread and returns true; returns false,
// answering nothing, for any other call (run_job_command_here).
using JobCallRunner =
    std::function<bool(const std::string& name, const nlohmann::json& args, const Responder& respond)>;

// Posts one command call to `commands`, where it runs through `invoke`; an exception it throws is
// answered as the rejection "internal error: ...". Both hosts deliver their calls this way.
void post_command_call(CommandThread& commands, const CommandInvoker& invoke, std::string name,
                       nlohmann::json args, Responder respond);

// How long, and how large, a request may be in arriving (the browser host's own limits).
struct RequestLimits {
    std::chrono::milliseconds head{10000};  // request line and headers, from their first byte
    std::chrono::milliseconds body{60000};  // the body of an invoke whose head was accepted
    std::size_t head_bytes = 64 * 1024;
    std::size_t threads = 32;               // server threads, each answering one request at a time
    // Connections held at once, waiting or served; past it, one without a request is cut (or,
    // with none such, new ones wait to be accepted).
    std::size_t connections = 512;
};

class GuardedServer;

// 256 random bits from the system's generator, as 64 lower-case hex digits.
Expected<std::string, std::string> new_access_token();

class BrowserHost {
public:
    // Calls go through `invoke` on the host's one command thread. With `run_job_call`, a job
    // command's call runs instead on the connection's own thread, which has nothing to do but wait
    // for its answer: it is not handed to the command thread and the job pool and back.
    BrowserHost(AssetTable assets, std::string token, CommandInvoker invoke, RequestLimits limits = {},
                JobCallRunner run_job_call = {});
    ~BrowserHost();

    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // Binds 127.0.0.1:port; port 0 takes a free port. Gives the bound port.
    Expected<std::uint16_t, std::string> bind(std::uint16_t port);

    // http://127.0.0.1:PORT/#token=TOKEN, once bound.
    std::string page_url() const;

    // Answers requests until stop() is called.
    void serve();
    // Ends serve(), also when it has not started yet; calls in flight are answered first. Any
    // thread.
    void stop();

    // Answers `request_bytes` as the server answers one connection that sent exactly those bytes
    // and then closed its sending side, through the same request handling, without a socket;
    // gives every byte the answers would send. For the request fuzzer.
    std::string answer_connection(std::string_view request_bytes);

private:
    nlohmann::ordered_json call(const std::string& name, nlohmann::json args);
    void add_routes();

    AssetTable assets_;
    const std::string token_;
    CommandInvoker invoke_;
    JobCallRunner run_job_call_;
    std::uint16_t port_ = 0;
    // Held by the one call with a large body, from its reading to its answer.
    std::mutex large_call_;
    // Calls run one at a time on this thread; it outlives the server's threads, which wait on it.
    CommandThread commands_;
    std::unique_ptr<GuardedServer> server_;
};

}  // namespace karvelo
