// Coding backups, live-data recordings, the report log, adapter profiles and imported datasets:
// check the arguments, then one statement under the database lock.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/commands/registry.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/data/text_rules.hpp"
#include "app/commands/table.hpp"
#include "app/database/adapter_profiles.hpp"
#include "app/database/coding_backups.hpp"
#include "app/database/recordings.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/adapter/interface.hpp"
#include "diag-core/error.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

// Compared with name.size() in backup_save_profile, so the count is in bytes of the name as given,
// including any white space that trimming later removes.
constexpr std::size_t kMaxBackupNameBytes = 120;
// 20971520 is 20 × 1024 × 1024 bytes. It is checked before the JSON check, so an oversized
// recording is refused without being parsed.
constexpr std::size_t kMaxRecordingBytes = 20971520;
// The deepest nesting accepted: 128 open brackets in a row pass, and the 129th makes the parse
// fail.
constexpr std::size_t kMaxJsonDepth = 128;

// Checks that a text is one JSON value nested at most kMaxJsonDepth deep, without building it.
class JsonShapeCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    // Scalar values and keys are accepted as they come and nothing is stored. Only the object and
    // array events below change state.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // Returning false ends sax_parse with false. Malformed text and empty text both end here, so
    // is_json_text rejects them.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Counts before comparing. With 128 open containers depth_ is 128 and the parse continues; one
    // more makes it 129, and the false return stops the parse at once.
    bool enter() { return ++depth_ <= kMaxJsonDepth; }
    // Closing never fails. Depth only needs bounding on the way in, and the parser calls an end
    // event only after its matching start.
    bool leave() { return --depth_, true; }
    std::size_t depth_ = 0;
};

// True only when the parse reached the end with every callback returning true, so depth is the
// only limit added to plain JSON syntax.
bool is_json_text(const std::string& text) {
    JsonShapeCheck check;
    return nlohmann::json::sax_parse(text, &check);
}

// A list command: every row the database function gives, without arguments.
void add_list(CommandTable& table, const char* name, DbResult<std::vector<nlohmann::json>> (*list)(const Database&)) {
    // The function pointer is captured by value. Each call takes the database through state.db()
    // and hands the rows or the database error to rows_result.
    table.add_immediate(name, [list](AppState& state, Args&) -> Reply { return rows_result(list(*state.db())); });
}

}  // namespace

void register_record_commands(CommandTable& table) {
    add_list(table, "backups_list", list_coding_backups);
    add_list(table, "recordings_list", list_recordings);
    add_list(table, "reports_list", list_reports);
    add_list(table, "adapter_profiles_list", list_adapter_profiles);
    add_list(table, "datasets_list", list_imported_datasets);

    // Every argument is read before args.failed() is checked once, so a missing or mistyped
    // argument is rejected before any parsing or database work.
    table.add_immediate("backup_save_profile", [](AppState& state, Args& args) -> Reply {
        const std::string address = args.text("address");
        const std::string coding_text = args.text("coding");
        const std::string name = args.text("name");
        const std::string part_number = args.text("partNumber");
        const bool is_demo = args.boolean("isDemo");
        if (args.failed()) return *args.rejection();
        // The stored coding is coding_hex of the parsed bytes, not the text as given. A text that
        // does not parse returns the parser's own error.
        auto coding = parse_coding_hex(coding_text);
        if (!coding) return CommandError(std::move(coding).error());
        const std::string_view trimmed = trim_white_space(name);
        // A name made only of white space trims to empty and is refused. The byte limit applies to
        // the untrimmed name.
        if (trimmed.empty() || name.size() > kMaxBackupNameBytes) return CommandError("invalid_input");
        return from_db(insert_profile_backup(*state.db(), {address, part_number, coding_hex(*coding), trimmed, is_demo}));
    });

    table.add_immediate("backup_delete", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        auto deleted = delete_coding_backup(*state.db(), id);
        // A database refusal that refused_as_immutable recognises becomes backup_immutable. Any
        // other result, success or error, goes through from_db unchanged.
        if (!deleted && refused_as_immutable(deleted.error())) return CommandError("backup_immutable");
        return from_db(std::move(deleted));
    });

    table.add_immediate("recording_save", [](AppState& state, Args& args) -> Reply {
        const auto session_id = args.opt_integer("sessionId");
        const std::string name = args.text("name");
        const std::int64_t started_at = args.integer("startedAt");
        const std::int64_t ended_at = args.integer("endedAt");
        const std::string data = args.text("data");
        if (args.failed()) return *args.rejection();
        if (data.size() > kMaxRecordingBytes) return CommandError("value_too_large");
        // The data is stored as the text received. The shape check only decides whether it is
        // accepted.
        if (!is_json_text(data)) return CommandError("invalid_input");
        return from_db(insert_recording(*state.db(), {session_id, name, started_at, ended_at, data}));
    });

    table.add_immediate("recording_get", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        auto recording = find_recording(*state.db(), id);
        // The lookup yields an error or an optional row. A database error is returned as is, and a
        // missing row becomes not_found.
        if (!recording) return CommandError(recording.error());
        if (!*recording) return CommandError("not_found");
        return std::move(**recording);
    });

    table.add_immediate("report_record", [](AppState& state, Args& args) -> Reply {
        const auto session_id = args.opt_integer("sessionId");
        const std::string language = args.text("language");
        const std::string format = args.text("format");
        const std::string file_path = args.text("filePath");
        if (args.failed()) return *args.rejection();
        // No checks beyond the argument types: the language, format and path text go to the
        // database as given.
        return from_db(insert_report(*state.db(), {session_id, language, format, file_path}));
    });

    table.add_immediate("adapter_profile_save", [](AppState& state, Args& args) -> Reply {
        const std::string name = args.text("name");
        const std::string kind = args.text("kind");
        const std::string port = args.text("port");
        const std::int64_t baud = args.integer("baud");
        if (args.failed()) return *args.rejection();
        const std::string_view trimmed = trim_white_space(name);
        // Only the name is checked here. kind, port and baud go to the database unchanged, and the
        // trimmed name is what is stored.
        if (trimmed.empty()) return CommandError("invalid_input");
        return from_db(insert_adapter_profile(*state.db(), {trimmed, kind, port, baud}));
    });

    table.add_immediate("adapter_profile_delete", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        return from_db(delete_adapter_profile(*state.db(), id));
    });
}

}  // namespace karvelo
