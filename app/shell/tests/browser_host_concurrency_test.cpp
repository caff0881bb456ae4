// The browser host under many connections at once: calls opened together beside connections that
// send nothing, and a stop while calls are running. Every call the host takes is answered, and
// none runs unanswered.
#include "app/shell/browser_host.hpp"

#include "app/shell/tests/support/raw_connection.hpp"
#include "app/shell/tests/support/test_core.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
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
    explicit ServingHost(karvelo::testing::TestCore& core)
        : token_(std::string(64, 'a')),
          host_(
              karvelo::test_assets(), token_,
              [this, invoke = core.invoker()](const std::string& name, const json& args, karvelo::Responder respond) {
                  ++delivered_;
                  invoke(name, args, std::move(respond));
              },
              karvelo::RequestLimits{}, core.job_runner()) {
        const auto port = host_.bind(0);
        port_ = port ? *port : 0;
        serving_ = std::async(std::launch::async, [this] { host_.serve(); });
    }
    ~ServingHost() {
        host_.stop();
        serving_.wait();
    }

    std::uint16_t port() const { return port_; }
    std::size_t delivered() const { return delivered_; }
    std::string request(const json& call) const { return karvelo::testing::invoke_request(port_, token_, call.dump()); }
    void stop() { host_.stop(); }
    // Whether serve() has returned within `wait`.
    bool stopped(std::chrono::milliseconds wait) { return serving_.wait_for(wait) == std::future_status::ready; }

private:
    const std::string token_;
    karvelo::BrowserHost host_;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> delivered_{0};
    std::future<void> serving_;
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

// A stop while calls run: serving ends only once each of them is answered.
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
        ASSERT_TRUE(calls.back()->send(host.request({{"name", "held"}})));
    }
    all_running.get_future().wait();
    host.stop();
    EXPECT_FALSE(host.stopped(200ms)) << "serving ended while calls were running";
    release.set_value();
    for (auto& call : calls) EXPECT_EQ(call->status(30s), 200);
    EXPECT_TRUE(host.stopped(30s));
}

}  // namespace
