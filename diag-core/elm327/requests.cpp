// OBD-II and UDS requests, the voltage reading and the adapter description.
#include <charconv>

#include <fmt/format.h>

#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/elm327/frames.hpp"
#include "diag-core/isotp/reassemble.hpp"
#include "diag-core/isotp/single_frame.hpp"

namespace karvelo {

namespace {
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }
}  // namespace

AdapterInfo Elm327Interface::info() const {
    const bool can = class_ == ProtocolClass::Can11 || class_ == ProtocolClass::Can29;
    const bool uds = class_ == ProtocolClass::Can11;
    return AdapterInfo{
        .kind = InterfaceKind::Elm327Serial,
        .name = "ELM327-compatible",
        .firmware = firmware_,
        .protocol = protocol_,
        .is_can = can,
        .is_demo = false,
        .capabilities = {.obd2 = true,
                         .uds_read = uds,
                         .uds_write_single_frame = uds,
                         .uds_write_multi_frame = false,
                         .kwp2000 = false,
                         .battery_voltage = true},
        .limitations = {"limit_elm_no_multiframe_tx", "limit_elm_no_security_access", "limit_elm_clone_quality"},
    };
}

// Back to the OBD-II functional address with the automatic receive filter, and flow control
// back to the adapter's own choice: left on the last unit's id, multi-frame OBD-II answers from
// other units would never get their flow control.
DiagResult<void> Elm327Interface::address_functional() {
    addressing_ = Addressing::Unknown;
    for (std::string_view setup : {"ATSH7DF", "ATAR", "ATFCSM0"}) KARVELO_TRY(command_expect_ok(setup));
    addressing_ = Addressing::Functional;
    return {};
}

// Requests to one unit, only its answers accepted, flow control sent with its request id. The
// filter and flow control are set on every request so they always match the addressed unit.
DiagResult<void> Elm327Interface::address_unit(CanIds ids) {
    const bool header_set = addressing_ == Addressing::Unit && header_ == ids.request_id;
    // Until every step has succeeded the adapter may be half switched; say so first.
    addressing_ = Addressing::Unknown;
    if (!header_set) KARVELO_TRY(command_expect_ok(fmt::format("ATSH{:03X}", ids.request_id)));
    KARVELO_TRY(command_expect_ok(fmt::format("ATCRA{:03X}", ids.response_id)));
    KARVELO_TRY(command_expect_ok(fmt::format("ATFCSH{:03X}", ids.request_id)));
    KARVELO_TRY(command_expect_ok("ATFCSD300000"));
    KARVELO_TRY(command_expect_ok("ATFCSM1"));
    addressing_ = Addressing::Unit;
    header_ = ids.request_id;
    return {};
}

DiagResult<ReassembledAnswer> Elm327Interface::read_messages(std::string_view answer, ProtocolClass protocol) {
    KARVELO_TRY_ASSIGN(const std::vector<RawFrame> frames, parse_frames(answer, protocol));
    KARVELO_TRY_ASSIGN(ReassembledAnswer messages, isotp_reassemble(frames, protocol));
    if (!transcript_.empty()) transcript_.back().cut_short = messages.cut_short;
    return messages;
}

DiagResult<ReassembledAnswer> Elm327Interface::obd_request(const Bytes& request) {
    if (request.empty() || !fits_single_frame(request.size())) {
        return unexpected(DiagError::invalid_input("OBD request length"));
    }
    if (class_ == ProtocolClass::Can11 && addressing_ != Addressing::Functional) KARVELO_TRY(address_functional());
    KARVELO_TRY_ASSIGN(const std::string answer, send_hex(request));
    KARVELO_TRY_ASSIGN(ReassembledAnswer messages, read_messages(answer, class_));
    // With no complete message the answer has nothing else to give: it fails as the unit cut short.
    if (messages.messages.empty() && !messages.cut_short.empty()) return unexpected(messages.cut_short.front().error);
    return messages;
}

DiagResult<std::vector<Bytes>> Elm327Interface::uds_request(CanIds ids, const Bytes& request) {
    if (class_ != ProtocolClass::Can11) return unexpected(DiagError::not_supported("uds_requires_can11"));
    // The adapter sends one frame per request and cannot split a longer one.
    if (!fits_single_frame(request.size())) return unexpected(DiagError::not_supported("elm_multiframe_tx"));
    KARVELO_TRY(address_unit(ids));
    KARVELO_TRY_ASSIGN(const std::string answer, send_hex(request));
    KARVELO_TRY_ASSIGN(ReassembledAnswer messages, read_messages(answer, ProtocolClass::Can11));
    // The receive filter lets only the addressed unit through: its message cut short is its read
    // failing, whatever "response pending" answers came complete before it.
    if (!messages.cut_short.empty()) return unexpected(messages.cut_short.front().error);
    std::vector<Bytes> payloads;
    payloads.reserve(messages.messages.size());
    for (RawFrame& message : messages.messages) payloads.push_back(std::move(message.data));
    return payloads;
}

DiagResult<std::optional<double>> Elm327Interface::battery_voltage() {
    KARVELO_TRY_ASSIGN(const std::string answer, command("ATRV"));
    return parse_elm_voltage(answer);
}

std::optional<double> parse_elm_voltage(std::string_view answer) {
    std::string number;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (!is_number_char(answer[i])) continue;
        if (++runs > 1) return std::nullopt;
        for (; i < answer.size() && is_number_char(answer[i]); ++i) {
            number.push_back(answer[i] == ',' ? '.' : answer[i]);
        }
    }
    if (number.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    if (number.find('.') != number.rfind('.')) return std::nullopt;
    double volts = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), volts);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return volts;
}

}  // namespace karvelo
