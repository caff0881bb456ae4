// Imported files: bytes of a file the technician picks, through import_read_file (read as UTF-8
// text, within its size limit) or through db_restore (read as a workshop database backup).
//
// Input: one byte choosing the way in (even: import_read_file, odd: db_restore), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/fuzz/support/scratch_app.hpp"
#include "diag-core/utf8.hpp"

using namespace karvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::ScratchApp app;
    if (size < 1) return 0;
    app.reset();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ofstream(app.dir() / "picked", std::ios::binary) << bytes;
    const nlohmann::json args{{"path", "/picked"}};

    if ((data[0] & 1) == 0) {
        const auto read = app.call("import_read_file", args);
        // Read exactly when it is UTF-8, and then as it is.
        if (read.contains("ok") != is_valid_utf8(bytes)) std::abort();
        if (read.contains("ok") && read["ok"] != bytes) std::abort();
        return 0;
    }

    // A customer that a refused restore must leave in place.
    (void)app.call("customer_save", {{"customer", {{"name", "Arben"}}}});
    const auto restored = app.call("db_restore", args);
    const auto customers = app.call("customers_list", nlohmann::json::object());
    // Restored or not, the live database answers.
    if (!customers.contains("ok")) std::abort();
    if (!restored.contains("ok") && customers["ok"].size() != 1) std::abort();
    return 0;
}
