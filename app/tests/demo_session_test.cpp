// A whole DEMO session through the command table: connect, the OBD-II reads with the rows they
// leave, clearing, disconnect.
#include <gtest/gtest.h>

#include "app/commands/diag/connection.hpp"
#include "app/database/row_json.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Adds two helpers on top of the command and SQL helpers that DataCommandTest provides.
class DemoSessionTest : public testing::DataCommandTest {
protected:
    // Starts from a copy of the extra arguments and then sets kind to "demo", so a kind passed in
    // extra is overwritten; for example {"vehicleId":1} is sent as {"vehicleId":1,"kind":"demo"}.
    // It returns the session_id from the connect reply.
    std::int64_t connect_demo(const json& extra = json::object()) {
        json args = extra;
        args["kind"] = "demo";
        return ok("adapter_connect", args)["session_id"].get<std::int64_t>();
    }
    // Runs the SQL against the state's database and wraps the result in json, so tests can compare
    // it directly with json::parse literals; the dereference assumes the query succeeded.
    json rows(const std::string& sql) { return json(*query_json(*state().db(), sql)); }
};

// Before any connect, status answers null; after a connect it answers exactly the connect reply.
// The sessions row stores the kind as "Demo", although the argument is "demo", and starts with an
// empty VIN and no vehicle.
TEST_F(DemoSessionTest, ConnectOpensASessionAndStatusReportsIt) {
    EXPECT_EQ(ok("adapter_status"), nullptr);
    // A port, baud 1 and timeoutMs 5 are given, yet the demo connect still succeeds, so these
    // settings do not block a demo connection.
    const auto reply = ok("adapter_connect", json{{"kind", "demo"}, {"port", "/dev/ttyUSB9"}, {"baud", 1}, {"timeoutMs", 5}});
    // The reply is compared as text, so the order of its members matters; the protocol's dash is
    // written here as escaped UTF-8 bytes and as a literal character in the SQL check below.
    EXPECT_EQ(reply.dump(),
              "{\"info\":{\"kind\":\"demo\",\"name\":\"DEMO\",\"firmware\":\"simulated\",\"protocol\":\"ISO 15765-4 CAN "
              "(11 bit, 500 kbaud) \xE2\x80\x94 simulated\",\"is_can\":true,\"is_demo\":true,\"capabilities\":{\"obd2\":true,"
              "\"uds_read\":true,\"uds_write_single_frame\":true,\"uds_write_multi_frame\":true,\"kwp2000\":false,"
              "\"battery_voltage\":true},\"limitations\":[\"limit_demo_synthetic\"]},\"session_id\":1}");
    EXPECT_EQ(ok("adapter_status"), reply);
    EXPECT_EQ(rows("SELECT vehicle_id, ended_at, interface_kind, interface_name, protocol, vin, is_demo FROM sessions"),
              json::parse(R"j([{"vehicle_id":null,"ended_at":null,"interface_kind":"Demo","interface_name":"DEMO",
                 "protocol":"ISO 15765-4 CAN (11 bit, 500 kbaud) — simulated","vin":"","is_demo":1}])j"));
    EXPECT_EQ(rows("SELECT session_id, level, message FROM diag_logs"),
              json::parse(R"j([{"session_id":1,"level":"info","message":"connected: DEMO simulated"}])j"));
}

// Every refused connect must leave the session opened by connect_demo as the current, unended one.
TEST_F(DemoSessionTest, RefusedConnectsLeaveTheOpenConnectionAlone) {
    const auto session = connect_demo();
    struct Case {
        json args;
        const char* code;
    };
    // Kind matching is exact ("DEMO" and "" are refused). A serial kind needs a non-empty port and
    // rejects baud 19200, and a port path that does not exist in the temp dir fails with "io".
    const Case cases[] = {
        {json{{"kind", "DEMO"}}, "unsupported_interface"},
        {json{{"kind", ""}}, "unsupported_interface"},
        {json{{"kind", "elm327_serial"}}, "port_required"},
        {json{{"kind", "elm327_serial"}, {"port", ""}}, "port_required"},
        {json{{"kind", "elm327_serial"}, {"port", "/dev/null"}, {"baud", 19200}}, "invalid_baud"},
        {json{{"kind", "elm327_serial"}, {"port", (dir_ / "no-such-port").string()}}, "io"},
    };
    // SCOPED_TRACE tags any failure with the arguments that produced it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(code("adapter_connect", c.args), c.code);
    }
    EXPECT_EQ(ok("adapter_status")["session_id"], session);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
}

// With no value the timeout defaults to 2000; values under 200 are raised to 200, values over
// 10000 are lowered to 10000, and 5000 passes through unchanged.
TEST_F(DemoSessionTest, TheAdapterTimeOutIsClamped) {
    EXPECT_EQ(adapter_timeout_ms(std::nullopt), 2000u);
    EXPECT_EQ(adapter_timeout_ms(0), 200u);
    EXPECT_EQ(adapter_timeout_ms(199), 200u);
    EXPECT_EQ(adapter_timeout_ms(5000), 5000u);
    EXPECT_EQ(adapter_timeout_ms(15000), 10000u);
}

