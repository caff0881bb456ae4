/*
 * Writes one service_operations row, stamped with the current time, through a single parameterised
 * insert.
 */
#include "app/database/service_operations.hpp"

#include <string>

#include "diag-core/clock.hpp"

namespace karvelo {

DbResult<void> insert_service_operation(const Database& db, const ServiceOperation& operation) {
    // The views are copied into strings and the flag turned into 0 or 1 before binding, in the
    // order of the six placeholders.
    return db.execute(
        "INSERT INTO service_operations (session_id, procedure_id, status, detail, is_demo, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {operation.session_id, std::string(operation.procedure_id), std::string(operation.status),
         std::string(operation.detail), std::int64_t{operation.is_demo ? 1 : 0}, now_ms()});
}

}  // namespace karvelo
