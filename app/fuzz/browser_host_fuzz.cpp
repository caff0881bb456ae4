// The browser host's requests: the raw bytes of one connection through the real request handling
// (request line, headers, Host, Origin and token checks, body framing, routes, the invoke body)
// and on to the real dispatcher on a scratch workshop, without a socket.
//
// Input: the bytes a client sends on one connection before closing its sending side. The server
// answers on 127.0.0.1 port 0 (its Host is "127.0.0.1:0") with the token kToken below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/fuzz/support/scratch_app.hpp"
#include "app/shell/browser_host.hpp"

namespace karvelo {
AssetTable test_assets();  // the stand-in interface, embedded for the tests
}

namespace {

using namespace karvelo;

constexpr const char* kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::ScratchApp app;
    static BrowserHost host(test_assets(), kToken,
                            [](const std::string& name, const nlohmann::json& args, Responder respond) {
                                respond(app.call(name, args));
                            });
    app.reset();
    const std::string answer = host.answer_connection(std::string_view(reinterpret_cast<const char*>(data), size));
    // Whatever came in, whatever went out starts as an HTTP answer.
    if (!answer.empty() && !answer.starts_with("HTTP/1.1 ")) std::abort();
    return 0;
}
