/*
 * Lists the serial ports found under a sysfs root and shapes each one into the JSON entry the
 * connection page shows. It also registers adapter_list_ports as an immediate command that reads
 * the real /sys.
 */
#include "app/commands/diag/ports.hpp"

#include <fmt/format.h>

#include "app/commands/registry.hpp"
#include "app/commands/table.hpp"
#include "diag-core/serial/port_list.hpp"

namespace karvelo {

namespace {

const char* kind_text(PortKind kind) {
    switch (kind) {
        case PortKind::Usb: return "usb";
        case PortKind::Pci: return "pci";
        case PortKind::Bluetooth: return "bluetooth";
        case PortKind::Unknown: break;
    }
    return "unknown";
}

}  // namespace

CommandResult<nlohmann::ordered_json> list_ports(const std::filesystem::path& sysfs_root) {
    KARVELO_TRY_ASSIGN(auto ports, list_serial_ports(sysfs_root));
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& port : ports) {
        nlohmann::ordered_json entry;
        entry["name"] = port.name;
        entry["kind"] = kind_text(port.kind);
        // Only a USB port with USB details gets a description. With no manufacturer or product,
        // VID 0x1234 and PID 0x00AB give "  (VID 1234 PID 00AB)".
        if (port.kind == PortKind::Usb && port.usb)
            entry["description"] = fmt::format("{} {} (VID {:04X} PID {:04X})", port.usb->manufacturer.value_or(""),
                                               port.usb->product.value_or(""), port.usb->vendor_id, port.usb->product_id);
        else
            entry["description"] = nullptr;
        out.push_back(std::move(entry));
    }
    return out;
}

void register_port_commands(CommandTable& table) {
    // It is registered as immediate, not as a framed job, because listing ports needs no
    // connection.
    table.add_immediate("adapter_list_ports", [](AppState&, Args&) -> Reply { return list_ports(); });
}

}  // namespace karvelo
