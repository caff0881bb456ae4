// The service-procedure catalogue, the rule of what may run where, and the two commands with
// nothing connected, on a real adapter and on the DEMO adapter.
#include <gtest/gtest.h>

#include "app/commands/service/catalogue.hpp"
#include "support/demo_fixture.hpp"
#include "support/fake_adapter.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// The catalogue text must be exactly 4302 bytes, so any edit to it shows up here.
TEST(ServiceCatalogue, HoldsTwelveProceduresInOrder) {
    EXPECT_EQ(service_catalogue_json().size(), 4302u);
    const auto procedures = load_service_procedures();
    ASSERT_EQ(procedures.size(), 12u);
    EXPECT_EQ(procedures[0].id, "oil_service_reset");
    EXPECT_EQ(procedures[11].id, "demo_output_test_fan");
    // Wrapping the result in json sorts the keys, which gives the fixed order in this dump.
    EXPECT_EQ(json(to_json(procedures[2])).dump(),
              R"({"demo_only":false,"equipment":["battery_label"],"id":"battery_registration","kind":"service",)"
              R"("module":"61","preconditions":["ignition_on","engine_off","battery_data_known"],"risk":"medium",)"
              R"("steps":["step_read_battery_data","step_enter_new_battery","step_confirm","step_read_back"],"verified":false})");
    // to_json itself keeps field order with id first; sorted, demo_only would lead.
    EXPECT_EQ(to_json(procedures[9]).begin().key(), "id");
    int verified = 0;
    // Counts the procedures that are both verified and demo-only. The test expects 3.
    for (const auto& p : procedures) verified += p.verified && p.demo_only;
    EXPECT_EQ(verified, 3);
}

// The unknown "extra" key is accepted. A duplicate id, a missing demo_only, a string for a
// boolean, a number in a string list, or an object instead of an array each make parsing fail.
TEST(ServiceCatalogue, AKeyGivenTwiceAMissingFieldOrAWrongTypeMakesTheTextUnreadable) {
    const std::string good =
        R"([{"id":"x","kind":"service","module":"17","verified":true,"demo_only":true,"risk":"low",)"
        R"("preconditions":[],"equipment":[],"steps":[],"extra":1}])";
    ASSERT_TRUE(parse_service_procedures(good).has_value());
    const std::string bad[] = {
        R"([{"id":"x","id":"y","kind":"service","module":"17","verified":true,"demo_only":true,"risk":"low",)"
        R"("preconditions":[],"equipment":[],"steps":[]}])",
        R"([{"id":"x","kind":"service","module":"17","verified":true,"risk":"low","preconditions":[],"equipment":[],"steps":[]}])",
        R"([{"id":"x","kind":"service","module":"17","verified":"yes","demo_only":true,"risk":"low",)"
        R"("preconditions":[],"equipment":[],"steps":[]}])",
        R"([{"id":"x","kind":"service","module":"17","verified":true,"demo_only":true,"risk":"low",)"
        R"("preconditions":[1],"equipment":[],"steps":[]}])",
        R"({"id":"x"})",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_service_procedures(text).has_value());
    }
}

