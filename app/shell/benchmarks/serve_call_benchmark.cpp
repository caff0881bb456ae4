// What a command call costs on top of the adapter's own time. The real `karvelo --serve` runs
// against a pseudo-terminal ELM327 and is driven over one keep-alive connection, as the page
// drives it; one run prints the medians of
//   - a single-PID read (obd_read_pids [12], engine speed: 010C) through the command path
//     (target: at most 0.74 ms, the figure of the host before its event loop),
//   - the raw exchange on the same pseudo-terminal (write "010C\r", read to the prompt),
//   - their difference (target: at most 0.3 ms),
//   - a call that does no work (an unknown command name; target: at most 0.22 ms);
// and, in a second benchmark, the cost of large calls:
//   - a 2.5 MB recording fetched as the page fetches it, accepting every encoding (median),
//   - the host's peak resident memory over one call of 40 MB: twenty million zeros (target:
//     under 10 times the body).
// Run: build/app/shell/serve_call_benchmark (a Release build; KARVELO_BENCH_BINARY=<path> drives
// another karvelo binary instead of the one built beside it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "diag-core/tests/support/pty_elm327.hpp"

extern char** environ;

namespace karvelo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 400;
constexpr double kTargetMs = 0.3;
constexpr double kPidReadTargetMs = 0.74;
constexpr double kNoWorkTargetMs = 0.22;

const char* verdict(double figure, double target) { return figure <= target ? "met" : "MISSED"; }

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

double median_ms(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

template <class F>
double time_ms(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `karvelo --serve --port 0` on a fresh data folder, ended with SIGTERM.
class ServeProcess {
public:
    ServeProcess() {
        char folder[] = "/tmp/karvelo-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) fail("mkdtemp");
        data_ = folder;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> env_text{"XDG_DATA_HOME=" + data_.string()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).starts_with("XDG_DATA_HOME=")) continue;
            env_text.emplace_back(*e);
        }
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        // KARVELO_BENCH_BINARY names another build to compare with (an earlier one, say).
        const char* other = std::getenv("KARVELO_BENCH_BINARY");
        std::string binary = other != nullptr ? other : KARVELO_BINARY;
        std::string serve = "--serve", port = "--port", zero = "0";
        char* argv[] = {binary.data(), serve.data(), port.data(), zero.data(), nullptr};
        const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            fail("cannot start " + binary);
        }
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        // http://127.0.0.1:PORT/#token=TOKEN
        const auto colon = line.rfind(':', line.find("/#token="));
        const auto token_at = line.find("#token=");
        if (colon == std::string::npos || token_at == std::string::npos) fail("no address line from karvelo: " + line);
        port_ = std::stoi(line.substr(colon + 1));
        token_ = line.substr(token_at + 7);
    }
    ~ServeProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    int port() const { return port_; }
    const std::string& token() const { return token_; }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path data_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string token_;
};

// A field of the process's status in kB (VmRSS, VmHWM); 0 when it cannot be read.
std::size_t status_kb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

// One keep-alive connection that calls commands as the page does.
class Caller {
public:
    explicit Caller(const ServeProcess& host) : client_("127.0.0.1", host.port()) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);  // as browsers do
        client_.set_read_timeout(30, 0);
        headers_ = {{"Authorization", "Bearer " + host.token()}};
    }
    nlohmann::json invoke(const std::string& name, const nlohmann::json& args) {
        const std::string body = nlohmann::json{{"name", name}, {"args", args}}.dump();
        auto res = client_.Post("/invoke", headers_, body, "application/json");
        if (!res || res->status != 200) fail("invoke " + name + " failed");
        return nlohmann::json::parse(res->body);
    }
    // The status of a call whose body is given as it is.
    int status_of(const std::string& body) {
        auto res = client_.Post("/invoke", headers_, body, "application/json");
        return res ? res->status : 0;
    }

private:
    httplib::Client client_;
    httplib::Headers headers_;
};

// The adapter's own time: the request written to the port and the answer read to the prompt.
class RawPort {
public:
    explicit RawPort(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail("open " + path);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~RawPort() { ::close(fd_); }
    void exchange(std::string_view request) {
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) fail("write");
        char buf[256];
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 2000) <= 0) fail("no prompt");
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) fail("read");
            if (std::string_view(buf, static_cast<std::size_t>(n)).find('>') != std::string_view::npos) return;
        }
    }

private:
    int fd_ = -1;
};

