/*
 * Turns a Reply into the JSON envelope sent back for a call.
 */
#include "app/commands/call/reply.hpp"

namespace karvelo {

nlohmann::ordered_json Reply::envelope() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A rejection goes under err as bare text.
    if (const auto* ok = value()) out["ok"] = *ok;
    else if (const auto* err = error()) out["err"] = err->serialize();
    else out["err"] = rejection()->text;
    return out;
}

}  // namespace karvelo
