// The browser host under many connections at once: calls opened together beside connections that
// send nothing, and a stop while calls are running. Every call the host takes is answered, and
// none runs unanswered.
#include "app/shell/assets.hpp"
#include "app/shell/browser_host.hpp"

#include "app/shell/tests/support/raw_connection.hpp"
#include "app/shell/tests/support/test_core.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The HTTP library comes built without the thread sanitizer: it sets up its function-local
// statics once, under a guard whose fast path the sanitizer cannot see, so each first reader on
// another server thread would be reported as a race. What the library's code itself does is left
// out of the check; the host's own code is checked in full.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace {

using karvelo::testing::IdleCrowd;
using karvelo::testing::RawConnection;
using nlohmann::json;
using namespace std::chrono_literals;

// A host on a free port over the test core, counting the calls that reach the dispatcher; job
// calls run on their connection's thread, as the application serves.
class ServingHost {
public:
    explicit ServingHost(karvelo::testing::TestCore& core, karvelo::RequestLimits limits = {})
        : token_(std::string(64, 'a')),
          host_(
              karvelo::test_assets(), token_,
              [this, invoke = core.invoker()](const std::string& name, const json& args, karvelo::Responder respond) {
                  ++delivered_;
                  invoke(name, args, std::move(respond));
              },
              limits, core.job_runner()) {
        const auto port = host_.bind(0);
        port_ = port ? *port : 0;
        std::promise<pthread_t> loop;
        loop_ = loop.get_future();
        serving_ = std::async(std::launch::async, [this, loop = std::move(loop)]() mutable {
            loop.set_value(::pthread_self());
            host_.serve();
        });
    }
    ~ServingHost() {
        host_.stop();
        serving_.wait();
    }

    std::uint16_t port() const { return port_; }
    std::size_t delivered() const { return delivered_; }
    std::string request(const json& call) const { return karvelo::testing::invoke_request(port_, token_, call.dump()); }
    std::string page_request(const std::string& path) const {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    }
    void stop() { host_.stop(); }
    // The thread that waits on every connection not being served (serve() runs the loop there).
    pthread_t loop_thread() { return loop_.get(); }
    // Whether serve() has returned within `wait`.
    bool stopped(std::chrono::milliseconds wait) { return serving_.wait_for(wait) == std::future_status::ready; }

private:
    const std::string token_;
    karvelo::BrowserHost host_;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> delivered_{0};
    std::shared_future<pthread_t> loop_;
    std::future<void> serving_;
};

