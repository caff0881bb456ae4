#include "app/shell/browser_host.hpp"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>

#include <httplib.h>

#include "app/commands/call/reply.hpp"
#include "app/shell/command_call.hpp"
#include "app/shell/guarded_server.hpp"

namespace karvelo {

namespace {

// One connection's bytes in memory: what the client sent, then its end; what is written back is
// kept.
class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view input) : input_(input) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, input_.size());
        std::memcpy(ptr, input_.data(), n);
        input_.remove_prefix(n);
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, std::size_t size) override {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    bool finished() const { return input_.empty(); }
    std::string take_output() { return std::move(output_); }

private:
    std::string_view input_;
    std::string output_;
};

// The most requests answer_connection answers on one connection.
constexpr int kMaxRequestsPerConnection = 100;

// The largest body an invoke may carry. The largest real call is a recording: up to 20971520
// bytes of JSON text, sent as a JSON string, in which escaping at most doubles it (a character of
// a JSON text is plain, or a quotation mark, reverse solidus or white space, each escaped as two);
// the rest of that call is small. A PDF report in Base64 fits as well.
constexpr std::size_t kMaxBodyBytes = 2 * std::size_t{20971520} + (std::size_t{1} << 20);

// A body over this size waits for the one large call at a time (BrowserHost::large_call_).
constexpr std::size_t kLargeBodyBytes = std::size_t{1} << 20;