void BM_CommandPathOverRawExchange(benchmark::State& state) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { a.on_obd("010C", {"7E8 04 41 0C 1A F8"}); });
    ServeProcess host;
    Caller caller(host);

    double pid_read = 0, raw = 0, no_work = 0;
    for (auto _ : state) {
        const auto connected = caller.invoke("adapter_connect", {{"kind", "elm327_serial"}, {"port", pty.port()}});
        if (!connected.contains("ok")) fail("connect: " + connected.dump());
        std::vector<double> reads, idle, exchanges;
        for (int i = 0; i < kSamples; ++i) {
            reads.push_back(time_ms([&] {
                const auto reply = caller.invoke("obd_read_pids", {{"pids", {12}}});
                if (!reply.contains("ok") || reply["ok"]["readings"].size() != 1) fail("read: " + reply.dump());
            }));
            idle.push_back(time_ms([&] { caller.invoke("no_such_command", nlohmann::json::object()); }));
        }
        caller.invoke("adapter_disconnect", nlohmann::json::object());
        // The adapter keeps the settings the connection gave it (no echo, headers on), so the raw
        // exchange carries the same bytes as the command's.
        RawPort port(pty.port());
        for (int i = 0; i < kSamples; ++i) exchanges.push_back(time_ms([&] { port.exchange("010C\r"); }));
        pid_read = median_ms(reads);
        raw = median_ms(exchanges);
        no_work = median_ms(idle);
    }
    state.counters["pid_read_ms"] = pid_read;
    state.counters["raw_exchange_ms"] = raw;
    state.counters["difference_ms"] = pid_read - raw;
    state.counters["no_work_call_ms"] = no_work;
    std::printf(
        "medians over %d calls: single-PID read %.3f ms (target at most %.2f ms: %s), raw exchange %.3f ms, "
        "difference %.3f ms (target at most %.1f ms: %s), no-work call %.3f ms (target at most %.2f ms: %s)\n",
        kSamples, pid_read, kPidReadTargetMs, verdict(pid_read, kPidReadTargetMs), raw, pid_read - raw, kTargetMs,
        verdict(pid_read - raw, kTargetMs), no_work, kNoWorkTargetMs, verdict(no_work, kNoWorkTargetMs));
}
BENCHMARK(BM_CommandPathOverRawExchange)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr std::size_t kRecordingBytes = 2'500'000;
constexpr std::size_t kZeros = 20'000'000;
constexpr int kFetches = 20;

void BM_LargeCalls(benchmark::State& state) {
    ServeProcess host;
    Caller caller(host);
    // Samples as the live page records them, to some 2.5 MB of recording data.
    std::string data = "[";
    for (int t = 0; data.size() < kRecordingBytes; ++t) {
        data += R"({"t":)" + std::to_string(t * 250) + R"(,"values":{"0C":812.5,"05":88.0,"0D":0.0}},)";
    }
    data.back() = ']';
    const auto saved = caller.invoke("recording_save", {{"name", "bench"}, {"startedAt", 1}, {"endedAt", 2}, {"data", data}});
    if (!saved.contains("ok")) fail("recording_save: " + saved.dump());
    std::string zeros = R"({"name":"echo","args":{"a":[)";
    zeros.reserve(zeros.size() + 2 * kZeros + 8);
    for (std::size_t i = 0; i < kZeros; ++i) zeros += "0,";
    zeros.back() = ']';
    zeros += "}}";

    double fetch = 0, grown_mb = 0;
    for (auto _ : state) {
        std::vector<double> fetches;
        for (int i = 0; i < kFetches; ++i) {
            fetches.push_back(time_ms([&] {
                const auto reply = caller.invoke("recording_get", {{"id", saved["ok"]}});
                if (!reply.contains("ok") || reply["ok"]["data"].get<std::string>().size() != data.size()) {
                    fail("recording_get: the recording did not come back whole");
                }
            }));
        }
        fetch = median_ms(fetches);
        const std::size_t before = status_kb(host.pid(), "VmRSS");
        // The peak counts from here on (where the system lets this process reset it).
        std::ofstream("/proc/" + std::to_string(host.pid()) + "/clear_refs") << "5";
        caller.status_of(zeros);
        grown_mb = static_cast<double>(status_kb(host.pid(), "VmHWM") - std::min(before, status_kb(host.pid(), "VmHWM"))) / 1024;
    }
    const double body_mb = static_cast<double>(zeros.size()) / (1 << 20);
    state.counters["recording_get_ms"] = fetch;
    state.counters["large_call_peak_growth_mb"] = grown_mb;
    std::printf(
        "median fetch of a %.1f MB recording: %.1f ms; peak growth over one %.0f MB call of %zu zeros: %.0f MB "
        "(target under %.0f MB: %s)\n",
        static_cast<double>(data.size()) / 1e6, fetch, body_mb, kZeros, grown_mb, 10 * body_mb,
        grown_mb < 10 * body_mb ? "met" : "MISSED");
}
BENCHMARK(BM_LargeCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karvelo