// The connection reason comes first and the verification reason last. The demo flag matters only
// when connected: a real adapter refuses demo-only procedures and the demo adapter refuses the
// others. With no connection, not_connected stands in for both.
TEST(ServiceReasons, DependOnTheModeTheDemoFlagAndVerification) {
    using M = ConnectionMode;
    using V = std::vector<std::string>;
    struct Case {
        M mode;
        bool demo_only, verified;
        V reasons;
    };
    const Case cases[] = {
        {M::None, true, true, {"not_connected"}},
        {M::None, false, false, {"not_connected", "proc_no_verified_definition"}},
        {M::Real, true, true, {"proc_demo_only"}},
        {M::Real, true, false, {"proc_demo_only", "proc_no_verified_definition"}},
        {M::Real, false, true, {}},
        {M::Real, false, false, {"proc_no_verified_definition"}},
        {M::Demo, true, true, {}},
        {M::Demo, true, false, {"proc_no_verified_definition"}},
        {M::Demo, false, true, {"proc_real_vehicle_only"}},
        {M::Demo, false, false, {"proc_real_vehicle_only", "proc_no_verified_definition"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << c.demo_only << c.verified);
        EXPECT_EQ(service_reasons(c.verified, c.demo_only, c.mode), c.reasons);
    }
}

class ServiceCommandsTest : public testing::DemoCommandTest {
protected:
    // The reasons of every listed procedure, in order.
    std::vector<json> reasons(const json& args = json::object()) {
        std::vector<json> out;
        for (const auto& item : ok("service_list", args)) {
            // Every listed item must be executable exactly when its reasons list is empty.
            EXPECT_EQ(item["executable"], item["reasons"].empty());
            out.push_back(item["reasons"]);
        }
        return out;
    }
    // confirmed is always true, so only the confirmed preconditions vary.
    nlohmann::ordered_json run(const std::string& id, const std::vector<std::string>& confirmed) {
        return call("service_run", json{{"id", id}, {"confirmed", true}, {"preconditionsConfirmed", confirmed}});
    }
};

// From the expected reasons, the first nine procedures are unverified and not demo-only, and the
// last three are verified and demo-only.
TEST_F(ServiceCommandsTest, TheListTellsWhatMayRunOnTheConnection) {
    const json none_verified = json::array({"not_connected", "proc_no_verified_definition"});
    const json none_demo = json::array({"not_connected"});
    const json demo_other = json::array({"proc_real_vehicle_only", "proc_no_verified_definition"});
    const json real_demo = json::array({"proc_demo_only"});
    const json real_other = json::array({"proc_no_verified_definition"});
    const auto expect = [&](const json& first_nine, const json& last_three) {
        const auto found = reasons();
        ASSERT_EQ(found.size(), 12u);
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(found[i], i < 9 ? first_nine : last_three) << i;
    };
    expect(none_verified, none_demo);
    // An installed adapter makes the mode Real, and connect_demo later makes it Demo.
    install(std::make_unique<testing::FakeAdapter>());
    expect(real_other, real_demo);
    connect_demo();
    expect(demo_other, json::array());
}

TEST_F(ServiceCommandsTest, TheListFiltersByKindExactly) {
    const auto ids = [&](const json& args) {
        std::vector<std::string> out;
        for (const auto& item : ok("service_list", args)) out.push_back(item["procedure"]["id"]);
        return out;
    };
    EXPECT_EQ(ids(json{{"kind", "output_test"}}), (std::vector<std::string>{"output_test_cooling_fan", "demo_output_test_fan"}));
    EXPECT_EQ(ids(json{{"kind", "basic_setting"}}),
              (std::vector<std::string>{"steering_angle_calibration", "throttle_adaptation", "demo_throttle_adaptation"}));
    // The kind match is exact: an empty string and a different case both match nothing. A null
    // kind lists all twelve, and a number is refused.
    EXPECT_TRUE(ids(json{{"kind", ""}}).empty());
    EXPECT_TRUE(ids(json{{"kind", "Service"}}).empty());
    EXPECT_EQ(ids(json{{"kind", nullptr}}).size(), 12u);
    EXPECT_TRUE(call("service_list", json{{"kind", 3}})["err"].is_string());
}

TEST_F(ServiceCommandsTest, ARunChecksItsArgumentsThenTheConnectionAndRecordsTheOperation) {
    const std::vector<std::string> both{"engine_off", "ignition_on", "extra"};
    // A missing confirmation is reported before the unknown id.
    EXPECT_EQ(code("service_run", json{{"id", "no_such"}, {"confirmed", false}, {"preconditionsConfirmed", both}}),
              "confirmation_required");
    EXPECT_EQ(run("no_such", {})["err"]["code"], "unknown_procedure");
    // Preconditions are checked before the connection. Both ignition_on and engine_off are needed,
    // and an extra entry is allowed.
    EXPECT_EQ(run("demo_oil_service_reset", {"ignition_on"})["err"]["code"], "preconditions_not_confirmed");
    EXPECT_EQ(run("demo_output_test_fan", {"ignition_on", "engine_off", "hands_clear_of_fan"})["err"]["code"],
              "not_connected");

    install(std::make_unique<testing::FakeAdapter>());
    // A refusal for reasons carries the code of the first reason, with the whole list as message
    // text.
    EXPECT_EQ(run("oil_service_reset", both).dump(),
              R"({"err":{"code":"proc_no_verified_definition","message":"[\"proc_no_verified_definition\"]"}})");
    EXPECT_EQ(run("demo_oil_service_reset", both)["err"]["code"], "proc_demo_only");

    const auto session = connect_demo();
    EXPECT_EQ(run("oil_service_reset", both).dump(),
              R"({"err":{"code":"proc_real_vehicle_only","message":)"
              R"("[\"proc_real_vehicle_only\", \"proc_no_verified_definition\"]"}})");
    // Even on the demo adapter the preconditions are still checked.
    EXPECT_EQ(run("demo_oil_service_reset", {"ignition_on"})["err"]["code"], "preconditions_not_confirmed");
    EXPECT_EQ(run("demo_oil_service_reset", both).dump(),
              R"({"ok":{"final":"verified","is_demo":true,"ladder":["request_sent","ecu_accepted","running",)"
              R"("ecu_reported_completion","verified"]}})");
    // The simulated run is recorded against the open demo session with detail "simulated".
    EXPECT_EQ(rows("SELECT session_id, procedure_id, status, detail, is_demo FROM service_operations"),
              json::parse(R"([{"session_id":)" + std::to_string(session) +
                          R"(,"procedure_id":"demo_oil_service_reset","status":"verified","detail":"simulated","is_demo":1}])"));
    // A run writes no audit row, whatever its outcome.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level IN ('error', 'proto')"), 0);
}

}  // namespace
}  // namespace karvelo