bool same_text(std::string_view a, std::string_view b) {
    // Compares every byte whatever the first difference, so the time taken tells nothing.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::string_view& longer = a.size() >= b.size() ? a : b;
    for (std::size_t i = 0; i < longer.size(); ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

bool is_json_media_type(std::string value) {
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "application/json";
}

void refuse(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

struct Refusal {
    int status;
    std::string text;
};

bool is_plain_decimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_invoke(const httplib::Request& req) { return req.method == "POST" && req.path == "/invoke"; }

// Sees every request before it is routed. A command reply leaves uncompressed whatever the page
// accepts: the page is on the same machine, where compressing megabytes costs far more time than
// it saves.
void prepare_request(httplib::Request& req) {
    if (is_invoke(req)) req.headers.erase("Accept-Encoding");
}

// Every answer carries the content security policy, and its type is to be taken as declared.
void add_policy_headers(httplib::Response& res) {
    res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    res.set_header("X-Content-Type-Options", "nosniff");
}

// Everything that decides whether a request is served at all comes from its head: a request that
// is refused never has its body read.
std::optional<Refusal> refusal_of(const httplib::Request& req, std::uint16_t port, const std::string& token) {
    // One Host and at most one Origin: with two, a check of one would not hold for the other.
    if (req.get_header_value_count("Host") != 1 || req.get_header_value_count("Origin") > 1) {
        return Refusal{400, "one Host header and at most one Origin header"};
    }
    // With two lengths, or one that is not a plain decimal number (which the library would read
    // as far as it goes: "1x" as 1, "abc" as 0), where this request ends and the next begins would
    // be a guess.
    if (req.get_header_value_count("Content-Length") > 1) return Refusal{400, "at most one Content-Length header"};
    if (req.has_header("Content-Length") && !is_plain_decimal(req.get_header_value("Content-Length"))) {
        return Refusal{400, "the Content-Length must be a decimal number"};
    }
    // Every request must be addressed to this server by its own name; a page of another site (or
    // a host name rebound to 127.0.0.1) is refused.
    const std::string own_host = "127.0.0.1:" + std::to_string(port);
    if (req.get_header_value("Host") != own_host) return Refusal{403, "forbidden"};
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + own_host) {
        return Refusal{403, "forbidden"};
    }
    if (!is_invoke(req)) {
        // Only an invoke carries a body; anything else with one is not a request of the page.
        const bool has_body = req.has_header("Transfer-Encoding") ||
                              (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
        if (req.method != "GET" && req.method != "HEAD") return Refusal{405, "method not allowed"};
        if (has_body) return Refusal{400, "this request takes no body"};
        return std::nullopt;
    }
    if (!same_text(req.get_header_value("Authorization"), "Bearer " + token)) return Refusal{403, "forbidden"};
    if (!is_json_media_type(req.get_header_value("Content-Type"))) {
        return Refusal{415, "the body must be application/json"};
    }
    // Without a length or chunks (an empty Content-Length is dropped with the header), the library
    // would take everything up to the connection's end as the body, the next requests with it.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        return Refusal{400, "the body must come with its Content-Length"};
    }
    if (req.has_header("Content-Length") &&
        req.get_header_value<std::uint64_t>("Content-Length") > kMaxBodyBytes) {
        return Refusal{413, "the body is too large"};
    }
    return std::nullopt;
}

// Refuses a request on its head alone (the answer in `res`, the connection to close); false when
// the request may go on.
bool refused_on_head(const httplib::Request& req, httplib::Response& res, std::uint16_t port,
                     const std::string& token) {
    const auto refused = refusal_of(req, port, token);
    if (!refused) return false;
    refuse(res, refused->status, refused->text);
    // The body, if any, stays unread: the connection cannot carry another request.
    res.set_header("Connection", "close");
    GuardedServer::close_after_answer();
    return true;
}

// Runs `deliver` and gives what it gives; an exception it throws is answered as the rejection
// "internal error: ...", and the call counts as delivered.
bool answering_exceptions(const std::function<bool()>& deliver, const Responder& respond) {
    try {
        return deliver();
    } catch (const std::exception& error) {
        respond(Reply(Rejection{std::string("internal error: ") + error.what()}).envelope());
        return true;
    }
}

// Waits for the large call's turn; the body's time limit counts from when it comes.
void take_turn(std::unique_lock<std::mutex>& large_call) {
    large_call.lock();
    GuardedServer::body_turn_came();
}

nlohmann::ordered_json no_answer(const std::string& name) {
    return Reply(Rejection{"command " + name + " ended without an answer"}).envelope();
}

}  // namespace

void post_command_call(CommandThread& commands, const CommandInvoker& invoke, std::string name,
                       nlohmann::json args, Responder respond) {
    commands.post([&invoke, name = std::move(name), args = std::move(args), respond = std::move(respond)] {
        answering_exceptions(
            [&] {
                invoke(name, args, respond);
                return true;
            },
            respond);
    });
}

Expected<std::string, std::string> new_access_token() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(std::string("no random token: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

BrowserHost::BrowserHost(AssetTable assets, std::string token, CommandInvoker invoke, RequestLimits limits,
                         JobCallRunner run_job_call)
    : assets_(assets), token_(std::move(token)), invoke_(std::move(invoke)), run_job_call_(std::move(run_job_call)),
      server_(std::make_unique<GuardedServer>(limits, prepare_request, add_policy_headers)) {
    server_->set_payload_max_length(kMaxBodyBytes);
    add_routes();
}

BrowserHost::~BrowserHost() = default;

Expected<std::uint16_t, std::string> BrowserHost::bind(std::uint16_t port) {
    const auto bound = server_->bind_local(port);
    if (!bound) {
        return unexpected(port == 0 ? std::string("cannot listen on 127.0.0.1")
                                    : "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    port_ = *bound;
    return port_;
}

std::string BrowserHost::page_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + token_;
}

void BrowserHost::serve() { server_->run(); }

void BrowserHost::stop() { server_->stop(); }

std::string BrowserHost::answer_connection(std::string_view request_bytes) {
    MemoryStream stream(request_bytes);
    // As a socket is served: one request after another until one ends the connection or
    // nothing more was sent.
    for (int left = kMaxRequestsPerConnection; left > 0 && !stream.finished(); --left) {
        if (!server_->answer_request(stream, left == 1)) break;
    }
    return stream.take_output();
}

nlohmann::ordered_json BrowserHost::call(const std::string& name, nlohmann::json args) {
    // A job's call runs here: this thread would otherwise only wait for the job's answer.
    if (run_job_call_) {
        std::optional<nlohmann::ordered_json> answer;
        const Responder keep = [&answer](nlohmann::ordered_json value) {
            if (!answer) answer = std::move(value);
        };
        if (answering_exceptions([&] { return run_job_call_(name, args, keep); }, keep)) {
            return answer ? std::move(*answer) : no_answer(name);
        }
    }
    auto answer = std::make_shared<std::promise<nlohmann::ordered_json>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto reply = answer->get_future();
    post_command_call(commands_, invoke_, name, std::move(args), [answer, answered](nlohmann::ordered_json value) {
        if (!answered->exchange(true)) answer->set_value(std::move(value));
    });
    try {
        return reply.get();
    } catch (const std::future_error&) {
        return no_answer(name);
    }
}

void BrowserHost::add_routes() {
    // A client that asks to be told to go on before it sends its body hears it at once, unless the
    // request is refused on its head: then the refusal is the answer, and no body is sent.
    server_->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (refused_on_head(req, res, port_, token_)) return res.status;
        GuardedServer::continue_at_once();
        return 100;
    });
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (refused_on_head(req, res, port_, token_)) return httplib::Server::HandlerResponse::Handled;
        GuardedServer::head_accepted(is_invoke(req));
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const EmbeddedAsset* asset = find_asset(assets_, req.path);
        if (asset == nullptr) return refuse(res, 404, "not found");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(asset->bytes.data(), asset->bytes.size(), std::string(asset->mime_type).c_str());
    });

    // The body is read here, in pieces, so that its limit holds whatever its framing (a length or
    // chunks).
    server_->Post("/invoke", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& read_body) {
        // A large body is read, decoded and run only while no other large one is: their memory
        // does not add up, and small calls go on meanwhile.
        std::unique_lock<std::mutex> large_call(large_call_, std::defer_lock);
        std::string body;
        if (req.has_header("Content-Length")) {
            // Checked against the limit on the head; read whole, the body takes this and no more.
            const auto announced = std::min<std::uint64_t>(req.get_header_value<std::uint64_t>("Content-Length"), kMaxBodyBytes);
            if (announced > kLargeBodyBytes) take_turn(large_call);
            body.reserve(announced);
        }
        bool too_large = false;
        const bool complete = read_body([&](const char* data, std::size_t length) {
            if (length > kMaxBodyBytes - body.size()) {
                too_large = true;
                return false;
            }
            if (body.size() + length > kLargeBodyBytes && !large_call.owns_lock()) take_turn(large_call);
            body.append(data, length);
            return true;
        });
        if (too_large || !complete) {
            if (too_large) refuse(res, 413, "the body is too large");
            else if (GuardedServer::read_timed_out()) refuse(res, 408, "the body did not arrive in time");
            else refuse(res, 400, "the body is incomplete");
            res.set_header("Connection", "close");
            GuardedServer::close_after_answer();
            return;
        }
        auto parsed = read_command_call(body);
        body = std::string();
        if (!parsed) return refuse(res, 400, parsed.error());
        const nlohmann::ordered_json reply = call(parsed->name, std::move(parsed->args));
        res.set_header("Cache-Control", "no-store");
        res.set_content(reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                        "application/json");
    });
}

}  // namespace karvelo
