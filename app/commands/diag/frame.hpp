// The diagnostic job frame: every command that talks to the vehicle runs its body inside it.
// The frame holds the connection slot for the whole command (adapter traffic is strictly one
// command at a time), answers "not_connected" without a connection, checks the UDS capability
// where asked, and at the end writes the audit trail: one "proto" row per adapter exchange, one
// "warn" row after it per unit whose message in that answer was cut short and, when the command
// failed, one "error" row.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/table.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

enum class FrameCheck { None, Uds };

// The body's work between the frame's opening and its tail. It takes the database lock itself,
// for each group of statements, while the frame holds the slot.
using FramedBody = std::function<CommandResult<nlohmann::ordered_json>(AppState&, ActiveConnection&)>;
using FramedPrepare = std::function<Expected<FramedBody, Reply>(Args&)>;

CommandResult<nlohmann::ordered_json> run_in_frame(AppState& state, FrameCheck check, const FramedBody& body);

// The frame after its connection test, for a caller that already holds the slot and found a
// connection in it: the capability check, the body and the audit tail.
CommandResult<nlohmann::ordered_json> run_on_connection(AppState& state, ActiveConnection& connection,
                                                        FrameCheck check, const FramedBody& body);

// The audit tail on its own, for a caller that already holds the slot: the exchanges the adapter
// recorded since the last take (with their units cut short) and, on failure, the error row, in
// one transaction.
void write_audit_tail(AppState& state, ActiveConnection& connection, const CommandError* failure);

// Registers a job command whose body runs in the frame.
void add_framed_job(CommandTable& table, std::string name, FrameCheck check, FramedPrepare prepare);

// The same for a command without arguments or pre-checks.
void add_framed_job(CommandTable& table, std::string name, FrameCheck check, FramedBody body);

}  // namespace karvelo
