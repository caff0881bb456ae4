// File import and export for the user interface, the JSON data export of the workshop tables,
// and the application information.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "app/commands/registry.hpp"
#include "app/commands/data/base64.hpp"
#include "app/commands/data/data_export.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/data/file_replace.hpp"
#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {

constexpr std::size_t kMaxImportBytes = 5242880;
constexpr const char* kVersion = "0.2.2";

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "x86";
#elif defined(__arm__)
constexpr const char* kArch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr const char* kArch = "riscv64";
#else
#error "unknown target architecture"
#endif

// The file that will replace `target` in one step once committed; until then the old file stays
// whole. A link at the target is replaced like any file, never written through.
Expected<ReplacementFile, std::error_code> replacement_for(const AppState& state, const std::filesystem::path& target) {
    return ReplacementFile::create_beside(target, state.db_path.parent_path());
}

CommandResult<void> replace_file(const AppState& state, const std::filesystem::path& target, std::string_view bytes) {
    KARVELO_TRY_ASSIGN(auto file, replacement_for(state, target));
    if (auto ec = file.write(bytes)) return unexpected(CommandError(ec));
    if (auto ec = file.commit()) return unexpected(CommandError(ec));
    return {};
}

// The data export, streamed into the replacement of `target` under the database lock; the flush
// to the disk and the rename follow once the lock is released. The replacement file is made with
// the first bytes, so a table that cannot be read is reported before a folder that cannot be
// written to, and a failure leaves the old file as it was.
CommandResult<void> export_data(AppState& state, const std::filesystem::path& target) {
    std::optional<ReplacementFile> file;
    const ExportSink sink = [&](std::string_view bytes) -> std::error_code {
        if (!file) {
            auto created = replacement_for(state, target);
            if (!created) return created.error();
            file.emplace(std::move(created).value());
        }
        return file->write(bytes);
    };
    KARVELO_TRY(write_data_export(*state.db(), sink));
    if (auto ec = file->commit()) return unexpected(CommandError(ec));
    return {};
}

// A path argument that may be written: absolute, not the live database or its companions, and
// not a device, pipe or socket, which the write would replace.
CommandResult<std::filesystem::path> writable_path(const AppState& state, std::string_view text) {
    KARVELO_TRY_ASSIGN(auto path, check_path_argument(text));
    if (is_protected_target(path, state.db_path)) return unexpected(CommandError("invalid_path"));
    return path;
}

CommandResult<std::string> read_text_file(const std::filesystem::path& path) {
    // A FIFO, a device or a folder is refused before it is opened: reading one could block or
    // never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return unexpected(CommandError::from_errno(errno));
    const auto check_kind = [](const struct stat& s) -> CommandResult<void> {
        if (S_ISDIR(s.st_mode)) return unexpected(CommandError::from_errno(EISDIR));
        if (!S_ISREG(s.st_mode)) return unexpected(CommandError::with_message("io_error", "not a regular file"));
        if (static_cast<std::uint64_t>(s.st_size) > kMaxImportBytes) return unexpected(CommandError("value_too_large"));
        return {};
    };
    KARVELO_TRY(check_kind(st));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return unexpected(CommandError::from_errno(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The path may have been replaced between the two looks.
    if (::fstat(fd, &st) != 0) return unexpected(CommandError::from_errno(errno));
    KARVELO_TRY(check_kind(st));
    // Never more than the limit and one byte, so a file that grows while it is read stops here.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == text.size()) {
            if (size > kMaxImportBytes) break;
            text.resize(kMaxImportBytes + 1);
        }
        const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unexpected(CommandError::from_errno(errno));
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxImportBytes) return unexpected(CommandError("value_too_large"));
    text.resize(size);
    if (!is_valid_utf8(text))
        return unexpected(CommandError::with_message("io_error", "stream did not contain valid UTF-8"));
    return text;
}

}  // namespace

void register_file_commands(CommandTable& table) {
    table.add_immediate("export_write_file", [](AppState& state, Args& args) -> Reply {
        const std::string path_text = args.text("path");
        const std::string contents = args.text("contents");
        const bool base64 = args.boolean("base64");
        if (args.failed()) return *args.rejection();
        auto path = writable_path(state, path_text);
        if (!path) return std::move(path).error();
        std::optional<std::string> decoded;
        if (base64 && !(decoded = decode_base64(contents))) return CommandError("invalid_input");
        return replace_file(state, *path, decoded ? *decoded : contents);
    });

    table.add_immediate("import_read_file", [](AppState&, Args& args) -> Reply {
        const std::string path_text = args.text("path");
        if (args.failed()) return *args.rejection();
        auto path = check_path_argument(path_text);
        if (!path) return std::move(path).error();
        return read_text_file(*path);
    });

    // Whether something is at a path already, so the browser host's path prompt can ask before a
    // save replaces it, as the window's save dialog does. A dangling link counts: writing through
    // it would create its target. Only the answer leaves the host, nothing of the file.
    table.add_immediate("path_exists", [](AppState&, Args& args) -> Reply {
        const std::string path_text = args.text("path");
        if (args.failed()) return *args.rejection();
        auto path = check_path_argument(path_text);
        if (!path) return std::move(path).error();
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(*path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            return CommandError(ec);
        return nlohmann::json(std::filesystem::exists(status));
    });

    table.add_immediate("data_export", [](AppState& state, Args& args) -> Reply {
        const std::string path_text = args.text("path");
        if (args.failed()) return *args.rejection();
        auto path = writable_path(state, path_text);
        if (!path) return std::move(path).error();
        return export_data(state, *path);
    });

    table.add_immediate("app_info", [](AppState& state, Args&) -> Reply {
        return nlohmann::json{{"arch", kArch},
                              {"db_path", utf8_lossy(state.db_path.string())},
                              {"debug", false},
                              {"os", "linux"},
                              {"version", kVersion}};
    });
}

}  // namespace karvelo
