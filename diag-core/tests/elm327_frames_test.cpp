/*
 * Tests parse_frames, which turns a cleaned adapter answer into header and data pairs according to
 * the protocol class. Error words are checked over the whole answer first. Progress lines and
 * blank lines are then skipped and each remaining line is split. Can11 lines keep their first
 * field as the header; Can29 lines join four header bytes; Legacy lines drop two leading bytes and
 * the trailing checksum. One bad line fails the whole answer, and an answer with no frame lines
 * gives no_data.
 */
#include "diag-core/elm327/frames.hpp"

#include <gtest/gtest.h>

#include "diag-core/tests/support/printers.hpp"

namespace karvelo {
namespace {

// frames is the exact expected list, in the order the lines appear in the answer.
struct FramesCase {
    const char* name;
    const char* answer;
    ProtocolClass protocol;
    std::vector<RawFrame> frames;
};

TEST(ParseFramesTest, SplitsLinesIntoHeaderAndData) {
    const FramesCase cases[] = {
        {"can11 with padding kept", "7E8 06 41 00 BE 3F B8 13 00\n\n", ProtocolClass::Can11,
         {{"7E8", {0x06, 0x41, 0x00, 0xBE, 0x3F, 0xB8, 0x13, 0x00}}}},
        {"progress lines and blanks skipped", "SEARCHING...\n  \nBUS INIT: ...OK\n7e9 03 41 0d 2d\n7E8 03 41 0D 30",
         ProtocolClass::Can11, {{"7e9", {0x03, 0x41, 0x0D, 0x2D}}, {"7E8", {0x03, 0x41, 0x0D, 0x30}}}},
        {"can29", "18 DA F1 10 03 41 0D 2D", ProtocolClass::Can29, {{"18DAF110", {0x03, 0x41, 0x0D, 0x2D}}}},
        {"legacy drops two header bytes and the checksum", "48 6B 10 41 0D 2D 5A", ProtocolClass::Legacy,
         {{"10", {0x41, 0x0D, 0x2D}}}},
        {"shortest legacy line", "48 6B 10 41 0D", ProtocolClass::Legacy, {{"10", {0x41}}}},
        {"can11 frame of one byte", "7E8 01", ProtocolClass::Can11, {{"7E8", {0x01}}}},
    };
    for (const FramesCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = parse_frames(c.answer, c.protocol);
        ASSERT_TRUE(frames) << frames.error().display();
        // Headers keep the case the adapter sent, as the lower-case 7e9 row shows.
        EXPECT_EQ(*frames, c.frames);
    }
}

struct FailureCase {
    const char* answer;
    ProtocolClass protocol;
    DiagError error;
};

TEST(ParseFramesTest, OneBadLineFailsTheWholeAnswer) {
    // Each error message quotes the offending line exactly as given.
    const FailureCase cases[] = {
        {"7E8 03 41 0D 2D\n7E9 03 41 0G 2D", ProtocolClass::Can11, DiagError::malformed("non-hex line: 7E9 03 41 0G 2D")},
        {"7E8 03 41 0D 2D\n0100", ProtocolClass::Can11, DiagError::malformed("short frame: 0100")},
        {"7E8 03 41 0D 2", ProtocolClass::Can11, DiagError::malformed("odd hex length: 7E8 03 41 0D 2")},
        {"18 DA F1 10 0", ProtocolClass::Can29, DiagError::malformed("short frame: 18 DA F1 10 0")},
        {"48 6B 10 41 0D 2D 5", ProtocolClass::Legacy, DiagError::malformed("odd hex length: 48 6B 10 41 0D 2D 5")},
        {"  \n SEARCHING...\n", ProtocolClass::Can11, DiagError::no_data()},
        // The error words decide before any line is looked at.
        {"SEARCHING...\nNO DATA", ProtocolClass::Can11, DiagError::no_data()},
        {"7E8 03 41 0D 2D\nCAN ERROR", ProtocolClass::Can11, DiagError::adapter("bus_error")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.answer);
        auto frames = parse_frames(c.answer, c.protocol);
        ASSERT_FALSE(frames);
        EXPECT_EQ(frames.error(), c.error);
    }
}

}  // namespace
}  // namespace karvelo
