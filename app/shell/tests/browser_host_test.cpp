// The browser host over real HTTP on 127.0.0.1: what it serves, what it refuses, and how it
// delivers command calls.
#include "app/shell/browser_host.hpp"
#include "app/shell/command_call.hpp"

#include "app/shell/tests/support/raw_connection.hpp"
#include "app/shell/tests/support/test_core.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

using karvelo::BrowserHost;
using karvelo::testing::IdleCrowd;
using karvelo::testing::RawConnection;
using nlohmann::json;
using namespace std::chrono_literals;

// A field of /proc/self/status in kB (VmRSS, VmHWM).
std::size_t status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

// A host of its own with the limits given, serving until the object goes.
class ServedHost {
public:
    ServedHost(karvelo::testing::TestCore& core, const std::string& token, karvelo::RequestLimits limits)
        : host_(karvelo::test_assets(), token, core.invoker(), limits) {
        auto port = host_.bind(0);
        port_ = port ? *port : 0;
        thread_ = std::thread([this] { host_.serve(); });
    }
    ~ServedHost() {
        host_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    BrowserHost host_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A host on a free port, delivering calls to the test core, which has one job more:
//   "later" answers "late" from the job pool once release() is called.
class BrowserHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        core_.add_job("later", [release = release_]() -> karvelo::CommandResult<nlohmann::ordered_json> {
            release.wait();
            return nlohmann::ordered_json("late");
        });
        auto invoke = core_.invoker();
        auto token = karvelo::new_access_token();
        ASSERT_TRUE(token);
        token_ = *token;
        host_server_ = std::make_unique<BrowserHost>(
            karvelo::test_assets(), token_,
            [this, invoke](const std::string& name, const json& args, karvelo::Responder respond) {
                record(name);
                invoke(name, args, std::move(respond));
            });
        auto port = host_server_->bind(0);
        ASSERT_TRUE(port);
        port_ = *port;
        server_ = std::thread([this] { host_server_->serve(); });
    }

    void TearDown() override {
        release();
        host_server_->stop();
        server_.join();
    }

    void record(const std::string& name) {
        std::lock_guard lock(mutex_);
        if (name == "later") job_delivered_.set_value();
        calls_.push_back(name);
        threads_.insert(std::this_thread::get_id());
    }
    std::size_t call_count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    void release() {
        if (!released_.exchange(true)) release_promise_.set_value();
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        return c;
    }
    std::string own_host() const { return "127.0.0.1:" + std::to_string(port_); }
    httplib::Headers auth() const { return {{"Authorization", "Bearer " + token_}}; }

    // The status of the answer to bytes sent as they are on a connection of their own (0: none
    // within 5 s).
    int raw_status(const std::string& request) {
        RawConnection connection(port_);
        return connection.send(request) ? connection.status(5s) : 0;
    }

    // A whole invoke request as the page sends it.
    std::string invoke_request(const std::string& body) const {
        return karvelo::testing::invoke_request(port_, token_, body);
    }

    httplib::Result invoke(const json& body, httplib::Headers headers = {}) {
        if (headers.empty()) headers = auth();
        return client().Post("/invoke", headers, body.dump(), "application/json");
    }

    std::promise<void> release_promise_;
    std::shared_future<void> release_ = release_promise_.get_future().share();
    std::atomic<bool> released_{false};
    karvelo::testing::TestCore core_;
    std::string token_;
    std::uint16_t port_ = 0;
    std::unique_ptr<BrowserHost> host_server_;
    std::thread server_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::set<std::thread::id> threads_;
    std::promise<void> job_delivered_;
};

TEST_F(BrowserHostTest, PrintsItsOwnAddressWithAFreshTokenInTheFragment) {
    const std::regex form(R"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))");
    std::smatch parts;
    const std::string url = host_server_->page_url();
    ASSERT_TRUE(std::regex_match(url, parts, form)) << url;
    EXPECT_EQ(parts[1].str(), std::to_string(port_));
    EXPECT_EQ(parts[2].str(), token_);
    EXPECT_NE(*karvelo::new_access_token(), token_);

    // The port is this host's alone: a second host cannot bind it.
    BrowserHost second(karvelo::test_assets(), token_, core_.invoker());
    const auto taken = second.bind(port_);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "cannot listen on 127.0.0.1:" + std::to_string(port_));
}

