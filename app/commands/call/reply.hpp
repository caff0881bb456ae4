// The outcome of one command call: a JSON result, a CommandError, or the shell's rejection text.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/commands/call/args.hpp"
#include "app/commands/call/command_error.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

// Results are ordered_json so that records keep their field order; generic objects are built as
// nlohmann::json (keys in byte order) and keep that order when they become a result.
class Reply {
public:
    Reply(nlohmann::ordered_json value) : v_(std::move(value)) {}
    Reply(const nlohmann::json& value) : v_(nlohmann::ordered_json(value)) {}
    Reply(CommandError error) : v_(std::move(error)) {}
    Reply(Rejection rejection) : v_(std::move(rejection)) {}
    template <class T>
    Reply(CommandResult<T> result) : v_(from_result(std::move(result))) {}

    const nlohmann::ordered_json* value() const { return std::get_if<nlohmann::ordered_json>(&v_); }
    const CommandError* error() const { return std::get_if<CommandError>(&v_); }
    const Rejection* rejection() const { return std::get_if<Rejection>(&v_); }

    // {"ok": value} or {"err": CommandError object or rejection text}.
    nlohmann::ordered_json envelope() const;

private:
    using Variant = std::variant<nlohmann::ordered_json, CommandError, Rejection>;
    template <class T>
    static Variant from_result(CommandResult<T> result) {
        if (!result) return std::move(result).error();
        if constexpr (std::is_void_v<T>) return nlohmann::ordered_json(nullptr);
        else return nlohmann::ordered_json(std::move(result).value());
    }
    Variant v_;
};

// The start of every command that changes the vehicle, after its arguments are decoded: the
// shell's rejection of a bad argument, else "confirmation_required" unless `confirmed` is true
// (checked before any other pre-check).
inline Expected<void, Reply> decoded_and_confirmed(const Args& args, bool confirmed) {
    if (args.failed()) return unexpected(Reply(*args.rejection()));
    if (!confirmed) return unexpected(Reply(CommandError("confirmation_required")));
    return {};
}

}  // namespace karvelo
