// Customers and vehicles: the record arguments, the name and VIN rules, list orders and JSON
// forms, and what deleting does to the rows that point at them.
#include <gtest/gtest.h>

#include "app/database/customers_vehicles.hpp"
#include "app/database/sessions.hpp"
#include "diag-core/clock.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// Both helpers return the id the save command answers with, whether new or passed in.
class CustomersVehiclesTest : public testing::DataCommandTest {
protected:
    std::int64_t save_customer(const json& customer) { return ok("customer_save", {{"customer", customer}}).get<std::int64_t>(); }
    std::int64_t save_vehicle(const json& vehicle) { return ok("vehicle_save", {{"vehicle", vehicle}}).get<std::int64_t>(); }
};

// Builds long multibyte inputs. times of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(CustomersVehiclesTest, CustomerNameIsTrimmedOnlyToTestItAndCountedInBytes) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // Blank-only names are refused, with Unicode spaces counting as blank. The 200 limit is
    // counted in bytes of the untrimmed text: 198 'a' plus three blanks is 201 and refused, and
    // 100 two-byte characters make exactly 200.
    const Case cases[] = {
        {"   ", false},
        {"", false},
        {"\xC2\xA0\xE3\x80\x80\t", false},  // no-break space, ideographic space, tab: all white space
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {std::string(198, 'a') + "   ", false},  // trailing blanks count
        {repeat("\xC3\xA9", 100), true},         // 100 characters, 200 bytes
        {repeat("\xC3\xA9", 100) + "a", false},
        {"\xE2\x80\x8B", true},  // a zero-width space is not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken per case because accepted cases keep adding rows.
        const auto before = count("SELECT COUNT(*) FROM customers");
        if (c.accepted) {
            save_customer({{"name", c.name}});
            EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), before + 1);
        } else {
            EXPECT_EQ(code("customer_save", {{"customer", {{"name", c.name}}}}), "invalid_input");
            EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), before);
        }
    }
}

TEST_F(CustomersVehiclesTest, CustomersAreListedByNameIgnoringCaseInFieldOrder) {
    save_customer({{"name", "carl"}});
    const auto bert = save_customer({{"name", "Bert"}, {"phone", "+355 1"}, {"email", "b@x"}, {"notes", "n"}});
    save_customer({{"name", "anna "}});
    // The order anna, Bert, carl ignores case, while ids 3 and 1 show insertion order. The name is
    // stored untrimmed ("anna "), absent fields become "", and keys follow field order.
    EXPECT_EQ(ok("customers_list").dump(),
              R"([{"id":3,"name":"anna ","phone":"","email":"","notes":""},)"
              R"({"id":)" + std::to_string(bert) + R"(,"name":"Bert","phone":"+355 1","email":"b@x","notes":"n"},)"
              R"({"id":1,"name":"carl","phone":"","email":"","notes":""}])");
}

TEST_F(CustomersVehiclesTest, SavingWithAnIdUpdatesThatRowOnly) {
    // The clock reads 1000 while this guard lives.
    ScopedWallClock clock([] { return std::int64_t{1000}; });
    const auto id = save_customer({{"name", "Anna"}});
    {
        // The inner guard makes only the update happen at 2000.
        ScopedWallClock later([] { return std::int64_t{2000}; });
        EXPECT_EQ(save_customer({{"id", id}, {"name", "Anna B"}}), id);
    }
    // created_at keeps 1000 after the update at 2000, so an update leaves the creation time alone.
    // count returns the first column of the first row.
    EXPECT_EQ(count("SELECT created_at FROM customers WHERE id = " + std::to_string(id)), 1000);
    EXPECT_EQ(ok("customers_list")[0]["name"], "Anna B");
    // An id that matches no row is answered with that id, with no error and no new row: the count
    // stays 1.
    EXPECT_EQ(save_customer({{"id", 999}, {"name", "Nobody"}}), 999);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
}

