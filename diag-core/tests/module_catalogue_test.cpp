/*
 * Checks the module catalogue: the units and coding DID loaded from the embedded JSON document,
 * that document's raw text, the hexadecimal parsing of CAN ids, the fallback of coding_did_of, and
 * the rules under which parse_module_file refuses a document. catalogue_with and kUnit build small
 * documents from text so that each rule can be broken on its own.
 */
#include "diag-core/catalog/modules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace karvelo {
namespace {

TEST(ModuleCatalogueTest, EmbeddedCatalogueHoldsElevenUnitsInOrder) {
    const auto modules = load_modules();
    // The whole vector is compared, so the catalogue order matters as much as the entries.
    const std::vector<ModuleDef> expected = {
        {"01", "engine", "7E0", "7E8"},          {"02", "transmission", "7E1", "7E9"},
        {"03", "brakes", "713", "77D"},          {"08", "hvac", "746", "7B0"},
        {"09", "central_electrics", "70E", "778"}, {"15", "airbag", "715", "77F"},
        {"16", "steering_wheel", "70C", "776"},  {"17", "instruments", "714", "77E"},
        {"19", "gateway", "710", "77A"},         {"44", "steering_assist", "712", "77C"},
        {"5F", "infotainment", "773", "7DD"},
    };
    EXPECT_EQ(modules, expected);
    // The same value coding_did_of falls back to below.
    EXPECT_EQ(coding_did(), 0x0600);
}

TEST(ModuleCatalogueTest, EmbeddedDocumentKeepsItsSourceNoteAndCrlfLines) {
    const auto document = module_catalogue_json();
    EXPECT_NE(document.find("\"community-documented VAG UDS CAN identifiers; not verified against official "
                            "manufacturer documentation. Verify on each vehicle.\""),
              std::string_view::npos);
    // Key order in the embedded text: source, then coding_did, then modules.
    EXPECT_LT(document.find("\"source\""), document.find("\"coding_did\""));
    EXPECT_LT(document.find("\"coding_did\""), document.find("\"modules\""));
    // Holds only if the first line break is a CRLF.
    EXPECT_EQ(document.find('\n'), document.find("\r\n") + 1);
}

TEST(ModuleCatalogueTest, CanIdsOfAUnit) {
    const auto ids = module_can_ids({"03", "brakes", "713", "77D"});
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (CanIds{0x713, 0x77D}));
    const auto bad_response = module_can_ids({"03", "brakes", "713", "77X"});
    ASSERT_FALSE(bad_response);
    EXPECT_EQ(bad_response.error(), DiagError::invalid_input("bad CAN id 77X"));
    // With both ids bad the error names the empty request id, so that id is checked first.
    const auto both_bad = module_can_ids({"03", "brakes", "", "77X"});
    ASSERT_FALSE(both_bad);
    EXPECT_EQ(both_bad.error(), DiagError::invalid_input("bad CAN id "));
}

TEST(ParseCanIdTest, AcceptsPlainHexWithinThirtyTwoBits) {
    // Hex digits in either case, one optional leading plus, any number of leading zeros, up to
    // FFFFFFFF.
    const std::pair<const char*, std::uint32_t> accepted[] = {
        {"7e0", 0x7E0}, {"+7E0", 0x7E0}, {"0000000007E0", 0x7E0}, {"FFFFFFFF", 0xFFFFFFFF}, {"0", 0},
    };
    for (const auto& [text, id] : accepted) {
        const auto parsed = parse_can_id(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, id) << text;
    }
    // Refused: a 0x prefix, any whitespace, a minus, a bare or doubled plus, no digits, a value of
    // 2^32 or more, and a non-hex digit; the error repeats the text as given.
    for (const char* text : {"0x7E0", " 7E0", "7E0 ", "", "+", "-7E0", "100000000", "++7E0", "7G0"}) {
        const auto parsed = parse_can_id(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), DiagError::invalid_input(std::string("bad CAN id ") + text));
    }
}

std::string catalogue_with(const std::string& coding_did, const std::string& module) {
    // The module text is pasted in raw, so a broken unit can be passed.
    return R"({"coding_did": ")" + coding_did + R"(", "modules": [)" + module + "]}";
}

const std::string kUnit = R"({"address": "01", "key": "engine", "request_id": "7E0", "response_id": "7E8"})";

TEST(ModuleCatalogueTest, CodingDidFallsBackWhenItCannotBeRead) {
    // F1A reads as 0x0F1A; a leading plus is allowed, as for CAN ids.
    EXPECT_EQ(coding_did_of(catalogue_with("F1A", kUnit)), 0x0F1A);
    EXPECT_EQ(coding_did_of(catalogue_with("+0600", kUnit)), 0x0600);
    // 10000 does not fit 16 bits, so the fallback applies; a bad digit does the same.
    EXPECT_EQ(coding_did_of(catalogue_with("10000", kUnit)), 0x0600);
    EXPECT_EQ(coding_did_of(catalogue_with("06G0", kUnit)), 0x0600);
    // Falls back despite a readable coding DID, since the unit lacks its fields and the document
    // as a whole does not parse.
    EXPECT_EQ(coding_did_of(catalogue_with("F1A", R"({"address": "01"})")), 0x0600);
    EXPECT_EQ(coding_did_of("not json"), 0x0600);
}

TEST(ModuleCatalogueTest, EachBrokenRuleMakesTheDocumentUnreadable) {
    // Each entry breaks exactly one rule; duplicate keys are refused inside a unit and at the top
    // level alike.
    const std::pair<const char*, std::string> broken[] = {
        {"no coding_did", R"({"modules": [)" + kUnit + "]}"},
        {"no modules", R"({"coding_did": "0600"})"},
        {"modules not a list", R"({"coding_did": "0600", "modules": {}})"},
        {"unit without response_id", catalogue_with("0600", R"({"address": "01", "key": "engine", "request_id": "7E0"})")},
        {"address not text", catalogue_with("0600", R"({"address": 1, "key": "engine", "request_id": "7E0", "response_id": "7E8"})")},
        {"key given twice in a unit",
         catalogue_with("0600", R"({"address": "01", "key": "engine", "key": "brakes", "request_id": "7E0", "response_id": "7E8"})")},
        {"key given twice in the document", R"({"coding_did": "0600", "coding_did": "0601", "modules": []})"},
        {"trailing text", catalogue_with("0600", kUnit) + "x"},
    };
    for (const auto& [what, document] : broken) {
        const auto parsed = parse_module_file(document);
        ASSERT_FALSE(parsed) << what;
        EXPECT_EQ(parsed.error().kind(), DiagError::Kind::InvalidInput) << what;
    }
    // broken[5] is the unit that gives key twice, reused for its exact message.
    const auto duplicate = parse_module_file(broken[5].second);
    EXPECT_EQ(duplicate.error(), DiagError::invalid_input("duplicate field `key`"));

    // Unknown keys are ignored.
    const auto extra = parse_module_file(R"({"source": "x", "coding_did": "0600", "other": 1, "modules": [)" +
                                         kUnit.substr(0, kUnit.size() - 1) + R"(, "note": true}]})");
    ASSERT_TRUE(extra) << extra.error();
    EXPECT_EQ(extra->modules, (std::vector<ModuleDef>{{"01", "engine", "7E0", "7E8"}}));
}

}  // namespace
}  // namespace karvelo