TEST_F(BrowserHostTest, AStopAskedForBeforeServingStartsEndsServingAtOnce) {
    BrowserHost early(karvelo::test_assets(), token_, core_.invoker());
    ASSERT_TRUE(early.bind(0));
    early.stop();
    early.serve();  // returns instead of waiting for requests
}

TEST_F(BrowserHostTest, InvokeAnswersWithTheCommandsReply) {
    struct Case {
        json body;
        json reply;
    };
    const std::vector<Case> cases = {
        {{{"name", "echo"}, {"args", {{"i", 7}, {"unused", true}}}}, {{"ok", {{"i", 7}}}}},
        // Arguments left out or null are an empty object, as the page's default.
        {{{"name", "echo"}}, {{"ok", {{"i", nullptr}}}}},
        {{{"name", "echo"}, {"args", nullptr}}, {{"ok", {{"i", nullptr}}}}},
        {{{"name", "need"}, {"args", json::object()}},
         {{"err", "invalid args `name` for command `need`: command need missing required key name"}}},
        {{{"name", "nope"}, {"args", json::object()}}, {{"err", "Command nope not found"}}},
        {{{"name", "Echo"}, {"args", json::object()}}, {{"err", "Command Echo not found"}}},
    };
    for (const auto& c : cases) {
        auto res = invoke(c.body, {{"Authorization", "Bearer " + token_}, {"Origin", "http://" + own_host()}});
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, 200) << c.body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(json::parse(res->body), c.reply) << c.body;
    }
}

TEST_F(BrowserHostTest, RefusesForeignOrUnauthenticatedCallsAndRunsNothing) {
    const std::string good_body = json{{"name", "echo"}, {"args", json::object()}}.dump();
    struct Case {
        const char* what;
        httplib::Headers headers;
        std::string content_type;
        std::string body;
        int status;
    };
    const std::string bearer = "Bearer " + token_;
    const std::vector<Case> cases = {
        {"missing token", {}, "application/json", good_body, 403},
        {"wrong token", {{"Authorization", "Bearer " + std::string(64, '0')}}, "application/json", good_body, 403},
        {"token without Bearer", {{"Authorization", token_}}, "application/json", good_body, 403},
        {"token prefix", {{"Authorization", bearer.substr(0, bearer.size() - 1)}}, "application/json", good_body, 403},
        {"foreign Host", {{"Authorization", bearer}, {"Host", "evil.example:" + std::to_string(port_)}},
         "application/json", good_body, 403},
        {"localhost Host (a rebound name)", {{"Authorization", bearer}, {"Host", "localhost:" + std::to_string(port_)}},
         "application/json", good_body, 403},
        {"foreign Origin", {{"Authorization", bearer}, {"Origin", "http://evil.example"}}, "application/json",
         good_body, 403},
        {"null Origin", {{"Authorization", bearer}, {"Origin", "null"}}, "application/json", good_body, 403},
        {"text body", {{"Authorization", bearer}}, "text/plain", good_body, 415},
        {"form body", {{"Authorization", bearer}}, "application/x-www-form-urlencoded", good_body, 415},
        {"not JSON", {{"Authorization", bearer}}, "application/json", "{name: echo", 400},
        {"JSON but not an object", {{"Authorization", bearer}}, "application/json", "[\"echo\"]", 400},
        {"name not a string", {{"Authorization", bearer}}, "application/json", R"({"name": 5, "args": {}})", 400},
        {"no name", {{"Authorization", bearer}}, "application/json", R"({"args": {}})", 400},
        {"args not an object", {{"Authorization", bearer}}, "application/json", R"({"name": "echo", "args": [1]})",
         400},
    };
    for (const auto& c : cases) {
        auto res = client().Post("/invoke", c.headers, c.body, c.content_type.c_str());
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
    }
    EXPECT_EQ(call_count(), 0u);

    // The same checks hold with a JSON type that carries a charset: it is accepted.
    auto res = client().Post("/invoke", auth(), good_body, "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(call_count(), 1u);
}

// Nothing walks a deeply nested value: it is refused on its text before it is parsed, and the
// host goes on serving.
TEST_F(BrowserHostTest, DeeplyNestedArgumentsAreRefusedBeforeTheyAreParsed) {
    const auto nested = [](std::size_t levels, const char* open, const char* close) {
        std::string args;
        for (std::size_t i = 0; i < levels; ++i) args += open;
        args += "1";
        for (std::size_t i = 0; i < levels; ++i) args += close;
        return R"({"name": "echo", "args": {"deep": )" + args + "}}";
    };
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // The call object and its args are two levels; the limit counts them too.
    const std::size_t room = karvelo::kMaxCallNesting - 2;
    const Case cases[] = {
        {"objects 300000 deep", nested(300000, R"({"a": )", "}"), 400},
        {"arrays 300000 deep", nested(300000, "[", "]"), 400},
        {"one level past the limit", nested(room + 1, "[", "]"), 400},
        {"exactly at the limit", nested(room, R"({"a": )", "}"), 200},
        {"brackets in strings are text", R"({"name": "echo", "args": {"s": ")" + std::string(100000, '[') + R"("}})", 200},
    };
    for (const auto& c : cases) {
        auto res = client().Post("/invoke", auth(), c.body, "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
    }
    auto res = invoke({{"name", "echo"}, {"args", {{"i", 1}}}});
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body), json({{"ok", {{"i", 1}}}}));
    EXPECT_EQ(call_count(), 3u);
}