// Holds a thread still, inside a signal's handler, until the object goes: what happens meanwhile
// on the sockets is there at once when the thread goes on, in the order it happened. Only read and
// write run in the handler, and errno is kept.
class HoldStill {
public:
    explicit HoldStill(pthread_t thread) {
        if (::pipe2(told_, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0) return;
        told_fd_ = told_[1];
        release_fd_ = release_[0];
        struct sigaction action {};
        action.sa_handler = &HoldStill::handle;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &before_);
        char byte = 0;
        held_ = ::pthread_kill(thread, SIGUSR1) == 0 && ::read(told_[0], &byte, 1) == 1;
    }
    ~HoldStill() {
        char byte = 0;
        if (held_) {
            (void)!::write(release_[1], &byte, 1);
            (void)!::read(told_[0], &byte, 1);  // the handler has returned
        }
        ::sigaction(SIGUSR1, &before_, nullptr);
        for (const int fd : {told_[0], told_[1], release_[0], release_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    HoldStill(const HoldStill&) = delete;
    HoldStill& operator=(const HoldStill&) = delete;

    bool held() const { return held_; }

private:
    static void handle(int) {
        const int saved = errno;
        char byte = 0;
        (void)!::write(told_fd_, &byte, 1);
        (void)!::read(release_fd_, &byte, 1);
        (void)!::write(told_fd_, &byte, 1);
        errno = saved;
    }

    static inline int told_fd_ = -1;
    static inline int release_fd_ = -1;
    int told_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    struct sigaction before_ {};
    bool held_ = false;
};

// More calls than the host has threads, opened at once beside a crowd of connections that send
// nothing: each call is answered, and every call that ran was answered.
TEST(BrowserHostConcurrencyTest, CallsOpenedAtOnceBesideIdleConnectionsAreEachAnswered) {
    karvelo::testing::TestCore core;
    ServingHost host(core);
    IdleCrowd crowd(host.port(), 100);
    constexpr std::size_t kCalls = 400;
    std::vector<std::unique_ptr<RawConnection>> calls;
    for (std::size_t i = 0; i < kCalls; ++i) calls.push_back(std::make_unique<RawConnection>(host.port()));
    for (std::size_t i = 0; i < kCalls; ++i) calls[i]->send(host.request({{"name", "echo"}, {"args", {{"i", i}}}}));
    std::size_t answered = 0;
    for (auto& call : calls) answered += call->status(60s) == 200 ? 1 : 0;
    EXPECT_EQ(answered, kCalls);
    EXPECT_EQ(host.delivered(), answered) << "a call ran without its answer";
}

// At the connection cap, beside a client that opens and closes silent connections in a loop: the
// page's calls, each on a new connection with its request sent whole, are each answered. The
// connections cut to make room are silent ones, never one whose request has arrived.
//
// Until a call's request has reached the host, its connection is as silent as the churn's, and the
// host may cut it once enough newer connections have come (a client descheduled between its
// connect and its send). So the churn opens no connection between a call's connect and the
// host's acknowledgement of its request: from then on every connection the host cuts before the
// call is one opened before it, and the call's bytes are in the host's socket whenever the host
// comes to it. Which of them the host has read by then is left to scheduling, as it is for the page.
TEST(BrowserHostConcurrencyTest, AtTheCapNoConnectionWhoseRequestArrivedIsCut) {
    karvelo::testing::TestCore core;
    karvelo::RequestLimits limits;
    limits.connections = 32;
    ServingHost host(core, limits);
    std::mutex turns;
    std::condition_variable turn_over;
    std::size_t delivering = 0;  // calls between their connect and their request's acknowledgement
    std::atomic<bool> calls_done{false};
    std::thread churn([&] {
        std::deque<int> open;
        for (int opened = 0; opened < 2000 && !calls_done; ++opened) {
            {
                // The connect itself is inside the turn: a call that starts now connects after it.
                std::unique_lock lock(turns);
                turn_over.wait(lock, [&] { return delivering == 0 || calls_done; });
                const int fd = karvelo::testing::connect_local(host.port());
                if (fd >= 0) open.push_back(fd);
            }
            if (open.size() > 2 * limits.connections) {
                ::close(open.front());
                open.pop_front();
            }
        }
        for (const int fd : open) ::close(fd);
    });
    constexpr std::size_t kCalls = 200;
    std::vector<std::thread> callers;
    std::atomic<std::size_t> answered{0};
    for (std::size_t t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (std::size_t i = t; i < kCalls; i += 4) {
                const std::string request = host.request({{"name", "echo"}, {"args", {{"i", i}}}});
                {
                    std::unique_lock lock(turns);
                    ++delivering;
                }
                RawConnection call(host.port());
                const bool delivered = call.deliver(request, 30s);
                {
                    std::unique_lock lock(turns);
                    --delivering;
                }
                turn_over.notify_all();
                EXPECT_TRUE(delivered) << "call " << i << ": its request did not reach the host";
                if (delivered && call.status(30s) == 200) ++answered;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    {
        std::unique_lock lock(turns);
        calls_done = true;
    }
    turn_over.notify_all();
    churn.join();
    EXPECT_EQ(answered, kCalls);
    EXPECT_EQ(host.delivered(), answered.load()) << "a call ran without its answer";
}

// At the cap, a connection's request (or the rest of its head) can reach the host while the loop
// is busy, with a new connection behind it that needs room. Here the loop is held still while the
// new connection comes and then the request, so it sees them in that order whatever the
// scheduling: the request is read before anything is cut, and answered.
TEST(BrowserHostConcurrencyTest, AtTheCapARequestThatCameWhileTheLoopWasBusyIsReadNotCut) {
    enum class First { Nothing, PartOfTheHead };
    for (const First first : {First::Nothing, First::PartOfTheHead}) {
        SCOPED_TRACE(first == First::Nothing ? "nothing sent before" : "part of the head sent before");
        karvelo::testing::TestCore core;
        std::promise<void> running, release;
        std::shared_future<void> released = release.get_future().share();
        core.add_job("held", [&]() -> karvelo::CommandResult<nlohmann::ordered_json> {
            running.set_value();
            released.wait();
            return nlohmann::ordered_json("done");
        });
        karvelo::RequestLimits limits;
        limits.connections = 2;
        ServingHost host(core, limits);
        // Whatever fails below, the held call ends, so that the host can stop.
        struct EndsHeld {
            std::promise<void>& release;
            ~EndsHeld() {
                try {
                    release.set_value();
                } catch (const std::future_error&) {  // it had ended
                }
            }
        } ends_held{release};
        const std::string request = host.request({{"name", "echo"}, {"args", {{"i", 7}}}});
        const std::size_t split = first == First::Nothing ? 0 : request.find("\r\n") + 2;

        // The part reaches the host before the held call is sent, so the loop has read it by the
        // time that call runs; the two fill the cap.
        RawConnection waiting(host.port());
        ASSERT_TRUE(waiting.deliver(std::string_view(request).substr(0, split), 30s));
        RawConnection busy(host.port());
        ASSERT_TRUE(busy.send(host.request({{"name", "held"}})));
        running.get_future().wait();

        std::optional<RawConnection> newcomer;
        {
            HoldStill still(host.loop_thread());
            ASSERT_TRUE(still.held());
            newcomer.emplace(host.port());
            ASSERT_TRUE(waiting.deliver(std::string_view(request).substr(split), 30s));
        }
        const auto answer = waiting.answer(30s);
        EXPECT_EQ(answer.status, 200) << "the connection whose request had arrived was cut";
        EXPECT_EQ(answer.body, json({{"ok", {{"i", 7}}}}).dump());
        release.set_value();
        EXPECT_EQ(busy.status(30s), 200);
    }
}

// Many kept-alive connections at once, each sending calls and page requests as a browser or a
// client of its own might: one at a time; all together in one write; all together cut into
// pieces of a few bytes; or each request with the start of the next one (a part of its head, or
// its head and a part of its body). Each connection gets one answer per request, in the order of
// its requests, each carrying its own request's reply.
TEST(BrowserHostConcurrencyTest, EachKeptAliveConnectionGetsItsOwnAnswersInOrder) {
    karvelo::testing::TestCore core;
    ServingHost host(core);
    enum class Sending { OneAtATime, AllTogether, InSmallPieces, RunningAhead };
    constexpr int kConnections = 24;
    constexpr int kRequests = 20;
    const std::string page(karvelo::find_asset(karvelo::test_assets(), "/index.html")->bytes);
    std::atomic<int> calls{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, c] {
            const auto sending = static_cast<Sending>(c % 4);
            // Every fifth request asks for the page, the others are calls with a number of their own.
            const auto is_page = [](int k) { return k % 5 == 4; };
            const auto number = [c](int k) { return c * 1000 + k; };
            std::vector<std::string> requests;
            std::string all;
            std::vector<std::size_t> ends;
            for (int k = 0; k < kRequests; ++k) {
                requests.push_back(is_page(k) ? host.page_request("/index.html")
                                              : host.request({{"name", "echo"}, {"args", {{"i", number(k)}}}}));
                calls += is_page(k) ? 0 : 1;
                all += requests.back();
                ends.push_back(all.size());
            }

            RawConnection connection(host.port());
            std::size_t sent = 0;
            const auto send_up_to = [&](std::size_t end) {
                EXPECT_TRUE(connection.send(std::string_view(all).substr(sent, end - sent))) << "connection " << c;
                sent = end;
            };
            const auto check = [&](int k) {
                const auto answer = connection.answer(30s);
                EXPECT_EQ(answer.status, 200) << "connection " << c << ", request " << k << ":\n" << answer.head;
                const std::string expected = is_page(k) ? page : json({{"ok", {{"i", number(k)}}}}).dump();
                EXPECT_EQ(answer.body, expected) << "connection " << c << ", request " << k;
            };
            switch (sending) {
                case Sending::OneAtATime:
                    for (int k = 0; k < kRequests; ++k) {
                        send_up_to(ends[k]);
                        check(k);
                    }
                    return;
                case Sending::AllTogether:
                    send_up_to(all.size());
                    break;
                case Sending::InSmallPieces:
                    // A different cut on each connection.
                    for (const std::size_t piece = 3 + static_cast<std::size_t>(c % 7); sent < all.size();) {
                        send_up_to(std::min(sent + piece, all.size()));
                    }
                    break;
                case Sending::RunningAhead:
                    for (int k = 0; k + 1 < kRequests; ++k) {
                        send_up_to(ends[k] + static_cast<std::size_t>(c * 13 + k * 29) % requests[k + 1].size());
                        check(k);
                    }
                    send_up_to(all.size());
                    return check(kRequests - 1);
            }
            for (int k = 0; k < kRequests; ++k) check(k);
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(host.delivered(), static_cast<std::size_t>(calls.load()));
}

// A stop while calls run: serving ends only once each of them is answered, and each request that
// had arrived behind them on their connections.
TEST(BrowserHostConcurrencyTest, AStopAnswersTheCallsThatAreRunning) {
    karvelo::testing::TestCore core;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> running{0};
    std::promise<void> all_running;
    constexpr int kCalls = 6;
    core.add_job("held", [&]() -> karvelo::CommandResult<nlohmann::ordered_json> {
        if (++running == kCalls) all_running.set_value();
        released.wait();
        return nlohmann::ordered_json("done");
    });
    ServingHost host(core);
    std::vector<std::unique_ptr<RawConnection>> calls;
    for (int i = 0; i < kCalls; ++i) {
        calls.push_back(std::make_unique<RawConnection>(host.port()));
        ASSERT_TRUE(calls.back()->send(host.request({{"name", "held"}}) +
                                       host.request({{"name", "echo"}, {"args", {{"i", i}}}})));
    }
    all_running.get_future().wait();
    host.stop();
    EXPECT_FALSE(host.stopped(200ms)) << "serving ended while calls were running";
    release.set_value();
    for (int i = 0; i < kCalls; ++i) {
        const auto held = calls[i]->answer(30s);
        EXPECT_EQ(held.status, 200) << held.head;
        const auto behind = calls[i]->answer(30s);
        EXPECT_EQ(behind.status, 200) << behind.head;
        EXPECT_EQ(behind.body, json({{"ok", {{"i", i}}}}).dump());
    }
    EXPECT_TRUE(host.stopped(30s));
}

}  // namespace
