// Command calls: a command name and its arguments through the real argument decoding, pre-checks
// and bodies of every command, on a fresh scratch workshop per input, with no adapter or with the
// DEMO adapter (a call of adapter_connect in the input connects it).
//
// Input: up to 16 calls, one a line: the command name, a blank, the arguments as one JSON object
// (nothing after the name means no arguments). A line whose arguments are not a JSON object is
// skipped: both hosts refuse such a call before it reaches the dispatcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/fuzz/support/scratch_app.hpp"

namespace {

using karvelo::fuzzing::ScratchApp;

constexpr int kMaxCalls = 16;
// The hosts refuse arguments nested deeper than this before anything walks them.
constexpr std::size_t kMaxDepth = 256;

// The deepest nesting of brackets outside strings, counted without building anything.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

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
        const std::string name(line.substr(0, blank));
        const std::string_view args_text = blank == std::string_view::npos ? std::string_view("{}") : line.substr(blank + 1);
        if (nesting_depth(args_text) > kMaxDepth) continue;
        const auto args = nlohmann::json::parse(args_text, nullptr, false);
        if (args.is_discarded() || !args.is_object()) continue;
        check_envelope(app.call(name, args));
    }
    // A connection left open ends with its session, as the host's shutdown would end it.
    app.call("adapter_disconnect", nlohmann::json::object());
    return 0;
}
