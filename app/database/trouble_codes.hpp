// Trouble codes and control-unit identities of a session: the dtc_records and ecu_inventory
// rows. The two sources keep their own encodings of a code (OBD-II: the four hex digits and the
// kind text; UDS: the six hex digits of the number and the status byte as "0xNN"), both made here
// and written by the one writer. The caller holds the database lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"
#include "diag-core/obd/dtc.hpp"
#include "diag-core/uds/fault_memory.hpp"

namespace karvelo {

enum class DtcSource { Obd, Uds };

// One dtc_records row before it is written.
struct DtcRecord {
    std::string ecu;
    std::string code;
    std::string raw;
    std::string status;
};

DtcRecord obd_dtc_record(const ObdDtc& dtc, ObdDtcKind kind);
DtcRecord uds_dtc_record(std::string_view ecu, const UdsDtc& dtc);

// One row per record, in list order, each stamped with its own now_ms; the first failing insert
// ends the loop and the rows before it stay.
DbResult<void> insert_dtc_records(const Database& db, std::int64_t session_id, DtcSource source,
                                  const std::vector<DtcRecord>& records);

// One ecu_inventory row holding the identity's JSON text.
DbResult<void> insert_ecu_identity(const Database& db, std::int64_t session_id, std::string_view address,
                                   std::string_view identity_text);

// The latest identity document of each control unit of the session, in address order; a row
// whose data is not JSON text is left out.
DbResult<nlohmann::json> latest_session_identities(const Database& db, std::int64_t session_id);

}  // namespace karvelo
