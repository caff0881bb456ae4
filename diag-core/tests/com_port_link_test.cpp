/*
 * Tests the failure paths of opening a port, and the mapping of error numbers. io_error_to_diag is
 * checked for each lost-connection errno and for two others. ComPortOpenTest gives each test its
 * own temporary folder for the files that must be refused. Each refusal is compared as a whole Io
 * message.
 */
#include "diag-core/serial/com_port_link.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace karvelo {
namespace {

namespace fs = std::filesystem;

TEST(IoErrorToDiagTest, LostConnectionsAreDisconnectedOthersKeepTheSystemText) {
    for (int lost : {EIO, ENXIO, ENODEV, EPIPE, ECONNRESET, ENOTCONN}) {
        SCOPED_TRACE(lost);
        EXPECT_EQ(io_error_to_diag(lost), DiagError::disconnected());
    }
    EXPECT_EQ(io_error_to_diag(EACCES), DiagError::io("Permission denied"));
    EXPECT_EQ(io_error_to_diag(EBUSY), DiagError::io("Device or resource busy"));
}

class ComPortOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique per run and per test.
        dir = fs::temp_directory_path() / ("karvelo-port-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(ComPortOpenTest, PathsThatAreNotTerminalsAreRefusedUntouched) {
    const fs::path file = dir / "regular";
    std::ofstream(file).put('x');
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The regular file, FIFO and folder are refused by the stat check before any open. /dev/null
    // passes the character-device check and is refused at tcgetattr. The 11-character path with an
    // embedded NUL is refused before stat, which would see only "/dev/null".
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {file.string(), "not a serial port"},
        {fifo.string(), "not a serial port"},
        {dir.string(), "not a serial port"},
        {"/dev/null", "not a serial port"},  // a character device, but no terminal
        {(dir / "missing").string(), "No such file or directory"},
        {std::string("/dev/null\0x", 11), "not a serial port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto link = ComPortLink::open(c.path, 38400);
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), DiagError::io("cannot open " + c.path + ": " + c.reason));
    }
    EXPECT_EQ(fs::file_size(file), 1u);  // nothing was written to it
}

TEST_F(ComPortOpenTest, OnlyTheSixBaudRatesAreAccepted) {
    EXPECT_EQ(std::vector<std::uint32_t>(kSupportedBaudRates.begin(), kSupportedBaudRates.end()),
              (std::vector<std::uint32_t>{9600, 38400, 57600, 115200, 230400, 500000}));
    EXPECT_FALSE(is_supported_baud(19200));
    // The baud check comes first, so /dev/null is refused for its rate rather than as "not a
    // serial port".
    auto link = ComPortLink::open("/dev/null", 19200);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), DiagError::io("cannot open /dev/null: unsupported baud rate 19200"));
}

}  // namespace
}  // namespace karvelo
