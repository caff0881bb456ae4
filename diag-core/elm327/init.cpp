// Initialisation: reset, identification, fixed mode of operation and protocol detection.
#include <array>

#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/elm327/error_words.hpp"
#include "diag-core/text/ascii.hpp"

namespace karvelo {

namespace {

struct ElmProtocol {
    std::string_view name;
    ProtocolClass protocol_class;
};

// Indexed by the protocol digit of "ATDPN", 1 to 9.
const std::array<ElmProtocol, 9> kProtocols{{
    {"SAE J1850 PWM", ProtocolClass::Legacy},
    {"SAE J1850 VPW", ProtocolClass::Legacy},
    {"ISO 9141-2", ProtocolClass::Legacy},
    {"ISO 14230-4 KWP (5 baud init)", ProtocolClass::Legacy},
    {"ISO 14230-4 KWP (fast init)", ProtocolClass::Legacy},
    {"ISO 15765-4 CAN (11 bit, 500 kbaud)", ProtocolClass::Can11},
    {"ISO 15765-4 CAN (29 bit, 500 kbaud)", ProtocolClass::Can29},
    {"ISO 15765-4 CAN (11 bit, 250 kbaud)", ProtocolClass::Can11},
    {"ISO 15765-4 CAN (29 bit, 250 kbaud)", ProtocolClass::Can29},
}};

// The first answer line that holds anything (the exchange has already dropped the echo).
std::string_view first_line(std::string_view answer) {
    for (std::string_view line : trimmed_lines(answer)) {
        if (!line.empty()) return line;
    }
    return {};
}

// "A6" (automatic, protocol 6) and "6" alike; anything unrecognised is an unknown legacy protocol.
ElmProtocol protocol_of_dpn(std::string_view answer) {
    std::string_view text = first_line(answer);
    while (!text.empty() && text.front() == 'A') text.remove_prefix(1);
    if (!text.empty() && text.front() >= '1' && text.front() <= '9') return kProtocols[text.front() - '1'];
    return {"unknown", ProtocolClass::Legacy};
}

}  // namespace

DiagResult<std::unique_ptr<Elm327Interface>> Elm327Interface::init(std::unique_ptr<SerialLink> link,
                                                                   std::chrono::milliseconds timeout) {
    std::unique_ptr<Elm327Interface> elm(new Elm327Interface(std::move(link), timeout));
    KARVELO_TRY(elm->run_init());
    return elm;
}

DiagResult<void> Elm327Interface::run_init() {
    KARVELO_TRY_ASSIGN(const std::string reset, command("ATZ"));
    const std::string upper = to_upper_ascii(reset);
    if (upper.find("ELM") == std::string::npos && upper.find("STN") == std::string::npos) {
        return unexpected(DiagError::adapter("not_elm327"));
    }
    firmware_ = std::string(first_line(reset));

    // Echo off (the exchange drops an echo, but it costs bytes on the wire), no extra line feeds,
    // spaces and headers on (the frame parser expects both), automatic protocol search.
    for (std::string_view setup : {"ATE0", "ATL0", "ATS1", "ATH1", "ATSP0"}) KARVELO_TRY(command_expect_ok(setup));

    const std::chrono::milliseconds adapter_timeout = timeout_;
    timeout_ = kSearchTimeout;
    KARVELO_TRY_ASSIGN(const std::string search, command("0100"));
    KARVELO_TRY(elm_error_words(search));
    timeout_ = adapter_timeout;

    KARVELO_TRY_ASSIGN(const std::string dpn, command("ATDPN"));
    const ElmProtocol found = protocol_of_dpn(dpn);
    protocol_ = std::string(found.name);
    class_ = found.protocol_class;
    addressing_ = Addressing::Functional;
    return {};
}

}  // namespace karvelo