// Host, Origin and token are decided on the head alone: a refused request is answered at once,
// without waiting for (or reading) the body it announces.
TEST_F(BrowserHostTest, TheHeadIsJudgedBeforeAnyBodyIsRead) {
    const std::string head = "Host: " + own_host() + "\r\nContent-Type: application/json\r\n";
    const std::string token = "Authorization: Bearer " + token_ + "\r\n";
    const std::string too_long = std::to_string(64u << 20);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"no token, 100 MB announced", "POST /invoke HTTP/1.1\r\n" + head + "Content-Length: 104857600\r\n\r\n", 403},
        {"no token, chunked", "POST /invoke HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n", 403},
        {"wrong type", "POST /invoke HTTP/1.1\r\nHost: " + own_host() + "\r\n" + token +
                           "Content-Type: text/plain\r\nContent-Length: 1000\r\n\r\n", 415},
        {"token, more than any call", "POST /invoke HTTP/1.1\r\n" + head + token + "Content-Length: " + too_long + "\r\n\r\n", 413},
        {"a body to another path", "POST /upload HTTP/1.1\r\n" + head + token + "Content-Length: 104857600\r\n\r\n", 405},
        {"a GET with a body", "GET /index.html HTTP/1.1\r\nHost: " + own_host() + "\r\nContent-Length: 100\r\n\r\n", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(raw_status(c.request), c.status) << c.what;
    EXPECT_EQ(call_count(), 0u);
}

