// ComPortLink: the SerialLink over a POSIX terminal device (a USB or Bluetooth serial adapter, or a
// pseudo-terminal), in raw 8N1 mode and held exclusively while open.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "diag-core/serial/serial_link.hpp"

namespace karvelo {

// The baud rates an ELM327 adapter is connected at, in the order they are offered.
inline constexpr std::array<std::uint32_t, 6> kSupportedBaudRates{9600, 38400, 57600, 115200, 230400, 500000};

bool is_supported_baud(std::uint32_t baud);

class ComPortLink final : public SerialLink {
public:
    // Opens `path` for exclusive use at `baud`, 8 data bits, no parity, one stop bit, no flow
    // control. A path that is not a terminal device is refused before it is opened for use, and a
    // port that another program (or another link of this one) holds is refused. Every failure is
    // Io "cannot open {path}: {reason}".
    static DiagResult<std::unique_ptr<ComPortLink>> open(const std::string& path, std::uint32_t baud);

    ~ComPortLink() override;
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;

    DiagResult<void> write_all(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds timeout) override;
    DiagResult<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::nanoseconds timeout) override;
    DiagResult<void> clear_input() override;

private:
    ComPortLink(int fd, std::uint32_t baud) : fd_(fd), baud_(baud) {}
    DiagResult<void> drain(std::chrono::steady_clock::time_point deadline);

    int fd_;
    std::uint32_t baud_;
};

}  // namespace karvelo
