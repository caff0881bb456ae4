// Recording data: the JSON text of a live-data recording that the page stores with
// recording_save. Whatever is stored must come back unchanged; whatever is refused is refused
// with invalid_input (not one JSON value, or nested too deep) and stores nothing.
//
// Input: the recording's data text (as the page sends it, a JSON string: invalid UTF-8 is
// replaced, as the host's JSON reader would refuse it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/fuzz/support/scratch_app.hpp"
#include "diag-core/utf8.hpp"

using namespace karvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::ScratchApp app;
    app.reset();
    const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    // The data is no path: it must reach the command as the page sent it.
    const auto saved =
        app.call_unconfined("recording_save", {{"name", "run"}, {"startedAt", 1}, {"endedAt", 2}, {"data", text}});
    const auto count = app.call("recordings_list", nlohmann::json::object());
    if (!count.contains("ok")) std::abort();
    if (!saved.contains("ok")) {
        if (saved["err"]["code"] != "invalid_input" || !count["ok"].empty()) std::abort();
        return 0;
    }
    const auto got = app.call("recording_get", {{"id", saved["ok"]}});
    if (!got.contains("ok") || got["ok"]["data"] != text) std::abort();
    return 0;
}
