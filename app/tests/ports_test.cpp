/*
 * Builds a fake sysfs tree in a temporary directory and checks that list_ports turns it into a
 * JSON list of ports. FakeSysfs puts each tty under class/tty and links it to a device folder
 * whose subsystem link points into bus/<subsystem>. For USB ports it also writes vendor, product
 * and text files two levels above the tty folder. The tests compare the dumped list with the
 * expected name, kind and description of each port. They also check that an empty tree gives an
 * empty list and a missing root gives an io error.
 */
#include "app/commands/diag/ports.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

namespace fs = std::filesystem;

// A small sysfs: /class/tty/<name> links to a device folder whose "device" link names a
// subsystem, as the kernel lays it out.
class FakeSysfs {
public:
    // Creating class/tty here means every fake tree has that folder. Only the missing root in the
    // second test lacks it.
    explicit FakeSysfs(const fs::path& root) : root_(root) { fs::create_directories(root_ / "class" / "tty"); }

    // vid and pid are written in lower case, but the expected descriptions show them in upper
    // case. The default subsystem is usb-serial; ttyACM0 passes usb instead, and both come out
    // with kind "usb".
    void usb(const std::string& tty, const std::string& vid, const std::string& pid, const char* manufacturer,
             const char* product, const std::string& subsystem = "usb-serial") {
        // Each USB tty gets its own device folder, so no two ports share idVendor or product
        // files.
        const fs::path usb_device = root_ / "devices" / ("usb-" + tty);
        const fs::path interface = usb_device / "1-1:1.0";
        fs::create_directories(interface / tty);
        write(usb_device / "idVendor", vid);
        write(usb_device / "idProduct", pid);
        // A null part leaves its file absent. For ttyUSB1 both parts then show up as empty text,
        // which gives the two leading spaces in its description.
        if (manufacturer) write(usb_device / "manufacturer", manufacturer);
        if (product) write(usb_device / "product", product);
        // The device link points at interface/tty, so the id files sit two parents above the
        // link's target.
        add(tty, interface / tty, subsystem);
    }

    // The optional type file goes in the class folder. In the first test ttyS1 with type 0 is left
    // out, ttyS0 with type 4 is listed as kind unknown, and ttyS4 on pci is listed without any
    // type file.
    void plain(const std::string& tty, const std::string& subsystem, const char* type = nullptr) {
        const fs::path device = root_ / "devices" / ("dev-" + tty);
        fs::create_directories(device);
        const fs::path class_dir = add(tty, device, subsystem);
        if (type) write(class_dir / "type", type);
    }

    // A class folder with no device link. tty1 is left out, yet rfcomm0 is still listed, as
    // bluetooth.
    void virtual_terminal(const std::string& tty) { fs::create_directories(root_ / "class" / "tty" / tty); }

private:
    // create_directory_symlink fails when the link already exists, so the exists check lets a
    // device folder be linked again. The class folder is returned so that plain can place its type
    // file there.
    fs::path add(const std::string& tty, const fs::path& device, const std::string& subsystem) {
        const fs::path bus = root_ / "bus" / subsystem;
        fs::create_directories(bus);
        if (!fs::exists(device / "subsystem")) fs::create_directory_symlink(bus, device / "subsystem");
        const fs::path class_dir = root_ / "class" / "tty" / tty;
        fs::create_directories(class_dir);
        fs::create_directory_symlink(device, class_dir / "device");
        return class_dir;
    }
    // Each value ends in a newline, but the expected descriptions contain none.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

    fs::path root_;
};

// The expected list is sorted by full path in byte order: /dev/rfcomm0 first, then ttyACM0, ttyS0,
// ttyS4, ttyUSB0 and ttyUSB1.
TEST(PortsTest, PortsAreListedWithTheirKindAndUsbDescription) {
    testing::TempDir dir;
    FakeSysfs sys(dir.path());
    sys.usb("ttyUSB0", "1a86", "7523", "ABC", "USB-SERIAL");
    sys.usb("ttyUSB1", "0403", "6001", nullptr, nullptr);
    sys.usb("ttyACM0", "2341", "0043", "Maker", "Board", "usb");
    sys.plain("ttyS4", "pci");
    sys.plain("ttyS0", "platform", "4");
    sys.plain("ttyS1", "platform", "0");  // an empty 8250 slot
    sys.virtual_terminal("tty1");
    sys.virtual_terminal("rfcomm0");

    const auto ports = list_ports(dir.path());
    ASSERT_TRUE(ports) << ports.error().message;
    EXPECT_EQ(ports->dump(),
              R"j([{"name":"/dev/rfcomm0","kind":"bluetooth","description":null},)j"
              R"j({"name":"/dev/ttyACM0","kind":"usb","description":"Maker Board (VID 2341 PID 0043)"},)j"
              R"j({"name":"/dev/ttyS0","kind":"unknown","description":null},)j"
              R"j({"name":"/dev/ttyS4","kind":"pci","description":null},)j"
              R"j({"name":"/dev/ttyUSB0","kind":"usb","description":"ABC USB-SERIAL (VID 1A86 PID 7523)"},)j"
              R"j({"name":"/dev/ttyUSB1","kind":"usb","description":"  (VID 0403 PID 6001)"}])j");
}

TEST(PortsTest, NoPortsGiveAnEmptyListAndAMissingTreeAnIoError) {
    testing::TempDir dir;
    FakeSysfs sys(dir.path());
    sys.virtual_terminal("tty0");
    EXPECT_EQ(list_ports(dir.path())->dump(), "[]");

    // dir / "nowhere" is never created, so the tree root itself is missing.
    const auto missing = list_ports(dir / "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "io");
    EXPECT_TRUE(missing.error().message.rfind("I/O error: ", 0) == 0) << missing.error().message;
}

}  // namespace
}  // namespace karvelo
