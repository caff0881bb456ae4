// The command table with the coding-procedure catalogue loaded, for control-unit commands on the
// DEMO adapter (or on an adapter a test installs itself), with helpers for the rows they leave.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/row_json.hpp"
#include "app/database/sessions.hpp"
#include "data_fixture.hpp"
#include "diag-core/coding/procedures.hpp"

namespace karvelo::testing {

class DemoCommandTest : public DataCommandTest {
protected:
    DemoCommandTest() : DataCommandTest(load_procedures().value_or(std::vector<Procedure>{})) {}

    std::int64_t connect_demo() {
        return ok("adapter_connect", nlohmann::json{{"kind", "demo"}})["session_id"].get<std::int64_t>();
    }

    // Installs `adapter` as the connection, with a session row of its own.
    std::int64_t install(std::unique_ptr<DiagInterface> adapter) {
        const AdapterInfo info = adapter->info();
        auto session = insert_session(*state().db(), std::nullopt, "Elm327Serial", info.name, "", info.is_demo);
        EXPECT_TRUE(session.has_value());
        *state().connection() = ActiveConnection{info, std::move(adapter), *session, {}};
        return *session;
    }

    nlohmann::json rows(const std::string& sql, const SqlParams& params = {}) {
        auto found = query_json(*state().db(), sql, params);
        EXPECT_TRUE(found.has_value());
        return found ? nlohmann::json(*found) : nlohmann::json();
    }

    // The level and message of every audit row, in order.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        for (const auto& row : rows("SELECT level, message FROM diag_logs ORDER BY id"))
            out.push_back(row["level"].get<std::string>() + " " + row["message"].get<std::string>());
        return out;
    }

    // The identity the connection caches under `address`, or null.
    nlohmann::json cached(const std::string& address) {
        auto slot = state().connection();
        if (!slot->has_value()) return nullptr;
        const auto& identities = (*slot)->identities;
        const auto it = identities.find(address);
        return it == identities.end() ? nlohmann::json(nullptr) : nlohmann::json(to_json(it->second));
    }
};

}  // namespace karvelo::testing
