// ISO 15765-2 (ISO-TP) reassembly: the frames of one answer joined into complete messages, one
// transport state per sender.
#pragma once

#include <vector>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

// The complete messages in `frames` (header of the sender, data without transport bytes), sorted
// by header with messages of one sender in completion order, and each sender whose message was
// still incomplete when the frames ran out, in header order, with Malformed "incomplete message
// from {header}: {got} of {expected} bytes". Legacy frames have no transport layer and come back
// unchanged. One bad frame fails the whole answer with Malformed.
DiagResult<ReassembledAnswer> isotp_reassemble(const std::vector<RawFrame>& frames, ProtocolClass protocol);

}  // namespace karvelo
