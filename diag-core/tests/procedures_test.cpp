/*
 * Tests the coding-procedure catalogue: load_procedures on the embedded catalogue,
 * parse_procedures on JSON text, and procedure_value back to JSON. Most cases start from
 * valid_procedure, change one thing in it, parse it as a one-element array through parse_one, and
 * then check either the parsed Procedure or the InvalidInput error and its detail text. The cases
 * cover required and optional fields, value ranges, translation rules, duplicate keys, text after
 * the array, and which error is reported when several procedures are broken.
 */
#include "diag-core/coding/procedures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace karvelo {
namespace {

using nlohmann::ordered_json;

// Expects exactly four procedures in catalogue order, each compared whole through Procedure
// equality.
TEST(ProcedureCatalogueTest, EmbeddedCatalogueLoadsTheFourDemoProcedures) {
    const auto loaded = load_procedures();
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), 4u);
    const auto& p = *loaded;
    const std::string source = "Synthetic KARVELO demo definition (simulator only)";
    const TranslationMap none_side_effects{{"en", "None — simulation only."}, {"sq", "Asnjë — vetëm simulim."}};

    // The ecu part reads address, part numbers, software versions (empty here) and coding length.
    // The change {0, 4, 4, 0} reads byte 0, mask 4 (bit 2), enabled 4, disabled 0, which is "bit
    // 0.2".
    EXPECT_EQ(p[0], (Procedure{
                        "demo.bcm.coming_home", "lighting",
                        {{"en", "Coming Home lighting (DEMO)"}, {"sq", "Ndriçim “Coming Home” (DEMO)"}},
                        {{"en", "Synthetic procedure for the DEMO vehicle. Changes bit 0.2 of the simulated module 09."},
                         {"sq", "Procedurë sintetike për automjetin DEMO. Ndryshon bitin 0.2 të modulit 09 të simuluar."}},
                        none_side_effects, {"09", {"DEMO09CENTRL"}, {}, 30}, {{0, 4, 4, 0}}, Risk::Low, source, true,
                        true}));
    // Mask 15 (0x0F) covers bits 0 to 3 of byte 4; enabling writes 5 there and disabling writes 3.
    EXPECT_EQ(p[1], (Procedure{
                        "demo.bcm.comfort_turn_signal", "indicators",
                        {{"en", "Comfort turn signal, 5 blinks (DEMO)"}, {"sq", "Sinjal komforti me 5 pulsime (DEMO)"}},
                        {{"en", "Synthetic procedure: sets value 5 in bits 0–3 of byte 4 of the simulated module 09."},
                         {"sq", "Procedurë sintetike: vendos vlerën 5 në bitet 0–3 të bajtit 4 të modulit 09 të "
                                "simuluar."}},
                        none_side_effects, {"09", {"DEMO09CENTRL"}, {}, 30}, {{4, 15, 5, 3}}, Risk::Low, source, true,
                        true}));
    // Change {1, 1, 1, 0} is bit 0 of byte 1 in module 17, whose coding is 12 bytes long.
    EXPECT_EQ(p[2], (Procedure{
                        "demo.cluster.needle_sweep", "instruments",
                        {{"en", "Needle sweep on start-up (DEMO)"}, {"sq", "Kalimi i akrepave në ndezje (DEMO)"}},
                        {{"en", "Synthetic procedure: changes bit 1.0 of the simulated module 17."},
                         {"sq", "Procedurë sintetike: ndryshon bitin 1.0 të modulit 17 të simuluar."}},
                        none_side_effects, {"17", {"DEMO17INSTRU"}, {}, 12}, {{1, 1, 1, 0}}, Risk::Low, source, true,
                        true}));
    // The only High-risk entry and the only one with its own side-effects text. Its byte 2 lies
    // inside the coding length of 4.
    EXPECT_EQ(p[3],
              (Procedure{"demo.airbag.passenger_deactivation", "driver_assistance",
                         {{"en", "Passenger airbag deactivation (DEMO)"},
                          {"sq", "Çaktivizimi i airbag-ut të pasagjerit (DEMO)"}},
                         {{"en", "Synthetic procedure demonstrating an ECU rejection (securityAccessDenied). "
                                 "Safety-system changes require authorization."},
                          {"sq", "Procedurë sintetike që demonstron refuzimin nga ECU-ja (securityAccessDenied). "
                                 "Ndryshimet në sistemet e sigurisë kërkojnë autorizim."}},
                         {{"en", "Safety system — high risk."}, {"sq", "Sistem sigurie — rrezik i lartë."}},
                         {"15", {"DEMO15AIRBAG"}, {}, 4}, {{2, 1, 1, 0}}, Risk::High, source, true, true}));
}