// However the body comes (here in chunks, which announce no length), it is read only up to the
// limit; the largest real call, a 20 MiB recording whose text doubles when escaped, fits.
TEST_F(BrowserHostTest, TheBodyLimitFitsTheLargestCallWhateverTheFraming) {
    RawConnection chunked(port_);
    ASSERT_TRUE(chunked.send("POST /invoke HTTP/1.1\r\nHost: " + own_host() + "\r\nAuthorization: Bearer " + token_ +
                             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(1u << 20, ' ') + "\r\n";
    for (int sent = 0; sent < 64 && chunked.send(chunk); ++sent) {
    }
    EXPECT_EQ(chunked.status(60s), 413);

    const std::string recording(20971520, '"');  // each character escaped as two
    auto c = client();
    c.set_read_timeout(300, 0);  // 42 MiB to send, parse and answer, on a busy machine too
    c.set_write_timeout(300, 0);
    auto res = c.Post("/invoke", auth(), json({{"name", "echo"}, {"args", {{"data", recording}}}}).dump(),
                      "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body), json({{"ok", {{"i", nullptr}}}}));
    EXPECT_EQ(call_count(), 1u);
}

// With two Host or Origin headers, a check of one would say nothing about the other.
TEST_F(BrowserHostTest, RepeatedHostOrOriginHeadersAreRefused) {
    const std::string host = "Host: " + own_host() + "\r\n";
    const std::string origin = "Origin: http://" + own_host() + "\r\n";
    const std::string body = R"({"name": "echo"})";
    const std::string invoke_head = "POST /invoke HTTP/1.1\r\nAuthorization: Bearer " + token_ +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"two Host", invoke_head + host + host + "\r\n" + body, 400},
        {"own Host, then a foreign one", invoke_head + host + "Host: evil.example\r\n\r\n" + body, 400},
        {"two Origin", invoke_head + host + origin + origin + "\r\n" + body, 400},
        {"own Origin, then a foreign one", invoke_head + host + origin + "Origin: http://evil.example\r\n\r\n" + body, 400},
        {"a page with two Host", "GET /index.html HTTP/1.1\r\n" + host + host + "\r\n", 400},
        // Which of two lengths holds decides where the next request starts: neither is taken.
        {"two equal Content-Length", invoke_head + "Content-Length: " + std::to_string(body.size()) + "\r\n" + host + "\r\n" + body, 400},
        {"a shorter Content-Length after it", invoke_head + "Content-Length: 2\r\n" + host + "\r\n" + body, 400},
        {"a page with two Content-Length", "GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", 400},
        {"one of each", invoke_head + host + origin + "\r\n" + body, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(raw_status(c.request), c.status) << c.what;
    EXPECT_EQ(call_count(), 1u);
}

// Requests at the edges of HTTP, each on a connection of its own, get their status lines in order,
// at once (well within the head's 10 s), and, where the connection cannot go on, its close after
// them, never a reset without an answer.
TEST_F(BrowserHostTest, RawRequestsAtTheEdgesGetTheirStatusLines) {
    const std::string host = "Host: " + own_host() + "\r\n";
    const std::string body = R"({"name": "echo"})";
    const std::string invoke_head = "POST /invoke HTTP/1.1\r\n" + host + "Authorization: Bearer " + token_ +
                                    "\r\nContent-Type: application/json\r\n";
    const auto with_length = [&](const std::string& length) {
        return invoke_head + "Content-Length: " + length + "\r\n\r\n" + body;
    };
    const std::string page = "GET /index.html HTTP/1.1\r\n" + host + "\r\n";
    const std::string expecting = "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        std::vector<int> statuses;
        bool closes;
    };
    const Case cases[] = {
        {"a plain length", with_length(std::to_string(body.size())), {200}, false},
        {"a length with a letter after it", with_length(std::to_string(body.size()) + "x"), {400}, true},
        {"a length of letters", with_length("abc"), {400}, true},
        {"a length with a sign", with_length("+" + std::to_string(body.size())), {400}, true},
        {"a negative length", with_length("-1"), {400}, true},
        {"two numbers in one length", with_length(" 5 5"), {400}, true},
        {"an empty length", with_length(""), {400}, true},
        {"no length", invoke_head + "\r\n" + body, {400}, true},
        // The client waits for the interim answer before it sends the body.
        {"a call that asks to be told to go on", invoke_head + expecting, {100}, false},
        {"a refused call that asks to be told to go on",
         "POST /invoke HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n" + expecting, {403}, true},
        {"a head over its size limit", "GET /index.html HTTP/1.1\r\n" + host + "X-Long: " + std::string(70000, 'a'),
         {431}, true},
        {"lines ending in a bare LF", "GET /index.html HTTP/1.1\n" + host.substr(0, host.size() - 2) + "\n\n", {400}, true},
        {"one line ending in a bare LF", "GET /index.html HTTP/1.1\r\nAccept: */*\n" + host + "\r\n", {400}, true},
        {"a bare LF in the request after an answered one", page + "GET /index.html HTTP/1.1\n\n", {200, 400}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port_);
        ASSERT_TRUE(connection.send(c.request));
        for (const int status : c.statuses) {
            const auto answer = connection.answer(3s);
            EXPECT_EQ(answer.status, status) << answer.head;
        }
        EXPECT_EQ(connection.closed(c.closes ? 3s : 300ms), c.closes);
    }
    EXPECT_EQ(call_count(), 1u);

    // Told to go on, the client sends its body and the call is answered.
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(invoke_head + expecting));
    EXPECT_EQ(connection.answer(3s).status, 100);
    ASSERT_TRUE(connection.send(body));
    const auto answer = connection.answer(10s);
    EXPECT_EQ(answer.status, 200) << answer.head;
    EXPECT_EQ(json::parse(answer.body), json({{"ok", {{"i", nullptr}}}}));
    EXPECT_EQ(call_count(), 2u);
}

// Only one large call is read at a time: one that waits for another's answer is timed from when its
// turn comes, so a body that arrived long ago is not refused as late.
TEST_F(BrowserHostTest, ALargeCallWaitingItsTurnIsTimedFromItsTurn) {
    std::promise<void> first_running;
    core_.add_job("held", [&]() -> karvelo::CommandResult<nlohmann::ordered_json> {
        first_running.set_value();
        release_.wait();
        return nlohmann::ordered_json("held");
    });
    karvelo::RequestLimits limits;
    limits.body = 300ms;
    ServedHost host(core_, token_, limits);
    const std::string pad(2 << 20, 'p');
    const auto request = [&](const char* name) {
        return karvelo::testing::invoke_request(host.port(), token_,
                                                json{{"name", name}, {"args", {{"pad", pad}}}}.dump());
    };
    RawConnection first(host.port());
    ASSERT_TRUE(first.send(request("held")));
    first_running.get_future().wait();
    RawConnection second(host.port());
    // As much of the second body as the connection takes arrives at once (the host reads none of
    // it before its turn); the call then waits past its time limit for the first call's answer.
    auto sent = std::async(std::launch::async, [&] { return second.send(request("echo")); });
    std::this_thread::sleep_for(2 * limits.body);
    release();
    EXPECT_EQ(first.status(10s), 200);
    EXPECT_TRUE(sent.get());
    const auto answer = second.answer(10s);
    EXPECT_EQ(answer.status, 200) << answer.head;
    EXPECT_EQ(answer.body, json({{"ok", {{"i", nullptr}}}}).dump());
}

// Connections that never finish their request hold no thread that a call of the page needs: with
// every server thread taken, the one that has waited longest for its request is cut.
TEST_F(BrowserHostTest, SilentConnectionsCannotKeepCallsFromTheHost) {
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 40; ++i) {  // more than the host's 32 threads
        silent.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(silent.back()->send("POST /invoke HTTP/1.1\r\nHo"));
    }
    const auto started = std::chrono::steady_clock::now();
    auto res = invoke({{"name", "echo"}, {"args", {{"i", 5}}}});
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body), json({{"ok", {{"i", 5}}}}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the call waited for the silent connections";
}

