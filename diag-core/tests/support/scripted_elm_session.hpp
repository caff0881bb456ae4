// ScriptedElmSession: a ScriptedElm327 behind a ScriptedLink with a ManualClock, ready to give an
// initialised Elm327Interface. For suites that need a real ELM327 exchange without a port (OBD-II
// and UDS operations): configure `adapter` first, then `connect()`.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/tests/support/manual_clock.hpp"
#include "diag-core/tests/support/printers.hpp"
#include "diag-core/tests/support/scripted_elm327.hpp"
#include "diag-core/tests/support/scripted_link.hpp"

namespace karvelo::testing {

struct ScriptedElmSession {
    ManualClock clock;
    ScriptedElm327 adapter;
    std::shared_ptr<LinkScript> script = std::make_shared<LinkScript>();

    ScriptedElmSession() {
        script->clock = &clock;
        script->responder = [this](const std::string& line) {
            std::optional<std::string> reply = adapter.reply(line);
            return reply ? std::vector<std::string>{*reply} : std::vector<std::string>{};
        };
    }
    ScriptedElmSession(const ScriptedElmSession&) = delete;
    ScriptedElmSession& operator=(const ScriptedElmSession&) = delete;

    std::unique_ptr<SerialLink> link() { return std::make_unique<ScriptedLink>(script); }

    // Initialises an interface over the scripted adapter.
    DiagResult<std::unique_ptr<Elm327Interface>> init(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        return Elm327Interface::init(link(), timeout);
    }

    // The lines written since the last call (initialisation included on the first).
    std::vector<std::string> take_lines() { return std::exchange(script->lines, {}); }
};

}  // namespace karvelo::testing
