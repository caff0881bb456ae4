// The service_operations rows: one per clear of a fault memory and per run of a service
// procedure, failed ones included. The caller holds the database lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/database/connection.hpp"

namespace karvelo {

struct ServiceOperation {
    std::int64_t session_id = 0;
    std::string_view procedure_id;
    std::string_view status;
    std::string_view detail;
    bool is_demo = false;
};

// Writes the row stamped with now_ms.
DbResult<void> insert_service_operation(const Database& db, const ServiceOperation& operation);

}  // namespace karvelo
