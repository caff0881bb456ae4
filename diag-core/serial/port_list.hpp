// The serial ports of the machine, read from sysfs (/sys/class/tty), with their kind and, for USB
// adapters, the vendor and product ids and texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diag-core/error.hpp"

namespace karvelo {

enum class PortKind { Usb, Pci, Bluetooth, Unknown };

struct UsbPortInfo {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
};

struct SerialPortInfo {
    std::string name;  // the /dev path the port is opened by
    PortKind kind = PortKind::Unknown;
    std::optional<UsbPortInfo> usb;  // USB ports only
};

// Lists the ports under <sysfs_root>/class/tty in name order. Terminals without a device behind
// them (virtual consoles, pseudo-terminals) are not ports; neither are the fixed 8250 UART slots
// whose "type" is 0 (no UART answers there).
DiagResult<std::vector<SerialPortInfo>> list_serial_ports(const std::filesystem::path& sysfs_root = "/sys");

}  // namespace karvelo
