// The browser host over real HTTP on 127.0.0.1: what it serves, what it refuses, and how it
// delivers command calls.
#include "app/shell/browser_host.hpp"

#include "app/shell/tests/support/test_core.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

using karvelo::BrowserHost;
using nlohmann::json;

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

// The page keeps its connections open: many calls in a row travel over one connection, and no
// answer announces its end.
TEST_F(BrowserHostTest, AKeptAliveConnectionStaysOpenForManyCalls) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string pending;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const std::string body = json{{"name", "echo"}, {"args", {{"i", i}}}}.dump();
        const std::string request = "POST /invoke HTTP/1.1\r\nHost: " + own_host() + "\r\nAuthorization: Bearer " +
                                    token_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        // One whole answer: the head, then as many body bytes as it announces.
        std::size_t head_end = std::string::npos, length = 0;
        while (head_end == std::string::npos || pending.size() < head_end + 4 + length) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << "the connection ended after " << i << " calls";
            pending.append(buffer, static_cast<std::size_t>(n));
            if (head_end == std::string::npos && (head_end = pending.find("\r\n\r\n")) != std::string::npos) {
                const std::regex content_length(R"(\r\nContent-Length: (\d+)\r\n)", std::regex::icase);
                std::smatch found;
                const std::string head = pending.substr(0, head_end + 2);
                ASSERT_TRUE(std::regex_search(head, found, content_length)) << head;
                length = std::stoul(found[1].str());
                EXPECT_EQ(head.find("Connection: close"), std::string::npos) << head;
            }
        }
        EXPECT_EQ(json::parse(pending.substr(head_end + 4, length)), json({{"ok", {{"i", i}}}}));
        pending.erase(0, head_end + 4 + length);
    }
    ::close(fd);
}

}  // namespace
