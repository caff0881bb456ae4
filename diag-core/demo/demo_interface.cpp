/*
 * Simulates one vehicle behind the DiagInterface. obd_request tells request shapes apart by their
 * length and first byte, then builds each OBD-II answer from fixed tables, the three code lists,
 * or formulas in the seconds since construction. uds_request passes each UDS request to the
 * DemoEcu stored under its request CAN id. The injected clock is read once at construction for
 * start_ and again for each live value, so a test that controls it gets repeatable data. Cleared
 * codes and changes made to units stay in the object's members between calls.
 */
#include "diag-core/demo/demo_interface.hpp"

#include <algorithm>
#include <cmath>

#include "diag-core/obd/dtc.hpp"

namespace karvelo {

namespace {

// A one-byte value: clamped to 0..255, truncated toward zero.
std::uint8_t byte_of(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A two-byte value: clamped to 0..65535, truncated toward zero, high byte first.
Bytes word_of(double v) {
    // Example: 3280.0 becomes 3280 = 0x0CD0, giving 0x0C then 0xD0; a negative input gives 00 00.
    const auto w = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
    return Bytes{static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)};
}

// Answers modes 03, 07 and 0A: the mode plus 0x40 (0x03 gives 0x43), a count taken from the list
// size, then the bytes encode_dtc gives for each code; the stored list P0171, P0300 starts 43 02.
Bytes codes_answer(std::uint8_t mode, const std::vector<std::string>& codes) {
    Bytes out{static_cast<std::uint8_t>(mode + 0x40), static_cast<std::uint8_t>(codes.size())};
    for (const std::string& code : codes) {
        auto bytes = encode_dtc(code);
        if (bytes) out.insert(out.end(), bytes->begin(), bytes->end());  // the lists hold valid codes only
    }
    return out;
}

// Only monitor ids 0x00, 0x01 and 0x02 have answers; any other id yields nothing, which
// obd_request reports as NoData.
std::optional<Bytes> monitor_answer(std::uint8_t mid) {
    switch (mid) {
        case 0x00: return Bytes{0x46, 0x00, 0xC0, 0x00, 0x00, 0x01};
        case 0x01: return Bytes{0x46, 0x01, 0x80, 0x0A, 0x01, 0x2C, 0x00, 0x00, 0x03, 0xE8};
        case 0x02: return Bytes{0x46, 0x02, 0x81, 0x0A, 0x04, 0x10, 0x00, 0x00, 0x03, 0xE8};
        default: return std::nullopt;
    }
}

// Builds 0x49, the pid, 0x01, then the text's characters as bytes with no terminator; only pids
// 0x02 and 0x04 are known.
std::optional<Bytes> vehicle_info_answer(std::uint8_t pid) {
    std::string_view text;
    if (pid == 0x02) text = kDemoVin;
    else if (pid == 0x04) text = kDemoCalibrationId;
    else return std::nullopt;
    Bytes out{0x49, pid, 0x01};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Data for frame 0 only, without a header; obd_request puts 0x42, the pid and the frame number
// 0x00 in front.
std::optional<Bytes> freeze_frame_data(std::uint8_t pid) {
    switch (pid) {
        case 0x00: return Bytes{0x7E, 0x18, 0x80, 0x00};
        case 0x02: return Bytes{0x01, 0x71};  // P0171 stored the frame
        case 0x04: return Bytes{0x8C};
        case 0x05: return Bytes{0x7B};
        case 0x0C: return Bytes{0x0B, 0xB8};
        case 0x0D: return Bytes{0x2D};
        default: return std::nullopt;
    }
}

// Prefixes an answer with its header bytes, or passes on the absence of one.
std::optional<Bytes> with_prefix(Bytes prefix, std::optional<Bytes> data) {
    if (!data) return std::nullopt;
    prefix.insert(prefix.end(), data->begin(), data->end());
    return prefix;
}

}  // namespace

// The default follows the real steady clock; both constructors end in the one below.
DemoInterface::DemoInterface() : DemoInterface([] { return std::chrono::steady_clock::now(); }) {}

// start_ is declared after clock_, so clock_ is already set when start_ calls it; swapping the two
// declarations would call an empty std::function.
DemoInterface::DemoInterface(Clock clock)
    : clock_(std::move(clock)), start_(clock_()), modules_(demo_initial_units()) {}

// The difference is converted to double seconds so fractions survive, e.g. 1500 ms gives 1.5.
double DemoInterface::elapsed() const { return std::chrono::duration<double>(clock_() - start_).count(); }

AdapterInfo DemoInterface::info() const {
    AdapterInfo info;
    info.kind = InterfaceKind::Demo;
    info.name = "DEMO";
    info.firmware = "simulated";
    info.protocol = "ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 simulated";
    info.is_can = true;
    info.is_demo = true;
    // Designated initialisers must appear in the order the fields of Capabilities are declared.
    info.capabilities = Capabilities{.obd2 = true,
                                     .uds_read = true,
                                     .uds_write_single_frame = true,
                                     .uds_write_multi_frame = true,
                                     .kwp2000 = false,
                                     .battery_voltage = true};
    info.limitations = {"limit_demo_synthetic"};
    return info;
}

// Service 01 data bytes at t seconds since connect; the formulas are evaluated as written.
std::optional<Bytes> DemoInterface::current_data(std::uint8_t pid, double t) const {
    using std::sin;
    switch (pid) {
        // Constant pids answer the same bytes at every t; the formulas below vary with t.
        case 0x00: return Bytes{0xBE, 0x3F, 0xB8, 0x13};
        case 0x01: return Bytes{0x82, 0x07, 0x65, 0x04};
        case 0x03: return Bytes{0x02, 0x00};
        // At t = 0 the sine is 0, so 70 gives 0x46; the byte swings between 50 and 90.
        case 0x04: return Bytes{byte_of(70 + 20 * sin(t / 3))};
        // Rises 2 per second and then holds: t = 0 gives 60 (0x3C), and from t = 34 on it gives
        // 128 (0x80).
        case 0x05: return Bytes{byte_of(std::min(20 + 2 * t, 88.0) + 40)};
        case 0x06: return Bytes{byte_of(128 + 6 * sin(2 * t))};
        case 0x07: return Bytes{0x85};
        case 0x0B: return Bytes{byte_of(33 + 8 * sin(t / 3))};
        // At t = 0, 4 × 820 = 3280 is answered as 0C D0; the sum stays within 2320..4240, so the
        // clamp never bites.
        case 0x0C: return word_of(4 * (820 + 180 * sin(t / 2.5) + 60 * sin(1.7 * t)));
        case 0x0D: return Bytes{byte_of(25 + 20 * sin(t / 6))};
        case 0x0E: return Bytes{byte_of(148 + 6 * sin(t))};
        case 0x0F: return Bytes{0x40};
        // At t = 0, 100 × 3.2 = 320 = 0x0140, answered as 01 40.
        case 0x10: return word_of(100 * (3.2 + 1.1 * sin(t / 2.5)));
        case 0x11: return Bytes{byte_of(38 + 10 * sin(t / 3))};
        case 0x13: return Bytes{0x33};
        // Two bytes: the varying one, within 20..160, and then a fixed 0xFF.
        case 0x15: return Bytes{byte_of(90 + 70 * sin(3 * t)), 0xFF};
        case 0x1C: return Bytes{0x06};
        // Whole seconds since connect, as two bytes; the value stops at 65535 because word_of
        // clamps.
        case 0x1F: return word_of(t);
        case 0x20: return Bytes{0x80, 0x05, 0xB0, 0x15};
        case 0x21: return Bytes{0x00, 0x00};
        case 0x2F: return Bytes{0x9E};
        case 0x31: return Bytes{0x04, 0xE2};
        case 0x33: return Bytes{0x65};
        case 0x40: return Bytes{0x7A, 0x1C, 0x80, 0x08};
        // At t = 0, 13900 = 0x364C, answered as 36 4C.
        case 0x42: return word_of(1000 * (13.9 + 0.15 * sin(t / 4)));
        case 0x46: return Bytes{0x3A};
        case 0x49: return Bytes{byte_of(20 + 8 * sin(t / 3))};
        // Like pid 0x05 but slower: 60 at t = 0, capped at 135 from t = 50.
        case 0x5C: return Bytes{byte_of(std::min(20 + 1.5 * t, 95.0) + 40)};
        // Unknown pids yield nothing, which obd_request reports as NoData.
        default: return std::nullopt;
    }
}

DiagResult<ReassembledAnswer> DemoInterface::obd_request(const Bytes& request) {
    std::optional<Bytes> answer;
    // The request length picks the family: one byte for the code modes and clearing, two for mode
    // and pid, three for a freeze-frame read.
    if (request.size() == 1) {
        switch (request[0]) {
            case 0x03: answer = codes_answer(0x03, stored_); break;
            case 0x07: answer = codes_answer(0x07, pending_); break;
            case 0x0A: answer = codes_answer(0x0A, permanent_); break;
            case 0x04:
                // Clearing leaves the permanent codes, as a real engine unit does.
                stored_.clear();
                pending_.clear();
                answer = Bytes{0x44};
                break;
            default: break;
        }
    } else if (request.size() == 2) {
        const std::uint8_t pid = request[1];
        switch (request[0]) {
            // Live values are computed at the moment of the request, so two reads of the same pid
            // can differ.
            case 0x01: answer = with_prefix(Bytes{0x41, pid}, current_data(pid, elapsed())); break;
            case 0x06: answer = monitor_answer(pid); break;
            case 0x09: answer = vehicle_info_answer(pid); break;
            default: break;
        }
    } else if (request.size() == 3 && request[0] == 0x02 && request[2] == 0x00) {
        // Only frame number 0x00 exists, so a request such as 02 0C 01 falls through to NoData.
        answer = with_prefix(Bytes{0x42, request[1], 0x00}, freeze_frame_data(request[1]));
    }
    // Every unrecognised shape, mode or pid, and every table miss, ends here as NoData.
    if (!answer) return unexpected(DiagError::no_data());
    // Wraps the answer as a single frame from header 7E8.
    return ReassembledAnswer{{RawFrame{"7E8", std::move(*answer)}}, {}};
}

DiagResult<std::vector<Bytes>> DemoInterface::uds_request(CanIds ids, const Bytes& request) {
    // Units are looked up by request CAN id, e.g. 0x7E0; an id without a unit gets NoData.
    const auto unit = modules_.find(ids.request_id);
    if (unit == modules_.end()) return unexpected(DiagError::no_data());
    // Checked before answer(), which reads request[0] unchecked; an unknown id is reported ahead
    // of an empty request.
    if (request.empty()) return unexpected(DiagError::invalid_input("empty request"));
    // answer() runs on the unit inside modules_, so session, coding and fault-memory changes last
    // for later requests.
    return std::vector<Bytes>{unit->second.answer(request)};
}

DiagResult<std::optional<double>> DemoInterface::battery_voltage() {
    // Varies between 12.35 and 12.45 with a period of 2π × 5, about 31 seconds.
    return std::optional<double>(12.4 + 0.05 * std::sin(elapsed() / 5));
}

// The simulation has no link exchanges, so there is never anything to hand over.
std::vector<TranscriptEntry> DemoInterface::take_transcript() { return {}; }

}  // namespace karvelo
