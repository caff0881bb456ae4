// The connected adapter and its session, kept in AppState while a connection is open.
#pragma once

#include <cstdint>
#include <memory>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

struct ActiveConnection {
    AdapterInfo info;  // taken once at connect
    std::unique_ptr<DiagInterface> interface;
    std::int64_t session_id = 0;
};

}  // namespace karvelo
