// Elm327Interface: the DiagInterface of an ELM327-compatible adapter on a serial link. Every
// command goes through one exchange (command line out, answer up to the ">" prompt back), and
// every exchange is recorded in the transcript that becomes the session's audit trail.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diag-core/adapter/interface.hpp"
#include "diag-core/serial/serial_link.hpp"

namespace karvelo {

class Elm327Interface final : public DiagInterface {
public:
    static constexpr std::size_t kMaxCommandLength = 64;
    static constexpr std::size_t kReadChunk = 256;
    static constexpr std::chrono::milliseconds kMaxReadWait{200};
    static constexpr std::size_t kMaxAnswerBytes = 65536;
    // The protocol search on the first request may take far longer than an ordinary exchange.
    static constexpr std::chrono::milliseconds kSearchTimeout{10000};

    // Resets the adapter, checks that it is an ELM327 or STN device, switches it to the mode the
    // rest of this class expects (no echo, no line feeds, spaces, headers, automatic protocol),
    // lets it find the vehicle's protocol with "0100" and records that protocol. On failure the
    // link is closed and the first failing step's error is returned.
    static DiagResult<std::unique_ptr<Elm327Interface>> init(std::unique_ptr<SerialLink> link,
                                                             std::chrono::milliseconds timeout);

    AdapterInfo info() const override;
    DiagResult<ReassembledAnswer> obd_request(const Bytes& request) override;
    DiagResult<std::vector<Bytes>> uds_request(CanIds ids, const Bytes& request) override;
    DiagResult<std::optional<double>> battery_voltage() override;
    std::vector<TranscriptEntry> take_transcript() override;

    // One exchange: sends `line` and returns the cleaned answer (not trimmed), without the adapter's
    // echo of `line` when its first line is one (the transcript keeps it). A line over 64 bytes
    // or holding a carriage return is refused before anything is sent; no prompt within the
    // adapter time-out is Timeout and a "<timeout>" transcript entry.
    DiagResult<std::string> command(std::string_view line);
    // An exchange whose answer must contain "OK"; else Adapter "{line} -> {trimmed answer}".
    DiagResult<void> command_expect_ok(std::string_view line);
    // The request as one line of upper-case hex pairs without separators ("010C").
    DiagResult<std::string> send_hex(const Bytes& request);

    ProtocolClass protocol_class() const { return class_; }
    const std::string& firmware() const { return firmware_; }
    const std::string& protocol() const { return protocol_; }

private:
    // Where the adapter sends requests and which frames it accepts. Unknown after any header or
    // filter command that did not complete: the next request then sets everything up again.
    enum class Addressing { Functional, Unit, Unknown };

    Elm327Interface(std::unique_ptr<SerialLink> link, std::chrono::milliseconds timeout);

    DiagResult<void> run_init();
    DiagResult<void> address_functional();
    DiagResult<void> address_unit(CanIds ids);
    void forget_addressing_after_reset(std::string_view answer);
    // The messages of the answer to the request just sent; its units cut short are also noted
    // with that exchange, so the audit trail names them.
    DiagResult<ReassembledAnswer> read_messages(std::string_view answer, ProtocolClass protocol);

    std::vector<TranscriptEntry> transcript_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<SerialLink> link_;
    std::string firmware_;
    std::string protocol_;
    Addressing addressing_ = Addressing::Functional;
    std::uint32_t header_ = 0;  // the unit's request id while addressing_ is Unit
    ProtocolClass class_ = ProtocolClass::Legacy;
};

// The supply voltage in an "ATRV" answer: one number with "." or "," as its decimal point
// ("12.3V", "12,3V"). Nothing when the answer holds no number, several, or one with two points.
std::optional<double> parse_elm_voltage(std::string_view answer);

}  // namespace karvelo
