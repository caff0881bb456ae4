/*
 * Turns the adapter value types into JSON. The interface kind becomes fixed text, and AdapterInfo
 * becomes an ordered object whose keys always come out in the same order, with the capabilities
 * nested as their own object.
 */
#include "diag-core/adapter/interface.hpp"

namespace karvelo {

std::string_view interface_kind_json(InterfaceKind kind) {
    // Any kind other than Demo maps to the serial form.
    return kind == InterfaceKind::Demo ? "demo" : "elm327_serial";
}

std::string_view interface_kind_name(InterfaceKind kind) {
    return kind == InterfaceKind::Demo ? "Demo" : "Elm327Serial";
}

nlohmann::ordered_json to_json(const Capabilities& caps) {
    return nlohmann::ordered_json{
        {"obd2", caps.obd2},
        {"uds_read", caps.uds_read},
        {"uds_write_single_frame", caps.uds_write_single_frame},
        {"uds_write_multi_frame", caps.uds_write_multi_frame},
        {"kwp2000", caps.kwp2000},
        {"battery_voltage", caps.battery_voltage},
    };
}

nlohmann::ordered_json to_json(const AdapterInfo& info) {
    nlohmann::ordered_json out;
    out["kind"] = std::string(interface_kind_json(info.kind));
    out["name"] = info.name;
    // An absent firmware or protocol is written as JSON null rather than left out, so every object
    // carries the same keys.
    out["firmware"] = info.firmware ? nlohmann::ordered_json(*info.firmware) : nlohmann::ordered_json(nullptr);
    out["protocol"] = info.protocol ? nlohmann::ordered_json(*info.protocol) : nlohmann::ordered_json(nullptr);
    out["is_can"] = info.is_can;
    out["is_demo"] = info.is_demo;
    out["capabilities"] = to_json(info.capabilities);
    out["limitations"] = info.limitations;
    return out;
}

}  // namespace karvelo
