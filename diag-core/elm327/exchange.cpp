// The command exchange: one line out, the answer up to the prompt back, recorded in the transcript.
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "diag-core/clock.hpp"
#include "diag-core/elm327/error_words.hpp"
#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/text/ascii.hpp"
#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {
constexpr char kPrompt = '>';
constexpr std::string_view kTimeoutText = "<timeout>";

// The answer as text: valid UTF-8, without NULs (some clones pad with them) and prompts, with
// carriage returns as line feeds.
std::string clean_answer(std::string_view raw) {
    std::string text = utf8_lossy(raw);
    std::erase_if(text, [](char c) { return c == '\0' || c == kPrompt; });
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// How many characters at the start of `answer` are the adapter's echo of `command`, its line
// feed included; 0 when there is none. The echo comes ahead of everything else, so only the first
// line that holds anything can be it, and it is the command's characters, blanks and case aside:
// a later line of the same text is data. Echo is on after every reset, and some clones keep it
// on whatever "ATE0" said. One pass that stops at the first character that differs.
std::size_t echo_length(std::string_view answer, std::string_view command) {
    std::size_t at = 0;
    while (at < answer.size() && is_ascii_space(answer[at])) ++at;
    std::size_t matched = 0;
    for (; at < answer.size() && answer[at] != '\n'; ++at) {
        if (is_ascii_space(answer[at])) continue;
        while (matched < command.size() && is_ascii_space(command[matched])) ++matched;
        if (matched == command.size() || upper_ascii(answer[at]) != upper_ascii(command[matched])) return 0;
        ++matched;
    }
    while (matched < command.size() && is_ascii_space(command[matched])) ++matched;
    if (matched != command.size() || trim_ascii(command).empty()) return 0;
    return at < answer.size() ? at + 1 : at;
}
}  // namespace

Elm327Interface::Elm327Interface(std::unique_ptr<SerialLink> link, std::chrono::milliseconds timeout)
    : timeout_(timeout), link_(std::move(link)) {}

DiagResult<std::string> Elm327Interface::command(std::string_view line) {
    if (line.size() > kMaxCommandLength || line.find('\r') != std::string_view::npos) {
        return unexpected(DiagError::invalid_input("invalid adapter command"));
    }
    // The whole exchange, its write included, ends within the adapter time-out (and one read slice).
    const MonotonicTime deadline = monotonic_now() + timeout_;
    // Late bytes of an earlier answer must not be read as part of this one.
    KARVELO_TRY(link_->clear_input());
    std::string out(line);
    out.push_back('\r');
    const std::chrono::nanoseconds write_time =
        std::max<std::chrono::nanoseconds>(deadline - monotonic_now(), std::chrono::nanoseconds::zero());
    KARVELO_TRY(link_->write_all(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), write_time));

    std::string raw;
    std::array<std::uint8_t, kReadChunk> buffer{};
    while (true) {
        const MonotonicTime now = monotonic_now();
        if (now >= deadline) {
            forget_addressing_after_reset(raw);
            transcript_.push_back({std::string(line), std::string(kTimeoutText)});
            return unexpected(DiagError::timeout());
        }
        const std::chrono::nanoseconds wait = std::min<std::chrono::nanoseconds>(deadline - now, kMaxReadWait);
        KARVELO_TRY_ASSIGN(const std::size_t got, link_->read(buffer, wait));
        raw.append(reinterpret_cast<const char*>(buffer.data()), got);
        // Only the new bytes can hold the prompt: the earlier ones were searched already.
        if (std::memchr(buffer.data(), kPrompt, got) != nullptr) break;
        if (raw.size() > kMaxAnswerBytes) return unexpected(DiagError::malformed("adapter response too long"));
    }

    forget_addressing_after_reset(raw);
    std::string answer = clean_answer(raw);
    // The audit trail keeps the answer as the adapter sent it, echo included.
    transcript_.push_back({std::string(line), std::string(trim_ascii(answer))});
    answer.erase(0, echo_length(answer, line));
    return answer;
}

// An adapter that has reset itself sends to the functional address again, whatever was set before:
// the next request must set its addressing up from the start.
void Elm327Interface::forget_addressing_after_reset(std::string_view answer) {
    if (reports_adapter_reset(answer)) addressing_ = Addressing::Unknown;
}

DiagResult<void> Elm327Interface::command_expect_ok(std::string_view line) {
    KARVELO_TRY_ASSIGN(const std::string answer, command(line));
    if (answer.find("OK") == std::string::npos) {
        return unexpected(DiagError::adapter(fmt::format("{} -> {}", line, trim_ascii(answer))));
    }
    return {};
}

DiagResult<std::string> Elm327Interface::send_hex(const Bytes& request) {
    std::string line;
    line.reserve(request.size() * 2);
    for (std::uint8_t b : request) fmt::format_to(std::back_inserter(line), "{:02X}", b);
    return command(line);
}

std::vector<TranscriptEntry> Elm327Interface::take_transcript() { return std::exchange(transcript_, {}); }

}  // namespace karvelo
