// Coding read and write: vag_read_coding, vag_write_coding, and the routines under every coding
// write.
#include "app/commands/diag/coding.hpp"

#include <fmt/format.h>

#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/registry.hpp"
#include "app/database/coding_backups.hpp"
#include "app/database/diag_logs.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

using nlohmann::json;
using nlohmann::ordered_json;

CommandResult<std::int64_t> ensure_original_backup(AppState& state, const ActiveConnection& connection,
                                                   std::string_view address, std::string_view coding) {
    const EcuIdentity* cached = cached_identity(connection, address);
    // An empty part number when the unit has no cached identity or the identity carries none.
    const std::string part_number = cached && cached->part_number ? *cached->part_number : std::string();
    // The database function is given the session, address, part number, coding text and demo flag,
    // and returns the id it finds or inserts.
    KARVELO_TRY_ASSIGN(const std::int64_t id,
                       find_or_insert_original_backup(*state.db(), connection.session_id, address, part_number, coding,
                                                      connection.info.is_demo));
    return id;
}

CommandResult<CodingWriteReport> write_coding(AppState& state, ActiveConnection& connection, const std::string& address,
                                              const Bytes& original, const Bytes& proposed,
                                              const std::optional<std::string>& procedure_id) {
    // An unknown address fails here, before any backup is made or anything is sent to the adapter.
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    KARVELO_TRY_ASSIGN(auto ids, module_can_ids(unit));
    // Backed up before the engine's checks: even a blocked write leaves its original.
    KARVELO_TRY(ensure_original_backup(state, connection, address, coding_hex(original)));

    // Returns a report rather than an error. Every status, blocked or failed, goes on to be
    // recorded below.
    CodingWriteReport report = verified_coding_write(*connection.interface, ids, original, proposed);
    const std::string status(report.status.json_name());
    const bool verified = report.status.kind() == CodingWriteStatus::Kind::Verified;

    auto db = state.db();
    // The change record and the audit line are written in one transaction under one hold of the
    // database lock. Only the change insert's failure aborts it.
    auto recorded = in_transaction(*db, [&]() -> DbResult<void> {
        KARVELO_TRY(insert_coding_change(
            *db, {connection.session_id, address, report.original, report.proposed, status,
                  serialize_write_report(report),
                  procedure_id ? std::optional<std::string_view>(*procedure_id) : std::nullopt,
                  connection.info.is_demo}));
        // Writes that did not end Verified are logged at warn level, with the status's JSON name
        // in the message.
        insert_diag_log(*db, connection.session_id, verified ? "info" : "warn",
                        fmt::format("coding write {}: {}", address, status));
        return {};
    });
    // If recording fails, the command returns the database error, and the report of a write
    // already sent to the unit is not returned.
    KARVELO_TRY(recorded);
    if (verified) {
        // The cached coding follows the unit only after a verified write, and only when an
        // identity for the address is already cached.
        if (auto it = connection.identities.find(address); it != connection.identities.end())
            it->second.coding = report.proposed;
    }
    return report;
}

CommandResult<ordered_json> report_result(CommandResult<CodingWriteReport> written) {
    if (!written) return unexpected(std::move(written).error());
    return write_report_value(*written);
}

namespace {

using Result = CommandResult<ordered_json>;

Result vag_read_coding_job(AppState& state, ActiveConnection& connection, const std::string& address) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    const EcuIdentity* cached = cached_identity(connection, address);
    // The unit is identified and its identity recorded before the backup, so
    // ensure_original_backup can take the part number from the cache.
    if (!cached || !cached->responded) {
        KARVELO_TRY_ASSIGN(auto identity, identify_ecu(*connection.interface, unit));
        KARVELO_TRY(record_identity(state, connection, identity));
    }
    KARVELO_TRY_ASSIGN(auto ids, module_can_ids(unit));
    KARVELO_TRY_ASSIGN(auto coding, read_coding(*connection.interface, ids));
    const std::string text = coding_hex(coding);
    KARVELO_TRY_ASSIGN(const std::int64_t backup_id, ensure_original_backup(state, connection, address, text));

    // Looked up again rather than reusing the earlier pointer, since record_identity may have
    // changed the cache after that lookup.
    const EcuIdentity* ident = cached_identity(connection, address);
    const auto& capabilities = connection.info.capabilities;
    return ordered_json(json{{"coding", text},
                             {"ident", ident ? identity_value(*ident) : json(nullptr)},
                             {"backup_id", backup_id},
                             {"can_write_single", capabilities.uds_write_single_frame},
                             {"can_write_multi", capabilities.uds_write_multi_frame},
                             {"is_demo", connection.info.is_demo}});
}

}  // namespace

void register_coding_commands(CommandTable& table) {
    add_framed_job(table, "vag_read_coding", FrameCheck::Uds, with_address(vag_read_coding_job));
    // The argument reader only captures the two coding texts. They are parsed once the address is
    // known, and a parse error becomes the reply before any framed body is built.
    add_framed_job(table, "vag_write_coding", FrameCheck::Uds, with_confirmed_address([](Args& args) -> ConfirmedFinish {
        auto original_text = args.text("original");
        auto proposed_text = args.text("proposed");
        return [original_text = std::move(original_text),
                proposed_text = std::move(proposed_text)](std::string address) -> Expected<FramedBody, Reply> {
            auto original = parse_coding_hex(original_text);
            if (!original) return unexpected(Reply(CommandError(original.error())));
            auto proposed = parse_coding_hex(proposed_text);
            if (!proposed) return unexpected(Reply(CommandError(proposed.error())));
            return FramedBody([address = std::move(address), original = std::move(original).value(),
                               proposed = std::move(proposed).value()](AppState& state, ActiveConnection& connection) {
                // A raw write names no coding procedure, so the change record gets no procedure
                // id.
                return report_result(write_coding(state, connection, address, original, proposed, std::nullopt));
            });
        };
    }));
}

}  // namespace karvelo
