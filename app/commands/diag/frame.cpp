#include "app/commands/diag/frame.hpp"

#include <fmt/format.h>

#include "app/database/diag_logs.hpp"
#include "app/database/schema.hpp"

namespace karvelo {

void write_audit_tail(AppState& state, ActiveConnection& connection, const CommandError* failure) {
    const auto transcript = connection.interface->take_transcript();
    if (transcript.empty() && !failure) return;
    auto db = state.db();
    // Written after every command, the live values' polls included: their commit does not wait
    // for the disk (the sync policy beside open_database).
    const UnsyncedCommits unsynced(*db);
    const auto error_text = [](const CommandError& error) { return fmt::format("{}: {}", error.code, error.message); };
    std::vector<DiagLogLine> lines;
    for (const auto& entry : transcript) {
        lines.push_back({"proto", fmt::format("> {}\n< {}", entry.request, entry.response)});
        // A unit cut short in this answer is a failed read of that unit, told beside the exchange
        // even where the command went on with the other units' answers.
        for (const UnitFailure& unit : entry.cut_short) lines.push_back({"warn", error_text(CommandError(unit.error))});
    }
    if (failure) lines.push_back({"error", error_text(*failure)});
    insert_diag_logs(*db, connection.session_id, lines);
}

CommandResult<nlohmann::ordered_json> run_in_frame(AppState& state, FrameCheck check, const FramedBody& body) {
    auto slot = state.connection();
    if (!slot->has_value()) return unexpected(CommandError("not_connected"));
    return run_on_connection(state, **slot, check, body);
}

CommandResult<nlohmann::ordered_json> run_on_connection(AppState& state, ActiveConnection& connection,
                                                        FrameCheck check, const FramedBody& body) {
    CommandResult<nlohmann::ordered_json> outcome =
        (check == FrameCheck::Uds && !connection.info.capabilities.uds_read)
            ? CommandResult<nlohmann::ordered_json>(unexpected(CommandError("not_supported.uds_requires_can11")))
            : body(state, connection);
    write_audit_tail(state, connection, outcome ? nullptr : &outcome.error());
    return outcome;
}

void add_framed_job(CommandTable& table, std::string name, FrameCheck check, FramedPrepare prepare) {
    table.add_job(std::move(name), [check, prepare = std::move(prepare)](Args& args) -> Expected<JobBody, Reply> {
        auto body = prepare(args);
        if (!body) return unexpected(std::move(body).error());
        return JobBody([check, body = std::move(body).value()](AppState& state) {
            return run_in_frame(state, check, body);
        });
    });
}

void add_framed_job(CommandTable& table, std::string name, FrameCheck check, FramedBody body) {
    add_framed_job(table, std::move(name), check, [body = std::move(body)](Args&) -> Expected<FramedBody, Reply> {
        return body;
    });
}

}  // namespace karvelo
