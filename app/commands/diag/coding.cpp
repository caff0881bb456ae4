// Coding read and write: vag_read_coding, vag_write_coding, and the routines under every coding
// write.
#include "app/commands/diag/coding.hpp"

#include <fmt/format.h>

#include "app/commands/diag/control_units.hpp"
#include "app/commands/diag/frame.hpp"
#include "app/commands/registry.hpp"
#include "app/database/diag_logs.hpp"
#include "diag-core/clock.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

using nlohmann::json;
using nlohmann::ordered_json;

CommandResult<std::int64_t> ensure_original_backup(AppState& state, const ActiveConnection& connection,
                                                   std::string_view address, std::string_view coding) {
    const EcuIdentity* cached = cached_identity(connection, address);
    const std::string part_number = cached && cached->part_number ? *cached->part_number : std::string();
    auto db = state.db();

    // A failed lookup is no reason to refuse the backup: the insert below then decides.
    if (auto existing = db->query_int64(
            "SELECT id FROM coding_backups WHERE session_id = ?1 AND address = ?2 AND coding = ?3 AND kind = 'original'",
            {connection.session_id, std::string(address), std::string(coding)});
        existing && *existing)
        return **existing;

    auto session = db->prepare("SELECT vehicle_id, vin FROM sessions WHERE id = ?");
    if (!session) return unexpected(command_error_from_db(std::move(session).error()));
    if (auto bound = session->bind_all({connection.session_id}); !bound)
        return unexpected(command_error_from_db(std::move(bound).error()));
    auto found = session->step();
    if (!found) return unexpected(command_error_from_db(std::move(found).error()));
    if (!*found) return unexpected(command_error_from_db(DbError{0, "session row not found"}));
    const SqlValue vehicle_id = session->column_is_null(0) ? SqlValue(nullptr) : SqlValue(session->column_int64(0));
    const SqlValue vin = session->column_is_null(1) ? SqlValue(nullptr) : SqlValue(session->column_text(1));

    auto inserted = db->execute(
        "INSERT INTO coding_backups (session_id, vehicle_id, vin, address, part_number, coding, kind, name, source, "
        "is_demo, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'original', '', 'read_from_ecu', ?7, ?8)",
        {connection.session_id, vehicle_id, vin, std::string(address), part_number, std::string(coding),
         std::int64_t{connection.info.is_demo}, now_ms()});
    if (!inserted) return unexpected(command_error_from_db(std::move(inserted).error()));
    return db->last_insert_rowid();
}

CommandResult<CodingWriteReport> write_coding(AppState& state, ActiveConnection& connection, const std::string& address,
                                              const Bytes& original, const Bytes& proposed,
                                              const std::optional<std::string>& procedure_id) {
    KARVELO_TRY_ASSIGN(const ModuleDef unit, find_module(address));
    auto ids = module_can_ids(unit);
    if (!ids) return unexpected(command_error_from_diag(std::move(ids).error()));
    // Backed up before the engine's checks: even a blocked write leaves its original.
    KARVELO_TRY(ensure_original_backup(state, connection, address, coding_hex(original)));

    CodingWriteReport report = verified_coding_write(*connection.interface, *ids, original, proposed);
    const std::string status(report.status.json_name());
    const bool verified = report.status.kind() == CodingWriteStatus::Kind::Verified;

    auto db = state.db();
    auto recorded = in_transaction(*db, [&]() -> DbResult<void> {
        KARVELO_TRY(db->execute(
            "INSERT INTO coding_changes (session_id, address, before, after, status, detail, procedure_id, is_demo, "
            "created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
            {connection.session_id, address, report.original, report.proposed, status, serialize_write_report(report),
             procedure_id ? SqlValue(*procedure_id) : SqlValue(nullptr), std::int64_t{connection.info.is_demo},
             now_ms()}));
        insert_diag_log(*db, connection.session_id, verified ? "info" : "warn",
                        fmt::format("coding write {}: {}", address, status));
        return {};
    });
    if (!recorded) return unexpected(command_error_from_db(std::move(recorded).error()));
    if (verified) {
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
    if (!cached || !cached->responded) {
        auto identity = identify_ecu(*connection.interface, unit);
        if (!identity) return unexpected(command_error_from_diag(std::move(identity).error()));
        KARVELO_TRY(record_identity(state, connection, *identity));
    }
    auto ids = module_can_ids(unit);
    if (!ids) return unexpected(command_error_from_diag(std::move(ids).error()));
    auto coding = read_coding(*connection.interface, *ids);
    if (!coding) return unexpected(command_error_from_diag(std::move(coding).error()));
    const std::string text = coding_hex(*coding);
    KARVELO_TRY_ASSIGN(const std::int64_t backup_id, ensure_original_backup(state, connection, address, text));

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
    add_framed_job(table, "vag_write_coding", FrameCheck::Uds, [](Args& args) -> Expected<FramedBody, Reply> {
        auto address = args.text("address");
        const auto original_text = args.text("original");
        const auto proposed_text = args.text("proposed");
        const bool confirmed = args.boolean("confirmed");
        KARVELO_TRY(decoded_and_confirmed(args, confirmed));
        auto original = parse_coding_hex(original_text);
        if (!original) return unexpected(Reply(command_error_from_diag(std::move(original).error())));
        auto proposed = parse_coding_hex(proposed_text);
        if (!proposed) return unexpected(Reply(command_error_from_diag(std::move(proposed).error())));
        return FramedBody([address = std::move(address), original = std::move(original).value(),
                           proposed = std::move(proposed).value()](AppState& state, ActiveConnection& connection) {
            return report_result(write_coding(state, connection, address, original, proposed, std::nullopt));
        });
    });
}

}  // namespace karvelo