// A valid one-procedure catalogue entry that each case below breaks in one place.
ordered_json valid_procedure(const std::string& id = "test.one") {
    // ordered_json keeps insertion order, so the dumped text keeps "sq" before "en" in name. Byte
    // 3 is the last byte allowed by a coding_length of 4, and "medium" must map to Risk::Medium.
    return {
        {"id", id},
        {"category", "lighting"},
        {"name", {{"sq", "Emër"}, {"en", "Name"}}},
        {"description", {{"sq", "Përshkrim"}, {"en", "Description"}}},
        {"side_effects", {{"en", "None"}}},
        {"ecu", {{"address", "09"}, {"part_numbers", {"P1"}}, {"software_versions", {"S1"}}, {"coding_length", 4}}},
        {"changes", {{{"byte", 3}, {"mask", 255}, {"enabled_value", 1}, {"disabled_value", 0}}}},
        {"risk", "medium"},
        {"source", "test"},
        {"verified", false},
        {"demo_only", true},
    };
}

// Wraps the object in an array because parse_procedures only accepts a top-level array, as the
// last catalogue test shows.
DiagResult<std::vector<Procedure>> parse_one(const ordered_json& procedure) {
    return parse_procedures(ordered_json::array({procedure}).dump());
}

// demo_only and software_versions may be absent and then default to false and empty. Unknown keys
// are ignored at the top, inside ecu and inside a change, even when their value is null.
TEST(ProcedureCatalogueTest, OptionalFieldsAndUnknownKeys) {
    auto procedure = valid_procedure();
    procedure.erase("demo_only");
    procedure["ecu"].erase("software_versions");
    procedure["extra"] = {1, 2};
    procedure["ecu"]["extra"] = "x";
    procedure["changes"][0]["extra"] = nullptr;
    const auto parsed = parse_one(procedure);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_FALSE((*parsed)[0].demo_only);
    EXPECT_TRUE((*parsed)[0].ecu.software_versions.empty());
    EXPECT_EQ((*parsed)[0].risk, Risk::Medium);
    EXPECT_EQ((*parsed)[0].changes, (std::vector<BitChange>{{3, 255, 1, 0}}));
}

// One mutation case: a label for failure messages, the change that breaks the entry, and the
// expected detail text.
struct BrokenProcedure {
    const char* what;
    std::function<void(ordered_json&)> breaks;
    const char* detail;  // the whole InvalidInput detail, or null for "some reader error"
};

TEST(ProcedureCatalogueTest, EachBrokenRuleIsRefused) {
    // A missing required field gives a "missing field" detail naming the struct. Wrong types or
    // out-of-range values (mask 256, negative byte, 1.5, an unknown risk word, name as a plain
    // string) only need some non-empty detail. The rules checked after reading (mask 0, byte equal
    // to coding_length 4, no changes, name without "sq") name the procedure id.
    const BrokenProcedure cases[] = {
        {"no verified", [](ordered_json& p) { p.erase("verified"); }, "missing field `verified` in struct Procedure"},
        {"no coding_length", [](ordered_json& p) { p["ecu"].erase("coding_length"); },
         "missing field `coding_length` in struct EcuMatch"},
        {"no mask", [](ordered_json& p) { p["changes"][0].erase("mask"); }, "missing field `mask` in struct BitChange"},
        {"mask 256", [](ordered_json& p) { p["changes"][0]["mask"] = 256; }, nullptr},
        {"negative byte", [](ordered_json& p) { p["changes"][0]["byte"] = -1; }, nullptr},
        {"fractional value", [](ordered_json& p) { p["changes"][0]["enabled_value"] = 1.5; }, nullptr},
        {"risk word", [](ordered_json& p) { p["risk"] = "extreme"; }, nullptr},
        {"name not a map", [](ordered_json& p) { p["name"] = "Name"; }, nullptr},
        {"mask 0", [](ordered_json& p) { p["changes"][0]["mask"] = 0; }, "procedure test.one has invalid changes"},
        {"byte at coding length", [](ordered_json& p) { p["changes"][0]["byte"] = 4; },
         "procedure test.one has invalid changes"},
        {"no changes", [](ordered_json& p) { p["changes"] = ordered_json::array(); },
         "procedure test.one has invalid changes"},
        {"name without sq", [](ordered_json& p) { p["name"].erase("sq"); }, "procedure test.one lacks translations"},
    };
    for (const auto& c : cases) {
        // A fresh entry for each case, so mutations never add up across cases.
        auto procedure = valid_procedure();
        c.breaks(procedure);
        const auto parsed = parse_one(procedure);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().kind(), DiagError::Kind::InvalidInput) << c.what;
        if (c.detail) EXPECT_EQ(parsed.error().detail(), c.detail) << c.what;
        else EXPECT_FALSE(parsed.error().detail().empty()) << c.what;
    }
}

