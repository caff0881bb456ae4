// The connected adapter and its session, kept in AppState while a connection is open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/uds/identify.hpp"

namespace karvelo {

struct ActiveConnection {
    AdapterInfo info;  // taken once at connect
    std::unique_ptr<DiagInterface> interface;
    std::int64_t session_id = 0;
    // Identification cache of this connection, filled under each identity's catalogue address and
    // looked up by an address argument exactly as given (so "5f" does not find "5F").
    std::map<std::string, EcuIdentity> identities;
};

}  // namespace karvelo
