/*
 * Turns core, database and file-system failures into a code and message pair, serializes that
 * pair, and refuses path arguments that are not absolute.
 */
#include "app/commands/call/command_error.hpp"

#include <fmt/format.h>

#include "app/database/connection.hpp"

namespace karvelo {

nlohmann::ordered_json CommandError::serialize() const {
    nlohmann::ordered_json out;
    out["code"] = code;
    out["message"] = message;
    return out;
}

namespace {

std::string diag_code(const DiagError& error) {
    using Kind = DiagError::Kind;
    // A detail joins the code after a dot only while it is one word (no ASCII space).
    const auto dotted = [&](std::string_view base) {
        // A detail containing a space is dropped entirely; a detail of timeout on an adapter error
        // gives adapter.timeout.
        if (error.detail().find(' ') != std::string::npos) return std::string(base);
        return std::string(base) + "." + error.detail();
    };
    std::string code;
    switch (error.kind()) {
        // Negative responses show the NRC as two lowercase hex digits, so 0x7f gives nrc_7f.
        case Kind::NegativeResponse: code = fmt::format("nrc_{:02x}", error.nrc()); break;
        case Kind::NotSupported: code = dotted("not_supported"); break;
        case Kind::Adapter: code = dotted("adapter"); break;
        default: code = std::string(error.tag()); break;
    }
    return code;
}

}  // namespace

CommandError::CommandError(const DiagError& error) : code(diag_code(error)), message(error.display()) {}

CommandError::CommandError(const DbError& error) : code("database_error"), message(error.message) {}

// The message is the system's description followed by the numeric code, so the raw errno stays
// visible.
CommandError::CommandError(std::error_code error)
    : code("io_error"), message(fmt::format("{} (os error {})", error.message(), error.value())) {}

CommandError CommandError::from_errno(int error_number) {
    return CommandError(std::error_code(error_number, std::generic_category()));
}

CommandResult<std::filesystem::path> check_path_argument(std::string_view path) {
    // An empty path, a relative path or a path holding a NUL fails, with invalid_path as both code
    // and message.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return unexpected(CommandError("invalid_path"));
    return std::filesystem::path(std::string(path));
}

}  // namespace karvelo
