// ScriptedElm327: a small simulated ELM327 adapter with a vehicle behind it, answering command
// lines as the real one does with the settings it was given (echo, header, receive filter, flow
// control). It is a pure "line in, reply out" engine, so it runs behind a ScriptedLink
// (`responder`) as well as on the far side of a pseudo-terminal (PtyElm327).
//
// The vehicle: OBD-II answers by request (sent to the functional address 7DF), UDS answers by
// request id and request. Answers are bus lines as the adapter prints them with headers and
// spaces on ("7E8 06 41 00 BE 3F B8 13 00"). As on a real bus, the frames after a first frame only
// come when the adapter sends flow control on the sender's request id (its response id - 8):
// with ATFCSM1 on another unit's id a multi-frame answer stops after its first frame.
#pragma once

#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace karvelo::testing {

class ScriptedElm327 {
public:
    static constexpr std::uint32_t kFunctional = 0x7DF;

    std::string identity = "ELM327 v1.5";
    std::string protocol_number = "A6";  // the "ATDPN" answer
    std::string voltage = "12.3V";       // the "ATRV" answer
    // A clone that answers "ATE0" with OK and goes on echoing every command.
    bool keeps_echoing = false;

    ScriptedElm327() { on_obd("0100", {"7E8 06 41 00 BE 3F B8 13 00"}); }

    // The vehicle's answer lines to an OBD-II request (hex text as sent, such as "0902").
    void on_obd(const std::string& request_hex, std::vector<std::string> lines) {
        obd_[request_hex] = std::move(lines);
    }
    // One unit's answer lines to a UDS request sent with `request_id`.
    void on_uds(std::uint32_t request_id, const std::string& request_hex, std::vector<std::string> lines) {
        uds_[{request_id, request_hex}] = std::move(lines);
    }
    // The next time `line` arrives it is answered with `body` instead (nothing changes state).
    void answer_once(const std::string& line, std::string body) { once_[line].emplace_back(std::move(body)); }
    // The next time `line` arrives it gets no answer at all (nothing changes state).
    void silence_once(const std::string& line) { once_[line].emplace_back(std::nullopt); }
    // Every time `line` arrives it is answered with `body` (nothing changes state).
    void answer_always(const std::string& line, std::string body) { always_[line] = std::move(body); }

    // The full reply to one command line (no carriage return), prompt included; nothing when the
    // adapter stays silent.
    std::optional<std::string> reply(const std::string& line) {
        received_.push_back(line);
        const bool echo = echo_;  // the command itself is echoed with the setting it found
        std::optional<std::string> body = scripted(line);
        if (!body) return std::nullopt;
        std::string out = echo ? line + "\r" : std::string();
        out += *body;
        out += "\r\r>";
        return out;
    }

    const std::vector<std::string>& received() const { return received_; }
    std::uint32_t header() const { return header_; }
    std::optional<std::uint32_t> receive_filter() const { return receive_filter_; }
    int flow_control_mode() const { return fc_mode_; }

private:
    static std::optional<std::uint32_t> hex_id(std::string_view text) {
        std::uint32_t id = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return id;
    }

    std::optional<std::string> scripted(const std::string& line) {
        if (auto it = once_.find(line); it != once_.end() && !it->second.empty()) {
            std::optional<std::string> body = std::move(it->second.front());
            it->second.pop_front();
            return body;
        }
        if (auto it = always_.find(line); it != always_.end()) return it->second;
        return execute(line);
    }

    std::string execute(const std::string& line) {
        if (line.starts_with("AT")) return at_command(line.substr(2));
        return bus_request(line);
    }

    std::string at_command(const std::string& cmd) {
        auto set_id = [&cmd](std::size_t prefix, auto& field) {
            const auto id = hex_id(std::string_view(cmd).substr(prefix));
            if (id) field = *id;
            return id.has_value();
        };
        if (cmd == "Z") {
            echo_ = true;
            header_ = kFunctional;
            receive_filter_.reset();
            fc_mode_ = 0;
            searched_ = false;
            return "\r" + identity;
        }
        if (cmd == "E0") echo_ = keeps_echoing;
        else if (cmd == "E1") echo_ = true;
        else if (cmd == "L0" || cmd == "S1" || cmd == "H1") {
        } else if (cmd == "SP0") searched_ = false;
        else if (cmd == "DPN") return protocol_number;
        else if (cmd == "RV") return voltage;
        else if (cmd == "AR") receive_filter_.reset();
        else if (cmd.starts_with("SH")) return set_id(2, header_) ? "OK" : "?";
        else if (cmd.starts_with("CRA")) return set_id(3, receive_filter_) ? "OK" : "?";
        else if (cmd.starts_with("FCSH")) return set_id(4, fc_header_) ? "OK" : "?";
        else if (cmd.starts_with("FCSD")) {
        } else if (cmd == "FCSM0") fc_mode_ = 0;
        else if (cmd == "FCSM1") fc_mode_ = 1;
        else return "?";
        return "OK";
    }

    std::string bus_request(const std::string& hex) {
        const bool functional = header_ == kFunctional;
        const std::vector<std::string>* lines = nullptr;
        if (functional) {
            if (auto it = obd_.find(hex); it != obd_.end()) lines = &it->second;
        } else if (auto it = uds_.find({header_, hex}); it != uds_.end()) {
            lines = &it->second;
        }
        std::string out;
        if (!searched_) {
            out = "SEARCHING...\r";
            searched_ = true;
        }
        std::vector<std::string> sent;
        if (lines != nullptr) sent = on_the_bus(*lines);
        if (sent.empty()) return out + "NO DATA";
        for (std::size_t i = 0; i < sent.size(); ++i) out += (i ? "\r" : "") + sent[i];
        return out;
    }

    // The lines the adapter passes on: those its receive filter lets through, and of each sender's
    // multi-frame message only the first frame unless flow control reaches that sender.
    std::vector<std::string> on_the_bus(const std::vector<std::string>& lines) const {
        std::vector<std::string> out;
        std::map<std::string, bool> stalled;
        for (const std::string& line : lines) {
            const std::string sender = line.substr(0, line.find(' '));
            const std::optional<std::uint32_t> id = hex_id(sender);
            if (!id) {  // not a frame (an error word, say): passed on as it is
                out.push_back(line);
                continue;
            }
            const std::uint32_t sender_id = *id;
            if (receive_filter_ && *receive_filter_ != sender_id) continue;
            if (stalled[sender]) continue;
            out.push_back(line);
            const std::size_t pci = line.find(' ');
            const bool first_frame = pci != std::string::npos && pci + 1 < line.size() && line[pci + 1] == '1';
            const std::uint32_t fc_id = fc_mode_ == 1 ? fc_header_ : sender_id - 8;
            if (first_frame && fc_id != sender_id - 8) stalled[sender] = true;
        }
        return out;
    }

    bool echo_ = true;
    bool searched_ = false;
    std::uint32_t header_ = kFunctional;
    std::optional<std::uint32_t> receive_filter_;
    std::uint32_t fc_header_ = 0;
    int fc_mode_ = 0;
    std::map<std::string, std::vector<std::string>> obd_;
    std::map<std::pair<std::uint32_t, std::string>, std::vector<std::string>> uds_;
    std::map<std::string, std::deque<std::optional<std::string>>> once_;
    std::map<std::string, std::string> always_;
    std::vector<std::string> received_;
};

}  // namespace karvelo::testing
