// Command calls: a command name and its arguments through the real argument decoding, pre-checks
// and bodies of every command, on a fresh scratch workshop per input, with no adapter or with the
// DEMO adapter (a call of adapter_connect in the input connects it).
//
// Input: up to 16 calls, one a line: the command name, a blank, the arguments as one JSON object
// (nothing after the name means no arguments). Each call is read as both hosts read the page's
// calls (read_command_call); a call they refuse (not an object, nested too deep) is skipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/fuzz/support/scratch_app.hpp"
#include "app/shell/command_call.hpp"

namespace {

using karvelo::fuzzing::ScratchApp;

constexpr int kMaxCalls = 16;

// Every answer is written to the page as JSON text; it must always be writable.
void check_envelope(const nlohmann::ordered_json& reply) {
    if (reply.size() != 1 || !(reply.contains("ok") || reply.contains("err"))) std::abort();
    (void)reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchApp app;
    app.reset();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int calls = 0; calls < kMaxCalls && !input.empty(); ++calls) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

        const std::size_t blank = line.find(' ');
        const std::string name = nlohmann::json(std::string(line.substr(0, blank))).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        const std::string_view args = blank == std::string_view::npos ? std::string_view("{}") : line.substr(blank + 1);
        const auto call = karvelo::read_command_call("{\"name\":" + name + ",\"args\":" + std::string(args) + "}");
        if (!call) continue;
        check_envelope(app.call(call->name, call->args));
    }
    // A connection left open ends with its session, as the host's shutdown would end it.
    app.call("adapter_disconnect", nlohmann::json::object());
    return 0;
}