// Vehicle 1 is a demo vehicle, so it is linked; vehicle 2 is not a demo vehicle and 99 does not
// exist, so both leave vehicle_id null. All three connects still succeed.
TEST_F(DemoSessionTest, TheVehicleIsLinkedOnlyWhenItExistsAndItsDemoFlagFits) {
    exec("INSERT INTO vehicles (id, is_demo, created_at, updated_at) VALUES (1, 1, 1, 1), (2, 0, 1, 1)");
    connect_demo(json{{"vehicleId", 1}});
    connect_demo(json{{"vehicleId", 2}});
    connect_demo(json{{"vehicleId", 99}});
    EXPECT_EQ(rows("SELECT vehicle_id FROM sessions ORDER BY id"),
              json::parse(R"([{"vehicle_id":1},{"vehicle_id":null},{"vehicle_id":null}])"));
}

// The second connect ends session 1 and logs 'disconnected' for it. The codes cleared in the first
// session are present again in the second one.
TEST_F(DemoSessionTest, ANewConnectEndsTheOldSessionAndStartsAFreshVehicle) {
    connect_demo();
    // call returns the raw reply, which holds an "ok" key only on success.
    ASSERT_TRUE(call("obd_clear_dtcs", json{{"confirmed", true}}).contains("ok"));
    connect_demo();
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE id = 1 AND ended_at IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE session_id = 1 AND message = 'disconnected'"), 1);
    EXPECT_EQ(ok("obd_read_dtcs")["confirmed"]["ok"].size(), 2u);  // the new DEMO vehicle has its codes again
}

// A second disconnect answers null and writes no log row. After a disconnect, each diagnostic
// command fails with not_connected, and these refusals also write no log rows.
TEST_F(DemoSessionTest, DisconnectEndsTheSessionOnceAndDiagnosticsThenNeedAConnection) {
    connect_demo();
    EXPECT_EQ(ok("adapter_disconnect"), nullptr);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), 1);
    // The count is taken after the first disconnect, so the second disconnect and the refused
    // commands can be shown to add no rows.
    const auto rows_before = count("SELECT count(*) FROM diag_logs");
    EXPECT_EQ(ok("adapter_disconnect"), nullptr);
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs"), rows_before);
    EXPECT_EQ(ok("adapter_status"), nullptr);
    for (const char* name : {"adapter_voltage", "obd_read_dtcs", "obd_supported_pids", "obd_vehicle_info"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(code(name), "not_connected");
    }
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs"), rows_before);
}

// Confirmed, pending and permanent codes each come back as a separate {"ok": ...} result. The
// freeze frame belongs to P0171 and lists its PIDs in ascending order.
TEST_F(DemoSessionTest, TroubleCodesAndFreezeFrameAreReadAndStored) {
    connect_demo();
    const auto result = ok("obd_read_dtcs");
    EXPECT_EQ(result["confirmed"].dump(),
              R"({"ok":[{"code":"P0171","ecu":"7E8","kind":"confirmed","raw":"0171"},)"
              R"({"code":"P0300","ecu":"7E8","kind":"confirmed","raw":"0300"}]})");
    EXPECT_EQ(result["pending"].dump(), R"({"ok":[{"code":"P0420","ecu":"7E8","kind":"pending","raw":"0420"}]})");
    EXPECT_EQ(result["permanent"].dump(), R"({"ok":[{"code":"P0171","ecu":"7E8","kind":"permanent","raw":"0171"}]})");
    EXPECT_EQ(result["freeze_frame"]["ok"]["dtc"], "P0171");
    std::vector<int> pids;
    for (const auto& reading : result["freeze_frame"]["ok"]["values"]) pids.push_back(reading["pid"].get<int>());
    EXPECT_EQ(pids, (std::vector<int>{0x04, 0x05, 0x0C, 0x0D}));
    EXPECT_EQ(result["is_demo"], true);
    // One row is stored for each code in each list, so P0171 is stored twice: once as confirmed
    // and once as permanent.
    EXPECT_EQ(rows("SELECT session_id, source, ecu, code, raw, status FROM dtc_records ORDER BY id"),
              json::parse(R"([{"session_id":1,"source":"obd","ecu":"7E8","code":"P0171","raw":"0171","status":"confirmed"},
                 {"session_id":1,"source":"obd","ecu":"7E8","code":"P0300","raw":"0300","status":"confirmed"},
                 {"session_id":1,"source":"obd","ecu":"7E8","code":"P0420","raw":"0420","status":"pending"},
                 {"session_id":1,"source":"obd","ecu":"7E8","code":"P0171","raw":"0171","status":"permanent"}])"));
    // The DEMO adapter records no exchanges: no proto rows.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'proto'"), 0);
}

