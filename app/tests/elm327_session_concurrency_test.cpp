// Whole ELM327 sessions through the command table over a real pseudo-terminal, and the
// connection slot under concurrent commands.
#include <gtest/gtest.h>

#include <future>

#include "app/database/row_json.hpp"
#include "diag-core/tests/support/pty_elm327.hpp"
#include "support/data_fixture.hpp"

namespace karvelo {
namespace {

using nlohmann::json;

// Fixture over DataCommandTest that adds a helper for an ELM327 serial connect and a reader for
// the audit-trail messages of one level.
class Elm327SessionTest : public testing::DataCommandTest {
protected:
    // Sends adapter_connect through the command table to the pseudo-terminal's port. It returns
    // the whole reply so that callers can test for "ok" or "err". The timeout travels as
    // "timeoutMs" and also bounds the tests in which the scripted adapter stays silent.
    nlohmann::ordered_json connect(const testing::PtyElm327& pty, std::uint64_t timeout_ms = 300) {
        return call("adapter_connect", json{{"kind", "elm327_serial"}, {"port", pty.port()}, {"timeoutMs", timeout_ms}});
    }
    // Reads the diag_logs messages of one level in insertion order (by id), so tests can compare
    // whole sequences or look at the first and last row.
    std::vector<std::string> log_messages(const std::string& level) {
        auto rows = query_json(*state().db(), "SELECT message FROM diag_logs WHERE level = ?1 ORDER BY id", {level});
        std::vector<std::string> out;
        for (const auto& row : *rows) out.push_back(row["message"].get<std::string>());
        return out;
    }
};

// Connecting reports the adapter's info and opens one non-demo session. The initialisation
// exchanges become "proto" rows only when the first framed command runs: that batch starts with
// ATZ and ends with the command's own 0105 exchange.
TEST_F(Elm327SessionTest, ConnectInitialisesAndTheFirstCommandWritesTheInitialisationRows) {
    testing::PtyElm327 pty;
    // Scripts a single-frame answer from 7E8 for mode 01 PID 05; the read of PID 5 below expects
    // the value 83 from it.
    pty.with_adapter([](testing::ScriptedElm327& a) { a.on_obd("0105", {"7E8 03 41 05 7B"}); });
    const auto reply = connect(pty);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(reply["ok"]["info"]["kind"], "elm327_serial");
    EXPECT_EQ(reply["ok"]["info"]["is_can"], true);
    EXPECT_EQ(reply["ok"]["info"]["capabilities"]["uds_read"], true);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE interface_kind = 'Elm327Serial' AND is_demo = 0"), 1);
    EXPECT_TRUE(log_messages("proto").empty());  // the initialisation waits in the adapter

    const auto pids = ok("obd_read_pids", json{{"pids", {5}}});
    ASSERT_EQ(pids["readings"].size(), 1u) << pids.dump();
    EXPECT_EQ(pids["readings"][0]["value"]["value"], 83.0);
    const auto proto = log_messages("proto");
    // There must be at least three rows, covering the initialisation and the command's own
    // exchange.
    ASSERT_GE(proto.size(), 3u);
    // rfind with position 0 is a starts-with test. Only the "> ATZ\n< " prefix is fixed, because
    // the reply text after it comes from the scripted adapter.
    EXPECT_EQ(proto.front().rfind("> ATZ\n< ", 0), 0u) << proto.front();
    EXPECT_EQ(proto.back(), "> 0105\n< 7E8 03 41 05 7B");
}

// A reply that never ends in a prompt gives three results: the command error code "timeout", a
// proto row whose answer reads "<timeout>", and exactly one error row.
TEST_F(Elm327SessionTest, AnExchangeWithoutPromptIsATimeoutRow) {
    testing::PtyElm327 pty;
    ASSERT_TRUE(connect(pty).contains("ok"));
    // The silence is scripted after the connect, so the initialisation exchanges are answered
    // normally.
    pty.with_adapter([](testing::ScriptedElm327& a) { a.silence_once("ATRV"); });
    EXPECT_EQ(code("adapter_voltage"), "timeout");
    EXPECT_EQ(log_messages("proto").back(), "> ATRV\n< <timeout>");
    EXPECT_EQ(log_messages("error"), std::vector<std::string>{"timeout: timeout waiting for response"});
}

// A second connect to a port that is already open fails with "io" and leaves the first connection
// alone. Status still names the first session, no second session row exists, and the first session
// is not ended.
TEST_F(Elm327SessionTest, APortInUseIsRefusedAndTheOpenConnectionStays) {
    testing::PtyElm327 pty;
    const auto first = connect(pty);
    ASSERT_TRUE(first.contains("ok"));
    const auto second = connect(pty);
    ASSERT_TRUE(second.contains("err"));
    EXPECT_EQ(second["err"]["code"], "io");
    EXPECT_EQ(ok("adapter_status")["session_id"], first["ok"]["session_id"]);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
}

// Unplugging on the second of three PIDs fails the whole command as "disconnected" instead of
// giving per-PID errors. The exact dump is compared, so no partial readings may appear in the
// reply.
TEST_F(Elm327SessionTest, ALostAdapterEndsTheLiveValueRead) {
    testing::PtyElm327 pty;
    pty.with_adapter([](testing::ScriptedElm327& a) { a.on_obd("0105", {"7E8 03 41 05 7B"}); });
    ASSERT_TRUE(connect(pty).contains("ok"));
    // Only 0105 is scripted with an answer; the request for 010C is the one that unplugs the
    // adapter.
    pty.unplug_on("010C");
    const auto reply = call("obd_read_pids", json{{"pids", {5, 12, 13}}});
    EXPECT_EQ(reply.dump(), R"({"err":{"code":"disconnected","message":"disconnected"}})");
    EXPECT_EQ(log_messages("error"), std::vector<std::string>{"disconnected: disconnected"});
}

// A clone that answers "ATE0" with OK and echoes every command all the same connects and reads
// live values, the multi-frame VIN and a control unit's data identifier.
TEST_F(Elm327SessionTest, AnAdapterThatKeepsEchoingReadsEndToEnd) {
    testing::ScriptedElm327 clone;
    clone.keeps_echoing = true;
    clone.on_obd("010C", {"7E8 04 41 0C 1A F8"});
    // The VIN answer is a first frame announcing 20 bytes followed by two consecutive frames, all
    // from 7E8. The UDS answer below uses the same three-frame layout.
    clone.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    // This is the physical request to 7E0 for identifier F190. Only this script can produce the
    // ascii asserted for vag_read_did with address "01".
    clone.on_uds(0x7E0, "22F190",
                 {"7E8 10 14 62 F1 90 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    testing::PtyElm327 pty(std::move(clone));
    const auto connected = connect(pty);
    ASSERT_TRUE(connected.contains("ok")) << connected.dump();
    EXPECT_EQ(connected["ok"]["info"]["capabilities"]["uds_read"], true);

    const auto pids = ok("obd_read_pids", json{{"pids", {12}}});
    ASSERT_EQ(pids["readings"].size(), 1u) << pids.dump();
    EXPECT_EQ(pids["readings"][0]["value"]["value"], 1726.0);
    EXPECT_EQ(ok("obd_vehicle_info")["vin"], (json{{"ok", "WVWZZZ1KZABCDEFGH"}}));
    const auto did = ok("vag_read_did", json{{"address", "01"}, {"did", "F190"}});
    EXPECT_EQ(did["ascii"], "WVWZZZ1KZABCDEFGH") << did.dump();
    EXPECT_TRUE(log_messages("error").empty());
    // The last proto row keeps the echoed command line inside the answer, so the log shows what
    // arrived on the wire, while decoding above was not disturbed by the echo.
    EXPECT_EQ(log_messages("proto").back(), "> 22F190\n< 22F190\n7E8 10 14 62 F1 90 57 56 57\n"
                                            "7E8 21 5A 5A 5A 31 4B 5A 41\n7E8 22 42 43 44 45 46 47 48");
}

// One unit's answer cut short on a functional request: the other units' trouble codes, VIN and
// live value stand, and the unit cut short is a failed read of its own, in the result beside
// them and as a "warn" row after its exchange in the audit trail.
TEST_F(Elm327SessionTest, AUnitCutShortIsReportedBesideTheOthersAnswers) {
    testing::ScriptedElm327 car;
    // 7E8 sends a first frame announcing 10 bytes and no consecutive frame, so its codes are
    // incomplete; 7E9 answers in a single frame.
    car.on_obd("03", {"7E8 10 0A 43 04 01 71 03 00", "7E9 04 43 01 C1 55"});
    // 7E9 sends only a first frame for the VIN while 7E8 sends all three frames, so the VIN still
    // comes out whole from 7E8.
    car.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E9 10 14 49 02 01 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41",
                        "7E8 22 42 43 44 45 46 47 48"});
    // For RPM, 7E8 answers in one frame while 7E9's first frame, announcing 8 bytes, is left
    // without a consecutive frame.
    car.on_obd("010C", {"7E8 04 41 0C 1A F8", "7E9 10 08 41 0C 0B B8 00 00"});
    testing::PtyElm327 pty(std::move(car));
    ASSERT_TRUE(connect(pty).contains("ok"));
    // Builds the per-unit failure entry expected in the results: the unit's address with a
    // "malformed" error whose message prefixes the detail.
    const auto failed = [](const char* ecu, const char* detail) {
        return json{{"ecu", ecu},
                    {"error", {{"code", "malformed"}, {"message", std::string("malformed response: ") + detail}}}};
    };
    // The detail texts give the bytes received against the bytes the first frame announced.
    const char* const k7E8Codes = "incomplete message from 7E8: 6 of 10 bytes";
    const char* const k7E9Vin = "incomplete message from 7E9: 6 of 20 bytes";
    const char* const k7E9Rpm = "incomplete message from 7E9: 6 of 8 bytes";

    const auto dtcs = ok("obd_read_dtcs");
    // The confirmed list holds only 7E9's code. 7E8's failure goes into unit_errors beside it
    // instead of failing the read.
    EXPECT_EQ(dtcs["confirmed"], (json{{"ok", {{{"code", "U0155"}, {"raw", "C155"}, {"kind", "confirmed"}, {"ecu", "7E9"}}}},
                                       {"unit_errors", {failed("7E8", k7E8Codes)}}}))
        << dtcs.dump();
    // The code from the complete unit is stored with that unit's address.
    EXPECT_EQ(count("SELECT count(*) FROM dtc_records WHERE ecu = '7E9' AND code = 'U0155'"), 1);
    // The VIN is "ok" from 7E8, and the cut-short 7E9 is listed under unit_errors.
    EXPECT_EQ(ok("obd_vehicle_info")["vin"], (json{{"ok", "WVWZZZ1KZABCDEFGH"}, {"unit_errors", {failed("7E9", k7E9Vin)}}}));
    // That VIN is also written to the session row.
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE vin = 'WVWZZZ1KZABCDEFGH'"), 1);
    const auto pids = ok("obd_read_pids", json{{"pids", {12}}});
    ASSERT_EQ(pids["readings"].size(), 1u) << pids.dump();
    EXPECT_EQ(pids["readings"][0]["ecu"], "7E8");
    // A PID failure has the same shape as a unit error, plus the PID number.
    json pid_error = failed("7E9", k7E9Rpm);
    pid_error["pid"] = 12;
    EXPECT_EQ(pids["errors"], json::array({pid_error}));

    const std::vector<std::string> warnings{std::string("malformed: malformed response: ") + k7E8Codes,
                                            std::string("malformed: malformed response: ") + k7E9Vin,
                                            std::string("malformed: malformed response: ") + k7E9Rpm};
    // There is one warn row per cut-short unit, in command order. There are no error rows because
    // each command as a whole succeeded.
    EXPECT_EQ(log_messages("warn"), warnings);
    EXPECT_TRUE(log_messages("error").empty());
    // Each warning follows the exchange that brought the answer cut short.
    const auto trail = query_json(*state().db(), "SELECT level, message FROM diag_logs WHERE level IN ('proto', 'warn') "
                                                 "ORDER BY id");
    ASSERT_TRUE(trail);
    // For each warn row this collects the first six characters of the row before it. The expected
    // list shows that this earlier row is the exchange of 03, 0902 and 010C in turn.
    std::vector<std::string> after_requests;
    // The loop starts at 1 because every warn row is paired with its predecessor.
    for (std::size_t i = 1; i < trail->size(); ++i) {
        if ((*trail)[i]["level"] == "warn") after_requests.push_back((*trail)[i - 1]["message"].get<std::string>().substr(0, 6));
    }
    EXPECT_EQ(after_requests, (std::vector<std::string>{"> 03\n<", "> 0902", "> 010C"}));
}

// The only unit that answers cut short: the read fails as that unit, never as a unit without codes.
TEST_F(Elm327SessionTest, TheOnlyUnitCutShortFailsTheRead) {
    testing::ScriptedElm327 car;
    // Only 7E8 answers, with a first frame and nothing after it.
    car.on_obd("03", {"7E8 10 0A 43 04 01 71 03 00"});
    testing::PtyElm327 pty(std::move(car));
    ASSERT_TRUE(connect(pty).contains("ok"));
    const auto dtcs = ok("obd_read_dtcs");
    // With no complete unit the result is an error, not an empty list of codes.
    EXPECT_EQ(dtcs["confirmed"], (json{{"error", {{"code", "malformed"},
                                                  {"message", "malformed response: incomplete message from 7E8: 6 of 10 bytes"}}}}))
        << dtcs.dump();
    EXPECT_EQ(log_messages("warn"), std::vector<std::string>{"malformed: malformed response: incomplete message from 7E8: 6 of 10 bytes"});
}

// The connect succeeds on a non-CAN protocol, but the info then reports is_can false, and with it
// uds_read false.
TEST_F(Elm327SessionTest, UdsNeedsElevenBitCan) {
    testing::ScriptedElm327 legacy;
    legacy.protocol_number = "A3";  // ISO 9141-2, found by the automatic search
    testing::PtyElm327 pty(std::move(legacy));
    const auto reply = connect(pty);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(reply["ok"]["info"]["is_can"], false);
    EXPECT_EQ(reply["ok"]["info"]["capabilities"]["uds_read"], false);
}

// Two connects at once: the later one waits for the slot and then ends the earlier session
// properly, so no session is left open without its connection.
TEST_F(Elm327SessionTest, ConcurrentConnectsLeaveExactlyOneOpenSession) {
    // Six demo connects start together on separate threads, and each of them must succeed.
    std::vector<std::future<nlohmann::ordered_json>> connects;
    for (int i = 0; i < 6; ++i)
        connects.push_back(std::async(std::launch::async, [this] { return call("adapter_connect", json{{"kind", "demo"}}); }));
    for (auto& c : connects) ASSERT_TRUE(c.get().contains("ok"));
    // Every connect creates its own session row.
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 6);
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
    // The five superseded sessions were each ended and each left a "disconnected" row, so exactly
    // one session stays open.
    EXPECT_EQ(count("SELECT count(*) FROM diag_logs WHERE message = 'disconnected'"), 5);
    // count returns the single id of the open session, and status must report that same session.
    EXPECT_EQ(ok("adapter_status")["session_id"],
              count("SELECT id FROM sessions WHERE ended_at IS NULL"));
}

// A scan holds the slot for seconds; the status and the service list answer meanwhile from the
// connection's description, which follows every connect and disconnect.
TEST_F(Elm327SessionTest, StatusAndServiceListAnswerWhileACommandHoldsTheAdapter) {
    testing::PtyElm327 pty;
    const auto connected = connect(pty);
    ASSERT_TRUE(connected.contains("ok")) << connected.dump();
    std::promise<void> held;
    std::promise<void> release;
    // This thread takes the connection guard and keeps it until release is set, as a running job
    // would.
    auto holder = std::async(std::launch::async, [this, &held, released = release.get_future()] {
        auto slot = state().connection();  // as a running job holds it
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    auto status = std::async(std::launch::async, [this] { return ok("adapter_status"); });
    auto services = std::async(std::launch::async, [this] { return ok("service_list"); });
    // Sets release in its destructor so the holder ends even when an ASSERT below returns early.
    // Without this, the holder's std::async future would block forever in its destructor.
    struct ReleaseOnExit {
        std::promise<void>& release;
        ~ReleaseOnExit() { release.set_value(); }
    } release_on_exit{release};
    // A 20-second bound turns a status call that waited for the held slot into a failure instead
    // of a hang.
    ASSERT_EQ(status.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Status equals the connect reply's ok payload, read from the stored description rather than
    // from the adapter.
    EXPECT_EQ(status.get(), connected["ok"]);
    ASSERT_EQ(services.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto list = services.get();
    ASSERT_FALSE(list.empty());
    // A real adapter: the DEMO-only procedures say so, and none says "not connected".
    EXPECT_NE(list.dump().find("proc_demo_only"), std::string::npos) << list.dump();
    EXPECT_EQ(list.dump().find("not_connected"), std::string::npos) << list.dump();
}

// Status is null before any connect, equals the latest connect's reply after each connect, and is
// null again after a disconnect.
TEST_F(Elm327SessionTest, TheStatusFollowsConnectsAndDisconnects) {
    EXPECT_EQ(ok("adapter_status"), nullptr);
    const auto first = ok("adapter_connect", json{{"kind", "demo"}});
    EXPECT_EQ(ok("adapter_status"), first);
    const auto second = ok("adapter_connect", json{{"kind", "demo"}});
    EXPECT_NE(second["session_id"], first["session_id"]);
    EXPECT_EQ(ok("adapter_status"), second);
    ok("adapter_disconnect");
    EXPECT_EQ(ok("adapter_status"), nullptr);
}

}  // namespace
}  // namespace karvelo