// Idle connections of other processes, opened again whenever they are cut, beside the page's calls
// each on a connection of its own: every call is answered, and none runs without its answer. A
// call waits for no idle connection's time limit (5 s for a first byte) on the way.
TEST_F(BrowserHostTest, IdleConnectionsNeverCostACallItsAnswer) {
    IdleCrowd crowd(port_, 300);
    constexpr int kCallers = 16, kCallsEach = 15;
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCallsEach; ++i) {
                // The 5 s count from the connect: a call must not wait to be accepted either.
                const auto started = std::chrono::steady_clock::now();
                RawConnection call(port_);
                // As a script would call: one request, and the connection ends with its answer.
                const std::string request = invoke_request(json{{"name", "echo"}, {"args", {{"i", t * 100 + i}}}}.dump());
                const std::size_t line = request.find("\r\n") + 2;
                if (call.send(request.substr(0, line) + "Connection: close\r\n" + request.substr(line)) &&
                    call.status(std::chrono::duration_cast<std::chrono::milliseconds>(
                        started + 5s - std::chrono::steady_clock::now())) == 200) {
                    ++answered;
                }
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(answered, kCallers * kCallsEach);
    EXPECT_EQ(call_count(), static_cast<std::size_t>(answered)) << "a call ran without its answer";
}

// Four calls at once, each 40 MB of twenty million zeros: they are refused before they are
// decoded, and the host's memory grows by a small multiple of one body, not of the values.
TEST_F(BrowserHostTest, LargeCallsCostASmallMultipleOfTheirBody) {
    std::string body = R"({"name":"echo","args":{"a":[)";
    constexpr std::size_t kZeros = 20'000'000;
    body.reserve(body.size() + 2 * kZeros + 8);
    for (std::size_t i = 0; i < kZeros; ++i) body += "0,";
    body.back() = ']';
    body += "}}";
    const std::string request = invoke_request(body);
    body = std::string();

    const std::size_t before_kb = status_kb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    std::vector<std::future<int>> calls;
    for (int i = 0; i < 4; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            RawConnection call(port_);
            return call.send(request) ? call.status(300s) : 0;
        }));
    }
    for (auto& call : calls) EXPECT_EQ(call.get(), 400);
    const std::size_t grown_mb = (status_kb("VmHWM") - std::min(before_kb, status_kb("VmHWM"))) / 1024;
    EXPECT_LT(grown_mb, 400u) << "peak growth in MB for four bodies of " << request.size() / (1 << 20) << " MB";
    EXPECT_EQ(call_count(), 0u);
}

