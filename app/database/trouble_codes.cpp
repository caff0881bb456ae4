/*
 * Builds dtc_records rows from OBD and UDS codes and writes them, and writes and reads back a
 * session's ecu_inventory rows. Each insert is its own execute call, with the source written into
 * the SQL as a literal; latest_session_identities parses the stored JSON texts back into one
 * array.
 */
#include "app/database/trouble_codes.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "diag-core/clock.hpp"

namespace karvelo {

DtcRecord obd_dtc_record(const ObdDtc& dtc, ObdDtcKind kind) {
    return {dtc.ecu, dtc.code, dtc.raw, std::string(obd_dtc_kind_text(kind))};
}

DtcRecord uds_dtc_record(std::string_view ecu, const UdsDtc& dtc) {
    // For example, number 0x01A2B3 with status 0x2F gives raw "01A2B3" and status "0x2F", in upper
    // case; a value wider than the width is written in full.
    return {std::string(ecu), dtc.display, fmt::format("{:06X}", dtc.number), fmt::format("0x{:02X}", dtc.status)};
}

DbResult<void> insert_dtc_records(const Database& db, std::int64_t session_id, DtcSource source,
                                  const std::vector<DtcRecord>& records) {
    // The two statements differ only in the source literal; each record binds the same five values
    // after the session id.
    const char* sql = source == DtcSource::Obd
                          ? "INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) "
                            "VALUES (?1, 'obd', ?2, ?3, ?4, ?5, ?6)"
                          : "INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at) "
                            "VALUES (?1, 'uds', ?2, ?3, ?4, ?5, ?6)";
    for (const auto& record : records)
        KARVELO_TRY(db.execute(sql, {session_id, record.ecu, record.code, record.raw, record.status, now_ms()}));
    return {};
}

DbResult<void> insert_ecu_identity(const Database& db, std::int64_t session_id, std::string_view address,
                                   std::string_view identity_text) {
    return db.execute("INSERT INTO ecu_inventory (session_id, address, data, created_at) VALUES (?1, ?2, ?3, ?4)",
                      {session_id, std::string(address), std::string(identity_text), now_ms()});
}

DbResult<nlohmann::json> latest_session_identities(const Database& db, std::int64_t session_id) {
    KARVELO_TRY_ASSIGN(Statement stmt,
                       db.prepare("SELECT data FROM ecu_inventory WHERE id IN (SELECT MAX(id) FROM ecu_inventory "
                                  "WHERE session_id = ? GROUP BY address) ORDER BY address"));
    KARVELO_TRY(stmt.bind_all({session_id}));
    nlohmann::json identities = nlohmann::json::array();
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) return identities;
        // Non-text data and text that fails to parse are both skipped, not reported; parse runs
        // without exceptions and marks bad input as discarded.
        if (stmt.column_type(0) != SQLITE_TEXT) continue;
        auto parsed = nlohmann::json::parse(stmt.column_text(0), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded()) identities.push_back(std::move(parsed));
    }
}

}  // namespace karvelo
