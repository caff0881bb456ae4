// ComPortLink and whole ELM327 sessions over a pseudo-terminal, with a scripted adapter served by
// a thread on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <future>

#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/serial/com_port_link.hpp"
#include "diag-core/tests/support/printers.hpp"
#include "diag-core/tests/support/pty_elm327.hpp"

namespace karvelo {
namespace {

using namespace std::chrono_literals;
using testing::PtyElm327;
using testing::ScriptedElm327;

// The scripted vehicle answers 0902 with a three-frame VIN, 010D from two ECUs with 7E9 sent
// before 7E8, and UDS 22 F190 at 7E0 with the same VIN in three frames.
ScriptedElm327 vehicle() {
    ScriptedElm327 adapter;
    // The first frame's 10 14 announces 0x14 = 20 bytes, 49 02 01 plus the 17 VIN characters,
    // carried as 6 + 7 + 7 data bytes over the three frames.
    adapter.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    adapter.on_obd("010D", {"7E9 03 41 0D 2E", "7E8 03 41 0D 2D"});
    adapter.on_uds(0x7E0, "22F190",
                   {"7E8 10 14 62 F1 90 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    return adapter;
}

// The 17 VIN bytes that both the OBD and the UDS answers carry after their service prefix.
const Bytes kVin{0x57, 0x56, 0x57, 0x5A, 0x5A, 0x5A, 0x31, 0x4B, 0x5A, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};

// prefix is taken by value, so the caller's bytes stay untouched and the extended copy is
// returned.
Bytes with_prefix(Bytes prefix, const Bytes& rest) {
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    return prefix;
}

// Opens the pseudo-terminal at 38400 and initialises the adapter with a 2 s time-out. A failure is
// recorded with ADD_FAILURE and null is returned, so the caller's ASSERT_TRUE ends the test.
std::unique_ptr<Elm327Interface> connect(PtyElm327& pty) {
    auto link = ComPortLink::open(pty.port(), 38400);
    if (!link) {
        ADD_FAILURE() << link.error().display();
        return nullptr;
    }
    auto elm = Elm327Interface::init(std::move(*link), 2000ms);
    if (!elm) {
        ADD_FAILURE() << elm.error().display();
        return nullptr;
    }
    return std::move(*elm);
}

TEST(PtySessionTest, InitialisesAndCarriesObdAndUdsWithMultiFrameAnswers) {
    PtyElm327 pty(vehicle());
    const auto elm = connect(pty);
    ASSERT_TRUE(elm);
    EXPECT_EQ(elm->protocol(), "ISO 15765-4 CAN (11 bit, 500 kbaud)");
    EXPECT_EQ(elm->protocol_class(), ProtocolClass::Can11);
    EXPECT_EQ(elm->firmware(), "ELM327 v1.5");

    auto speed = elm->obd_request({0x01, 0x0D});
    ASSERT_TRUE(speed) << speed.error().display();
    // The test expects 7E8 before 7E9, although the script sends 7E9 first.
    EXPECT_EQ(speed->messages, (std::vector<RawFrame>{{"7E8", {0x41, 0x0D, 0x2D}}, {"7E9", {0x41, 0x0D, 0x2E}}}));

    auto vin = elm->obd_request({0x09, 0x02});
    ASSERT_TRUE(vin) << vin.error().display();
    // The three frames come back joined into one message of 20 bytes under the header 7E8.
    EXPECT_EQ(vin->messages, (std::vector<RawFrame>{{"7E8", with_prefix({0x49, 0x02, 0x01}, kVin)}}));

    auto uds_vin = elm->uds_request({0x7E0, 0x7E8}, {0x22, 0xF1, 0x90});
    ASSERT_TRUE(uds_vin) << uds_vin.error().display();
    EXPECT_EQ(*uds_vin, std::vector<Bytes>{with_prefix({0x62, 0xF1, 0x90}, kVin)});

    // After the UDS exchange, an OBD request must give the same answer as before. The received
    // commands below show that header, receive filter and flow-control mode are restored first
    // (ATSH7DF, ATAR, ATFCSM0).
    auto back_to_obd = elm->obd_request({0x09, 0x02});
    ASSERT_TRUE(back_to_obd) << back_to_obd.error().display();
    EXPECT_EQ(*back_to_obd, *vin);

    auto volts = elm->battery_voltage();
    ASSERT_TRUE(volts);
    EXPECT_EQ(*volts, std::optional<double>(12.3));

    // Six set-up commands, then 0100 and ATDPN during initialisation; after that, each request is
    // preceded only by the settings it needs.
    EXPECT_EQ(pty.received(),
              (std::vector<std::string>{"ATZ", "ATE0", "ATL0", "ATS1", "ATH1", "ATSP0", "0100", "ATDPN", "010D", "0902",
                                        "ATSH7E0", "ATCRA7E8", "ATFCSH7E0", "ATFCSD300000", "ATFCSM1", "22F190",
                                        "ATSH7DF", "ATAR", "ATFCSM0", "0902", "ATRV"}));
    const std::vector<TranscriptEntry> transcript = elm->take_transcript();
    ASSERT_EQ(transcript.size(), 21u);
    // Entry 8 is the first request after the eight initialisation commands; its answer text keeps
    // the frames in arrival order, 7E9 first.
    EXPECT_EQ(transcript[8], (TranscriptEntry{"010D", "7E9 03 41 0D 2E\n7E8 03 41 0D 2D"}));
}

TEST(PtySessionTest, APortInUseIsRefusedUntilReleased) {
    PtyElm327 pty;
    auto first = ComPortLink::open(pty.port(), 115200);
    ASSERT_TRUE(first) << first.error().display();
    auto second = ComPortLink::open(pty.port(), 115200);
    ASSERT_FALSE(second);
    // The second open fails at the flock, and would-block is reported with EBUSY's text, the same
    // text as the exclusive-mode refusal below.
    EXPECT_EQ(second.error(), DiagError::io("cannot open " + pty.port() + ": Device or resource busy"));

    // Closing releases both the lock and the terminal's exclusive mode.
    first->reset();
    // This succeeds only because the destructor cleared TIOCEXCL and the close dropped the lock.
    auto again = ComPortLink::open(pty.port(), 115200);
    ASSERT_TRUE(again) << again.error().display();
    again->reset();

    // Another program that holds the terminal exclusively without a lock.
    const int foreign = ::open(pty.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(foreign, 0);
    ASSERT_EQ(::ioctl(foreign, TIOCEXCL), 0);
    // This descriptor holds no flock, so the refusal comes either from the open itself or from the
    // TIOCGEXCL check, both with EBUSY's text. The result is checked only after the foreign
    // descriptor is released, so a failed assertion leaves no exclusive terminal behind.
    auto refused = ComPortLink::open(pty.port(), 115200);
    ::ioctl(foreign, TIOCNXCL);
    ::close(foreign);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DiagError::io("cannot open " + pty.port() + ": Device or resource busy"));
}

TEST(PtySessionTest, PortIsRawAtTheChosenBaud) {
    PtyElm327 pty;
    auto link = ComPortLink::open(pty.port(), 500000);
    ASSERT_TRUE(link) << link.error().display();
    // The settings are read back through a second descriptor on the same terminal; this open has
    // no lock and no TIOCEXCL check.
    const int fd = ::open(pty.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B500000));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    // ICRNL, ICANON and ECHO are cleared by cfmakeraw; IXON and IXOFF are cleared explicitly.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
}

TEST(PtySessionTest, SilentPortReadsNothingWithoutError) {
    PtyElm327 pty;
    auto link = ComPortLink::open(pty.port(), 38400);
    ASSERT_TRUE(link) << link.error().display();
    std::array<std::uint8_t, 16> buffer{};
    // Zero takes the single-poll path; the two longer waits must also end with 0 bytes and no
    // error.
    for (auto wait : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(500us), std::chrono::nanoseconds(20ms)}) {
        auto got = (*link)->read(buffer, wait);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, 0u);
    }
}

TEST(PtySessionTest, ClearInputDropsBytesThatArrivedUnasked) {
    PtyElm327 pty;
    auto link = ComPortLink::open(pty.port(), 38400);
    ASSERT_TRUE(link) << link.error().display();
    ASSERT_TRUE(pty.send_unasked("LATE\r>"));
    // Wait until the bytes are in the port's input, looking through a second descriptor.
    const int probe = ::open(pty.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    pollfd pfd{probe, POLLIN, 0};
    // Waits at most 5000 ms for the unasked bytes to become readable.
    const int ready = ::poll(&pfd, 1, 5000);
    ::close(probe);
    ASSERT_EQ(ready, 1);

    // Without this flush the 20 ms read below would return the LATE bytes.
    ASSERT_TRUE((*link)->clear_input());
    std::array<std::uint8_t, 16> buffer{};
    auto got = (*link)->read(buffer, std::chrono::milliseconds(20));
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, 0u);
}

TEST(PtySessionTest, UnpluggedAdapterIsDisconnectedMidExchange) {
    PtyElm327 pty(vehicle());
    const auto elm = connect(pty);
    ASSERT_TRUE(elm);
    // The scripted adapter hangs up as soon as it receives 0902.
    pty.unplug_on("0902");
    EXPECT_EQ(elm->obd_request({0x09, 0x02}).error(), DiagError::disconnected());
    // Every later exchange fails the same way; none of them is taken for a slow answer.
    EXPECT_EQ(elm->battery_voltage().error(), DiagError::disconnected());
}

// A port that takes no more bytes must not hold the exchange (and with it the connection slot)
// for ever: the write waits only as long as the adapter time-out allows.
TEST(PtySessionTest, AStalledPortEndsTheExchangeWithinTheAdapterTimeOut) {
    PtyElm327 pty(vehicle());
    auto link = ComPortLink::open(pty.port(), 38400);
    ASSERT_TRUE(link) << link.error().display();
    // A short 300 ms adapter time-out keeps the test's bound small.
    auto elm = Elm327Interface::init(std::move(*link), 300ms);
    ASSERT_TRUE(elm) << elm.error().display();
    ASSERT_TRUE(pty.stall_output());

    const auto started = std::chrono::steady_clock::now();
    // Runs on another thread, so that a write that never ends can be detected without blocking the
    // test thread.
    auto exchange = std::async(std::launch::async, [&elm] { return (*elm)->battery_voltage(); });
    if (exchange.wait_for(10s) != std::future_status::ready) {
        pty.resume_output();  // lets the blocked write go on, so the test can end
        exchange.wait();
        FAIL() << "the write to a stalled port never ended";
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(exchange.get().error(), DiagError::timeout());
    EXPECT_LT(took, 300ms + 200ms + 300ms);  // the time-out, one read slice and room for a slow machine

    // Once the port moves again, so does the adapter.
    ASSERT_TRUE(pty.resume_output());
    // The same session still works, so the time-out did not leave the adapter unusable.
    auto volts = (*elm)->battery_voltage();
    ASSERT_TRUE(volts) << volts.error().display();
    EXPECT_EQ(*volts, std::optional<double>(12.3));
}

}  // namespace
}  // namespace karvelo
