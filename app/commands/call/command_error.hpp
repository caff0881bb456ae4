// CommandError: the one error object every command answers with, and the three conversions into
// it (from the diagnostic core, the database and the file system), each in this one place. The
// conversions are constructors, so KARVELO_TRY carries a core, database or file-system failure out
// of a command as its CommandError.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "diag-core/error.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

struct DbError;

struct CommandError {
    std::string code;
    std::string message;

    // A failure of a command's own check: the code doubles as the message.
    explicit CommandError(std::string_view code_text) : code(code_text), message(code_text) {}
    CommandError(std::string_view code_text, std::string message_text)
        : code(code_text), message(std::move(message_text)) {}
    static CommandError with_message(std::string_view code, std::string message) {
        return CommandError(code, std::move(message));
    }

    // A failure of the diagnostic core: its tag (a one-word detail joined after a dot, the NRC
    // as "nrc_xx") and its display text.
    CommandError(const DiagError& error);
    // "database_error" with SQLite's message.
    CommandError(const DbError& error);
    // "io_error": the system's description of the error, " (os error N)".
    CommandError(std::error_code error);
    static CommandError from_errno(int error_number);

    // {"code": ..., "message": ...}, code first.
    nlohmann::ordered_json serialize() const;

    bool operator==(const CommandError&) const = default;
};

template <class T>
using CommandResult = Expected<T, CommandError>;

// A path argument must be absolute (it starts with "/") and hold no NUL character.
CommandResult<std::filesystem::path> check_path_argument(std::string_view path);

}  // namespace karvelo
