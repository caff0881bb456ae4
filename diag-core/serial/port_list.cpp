/*
 * Walks <sysfs_root>/class/tty and decides for each entry, from sysfs alone, whether it is a
 * serial port and of what kind, then returns the list sorted by its /dev name. An rfcomm name
 * counts as Bluetooth at once. Any other entry needs a device link, and the name of its subsystem
 * link's target picks USB, PCI or Unknown. For USB, usb_info climbs from the canonical device path
 * to the first folder with readable idVendor and idProduct files, and takes the optional
 * manufacturer and product texts from that same folder.
 */
#include "diag-core/serial/port_list.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace karvelo {

namespace fs = std::filesystem;

namespace {

// Reads only the first line and strips trailing newline, carriage return and space characters;
// nullopt only when the file cannot be opened, so an empty file gives an empty string.
std::optional<std::string> read_attribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Accepts 1 to 4 hex digits of either case, e.g. "1a86" gives 0x1A86; an empty, longer or non-hex
// text is nullopt, so the value never overflows 16 bits.
std::optional<std::uint16_t> read_hex16(const fs::path& file) {
    auto text = read_attribute(file);
    if (!text || text->empty() || text->size() > 4) return std::nullopt;
    std::uint16_t value = 0;
    for (char c : *text) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The USB device folder above a tty's device: the first ancestor holding idVendor and idProduct.
std::optional<UsbPortInfo> usb_info(const fs::path& device) {
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    if (ec) return std::nullopt;
    // The device's own folder is tried first, then each parent, stopping before the root or an
    // empty path.
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        auto vendor = read_hex16(dir / "idVendor");
        auto product = read_hex16(dir / "idProduct");
        if (vendor && product)
            return UsbPortInfo{*vendor, *product, read_attribute(dir / "manufacturer"), read_attribute(dir / "product")};
    }
    return std::nullopt;
}

std::string subsystem_of(const fs::path& device) {
    std::error_code ec;
    // Only the last part of the link target counts, e.g. a target ending in bus/usb gives "usb"; a
    // missing link gives an empty string, which matches no kind below.
    const fs::path target = fs::read_symlink(device / "subsystem", ec);
    return ec ? std::string() : target.filename().string();
}

}  // namespace

DiagResult<std::vector<SerialPortInfo>> list_serial_ports(const fs::path& sysfs_root) {
    const fs::path tty_class = sysfs_root / "class" / "tty";
    std::error_code ec;
    fs::directory_iterator it(tty_class, ec);
    // A missing or unreadable tty class fails the whole listing instead of giving an empty list;
    // so does an error while iterating.
    if (ec) return unexpected(DiagError::io(tty_class.string() + ": " + ec.message()));
    std::vector<SerialPortInfo> ports;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return unexpected(DiagError::io(tty_class.string() + ": " + ec.message()));
        const std::string name = it->path().filename().string();
        const fs::path device = it->path() / "device";
        SerialPortInfo port{"/dev/" + name, PortKind::Unknown, std::nullopt};
        if (name.rfind("rfcomm", 0) == 0) {
            port.kind = PortKind::Bluetooth;
        } else {
            // An error from exists reads as false, so such an entry is skipped like one without a
            // device.
            if (!fs::exists(device, ec)) continue;
            const std::string subsystem = subsystem_of(device);
            if (subsystem == "usb" || subsystem == "usb-serial") {
                port.usb = usb_info(device);
                // A USB subsystem whose ancestors hold no readable ids is listed as Unknown with
                // no usb info.
                port.kind = port.usb ? PortKind::Usb : PortKind::Unknown;
            } else if (subsystem == "pci") {
                port.kind = PortKind::Pci;
            } else if (read_attribute(it->path() / "type") == "0") {
                continue;
            }
        }
        ports.push_back(std::move(port));
    }
    // Plain string order, so "/dev/ttyUSB10" comes before "/dev/ttyUSB2".
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return ports;
}

}  // namespace karvelo