TEST_F(CustomersVehiclesTest, RecordArgumentsAreDecodedStrictly) {
    struct Case {
        const char* command;
        json args;
        const char* rejection;  // nullptr: accepted
    };
    // Each message names the argument and the command, then the decoder's own text. Unknown keys
    // such as "extra" and a null id are accepted. A null for a string field, a float or
    // out-of-range integer for i64, a numeric is_demo and an array for sources are refused.
    const Case cases[] = {
        {"customer_save", json::object(), "invalid args `customer` for command `customer_save`: command customer_save missing required key customer"},
        {"customer_save", {{"customer", {{"phone", "1"}}}}, "invalid args `customer` for command `customer_save`: missing field `name`"},
        {"customer_save", {{"customer", {{"name", 5}}}}, "invalid args `customer` for command `customer_save`: invalid type: integer `5`, expected a string"},
        {"customer_save", {{"customer", {{"name", "A"}, {"phone", nullptr}}}}, "invalid args `customer` for command `customer_save`: invalid type: null, expected a string"},
        {"customer_save", {{"customer", {{"name", "A"}, {"id", 1.5}}}}, "invalid args `customer` for command `customer_save`: invalid type: floating point `1.5`, expected i64"},
        {"customer_save", {{"customer", "A"}}, "invalid args `customer` for command `customer_save`: invalid type: string \"A\", expected struct"},
        {"customer_save", {{"customer", {{"name", "A"}, {"id", nullptr}, {"extra", true}}}}, nullptr},
        {"vehicle_save", {{"vehicle", {{"mileage", "12"}}}}, "invalid args `vehicle` for command `vehicle_save`: invalid type: string \"12\", expected i64"},
        {"vehicle_save", {{"vehicle", {{"sources", json::array()}}}}, "invalid args `vehicle` for command `vehicle_save`: invalid type: sequence, expected a map"},
        {"vehicle_save", {{"vehicle", {{"is_demo", 1}}}}, "invalid args `vehicle` for command `vehicle_save`: invalid type: integer `1`, expected a boolean"},
        {"vehicle_save", {{"vehicle", {{"customer_id", 18446744073709551615ull}}}}, "invalid args `vehicle` for command `vehicle_save`: invalid value: integer `18446744073709551615`, expected i64"},
        {"vehicle_save", {{"vehicle", {{"mileage", nullptr}, {"customer_id", nullptr}, {"id", nullptr}}}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto reply = call(c.command, c.args);
        // Here err is a plain string, unlike the {code, message} objects other failures return.
        if (c.rejection) EXPECT_EQ(reply["err"], c.rejection);
        else EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    }
}

TEST_F(CustomersVehiclesTest, VinIsTrimmedUpperCasedAndChecked) {
    struct Case {
        std::string given;
        const char* stored;  // nullptr: refused with invalid_vin
    };
    // The VIN is trimmed, Unicode spaces included, then upper-cased. Empty input stores "".
    // Otherwise it needs 17 accepted characters: the letter O is not accepted, and 16 characters
    // are too few. The sharp s becomes "SS", turning 16 characters into 17, while É is not
    // accepted.
    const Case cases[] = {
        {" abcdefgh123456789 ", "ABCDEFGH123456789"},
        {"\xE2\x80\x83" "ABCDEFGH123456789\xC2\xA0", "ABCDEFGH123456789"},  // em space, no-break space
        {"", ""},
        {"  ", ""},
        {"ABCDEFGH12345678", nullptr},   // 16 characters
        {"ABCDEFGH12345678O", nullptr},  // letter O
        {"ABCDEFGH1234567\xC3\x9F", "ABCDEFGH1234567SS"},  // sharp s upper-cases to SS
        {"ABCDEFGH1234567\xC3\xA9\x31", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        if (c.stored) {
            const auto id = save_vehicle({{"vin", c.given}});
            // find_vehicle's result wraps an optional; the outer level reports a failed query, the
            // inner a missing row, so both are checked.
            auto vehicle = find_vehicle(*state().db(), id);
            ASSERT_TRUE(vehicle && *vehicle);
            EXPECT_EQ((*vehicle)->vin, c.stored);
        } else {
            EXPECT_EQ(code("vehicle_save", {{"vehicle", {{"vin", c.given}}}}), "invalid_vin");
        }
    }
}

TEST_F(CustomersVehiclesTest, AVehicleWithOneMemberTakesTheDefaultsInFieldOrder) {
    save_vehicle({{"make", "VW"}});
    // Defaults: text fields "", customer_id and mileage null, sources {} and is_demo false. The
    // list keeps field order, unlike vehicle_json.
    EXPECT_EQ(ok("vehicles_list").dump(),
              R"([{"id":1,"customer_id":null,"vin":"","make":"VW","model":"","generation":"","model_year":"",)"
              R"("engine_code":"","engine_type":"","fuel_type":"","transmission":"","mileage":null,"registration":"",)"
              R"("notes":"","sources":{},"is_demo":false}])");
}

TEST_F(CustomersVehiclesTest, SourcesAreStoredAsCompactSortedTextAndReadBackAsAnObject) {
    const auto id = save_vehicle({{"vin", "ABCDEFGH123456789"}, {"sources", {{"vin", "ecu"}, {"make", "manual"}}}, {"is_demo", true}, {"mileage", 120000}});
    // Stored compactly with keys sorted, so "make" precedes "vin" though "vin" was given first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles WHERE sources = '{\"make\":\"manual\",\"vin\":\"ecu\"}'"), 1);
    const auto listed = ok("vehicles_list")[0];
    EXPECT_EQ(listed["sources"].dump(), R"({"make":"manual","vin":"ecu"})");
    EXPECT_EQ(listed["is_demo"], true);
    EXPECT_EQ(listed["mileage"], 120000);

    // Stored text that is not a JSON object lists as {}.
    for (const char* stored : {"[1,2]", "not json", "\"text\"", ""}) {
        SCOPED_TRACE(stored);
        // Writes malformed text straight into the row, bypassing vehicle_save, including an empty
        // string.
        auto set = state().db()->execute("UPDATE vehicles SET sources = ?1 WHERE id = ?2", {std::string(stored), id});
        ASSERT_TRUE(set);
        EXPECT_EQ(ok("vehicles_list")[0]["sources"].dump(), "{}");
    }
}

TEST_F(CustomersVehiclesTest, SourcesThatCannotBeWrittenAreRefusedNotStoredAsEmpty) {
    // Text that is not UTF-8 cannot become JSON text.
    EXPECT_EQ(code("vehicle_save", {{"vehicle", {{"make", "VW"}, {"sources", {{"vin", "\xFF"}}}}}}), "invalid_input");
    // The refusal leaves no row, rather than a vehicle saved with empty sources.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 0);
}

TEST_F(CustomersVehiclesTest, VehiclesAreListedMostRecentlySavedFirst) {
    std::int64_t t = 1000;
    // The clock reads t by reference, so each change to t applies to the saves after it.
    ScopedWallClock clock([&t] { return t; });
    const auto first = save_vehicle({{"make", "first"}});
    t = 2000;
    save_vehicle({{"make", "second"}});
    t = 3000;
    // Re-saving at 3000 moves this vehicle to the front: the list is ordered by last save, not
    // creation, while created_at stays 1000.
    EXPECT_EQ(save_vehicle({{"id", first}, {"make", "first again"}}), first);
    const auto listed = ok("vehicles_list");
    EXPECT_EQ(listed[0]["make"], "first again");
    EXPECT_EQ(listed[1]["make"], "second");
    EXPECT_EQ(count("SELECT created_at FROM vehicles WHERE id = " + std::to_string(first)), 1000);
    // An unknown id is answered without creating a row, so the count stays 2.
    EXPECT_EQ(save_vehicle({{"id", 77}, {"make", "ghost"}}), 77);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 2);
}

TEST_F(CustomersVehiclesTest, AVehicleMustNameAnExistingCustomer) {
    const auto reply = call("vehicle_save", {{"vehicle", {{"customer_id", 42}}}});
    // The foreign-key failure surfaces as database_error with SQLite's own message.
    EXPECT_EQ(reply["err"].dump(), R"({"code":"database_error","message":"FOREIGN KEY constraint failed"})");
}

TEST_F(CustomersVehiclesTest, DeletingACustomerKeepsTheVehicleWithoutOwner) {
    const auto customer = save_customer({{"name", "Anna"}});
    save_vehicle({{"customer_id", customer}, {"make", "VW"}});
    ok("customer_delete", {{"id", customer}});
    // Deleting an id that matches no customer succeeds.
    ok("customer_delete", {{"id", 555}});  // no such customer: not an error
    const auto listed = ok("vehicles_list");
    ASSERT_EQ(listed.size(), 1u);
    // The vehicle remains, its customer_id set to null.
    EXPECT_TRUE(listed[0]["customer_id"].is_null());
}

TEST_F(CustomersVehiclesTest, AnOriginalCodingBackupBlocksDeletingItsVehicle) {
    const auto kept = save_vehicle({{"make", "kept"}});
    const auto gone = save_vehicle({{"make", "gone"}});
    std::int64_t session = 0;
    {
        auto db = state().db();
        // A session linked to "gone", created directly through the sessions layer.
        session = *insert_session(*db, gone, "Demo", "DEMO", "", true);
        // An original backup pointing at "kept", inserted by raw SQL because no command writes
        // one.
        ASSERT_TRUE(db->execute("INSERT INTO coding_backups (session_id, vehicle_id, vin, address, part_number, coding, "
                                "kind, name, source, is_demo, created_at) VALUES (NULL, ?1, '', '09', '', '00', "
                                "'original', '', 'read_from_ecu', 1, 1)",
                                {kept}));
    }
    const auto refused = call("vehicle_delete", {{"id", kept}});
    // The refusal carries the message the original-backup triggers raise on update or delete. Both
    // vehicles remain.
    EXPECT_EQ(refused["err"].dump(), R"({"code":"database_error","message":"original coding backups are immutable"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 2);

    // A vehicle with sessions but no original backup goes; its sessions stay without it.
    ok("vehicle_delete", {{"id", gone}});
    // Deleting a vehicle id that does not exist is not an error.
    ok("vehicle_delete", {{"id", 999}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 1);
    // The session survives with vehicle_id null.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = " + std::to_string(session) + " AND vehicle_id IS NULL"), 1);
}

TEST_F(CustomersVehiclesTest, FindVehicleAndItsSortedJsonForm) {
    const auto id = save_vehicle({{"make", "VW"}, {"model", "Golf"}, {"mileage", 5}});
    auto db = state().db();
    // An absent id is a successful lookup with an empty inner value, not an error.
    auto missing = find_vehicle(*db, id + 1);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    auto found = find_vehicle(*db, id);
    ASSERT_TRUE(found && *found);
    // vehicle_json lists keys alphabetically, unlike the field order of vehicles_list.
    EXPECT_EQ(vehicle_json(**found).dump(),
              R"({"customer_id":null,"engine_code":"","engine_type":"","fuel_type":"","generation":"","id":1,)"
              R"("is_demo":false,"make":"VW","mileage":5,"model":"Golf","model_year":"","notes":"","registration":"",)"
              R"("sources":{},"transmission":"","vin":""})");
}

}  // namespace
}  // namespace karvelo
