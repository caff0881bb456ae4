// Splitting an ELM327 answer (headers and spaces on) into one frame per bus line.
#pragma once

#include <string_view>
#include <vector>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

// The frames of `answer` in line order: the sender's header as printed and the data bytes. Error
// words fail first; progress lines (SEARCHING..., BUS INIT...) are skipped; a line that is not
// hex, too short or of odd data length fails the whole answer with Malformed; an answer without
// any frame is NoData. Legacy lines lose their first two header bytes and their checksum.
DiagResult<std::vector<RawFrame>> parse_frames(std::string_view answer, ProtocolClass protocol);

}  // namespace karvelo
