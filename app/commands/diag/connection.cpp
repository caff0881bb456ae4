#include "app/commands/diag/connection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/commands/registry.hpp"
#include "app/commands/table.hpp"
#include "app/database/customers_vehicles.hpp"
#include "app/database/diag_logs.hpp"
#include "app/database/sessions.hpp"
#include "diag-core/demo/demo_interface.hpp"
#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/serial/com_port_link.hpp"

namespace karvelo {

nlohmann::ordered_json connection_info_json(const AdapterInfo& info, std::int64_t session_id) {
    return nlohmann::ordered_json{{"info", to_json(info)}, {"session_id", session_id}};
}

std::uint64_t adapter_timeout_ms(std::optional<std::uint64_t> requested) {
    return requested ? std::clamp<std::uint64_t>(*requested, 200, 10000) : 2000;
}

namespace {

// Builds and starts the new adapter. Takes no lock: opening and initialising can take seconds,
// and a failure leaves any open connection exactly as it was.
CommandResult<std::unique_ptr<DiagInterface>> build_adapter(const ConnectRequest& request) {
    if (request.kind == "demo") return std::unique_ptr<DiagInterface>(std::make_unique<DemoInterface>());
    if (request.kind != "elm327_serial") return unexpected(CommandError("unsupported_interface"));
    if (!request.port || request.port->empty()) return unexpected(CommandError("port_required"));
    const std::uint32_t baud = request.baud.value_or(38400);
    if (!is_supported_baud(baud)) return unexpected(CommandError("invalid_baud"));
    KARVELO_TRY_ASSIGN(auto link, ComPortLink::open(*request.port, baud));
    KARVELO_TRY_ASSIGN(auto adapter, Elm327Interface::init(std::move(link), std::chrono::milliseconds(
                                                                              adapter_timeout_ms(request.timeout_ms))));
    return std::unique_ptr<DiagInterface>(std::move(adapter));
}

// Ends the connection in the slot; the caller holds the slot.
CommandResult<void> close_connection_in(AppState& state, std::optional<ActiveConnection>& slot) {
    if (!slot) return {};
    ActiveConnection closing = std::move(*slot);
    slot.reset();
    auto db = state.db();
    KARVELO_TRY(end_session(*db, closing.session_id));
    insert_diag_log(*db, closing.session_id, "info", "disconnected");
    return {};  // `closing` goes out of scope after the lock: its adapter and port close here
}

// The vehicle is linked only when it exists and is a DEMO vehicle exactly when the connection is.
std::optional<std::int64_t> linked_vehicle(const Database& db, std::optional<std::int64_t> vehicle_id, bool is_demo) {
    if (!vehicle_id) return std::nullopt;
    auto vehicle = find_vehicle(db, *vehicle_id);
    if (!vehicle || !vehicle->has_value() || (*vehicle)->is_demo != is_demo) return std::nullopt;
    return vehicle_id;
}

}  // namespace

CommandResult<void> close_active_connection(AppState& state) {
    auto slot = state.connection();
    return close_connection_in(state, *slot);
}

CommandResult<void> adapter_disconnect_job(AppState& state) { return close_active_connection(state); }

CommandResult<nlohmann::ordered_json> adapter_connect_job(AppState& state, const ConnectRequest& request) {
    KARVELO_TRY_ASSIGN(std::unique_ptr<DiagInterface> adapter, build_adapter(request));
    const bool is_demo = request.kind == "demo";

    // From taking out the old connection until installing the new one the slot stays held, so a
    // second connect waits here and then ends this one properly instead of orphaning its session.
    auto slot = state.connection();
    KARVELO_TRY(close_connection_in(state, *slot));
    const AdapterInfo info = adapter->info();
    std::int64_t session_id = 0;
    {
        auto db = state.db();
        KARVELO_TRY_ASSIGN(session_id, insert_session(*db, linked_vehicle(*db, request.vehicle_id, is_demo),
                                                      interface_kind_name(info.kind), info.name,
                                                      info.protocol.value_or(""), is_demo));
        insert_diag_log(*db, session_id, "info",
                        fmt::format("connected: {} {}", info.name, info.firmware.value_or("")));
    }
    *slot = ActiveConnection{info, std::move(adapter), session_id, {}};
    return connection_info_json(info, session_id);
}

nlohmann::ordered_json adapter_status(AppState& state) {
    // From the copy: a job holding the slot (a scan takes seconds) does not hold up the answer.
    const auto description = state.connection_description();
    return description ? connection_info_json(description->info, description->session_id) : nlohmann::ordered_json(nullptr);
}

void register_connection_commands(CommandTable& table) {
    table.add_job("adapter_connect", [](Args& args) -> Expected<JobBody, Reply> {
        ConnectRequest request;
        request.kind = args.text("kind");
        request.port = args.opt_text("port");
        request.baud = args.opt_u32("baud");
        request.vehicle_id = args.opt_integer("vehicleId");
        request.timeout_ms = args.opt_u64("timeoutMs");
        if (args.failed()) return unexpected(Reply(*args.rejection()));
        return JobBody([request = std::move(request)](AppState& state) { return adapter_connect_job(state, request); });
    });
    table.add_job("adapter_disconnect", [](Args&) -> Expected<JobBody, Reply> {
        return JobBody([](AppState& state) -> CommandResult<nlohmann::ordered_json> {
            KARVELO_TRY(adapter_disconnect_job(state));
            return nlohmann::ordered_json(nullptr);
        });
    });
    table.add_immediate("adapter_status", [](AppState& state, Args&) -> Reply { return adapter_status(state); });
}

}  // namespace karvelo
