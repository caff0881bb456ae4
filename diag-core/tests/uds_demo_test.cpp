// UDS identification, fault memory and the verified coding write against the simulated vehicle,
// with the catalogues' own units and procedures.
#include <gtest/gtest.h>

#include "diag-core/catalog/modules.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/coding/procedures.hpp"
#include "diag-core/coding/verified_write.hpp"
#include "diag-core/demo/demo_interface.hpp"
#include "diag-core/uds/fault_memory.hpp"
#include "diag-core/uds/identify.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {
namespace {

// The seven step names a verified coding write reports when it runs to the end, in order; the
// tests compare whole step lists against this.
const std::vector<std::string> kAllSteps{"read_current", "current_matches_backup", "extended_session",
                                         "write_request_sent", "ecu_accepted", "read_back", "read_back_matches"};

// An address missing from load_modules() records a failure and returns a default ModuleDef, so the
// test goes on and fails later on its own expectations.
ModuleDef module_at(const std::string& address) {
    for (const auto& module : load_modules())
        if (module.address == address) return module;
    ADD_FAILURE() << "no unit " << address;
    return {};
}

CanIds ids_of(const std::string& address) {
    // A unit whose ids cannot be derived is flagged here, and default ids are returned in its
    // place.
    const auto ids = module_can_ids(module_at(address));
    EXPECT_TRUE(ids);
    return ids ? *ids : CanIds{};
}

// A catalogue procedure against the simulated unit it names: the unit's ids, its coding as read,
// and that coding with the procedure applied (enabled) and reverted (disabled).
struct ProcedureTarget {
    CanIds ids;
    Bytes original;
    Bytes enabled;
    Bytes disabled;
};

// Looks the procedure up by id, reads the named unit's coding through the interface, and gives up
// if the read fails or its length differs from the catalogue's coding_length; enabled and disabled
// come from applying the procedure's bit changes with true and false, and a failed apply leaves
// that field as empty Bytes.
std::optional<ProcedureTarget> target_of(DiagInterface& demo, const std::string& id) {
    const auto procedures = load_procedures();
    if (!procedures) return std::nullopt;
    for (const auto& procedure : *procedures) {
        if (procedure.id != id) continue;
        ProcedureTarget target{ids_of(procedure.ecu.address), {}, {}, {}};
        const auto original = read_coding(demo, target.ids);
        if (!original || original->size() != procedure.ecu.coding_length) return std::nullopt;
        target.original = *original;
        target.enabled = apply_bit_changes(*original, procedure.changes, true).value_or(Bytes{});
        target.disabled = apply_bit_changes(*original, procedure.changes, false).value_or(Bytes{});
        return target;
    }
    // Also reached when the catalogue fails to load or no procedure carries the id.
    return std::nullopt;
}

TEST(DemoUdsTest, IdentifiesTheEngineUnit) {
    DemoInterface demo;
    const auto identity = identify_ecu(demo, module_at("01"));
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (EcuIdentity{"01", "engine", true, "DEMO01ENGINE", "D001", "DEMO-HW", "DEMO ENGINE",
                                      "DEMO0000001", "0102030405060708", "UDS / ISO-TP", std::nullopt}));
}

TEST(DemoUdsTest, UnitsWithoutASimulatedCounterpartAreSilent) {
    // Each address gets a fresh DemoInterface, so no simulated state carries from one unit to the
    // next.
    for (const char* address : {"08", "16", "5F"}) {
        DemoInterface demo;
        const auto identity = identify_ecu(demo, module_at(address));
        // identify_ecu succeeds for a silent unit; the silence shows in responded and error, not
        // as a failed result.
        ASSERT_TRUE(identity) << address;
        EXPECT_FALSE(identity->responded) << address;
        EXPECT_EQ(identity->error, "no_data") << address;
        EXPECT_EQ(identity->part_number, std::nullopt) << address;
        EXPECT_EQ(identity->coding, std::nullopt) << address;
    }
}