// A clear with confirmed false is refused before any service_operations row is written. A
// confirmed clear answers the list of ECUs that accepted it and logs one row, whose detail is the
// text of that result.
TEST_F(DemoSessionTest, ClearingNeedsConfirmationAndKeepsThePermanentCode) {
    connect_demo();
    EXPECT_EQ(code("obd_clear_dtcs", json{{"confirmed", false}}), "confirmation_required");
    EXPECT_EQ(count("SELECT count(*) FROM service_operations"), 0);
    EXPECT_EQ(ok("obd_clear_dtcs", json{{"confirmed", true}}).dump(), R"(["7E8"])");
    EXPECT_EQ(rows("SELECT session_id, procedure_id, status, detail, is_demo FROM service_operations"),
              json::parse(R"j([{"session_id":1,"procedure_id":"obd_clear_dtcs","status":"ecu_accepted",
                 "detail":"Ok([\"7E8\"])","is_demo":1}])j"));
    // After clearing, the confirmed and pending lists are empty, but the permanent code remains.
    const auto after = ok("obd_read_dtcs");
    EXPECT_EQ(after["confirmed"].dump(), R"({"ok":[]})");
    EXPECT_EQ(after["pending"].dump(), R"({"ok":[]})");
    EXPECT_EQ(after["permanent"]["ok"].size(), 1u);
}

// Reading vehicle info writes the VIN into the session row, replacing the empty VIN that connect
// stored.
TEST_F(DemoSessionTest, VehicleInformationStoresTheVinWithTheSession) {
    connect_demo();
    const auto info = ok("obd_vehicle_info");
    EXPECT_EQ(info["vin"].dump(), R"({"ok":"DEMVEH00000000001"})");
    EXPECT_EQ(info["calibration_id"].dump(), R"({"ok":"DEMOCALID0000001"})");
    EXPECT_EQ(info["protocol"], "ISO 15765-4 CAN (11 bit, 500 kbaud) — simulated");
    EXPECT_EQ(info["is_demo"], true);
    EXPECT_EQ(rows("SELECT vin FROM sessions"), json::parse(R"([{"vin":"DEMVEH00000000001"}])"));
}

// The first test's value, 300, lies within 0 to 1000, so it passes; the second test's value, 1040,
// exceeds its max of 1000, so passed is false.
TEST_F(DemoSessionTest, MonitorTestsComeFromTheEngine) {
    connect_demo();
    EXPECT_EQ(ok("obd_monitor_tests").dump(),
              R"({"is_demo":true,"tests":[)"
              R"({"ecu":"7E8","max":1000,"mid":1,"min":0,"passed":true,"tid":128,"uasid":10,"value":300},)"
              R"({"ecu":"7E8","max":1000,"mid":2,"min":0,"passed":false,"tid":129,"uasid":10,"value":1040}]})");
}

// Readings follow the order of the request. An unknown PID (18, shown as 0x12) gives a per-PID
// error instead of a command error, and such errors write no error-level log rows.
TEST_F(DemoSessionTest, LiveValuesWithPerPidErrorsAndTheCountLimit) {
    connect_demo();
    const auto two = ok("obd_read_pids", json{{"pids", {5, 12}}});
    ASSERT_EQ(two["readings"].size(), 2u);
    EXPECT_EQ(two["readings"][0]["ecu"], "7E8");
    EXPECT_EQ(two["readings"][0]["value"]["unit"], "°C");
    EXPECT_EQ(two["readings"][1]["key"], "rpm");
    EXPECT_EQ(two["errors"], json::array());
    EXPECT_EQ(two["is_demo"], true);

    const auto unknown = ok("obd_read_pids", json{{"pids", {18}}});
    EXPECT_EQ(unknown["readings"], json::array());
    EXPECT_EQ(unknown["errors"].dump(),
              R"([{"error":{"code":"not_supported","message":"not supported: PID 0x12"},"pid":18}])");

    // A repeated PID is read once per request entry, and an empty list gives empty readings.
    EXPECT_EQ(ok("obd_read_pids", json{{"pids", {12, 12}}})["readings"].size(), 2u);
    EXPECT_EQ(ok("obd_read_pids", json{{"pids", json::array()}})["readings"], json::array());
    // The limit is on list length: 32 entries are accepted and 33 are refused with too_many_pids.
    EXPECT_EQ(ok("obd_read_pids", json{{"pids", std::vector<int>(32, 13)}})["readings"].size(), 32u);
    EXPECT_EQ(code("obd_read_pids", json{{"pids", std::vector<int>(33, 13)}}), "too_many_pids");
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE level = 'error'"), 0);
}

// Supported PIDs come back in strictly ascending order, which also means no PID appears twice.
TEST_F(DemoSessionTest, SupportedPidsAndVoltage) {
    connect_demo();
    const auto pids = ok("obd_supported_pids");
    ASSERT_FALSE(pids.empty());
    // Starting at -1 lets a PID of 0 pass the ascending check.
    int previous = -1;
    for (const auto& info : pids) {
        EXPECT_GT(info["pid"].get<int>(), previous);
        previous = info["pid"].get<int>();
    }
    EXPECT_EQ(pids[0].dump().rfind(R"({"pid":)", 0), 0u);  // member order of the record
    EXPECT_TRUE(ok("adapter_voltage").is_number_float());
}

}  // namespace
}  // namespace karvelo
