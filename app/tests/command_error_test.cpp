/*
 * Tests how diagnostic errors, database errors and errno values become CommandError code and
 * message pairs, how a CommandError serializes, and the check applied to path arguments. The
 * diagnostic cases fix the code derived for each error kind, while the message is always the
 * error's display text. Database and errno failures keep their own texts under fixed codes. The
 * path check returns the accepted path unchanged or the bare invalid_path error.
 */
#include "app/commands/call/command_error.hpp"

#include <gtest/gtest.h>

#include "app/database/connection.hpp"

namespace karvelo {
namespace {

// A negative response becomes "nrc_" plus the NRC as two lowercase hex digits: 0x7F gives nrc_7f
// and 0x05 gives nrc_05, and the service byte does not appear. For not_supported and adapter, some
// details are appended after a dot and others leave the bare kind. The table pins each case,
// including an empty detail that still yields a trailing dot.
TEST(CommandErrorTest, DiagErrorsConvertToTheirCodesWithTheDisplayTextAsMessage) {
    struct Case {
        DiagError error;
        const char* code;
    };
    const Case cases[] = {
        {DiagError::timeout(), "timeout"},
        {DiagError::no_data(), "no_data"},
        {DiagError::negative_response(0x2E, 0x7F, "serviceNotSupportedInActiveSession"), "nrc_7f"},
        {DiagError::negative_response(0x22, 0x05, "unknownNrc"), "nrc_05"},
        {DiagError::malformed("bad frame"), "malformed"},
        {DiagError::io("gone"), "io"},
        {DiagError::not_supported("mode_06_legacy"), "not_supported.mode_06_legacy"},
        {DiagError::not_supported("PID 0x0C has no decoder"), "not_supported"},
        {DiagError::not_supported(""), "not_supported."},
        {DiagError::not_supported("tab\tonly"), "not_supported.tab\tonly"},
        {DiagError::disconnected(), "disconnected"},
        {DiagError::cancelled(), "cancelled"},
        {DiagError::adapter("bus_error"), "adapter.bus_error"},
        {DiagError::adapter("ATSP0 -> ?"), "adapter"},
        {DiagError::adapter(""), "adapter."},
        {DiagError::invalid_input("coding is empty"), "invalid_input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const CommandError converted = CommandError(c.error);
        EXPECT_EQ(converted.code, c.code);
        // The one message spelled out below shows the service and NRC in uppercase hex, with the
        // name in parentheses.
        EXPECT_EQ(converted.message, c.error.display());
    }
    EXPECT_EQ(CommandError(DiagError::negative_response(0x2E, 0x7F, "x")).message,
              "negative response: service 0x2E, NRC 0x7F (x)");
}

TEST(CommandErrorTest, DatabaseAndFileFailuresKeepTheirOwnTexts) {
    // The numeric code 19 is not part of the converted error; only its text is kept, under
    // database_error.
    EXPECT_EQ(CommandError(DbError{19, "FOREIGN KEY constraint failed"}),
              CommandError("database_error", "FOREIGN KEY constraint failed"));
    // An errno value gives io_error, with the system's text followed by the raw number, here 2 for
    // ENOENT.
    const CommandError io = CommandError::from_errno(ENOENT);
    EXPECT_EQ(io.code, "io_error");
    EXPECT_EQ(io.message, "No such file or directory (os error 2)");
}

TEST(CommandErrorTest, SerializesCodeBeforeMessage) {
    // With one argument the code doubles as the message. The dump keeps code before message even
    // when the code sorts later, as "z" before "a" shows.
    EXPECT_EQ(CommandError("invalid_path").serialize().dump(), R"({"code":"invalid_path","message":"invalid_path"})");
    EXPECT_EQ(CommandError("z", "a").serialize().dump(), R"({"code":"z","message":"a"})");
}

TEST(CommandErrorTest, PathArgumentMustBeAbsoluteWithoutNul) {
    struct Case {
        std::string path;
        bool accepted;
    };
    // Only paths starting with '/' pass, and the file need not exist. Relative, home-relative,
    // drive-letter and empty paths are refused. The NUL case is built with an explicit length of
    // eight so the string keeps the NUL and the text after it.
    const Case cases[] = {
        {"/tmp/backup.sqlite", true},
        {"/does/not/exist/yet.json", true},
        {"/", true},
        {"", false},
        {"backup.sqlite", false},
        {"./backup.sqlite", false},
        {"~/backup.sqlite", false},
        {"C:\\backup.sqlite", false},
        {std::string("/tmp/a\0b", 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto checked = check_path_argument(c.path);
        EXPECT_EQ(checked.has_value(), c.accepted);
        // On success the returned path's string equals the input exactly. On refusal the error is
        // the bare invalid_path, with its code as message.
        if (checked) EXPECT_EQ(checked->string(), c.path);
        else EXPECT_EQ(checked.error(), CommandError("invalid_path"));
    }
}

}  // namespace
}  // namespace karvelo