TEST(DemoUdsTest, FaultMemoryOfTheSimulatedUnits) {
    DemoInterface demo;
    EXPECT_EQ(*read_module_dtcs(demo, module_at("01")), (std::vector<UdsDtc>{{"P0171-00", 94464, 0x2F}}));
    EXPECT_EQ(*read_module_dtcs(demo, module_at("17")), (std::vector<UdsDtc>{{"U0155-00", 0xC15500, 0x08}}));
    EXPECT_TRUE(read_module_dtcs(demo, module_at("02"))->empty());
    // A unit without a counterpart makes the fault read fail with NoData, unlike "02", which
    // answers an empty list.
    EXPECT_EQ(read_module_dtcs(demo, module_at("08")).error(), DiagError::no_data());
}

TEST(DemoUdsTest, ProcedureOnTheBodyControlUnitIsVerifiedAndCannotBeRepeated) {
    DemoInterface demo;
    const auto target = target_of(demo, "demo.bcm.coming_home");
    ASSERT_TRUE(target);
    const auto& [ids, original, enabled, disabled] = *target;

    // The bit is already set, so enabling changes nothing and nothing is sent.
    EXPECT_EQ(verified_coding_write(demo, ids, original, enabled).status, CodingWriteStatus::blocked("no_changes"));

    // Disabling clears the bit, so this write passes all seven steps, and reading the unit
    // afterwards gives exactly the proposed hex.
    const auto report = verified_coding_write(demo, ids, original, disabled);
    EXPECT_EQ(report.status, CodingWriteStatus::verified());
    EXPECT_EQ(report.steps, kAllSteps);
    EXPECT_EQ(report.proposed.substr(0, 4), "180A");
    EXPECT_EQ(coding_hex(*read_coding(demo, ids)), report.proposed);

    // The unit now holds report.proposed, so a second write from the same original stops after
    // read_current, and its reason names the coding actually found.
    const auto again = verified_coding_write(demo, ids, original, disabled);
    EXPECT_EQ(again.status, CodingWriteStatus::blocked("coding_changed_since_read:" + report.proposed));
    EXPECT_EQ(again.steps, (std::vector<std::string>{"read_current"}));
}

TEST(DemoUdsTest, WriteProtectedAirbagRejectsWithSecurityAccessDenied) {
    DemoInterface demo;
    const auto target = target_of(demo, "demo.airbag.passenger_deactivation");
    ASSERT_TRUE(target);
    // The unit refuses the write request, so the steps end at write_request_sent with reason
    // nrc_33, and the read below shows the coding left at its original value.
    const auto report = verified_coding_write(demo, target->ids, target->original, target->enabled);
    EXPECT_EQ(serialize_write_report(report),
              R"({"status":"rejected","reason":"nrc_33","original":"00336600","proposed":"00336700","steps":)"
              R"(["read_current","current_matches_backup","extended_session","write_request_sent"]})");
    EXPECT_EQ(coding_hex(*read_coding(demo, target->ids)), "00336600");
}

TEST(DemoUdsTest, GearboxCodingWrite) {
    DemoInterface demo;
    const auto ids = ids_of("02");
    const Bytes original{0x00, 0x10};
    // Identical original and proposed codings are blocked before any step runs, so the step list
    // is empty.
    EXPECT_EQ(serialize_write_report(verified_coding_write(demo, ids, original, original)),
              R"({"status":"blocked","reason":"no_changes","original":"0010","proposed":"0010","steps":[]})");
    const auto report = verified_coding_write(demo, ids, original, {0x00, 0x11});
    EXPECT_EQ(report.status, CodingWriteStatus::verified());
    EXPECT_EQ(report.steps, kAllSteps);
    // A change of coding length is blocked as invalid input; the original here is the coding left
    // by the write above.
    const auto longer = verified_coding_write(demo, ids, {0x00, 0x11}, {0x00, 0x11, 0x00});
    EXPECT_EQ(longer.status, CodingWriteStatus::blocked("invalid input: coding length changed from 2 to 3 bytes"));
}

}  // namespace
}  // namespace karvelo