// Together with the "name without sq" case, this shows that "sq" is required in name but not in
// description.
TEST(ProcedureCatalogueTest, DescriptionWithOnlyEnglishPasses) {
    auto procedure = valid_procedure();
    procedure["description"] = {{"en", "only"}};
    EXPECT_TRUE(parse_one(procedure));
}

// Both the second and the third entries are broken. Parsing stops at the second, so its id is
// reported and the third's missing "en" is never reached.
TEST(ProcedureCatalogueTest, FirstFailingProcedureIsReported) {
    auto second = valid_procedure("test.second");
    second["changes"][0]["mask"] = 0;
    auto third = valid_procedure("test.third");
    third["name"].erase("en");
    const auto parsed = parse_procedures(ordered_json::array({valid_procedure(), second, third}).dump());
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), DiagError::invalid_input("procedure test.second has invalid changes"));
}

// Each case replaces the first match in the compact dump with a repeated key: at the top level,
// inside ecu, inside a change, and inside the name translation map. The error names only the key.
TEST(ProcedureCatalogueTest, KeyGivenTwiceIsRefusedAtEveryLevel) {
    const std::string valid = ordered_json::array({valid_procedure()}).dump();
    struct Duplicate {
        std::string from;
        std::string to;
        const char* key;
    };
    const Duplicate cases[] = {
        {R"("risk":"medium")", R"("risk":"medium","risk":"low")", "risk"},
        {R"("coding_length":4)", R"("coding_length":4,"coding_length":40)", "coding_length"},
        {R"("mask":255)", R"("mask":255,"mask":1)", "mask"},
        {R"("en":"Name")", R"("en":"Name","en":"Other")", "en"},
    };
    for (const auto& c : cases) {
        std::string text = valid;
        const auto at = text.find(c.from);
        // Guards against a pattern that no longer appears in the dump, which would otherwise make
        // the case pass without testing anything.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        const auto parsed = parse_procedures(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), DiagError::invalid_input(std::string("duplicate field `") + c.key + "`"));
    }
    // The same key in two different objects is no duplicate.
    EXPECT_TRUE(parse_procedures(valid));
}

// Trailing space, CR, LF and tab are accepted. Any other text after the array, such as "[]", is
// refused, and a bare object instead of an array is InvalidInput.
TEST(ProcedureCatalogueTest, OnlyWhiteSpaceMayFollowTheArray) {
    const std::string valid = ordered_json::array({valid_procedure()}).dump();
    EXPECT_TRUE(parse_procedures(valid + " \r\n\t"));
    EXPECT_FALSE(parse_procedures(valid + "[]"));
    const auto not_array = parse_procedures(valid_procedure().dump());
    ASSERT_FALSE(not_array);
    EXPECT_EQ(not_array.error().kind(), DiagError::Kind::InvalidInput);
}

// procedure_value writes every field, including an empty software_versions as [], with keys sorted
// alphabetically at every level rather than in catalogue order.
TEST(ProcedureValueTest, CarriesEveryFieldWithSortedKeys) {
    const auto loaded = load_procedures();
    ASSERT_TRUE(loaded);
    const auto value = procedure_value((*loaded)[1]);
    EXPECT_EQ(value.dump(),
              R"j({"category":"indicators","changes":[{"byte":4,"disabled_value":3,"enabled_value":5,"mask":15}],)j"
              R"j("demo_only":true,"description":{"en":"Synthetic procedure: sets value 5 in bits 0–3 of byte 4 of )j"
              R"j(the simulated module 09.","sq":"Procedurë sintetike: vendos vlerën 5 në bitet 0–3 të bajtit 4 të )j"
              R"j(modulit 09 të simuluar."},"ecu":{"address":"09","coding_length":30,"part_numbers":["DEMO09CENTRL"],)j"
              R"j("software_versions":[]},"id":"demo.bcm.comfort_turn_signal","name":{"en":"Comfort turn signal, 5 )j"
              R"j(blinks (DEMO)","sq":"Sinjal komforti me 5 pulsime (DEMO)"},"risk":"low","side_effects":{"en":"None )j"
              R"j(— simulation only.","sq":"Asnjë — vetëm simulim."},"source":"Synthetic KARVELO demo definition )j"
              R"j((simulator only)","verified":true})j");
}

}  // namespace
}  // namespace karvelo
