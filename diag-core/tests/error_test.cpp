/*
 * Checks the four text forms of each DiagError variant in a table, display, short code, debug and
 * tag, and that streaming an error writes its display text. Further tests cover how the debug text
 * escapes a detail string and how debug_quoted treats bytes that are not printable or not valid
 * UTF-8.
 */
#include "diag-core/error.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace karvelo {
namespace {

// One variant with all its expected texts; debug doubles as the trace label.
struct ErrorCase {
    DiagError error;
    const char* display;
    const char* short_code;
    const char* debug;
    const char* tag;
};

TEST(DiagErrorTest, EveryVariantHasItsTexts) {
    // Short codes differ by kind: an NRC gives nrc_ and two lower-case hex digits, not_supported
    // joins its detail with a colon, timeout and no_data use their tag, and the rest repeat the
    // display text. Debug text shows sid and nrc in decimal, so 0x22 and 0x31 become 34 and 49.
    const ErrorCase cases[] = {
        {DiagError::timeout(), "timeout waiting for response", "timeout", "Timeout", "timeout"},
        {DiagError::no_data(), "no data returned (ECU did not respond or request not supported)", "no_data",
         "NoData", "no_data"},
        {DiagError::negative_response(0x22, 0x31, "requestOutOfRange"),
         "negative response: service 0x22, NRC 0x31 (requestOutOfRange)", "nrc_31",
         R"(NegativeResponse { sid: 34, nrc: 49, name: "requestOutOfRange" })",
         "negative_response"},
        {DiagError::negative_response(0x2E, 0x7F, "serviceNotSupportedInActiveSession"),
         "negative response: service 0x2E, NRC 0x7F (serviceNotSupportedInActiveSession)", "nrc_7f",
         R"(NegativeResponse { sid: 46, nrc: 127, name: "serviceNotSupportedInActiveSession" })",
         "negative_response"},
        {DiagError::negative_response(0x14, 0x05, "unknownNrc"), "negative response: service 0x14, NRC 0x05 (unknownNrc)",
         "nrc_05", R"(NegativeResponse { sid: 20, nrc: 5, name: "unknownNrc" })",
         "negative_response"},
        {DiagError::malformed("empty CAN frame"), "malformed response: empty CAN frame",
         "malformed response: empty CAN frame", R"(Malformed { detail: "empty CAN frame" })",
         "malformed"},
        {DiagError::io("port gone"), "I/O error: port gone", "I/O error: port gone", R"(Io { detail: "port gone" })",
         "io"},
        {DiagError::not_supported("mode_0a"), "not supported: mode_0a", "not_supported:mode_0a",
         R"(NotSupported { detail: "mode_0a" })", "not_supported"},
        {DiagError::disconnected(), "adapter disconnected", "adapter disconnected", "Disconnected",
         "disconnected"},
        {DiagError::cancelled(), "operation cancelled", "operation cancelled", "Cancelled", "cancelled"},
        {DiagError::adapter("unable_to_connect"), "adapter error: unable_to_connect",
         "adapter error: unable_to_connect", R"(Adapter { detail: "unable_to_connect" })",
         "adapter"},
        {DiagError::invalid_input(""), "invalid input: ", "invalid input: ", R"(InvalidInput { detail: "" })",
         "invalid_input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.short_code(), c.short_code);
        EXPECT_EQ(c.error.debug(), c.debug);
        EXPECT_EQ(c.error.tag(), c.tag);
        // operator<< must write the display text.
        std::ostringstream text;
        text << c.error;
        EXPECT_EQ(text.str(), c.display);
    }
}

TEST(DiagErrorTest, DetailIsEscapedOnlyInTheDebugText) {
    const auto error = DiagError::malformed("say \"hi\"\n\tback\\slash\r\x01\x7f");
    EXPECT_EQ(error.display(), "malformed response: say \"hi\"\n\tback\\slash\r\x01\x7f");
    EXPECT_EQ(error.short_code(), error.display());
    EXPECT_EQ(error.debug(), R"(Malformed { detail: "say \"hi\"\n\tback\\slash\r\u{1}\u{7f}" })");
}

TEST(DiagErrorTest, DebugQuotedKeepsPrintableUnicodeAndEscapesNul) {
    // The three-byte string keeps its NUL, so the length comes from the string, not a terminator;
    // the NUL is written as \0.
    EXPECT_EQ(debug_quoted(std::string("a\0b", 3)), R"("a\0b")");
    EXPECT_EQ(debug_quoted("çë — ok"), "\"çë — ok\"");
    EXPECT_EQ(debug_quoted("\xC2\x85"), R"("\u{85}")");      // NEL, a control character
    EXPECT_EQ(debug_quoted("\xE2\x80\x8B"), R"("\u{200b}")");  // zero-width space, not printable
    // Bytes that form no valid character are escaped one by one, never dropped.
    EXPECT_EQ(debug_quoted("\xFF"), R"("\u{ff}")");            // a byte that starts no character
    EXPECT_EQ(debug_quoted("\xE2\x80" "A"), R"("\u{e2}\u{80}A")");  // a character cut short
    EXPECT_EQ(debug_quoted("\xC0\xA2"), R"("\u{c0}\u{a2}")");      // an overlong quote is no quote
}

}  // namespace
}  // namespace karvelo
