// Argument decoding, common to every command: camelCase keys looked up exactly, unknown keys
// ignored, an optional argument missing or null means none, and strict type and range checks
// (the JSON library would convert silently). Arguments are read in the command's order and the
// first bad one is kept as the shell's rejection; later reads then give empty values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace karvelo {

// The shell's plain-text refusal of a call (not a CommandError).
struct Rejection {
    std::string text;
    bool operator==(const Rejection&) const = default;
};

class Args {
public:
    // Keeps a reference to the arguments: they must outlive the reader.
    Args(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}
    Args(std::string_view command, const nlohmann::json&& args) = delete;

    std::string text(std::string_view key);
    std::optional<std::string> opt_text(std::string_view key);
    bool boolean(std::string_view key);
    std::int64_t integer(std::string_view key);
    std::optional<std::int64_t> opt_integer(std::string_view key);
    std::uint32_t u32(std::string_view key);
    std::optional<std::uint32_t> opt_u32(std::string_view key);
    std::uint64_t u64(std::string_view key);
    std::optional<std::uint64_t> opt_u64(std::string_view key);
    std::vector<std::uint8_t> byte_list(std::string_view key);
    std::vector<std::string> text_list(std::string_view key);
    // A record argument: the raw JSON object, read further by its record's own decoder, which
    // reports its mismatches through reject().
    const nlohmann::json* object(std::string_view key);

    // Records the first refusal of a key, with the reason as the JSON reader words it.
    void reject(std::string_view key, std::string_view reason);
    bool failed() const { return rejection_.has_value(); }
    const std::optional<Rejection>& rejection() const { return rejection_; }
    const std::string& command() const { return command_; }

private:
    // The value under the key, or nullptr after refusing a missing key (or for an optional one).
    const nlohmann::json* find(std::string_view key, bool optional);

    std::string command_;
    const nlohmann::json& args_;
    std::optional<Rejection> rejection_;
};

// How the JSON reader describes an unexpected value: `string "1"`, `integer `-1``,
// `floating point `1.0``, `boolean `true``, `null`, `a sequence`, `a map`.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace karvelo