// The page is on the same machine: a command's reply is sent as it is, whatever encodings the
// page accepts, while the embedded files may still be compressed.
TEST_F(BrowserHostTest, CommandRepliesAreNeverCompressed) {
    httplib::Headers accepts = auth();
    accepts.emplace("Accept-Encoding", "gzip, deflate, br");
    auto c = client();
    auto reply = c.Post("/invoke", accepts, json{{"name", "echo"}, {"args", {{"i", 3}}}}.dump(), "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->has_header("Content-Encoding")) << reply->get_header_value("Content-Encoding");
    EXPECT_EQ(json::parse(reply->body), json({{"ok", {{"i", 3}}}}));

    auto page = c.Get("/index.html", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(page->body, karvelo::find_asset(karvelo::test_assets(), "/index.html")->bytes);
}

// A head or a body that keeps trickling in is cut at its time limit, however steadily it comes;
// an endless head line at its size limit.
TEST_F(BrowserHostTest, SlowHeadsAndBodiesAreCutAtTheirLimits) {
    karvelo::RequestLimits limits;
    limits.head = 300ms;
    limits.body = 300ms;
    limits.head_bytes = 16 * 1024;
    ServedHost host(core_, token_, limits);
    const std::string own = "127.0.0.1:" + std::to_string(host.port());

    // One byte every 50 ms: each read is quick, the head as a whole is not.
    RawConnection slow_head(host.port());
    ASSERT_TRUE(slow_head.send("GET /index.html HTTP/1.1\r\n"));
    const auto started = std::chrono::steady_clock::now();
    bool cut = false;
    for (int i = 0; i < 60 && !cut; ++i) cut = !slow_head.send("X") || slow_head.closed(50ms);
    EXPECT_TRUE(cut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

    RawConnection slow_body(host.port());
    ASSERT_TRUE(slow_body.send("POST /invoke HTTP/1.1\r\nHost: " + own + "\r\nAuthorization: Bearer " + token_ +
                               "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{"));
    int status = 0;
    for (int i = 0; i < 60 && status == 0; ++i) {
        const bool sent = slow_body.send(" ");  // fails once the host has answered and closed
        status = slow_body.status(sent ? 50ms : 1000ms);
        if (!sent) break;
    }
    EXPECT_EQ(status, 408);

    RawConnection endless(host.port());
    endless.send("GET /index.html HTTP/1.1\r\nX-Long: " + std::string(64 * 1024, 'a'));
    EXPECT_TRUE(endless.closed(5s));

    // The host serves on.
    httplib::Client c("127.0.0.1", host.port());
    auto res = c.Post("/invoke", auth(), R"({"name": "echo"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(BrowserHostTest, ServesEveryAssetWithThePolicyHeader) {
    auto c = client();
    const auto assets = karvelo::test_assets();
    ASSERT_GE(assets.size(), 4u);
    for (const auto& asset : assets) {
        auto res = c.Get(std::string(asset.path).c_str());
        ASSERT_TRUE(res) << asset.path;
        EXPECT_EQ(res->status, 200) << asset.path;
        EXPECT_EQ(res->body, asset.bytes) << asset.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), asset.mime_type) << asset.path;
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), karvelo::kContentSecurityPolicy) << asset.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << asset.path;
    }
    auto root = c.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    EXPECT_EQ(root->body, karvelo::find_asset(assets, "/index.html")->bytes);

    for (const char* path : {"/nope.js", "/assets/", "/invoke", "/index.html/x"}) {
        auto res = c.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    auto foreign = c.Get("/index.html", {{"Host", "evil.example"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(foreign->body.find("KARVELO"), std::string::npos);
}

TEST_F(BrowserHostTest, ImmediateCallsRunOneAtATimeOnOneThreadWhileJobsWait) {
    // A job is pending: its request waits for the job's answer, not for the dispatcher.
    auto job = std::async(std::launch::async, [this] { return invoke({{"name", "later"}}); });
    // The job's call is handed over before the immediate ones start: they must not wait for it.
    job_delivered_.get_future().wait();

    std::vector<std::future<httplib::Result>> calls;
    for (int i = 0; i < 8; ++i) {
        calls.push_back(std::async(std::launch::async, [this, i] { return invoke({{"name", "echo"}, {"args", {{"i", i}}}}); }));
    }
    for (int i = 0; i < 8; ++i) {
        auto res = calls[i].get();
        ASSERT_TRUE(res);
        EXPECT_EQ(json::parse(res->body), json({{"ok", {{"i", i}}}}));
    }
    EXPECT_EQ(job.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release();
    auto late = job.get();
    ASSERT_TRUE(late);
    EXPECT_EQ(json::parse(late->body), json({{"ok", "late"}}));

    std::lock_guard lock(mutex_);
    EXPECT_EQ(calls_.size(), 9u);
    EXPECT_EQ(threads_.size(), 1u) << "every call is delivered on the one dispatcher thread";
}

// With a job runner, as the application serves, a job's call runs on the connection that waits for
// it: it reaches neither the command thread nor the job pool, and immediate calls are answered on
// the command thread while it runs.
TEST_F(BrowserHostTest, WithAJobRunnerJobCallsRunOnTheirOwnConnection) {
    std::promise<std::thread::id> job_thread;
    core_.add_job("held", [this, &job_thread]() -> karvelo::CommandResult<nlohmann::ordered_json> {
        job_thread.set_value(std::this_thread::get_id());
        release_.wait();
        return nlohmann::ordered_json("held");
    });
    auto invoke = core_.invoker();
    BrowserHost host(
        karvelo::test_assets(), token_,
        [this, invoke](const std::string& name, const json& args, karvelo::Responder respond) {
            record(name);
            invoke(name, args, std::move(respond));
        },
        karvelo::RequestLimits{}, core_.job_runner());
    const auto port = host.bind(0);
    ASSERT_TRUE(port);
    std::thread serving([&host] { host.serve(); });
    const auto call = [&](const json& body) {
        httplib::Client c("127.0.0.1", *port);
        c.set_read_timeout(10, 0);
        auto res = c.Post("/invoke", auth(), body.dump(), "application/json");
        return res ? json::parse(res->body) : json("no answer");
    };

    auto held = std::async(std::launch::async, [&] { return call({{"name", "held"}}); });
    const std::thread::id runs_on = job_thread.get_future().get();
    EXPECT_EQ(call({{"name", "echo"}, {"args", {{"i", 1}}}}), json({{"ok", {{"i", 1}}}}));
    EXPECT_EQ(call({{"name", "nope"}}), json({{"err", "Command nope not found"}}));
    release();
    EXPECT_EQ(held.get(), json({{"ok", "held"}}));

    host.stop();
    serving.join();
    std::lock_guard lock(mutex_);
    EXPECT_EQ(calls_, (std::vector<std::string>{"echo", "nope"})) << "the job's call is not delivered";
    EXPECT_EQ(threads_.count(runs_on), 0u) << "the job does not run on the command thread";
    EXPECT_EQ(core_.pool_threads(), 0u) << "nor on the job pool";
}

// The page keeps its connections open: many calls in a row travel over one connection, and no
// answer announces its end.
// Each answer says how long the connection may stay idle, and only that: it is not closed after a
// count of requests, nor after the few seconds a new connection has for its first byte.
TEST_F(BrowserHostTest, AKeptAliveConnectionStaysOpenForManyCalls) {
    RawConnection connection(port_);
    const auto call = [&](int i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(connection.send(invoke_request(json{{"name", "echo"}, {"args", {{"i", i}}}}.dump())));
        const auto answer = connection.answer(10s);
        ASSERT_NE(answer.status, 0) << "the connection ended after " << i << " calls";
        EXPECT_EQ(answer.head.find("Connection: close"), std::string::npos) << answer.head;
        EXPECT_NE(answer.head.find("\r\nKeep-Alive: timeout=60\r\n"), std::string::npos) << answer.head;
        EXPECT_EQ(json::parse(answer.body), json({{"ok", {{"i", i}}}}));
    };
    for (int i = 0; i < 20; ++i) call(i);
    EXPECT_FALSE(connection.closed(6s)) << "an idle kept-alive connection was closed within 6 s";
    call(20);
}

// A client may send its next requests before the answer to the first (or with the end of its
// body): each request is answered once, in order, and the connection then takes more.
TEST_F(BrowserHostTest, RequestsSentTogetherAreEachAnsweredOnceInOrder) {
    const auto call = [&](int i) { return invoke_request(json{{"name", "echo"}, {"args", {{"i", i}}}}.dump()); };
    const std::string page = "GET /index.html HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n";
    RawConnection connection(port_);
    // Three requests in one piece, then a head whose end comes later.
    const std::string last = call(4);
    ASSERT_TRUE(connection.send(call(1) + page + call(2) + last.substr(0, 20)));
    const auto index = karvelo::find_asset(karvelo::test_assets(), "/index.html");
    const auto first = connection.answer(10s);
    EXPECT_EQ(first.status, 200) << first.head;
    EXPECT_EQ(json::parse(first.body), json({{"ok", {{"i", 1}}}}));
    const auto second = connection.answer(10s);
    EXPECT_EQ(second.status, 200) << second.head;
    EXPECT_EQ(second.body, index->bytes);
    const auto third = connection.answer(10s);
    EXPECT_EQ(third.status, 200) << third.head;
    EXPECT_EQ(json::parse(third.body), json({{"ok", {{"i", 2}}}}));
    ASSERT_TRUE(connection.send(last.substr(20)));
    const auto fourth = connection.answer(10s);
    EXPECT_EQ(fourth.status, 200) << fourth.head;
    EXPECT_EQ(json::parse(fourth.body), json({{"ok", {{"i", 4}}}}));
    EXPECT_EQ(connection.answer(300ms).status, 0) << "an answer that no request asked for";
    EXPECT_EQ(call_count(), 3u);
}

// A request that the HTTP library refuses by itself, before the host sees it (a request line it
// cannot read, a target too long, a range it cannot parse), is answered once and ends its
// connection: what is left of its head and its body never counts as the next request.
TEST_F(BrowserHostTest, ARequestRefusedBeforeTheHostSeesItEndsItsConnection) {
    const std::string host = "Host: " + own_host() + "\r\n";
    // Bytes that would be a request of their own if the connection were read on.
    const std::string smuggled = "GET /index.html HTTP/1.1\r\n" + host + "\r\n";
    const std::string invoke_head = "Authorization: Bearer " + token_ + "\r\nContent-Type: application/json\r\n" +
                                    "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"an unreadable request line", "NOT A REQUEST\r\n" + host + "Accept: */*\r\n\r\n" + smuggled, 400},
        {"a target too long", "POST /invoke?" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + invoke_head + "\r\n" +
                                  smuggled, 414},
        {"a range that cannot be read", "POST /invoke HTTP/1.1\r\n" + host + invoke_head + "Range: bytes=z\r\n\r\n" +
                                            smuggled, 416},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port_);
        ASSERT_TRUE(connection.send(c.request));
        const auto answer = connection.answer(5s);
        EXPECT_EQ(answer.status, c.status) << answer.head;
        const auto more = connection.answer(300ms);
        EXPECT_EQ(more.status, 0) << "a second answer to one request:\n" << more.head;
        EXPECT_TRUE(connection.closed(5s));
        // The same bytes answered in memory: one answer, nothing after it.
        const std::string in_memory = host_server_->answer_connection(c.request);
        EXPECT_TRUE(in_memory.starts_with("HTTP/1.1 " + std::to_string(c.status))) << in_memory;
        EXPECT_EQ(in_memory.find("HTTP/1.1 ", 1), std::string::npos) << in_memory;
    }
    EXPECT_EQ(call_count(), 0u);
}

}  // namespace

// The bytes of one connection answered without a socket go through the same handling as a real
// connection's: keep-alive requests in order, refusals and the call itself, nothing after a close.
TEST_F(BrowserHostTest, AConnectionsBytesAreAnsweredInMemoryAsOverASocket) {
    const std::string body = R"({"name":"echo","args":{"i":1}})";
    const std::string invoke = "POST /invoke HTTP/1.1\r\nHost: " + own_host() + "\r\nAuthorization: Bearer " + token_ +
                               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body;
    const std::string foreign = "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n";
    const std::string after_close = "GET /index.html HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n";
    const std::string answer = host_server_->answer_connection(invoke + foreign + after_close);

    const auto first_end = answer.find("HTTP/1.1 ", 1);
    ASSERT_NE(first_end, std::string::npos) << answer;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.substr(0, first_end).find(R"({"ok":{"i":1}})"), std::string::npos) << answer;
    EXPECT_TRUE(answer.substr(first_end).starts_with("HTTP/1.1 403")) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 ", first_end + 1), std::string::npos) << "the refusal closed the connection";
    EXPECT_EQ(call_count(), 1u);
}
