#include "diag-core/error.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace karvelo {
namespace {

struct ErrorCase {
    DiagError error;
    const char* display;
    const char* short_code;
    const char* debug;
    const char* json;
};

TEST(DiagErrorTest, EveryVariantHasItsTexts) {
    const ErrorCase cases[] = {
        {DiagError::timeout(), "timeout waiting for response", "timeout", "Timeout", R"({"code":"timeout"})"},
        {DiagError::no_data(), "no data returned (ECU did not respond or request not supported)", "no_data",
         "NoData", R"({"code":"no_data"})"},
        {DiagError::negative_response(0x22, 0x31, "requestOutOfRange"),
         "negative response: service 0x22, NRC 0x31 (requestOutOfRange)", "nrc_31",
         R"(NegativeResponse { sid: 34, nrc: 49, name: "requestOutOfRange" })",
         R"({"code":"negative_response","sid":34,"nrc":49,"name":"requestOutOfRange"})"},
        {DiagError::negative_response(0x2E, 0x7F, "serviceNotSupportedInActiveSession"),
         "negative response: service 0x2E, NRC 0x7F (serviceNotSupportedInActiveSession)", "nrc_7f",
         R"(NegativeResponse { sid: 46, nrc: 127, name: "serviceNotSupportedInActiveSession" })",
         R"({"code":"negative_response","sid":46,"nrc":127,"name":"serviceNotSupportedInActiveSession"})"},
        {DiagError::negative_response(0x14, 0x05, "unknownNrc"), "negative response: service 0x14, NRC 0x05 (unknownNrc)",
         "nrc_05", R"(NegativeResponse { sid: 20, nrc: 5, name: "unknownNrc" })",
         R"({"code":"negative_response","sid":20,"nrc":5,"name":"unknownNrc"})"},
        {DiagError::malformed("empty CAN frame"), "malformed response: empty CAN frame",
         "malformed response: empty CAN frame", R"(Malformed { detail: "empty CAN frame" })",
         R"({"code":"malformed","detail":"empty CAN frame"})"},
        {DiagError::io("port gone"), "I/O error: port gone", "I/O error: port gone", R"(Io { detail: "port gone" })",
         R"({"code":"io","detail":"port gone"})"},
        {DiagError::not_supported("mode_0a"), "not supported: mode_0a", "not_supported:mode_0a",
         R"(NotSupported { detail: "mode_0a" })", R"({"code":"not_supported","detail":"mode_0a"})"},
        {DiagError::disconnected(), "adapter disconnected", "adapter disconnected", "Disconnected",
         R"({"code":"disconnected"})"},
        {DiagError::cancelled(), "operation cancelled", "operation cancelled", "Cancelled", R"({"code":"cancelled"})"},
        {DiagError::adapter("unable_to_connect"), "adapter error: unable_to_connect",
         "adapter error: unable_to_connect", R"(Adapter { detail: "unable_to_connect" })",
         R"({"code":"adapter","detail":"unable_to_connect"})"},
        {DiagError::invalid_input(""), "invalid input: ", "invalid input: ", R"(InvalidInput { detail: "" })",
         R"({"code":"invalid_input","detail":""})"},
        {DiagError::not_connected(), "not connected to an adapter", "not connected to an adapter", "NotConnected",
         R"({"code":"not_connected"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.short_code(), c.short_code);
        EXPECT_EQ(c.error.debug(), c.debug);
        EXPECT_EQ(c.error.to_json().dump(), c.json);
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
    EXPECT_EQ(debug_quoted(std::string("a\0b", 3)), R"("a\0b")");
    EXPECT_EQ(debug_quoted("çë — ok"), "\"çë — ok\"");
    EXPECT_EQ(debug_quoted("\xC2\x85"), R"("\u{85}")");      // NEL, a control character
    EXPECT_EQ(debug_quoted("\xE2\x80\x8B"), R"("\u{200b}")");  // zero-width space, not printable
    EXPECT_EQ(debug_quoted("\xFF"), R"("\u{ff}")");            // a byte that starts no character
}

}  // namespace
}  // namespace karvelo
