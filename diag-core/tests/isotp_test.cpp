/*
 * Checks isotp_reassemble, which turns the CAN frames of one answer into whole messages per
 * sender. Frames are grouped by header: single frames lose their PCI byte and padding, a first
 * frame and its consecutive frames are joined to the announced length, and flow-control frames
 * yield nothing. Complete messages come out sorted by header, and senders whose message never
 * completed are listed as cut short beside them, while any malformed frame fails the whole answer
 * instead. Legacy frames pass through without reassembly.
 */
#include "diag-core/isotp/reassemble.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "diag-core/tests/support/printers.hpp"

namespace karvelo {
namespace {

RawFrame frame(const char* header, Bytes data) { return RawFrame{header, std::move(data)}; }

// n bytes counting up from first, wrapping at 256; used where a payload's content does not matter.
Bytes counting(std::uint8_t first, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// The failure of a sender whose first frame announced expected bytes but only got arrived; a lone
// first frame announcing 0x14 gives 6 of 20, and one more full consecutive frame gives 13 of 20.
UnitFailure cut_short(const char* header, std::size_t got, std::size_t expected) {
    return {header, DiagError::malformed(fmt::format("incomplete message from {}: {} of {} bytes", header, got, expected))};
}

struct ReassemblyCase {
    const char* name;
    std::vector<RawFrame> frames;
    std::vector<RawFrame> messages;
    // Left empty when every multi-frame message completed.
    std::vector<UnitFailure> cut_short = {};
};

TEST(IsotpReassembleTest, JoinsEachSendersFramesIntoMessages) {
    // Headers sort as strings, so 18DAF110 precedes 18DAF1100. In the second case the first frame
    // announces 0x14 = 20 bytes: 6 come with it, 6 with frame 21 (a short consecutive frame is
    // still taken), 7 with frame 22, so only the first byte of frame 23 is kept and the rest is
    // padding. In the interleaved case 7E9 needs 8 = 6 + 2 bytes and 7E8 needs 9 = 6 + 3, each
    // sender joined on its own.
    const ReassemblyCase cases[] = {
        {"single frame drops its padding",
         {frame("7E8", {0x06, 0x41, 0x00, 0xBE, 0x3F, 0xB8, 0x13, 0x00})},
         {frame("7E8", {0x41, 0x00, 0xBE, 0x3F, 0xB8, 0x13})}},
        {"first and consecutive frames, padding of the last dropped",
         {frame("7E8", {0x10, 0x14, 0x49, 0x02, 0x01, 0x57, 0x50, 0x30}),
          frame("7E8", {0x21, 0x5A, 0x5A, 0x5A, 0x31, 0x4B, 0x5A}),
          frame("7E8", {0x22, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}),
          frame("7E8", {0x23, 0x48, 0x49, 0x4A, 0x4B, 0x00, 0x00, 0x00})},
         {frame("7E8", {0x49, 0x02, 0x01, 0x57, 0x50, 0x30, 0x5A, 0x5A, 0x5A, 0x31, 0x4B, 0x5A, 0x41, 0x42, 0x43,
                        0x44, 0x45, 0x46, 0x47, 0x48})}},
        {"two senders come out sorted by header, a flow-control frame is ignored",
         {frame("7E9", {0x03, 0x41, 0x0D, 0x2D}), frame("7E8", {0x30, 0x00, 0x00}), frame("7E8", {0x03, 0x41, 0x0D, 0x30})},
         {frame("7E8", {0x41, 0x0D, 0x30}), frame("7E9", {0x41, 0x0D, 0x2D})}},
        {"interleaved multi-frame messages of two senders",
         {frame("7E9", {0x10, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
          frame("7E8", {0x10, 0x09, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}),
          frame("7E9", {0x21, 0x07, 0x08}),
          frame("7E8", {0x21, 0x17, 0x18, 0x19})},
         {frame("7E8", counting(0x11, 9)), frame("7E9", counting(0x01, 8))}},
        {"one sender keeps its completion order",
         {frame("7E8", {0x02, 0x41, 0x01}), frame("7E8", {0x02, 0x41, 0x02})},
         {frame("7E8", {0x41, 0x01}), frame("7E8", {0x41, 0x02})}},
        {"a prefix header sorts first", {frame("18DAF1100", {0x01, 0x7F}), frame("18DAF110", {0x01, 0x41})},
         {frame("18DAF110", {0x41}), frame("18DAF1100", {0x7F})}},
        // A first frame whose consecutive frames never all came: that sender is named as cut
        // short, and the other senders' complete messages stand.
        {"a sender cut short after its first frame",
         {frame("7E8", {0x10, 0x14, 1, 2, 3, 4, 5, 6}), frame("7E9", {0x02, 0x41, 0x00})},
         {frame("7E9", {0x41, 0x00})},
         {cut_short("7E8", 6, 20)}},
        {"a sender cut short after some consecutive frames",
         {frame("7E9", {0x10, 0x0A, 1, 2, 3, 4, 5, 6}), frame("7E8", {0x10, 0x14, 1, 2, 3, 4, 5, 6}),
          frame("7E9", {0x21, 7, 8, 9, 10}), frame("7E8", {0x21, 7, 8, 9, 10, 11, 12, 13})},
         {frame("7E9", counting(1, 10))},
         {cut_short("7E8", 13, 20)}},
        {"every sender cut short, in header order",
         {frame("7E9", {0x10, 0x0A, 1, 2, 3, 4, 5, 6}), frame("7E8", {0x10, 0x14, 1, 2, 3, 4, 5, 6})},
         {},
         {cut_short("7E8", 6, 20), cut_short("7E9", 6, 10)}},
    };
    // Every case must succeed: cut-short senders are reported beside the complete messages, not as
    // an error.
    for (const ReassemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto messages = isotp_reassemble(c.frames, ProtocolClass::Can11);
        ASSERT_TRUE(messages) << messages.error().display();
        EXPECT_EQ(messages->messages, c.messages);
        EXPECT_EQ(messages->cut_short, c.cut_short);
    }
}

TEST(IsotpReassembleTest, SequenceNumberWrapsFromFifteenToZero) {
    // 6 bytes in the first frame, then consecutive frames 1..15, 0, 1 of 7 bytes each.
    const std::size_t total = 6 + 17 * 7;
    const Bytes message = counting(0, total);
    std::vector<RawFrame> frames{frame("7E8", {static_cast<std::uint8_t>(0x10 | (total >> 8)),
                                               static_cast<std::uint8_t>(total & 0xFF)})};
    frames[0].data.insert(frames[0].data.end(), message.begin(), message.begin() + 6);
    for (std::size_t i = 0; i < 17; ++i) {
        // For i from 0 to 16 the sequence numbers run 1 to 15, then 0 and 1.
        Bytes cf{static_cast<std::uint8_t>(0x20 | ((i + 1) % 16))};
        cf.insert(cf.end(), message.begin() + 6 + 7 * i, message.begin() + 6 + 7 * (i + 1));
        frames.push_back(frame("7E8", cf));
    }
    // Can29 here, so the wrap is checked under the 29-bit class as well.
    auto messages = isotp_reassemble(frames, ProtocolClass::Can29);
    ASSERT_TRUE(messages) << messages.error().display();
    EXPECT_EQ(*messages, (ReassembledAnswer{{frame("7E8", message)}, {}}));
}

TEST(IsotpReassembleTest, LegacyFramesPassUnchanged) {
    // Under CAN the second frame would read as a first frame; under Legacy both come back as they
    // went in.
    const std::vector<RawFrame> frames{frame("10", {0x41, 0x0D, 0x2D}), frame("0E", {0x10, 0x21})};
    auto messages = isotp_reassemble(frames, ProtocolClass::Legacy);
    ASSERT_TRUE(messages);
    EXPECT_EQ(*messages, (ReassembledAnswer{frames, {}}));
}

struct BadCase {
    std::vector<RawFrame> frames;
    const char* detail;
};

TEST(IsotpReassembleTest, OneBadFrameFailsTheWholeAnswer) {
    const Bytes good_single{0x02, 0x41, 0x00};
    // Traces: lengths 0 and 8 fall outside 1 to 7; 0x07 claims seven bytes where six follow; a
    // first frame must announce at least 8, since fewer fit a single frame; a consecutive frame
    // needs an open first frame from its sender, and a completed single frame does not count; a
    // flow-control frame needs more than two bytes; 0x41 has PCI type 4.
    const BadCase cases[] = {
        {{frame("7E9", good_single), frame("7E8", {})}, "empty CAN frame"},
        {{frame("7E9", good_single), frame("7E8", {0x41, 0x00})}, "unknown PCI type 4"},
        {{frame("7E9", good_single), frame("7E8", {0x00, 0x41})}, "bad single-frame length 0"},
        {{frame("7E8", {0x08, 1, 2, 3, 4, 5, 6, 7, 8})}, "bad single-frame length 8"},
        {{frame("7E8", {0x07, 1, 2, 3, 4, 5, 6})}, "bad single-frame length 7"},
        {{frame("7E8", {0x10})}, "truncated first frame"},
        {{frame("7E8", {0x10, 0x07, 1, 2, 3, 4, 5, 6})}, "first frame length 7 < 8"},
        {{frame("7E8", {0x10, 0x14, 1, 2, 3, 4, 5, 6}), frame("7E8", {0x21, 1, 2, 3, 4, 5, 6, 7}),
          frame("7E8", {0x23, 1, 2, 3, 4, 5, 6, 7})},
         "sequence error: expected 2, got 3"},
        {{frame("7E8", {0x21, 1, 2})}, "consecutive frame without first frame"},
        {{frame("7E8", good_single), frame("7E8", {0x21, 1, 2})}, "consecutive frame without first frame"},
        {{frame("7E8", {0x30, 0x00})}, "truncated flow-control frame"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.detail);
        auto messages = isotp_reassemble(c.frames, ProtocolClass::Can11);
        // The good 7E9 single frame is lost with the bad one: there is no partial result.
        ASSERT_FALSE(messages);
        EXPECT_EQ(messages.error(), DiagError::malformed(c.detail));
    }
}

}  // namespace
}  // namespace karvelo
