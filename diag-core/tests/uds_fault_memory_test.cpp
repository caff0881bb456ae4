/*
 * Checks how a reportDTCByStatusMask answer becomes UdsDtc records, and how read_module_dtcs sends
 * one request per call through a ScriptedInterface. parse_dtc_records is tested alone on good and
 * malformed answers. read_module_dtcs is then shown addressing the ids parsed from the ModuleDef's
 * hex texts, passing refusals through as errors and rejecting a bad id before any traffic.
 */
#include "diag-core/uds/fault_memory.hpp"

#include <gtest/gtest.h>

#include "diag-core/tests/support/scripted_uds_interface.hpp"

namespace karvelo {
namespace {

using testing::ScriptedInterface;

TEST(UdsFaultMemoryTest, RecordsInTheUnitsOrder) {
    // After 59 02 and the mask byte, each record is three DTC bytes and a status. Here 01 71 00
    // gives code 0x017100 = 94464, the top bits 00 of its first byte give P, and status 0x2F dumps
    // as 47.
    const auto one = parse_dtc_records({0x59, 0x02, 0xFF, 0x01, 0x71, 0x00, 0x2F});
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(*one, (std::vector<UdsDtc>{{"P0171-00", 94464, 0x2F}}));
    EXPECT_EQ(to_json((*one)[0]).dump(), R"({"code":94464,"display":"P0171-00","status":47})");

    // First bytes C1 and 40 have top bits 11 and 01, giving U and C; the 0x00 status is kept
    // although the mask is 08.
    const auto two = parse_dtc_records({0x59, 0x02, 0x08, 0xC1, 0x55, 0x00, 0x08, 0x40, 0x35, 0x0A, 0x00});
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(*two, (std::vector<UdsDtc>{{"U0155-00", 0xC15500, 0x08}, {"C0035-0A", 0x40350A, 0x00}}));

    // The mask byte alone is an empty fault memory, not an error.
    const auto none = parse_dtc_records({0x59, 0x02, 0xFF});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(UdsFaultMemoryTest, MalformedAnswers) {
    const std::pair<Bytes, const char*> cases[] = {
        {{0x59, 0x02, 0xFF, 0x01, 0x71, 0x00}, "DTC record length not a multiple of 4"},
        {{0x59, 0x03, 0xFF}, "not a reportDTCByStatusMask response"},
        {{0x59, 0x02}, "not a reportDTCByStatusMask response"},
    };
    for (const auto& [answer, detail] : cases) {
        const auto parsed = parse_dtc_records(answer);
        ASSERT_FALSE(parsed) << detail;
        EXPECT_EQ(parsed.error(), DiagError::malformed(detail));
    }
}

TEST(UdsFaultMemoryTest, ReadSendsOneRequestAndPassesRefusalsThrough) {
    const ModuleDef brakes{"03", "brakes", "713", "77D"};
    ScriptedInterface adapter;
    // The first call sees pending and then a positive answer; the second call gets only a
    // serviceNotSupported refusal.
    adapter.then_answer({{0x7F, 0x19, 0x78}, {0x59, 0x02, 0xFF, 0x40, 0x35, 0x00, 0x09}})
        .then_answer({{0x7F, 0x19, 0x11}});
    const auto dtcs = read_module_dtcs(adapter, brakes);
    ASSERT_TRUE(dtcs) << dtcs.error();
    EXPECT_EQ(*dtcs, (std::vector<UdsDtc>{{"C0035-00", 0x403500, 0x09}}));
    EXPECT_EQ(read_module_dtcs(adapter, brakes).error(),
              DiagError::negative_response(0x19, 0x11, "serviceNotSupported"));
    EXPECT_EQ(adapter.sent(), (std::vector<testing::SentRequest>{{{0x713, 0x77D}, {0x19, 0x02, 0xFF}},
                                                               {{0x713, 0x77D}, {0x19, 0x02, 0xFF}}}));

    ScriptedInterface untouched;
    // The id text is checked first, so a leading minus fails with nothing sent.
    EXPECT_EQ(read_module_dtcs(untouched, {"03", "brakes", "713", "-77D"}).error(),
              DiagError::invalid_input("bad CAN id -77D"));
    EXPECT_TRUE(untouched.sent().empty());
}

}  // namespace
}  // namespace karvelo
