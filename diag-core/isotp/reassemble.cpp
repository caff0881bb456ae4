#include "diag-core/isotp/reassemble.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "diag-core/isotp/single_frame.hpp"

namespace karvelo {

namespace {

struct SenderState {
    Bytes buffer;
    std::size_t expected = 0;  // total length announced by a first frame; 0 = none seen
    bool done = false;
    std::uint8_t next_seq = 0;
};

enum Pci : std::uint8_t { SingleFrame = 0, FirstFrame = 1, ConsecutiveFrame = 2, FlowControl = 3 };

}  // namespace

DiagResult<ReassembledAnswer> isotp_reassemble(const std::vector<RawFrame>& frames, ProtocolClass protocol) {
    if (protocol == ProtocolClass::Legacy) return ReassembledAnswer{frames, {}};

    std::map<std::string, SenderState> senders;
    std::vector<RawFrame> messages;
    for (const RawFrame& frame : frames) {
        const Bytes& data = frame.data;
        const std::size_t len = data.size();
        if (len == 0) return unexpected(DiagError::malformed("empty CAN frame"));
        const unsigned type = data[0] >> 4;
        const unsigned nibble = data[0] & 0x0F;
        if (type > FlowControl) return unexpected(DiagError::malformed(fmt::format("unknown PCI type {}", type)));
        SenderState& state = senders[frame.header];

        switch (type) {
            case SingleFrame:
                if (nibble < 1 || !fits_single_frame(nibble) || nibble >= len) {
                    return unexpected(DiagError::malformed(fmt::format("bad single-frame length {}", nibble)));
                }
                messages.push_back(RawFrame{frame.header, Bytes(data.begin() + 1, data.begin() + 1 + nibble)});
                state.done = true;
                break;
            case FirstFrame: {
                if (len < 2) return unexpected(DiagError::malformed("truncated first frame"));
                const std::size_t total = nibble * 256u + data[1];
                if (fits_single_frame(total))
                    return unexpected(DiagError::malformed(fmt::format("first frame length {} < 8", total)));
                state.buffer.assign(data.begin() + 2, data.end());
                state.expected = total;
                state.next_seq = 1;
                state.done = false;
                break;
            }
            case ConsecutiveFrame:
                if (state.expected == 0 || state.done) {
                    return unexpected(DiagError::malformed("consecutive frame without first frame"));
                }
                if (nibble != state.next_seq) {
                    return unexpected(DiagError::malformed(
                        fmt::format("sequence error: expected {}, got {}", state.next_seq, nibble)));
                }
                state.next_seq = static_cast<std::uint8_t>((nibble + 1) % 16);
                state.buffer.insert(state.buffer.end(), data.begin() + 1, data.end());
                if (state.buffer.size() >= state.expected) {
                    state.buffer.resize(state.expected);  // drops the padding of the last frame
                    messages.push_back(RawFrame{frame.header, std::move(state.buffer)});
                    state.buffer.clear();
                    state.done = true;
                }
                break;
            case FlowControl:
                if (len < 3) return unexpected(DiagError::malformed("truncated flow-control frame"));
                break;
        }
    }
    // A first frame promises the rest of its message: a sender whose answer stops short of it (the
    // consecutive frames never came, or came too late for the adapter) lost data. Dropped, it
    // would read as a unit with nothing to say, a vehicle without trouble codes say; failing the
    // whole answer would lose the other senders' complete messages. It is named on its own.
    std::vector<UnitFailure> cut_short;
    for (const auto& [header, state] : senders) {
        if (state.expected != 0 && !state.done) {
            cut_short.push_back({header, DiagError::malformed(fmt::format("incomplete message from {}: {} of {} bytes",
                                                                          header, state.buffer.size(), state.expected))});
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const RawFrame& a, const RawFrame& b) { return a.header < b.header; });
    return ReassembledAnswer{std::move(messages), std::move(cut_short)};
}

}  // namespace karvelo
