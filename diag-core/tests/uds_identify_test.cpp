/*
 * Checks that identify_ecu asks a control unit for six identification DIDs in a fixed order and
 * fills an EcuIdentity from the answers. The first request, 0xF187, decides the outcome. Silence
 * gives an identity with responded false and only that one request sent. A refusal is recorded in
 * the identity's error and the remaining reads go on. Any other failure of that first read ends
 * identify_ecu with the error. Later reads that fail leave only their own field empty.
 */
#include "diag-core/uds/identify.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "diag-core/tests/support/scripted_uds_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedInterface;

const ModuleDef kEngine{"01", "engine", "7E0", "7E8"};

// Builds a positive ReadDataByIdentifier answer: 0x62, the DID high byte then low byte as the
// echo, then the text's bytes.
Bytes did_answer(std::uint16_t did, std::string_view text) {
    Bytes answer{0x62, static_cast<std::uint8_t>(did >> 8), static_cast<std::uint8_t>(did & 0xFF)};
    answer.insert(answer.end(), text.begin(), text.end());
    return answer;
}

// The order identify_ecu must keep: the five 0xF1xx DIDs, then the coding DID 0x0600 last.
const std::vector<Bytes> kFullRead{{0x22, 0xF1, 0x87}, {0x22, 0xF1, 0x89}, {0x22, 0xF1, 0x91},
                                   {0x22, 0xF1, 0x97}, {0x22, 0xF1, 0x8C}, {0x22, 0x06, 0x00}};

TEST(IdentifyEcuTest, SilentUnitGetsOneRequestAndAnError) {
    struct Silent {
        const char* what;
        std::function<void(ScriptedInterface&)> script;
        const char* error;
    };
    // No answer maps to no_data, while pending-only and an adapter time-out both map to timeout;
    // each still yields a value, not an error.
    const Silent cases[] = {
        {"no answer", [](auto& a) { a.then_answer({}); }, "no_data"},
        {"only pending", [](auto& a) { a.then_answer({{0x7F, 0x22, 0x78}}); }, "timeout"},
        {"adapter time-out", [](auto& a) { a.then_fail(DiagError::timeout()); }, "timeout"},
    };
    for (const auto& c : cases) {
        ScriptedInterface adapter;
        c.script(adapter);
        const auto identity = identify_ecu(adapter, kEngine);
        ASSERT_TRUE(identity) << c.what;
        EcuIdentity expected;
        expected.address = "01";
        expected.key = "engine";
        expected.error = c.error;
        EXPECT_EQ(*identity, expected) << c.what;
        EXPECT_EQ(adapter.sent(), (std::vector<testing::SentRequest>{{{0x7E0, 0x7E8}, {0x22, 0xF1, 0x87}}}));
        EXPECT_EQ(to_json(*identity).dump(),
                  std::string(R"({"address":"01","key":"engine","responded":false,"part_number":null,)"
                              R"("software_version":null,"hardware_number":null,"system_name":null,"serial":null,)"
                              R"("coding":null,"protocol":"UDS / ISO-TP","error":")") +
                      c.error + R"("})");
    }
}

TEST(IdentifyEcuTest, RefusedPartNumberStillReadsTheRest) {
    ScriptedInterface adapter;
    // The 0xF191 text has blanks around it and a 0x01 byte, both gone in "DEMO-HW"; coding bytes
    // 01 AB become the upper-case hex "01AB".
    adapter.then_answer({{0x7F, 0x22, 0x31}})
        .then_answer({did_answer(0xF189, "D001")})
        .then_answer({did_answer(0xF191, "  DEMO-HW \x01")})
        .then_answer({did_answer(0xF197, "DEMO ENGINE")})
        .then_answer({did_answer(0xF18C, "DEMO0000001")})
        .then_answer({{0x62, 0x06, 0x00, 0x01, 0xAB}});
    const auto identity = identify_ecu(adapter, kEngine);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (EcuIdentity{"01", "engine", true, std::nullopt, "D001", "DEMO-HW", "DEMO ENGINE",
                                      "DEMO0000001", "01AB", "UDS / ISO-TP", "nrc_31"}));
    EXPECT_EQ(adapter.sent_requests(), kFullRead);
}

TEST(IdentifyEcuTest, EmptyPartNumberAndCodingAreTextsButBlankFieldsAreAbsent) {
    ScriptedInterface adapter;
    // Part number 00 00 keeps no printable byte yet stays an empty text, and an empty coding
    // payload gives "". The blank software text, the refused hardware number, the lost adapter and
    // the wrong echo each leave a field absent. None of these later failures sets error.
    adapter.then_answer({{0x62, 0xF1, 0x87, 0x00, 0x00}})
        .then_answer({did_answer(0xF189, "   ")})
        .then_answer({{0x7F, 0x22, 0x31}})
        .then_fail(DiagError::disconnected())
        .then_answer({{0x62, 0xF1, 0x8D, 0x41}})  // wrong echo
        .then_answer({{0x62, 0x06, 0x00}});
    const auto identity = identify_ecu(adapter, kEngine);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (EcuIdentity{"01", "engine", true, "", std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, "", "UDS / ISO-TP", std::nullopt}));
}

TEST(IdentifyEcuTest, OtherPartNumberFailuresAreErrors) {
    // Unlike a refusal or silence, these failures of the first read end the whole call, after
    // exactly one request.
    for (const auto& failure : {DiagError::disconnected(), DiagError::malformed("truncated negative response"),
                                DiagError::not_supported("uds_requires_can11")}) {
        ScriptedInterface adapter;
        adapter.then_fail(failure);
        const auto identity = identify_ecu(adapter, kEngine);
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), failure);
        EXPECT_EQ(adapter.sent().size(), 1u);
    }
    ScriptedInterface echo;
    echo.then_answer({{0x62, 0xF1, 0x88, 0x41}});
    EXPECT_EQ(identify_ecu(echo, kEngine).error(), DiagError::malformed("DID echo mismatch for 0xF187"));
}

TEST(IdentifyEcuTest, BadCanIdFailsBeforeAnyTraffic) {
    ScriptedInterface adapter;
    // The id text must be bare hex, so a 0x prefix fails before the adapter is used.
    const auto identity = identify_ecu(adapter, {"01", "engine", "7E0", "0x7E8"});
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error(), DiagError::invalid_input("bad CAN id 0x7E8"));
    EXPECT_TRUE(adapter.sent().empty());
}

}  // namespace
}  // namespace karvelo
