// Adapter answers: the bytes an ELM327 adapter sends back, through the real exchange (cleaning,
// prompt, time-outs), the frame reader, ISO-TP reassembly and the OBD-II and UDS decoders.
//
// Input: one operation byte, one parameter byte, then the adapter's answers, each ending at its
// ">" prompt (what follows the last prompt is an answer that never finishes: a time-out).
//   operation bits 0-3: what runs after initialisation (see run_operation)
//   operation bit 4:    the initialisation answers come from the input too; otherwise a fixed,
//                       valid initialisation comes first and every input answer goes to the
//                       operation
//   operation bits 5-6: with the fixed initialisation, the protocol the adapter reports
//                       (CAN 11 bit, CAN 29 bit, ISO 9141-2, unknown)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diag-core/catalog/modules.hpp"
#include "diag-core/coding/verified_write.hpp"
#include "diag-core/elm327/elm327_interface.hpp"
#include "diag-core/obd/dtc.hpp"
#include "diag-core/obd/pid.hpp"
#include "diag-core/obd/services.hpp"
#include "diag-core/tests/support/manual_clock.hpp"
#include "diag-core/tests/support/scripted_link.hpp"
#include "diag-core/uds/fault_memory.hpp"
#include "diag-core/uds/identify.hpp"
#include "diag-core/uds/transact.hpp"
#include "diag-core/utf8.hpp"

namespace {

using namespace karvelo;
using namespace std::chrono_literals;

const std::vector<ModuleDef>& modules() {
    static const std::vector<ModuleDef> list = load_modules();
    return list;
}

// Every answer in order, each up to and including its prompt.
std::deque<std::string> split_answers(std::string_view bytes) {
    std::deque<std::string> answers;
    while (!bytes.empty()) {
        const std::size_t prompt = bytes.find('>');
        const std::size_t end = prompt == std::string_view::npos ? bytes.size() : prompt + 1;
        answers.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end);
    }
    return answers;
}

std::deque<std::string> fixed_initialisation(unsigned protocol) {
    static constexpr std::string_view kProtocols[] = {"A6", "A7", "3", "?"};
    std::deque<std::string> answers{"ATZ\r\rELM327 v1.5\r\r>"};
    for (int i = 0; i < 5; ++i) answers.emplace_back("OK\r\r>");
    answers.emplace_back("SEARCHING...\r7E8 06 41 00 BE 3F B8 13 00\r\r>");
    answers.emplace_back(std::string(kProtocols[protocol & 3]) + "\r\r>");
    return answers;
}

CanIds unit_ids(std::uint8_t parameter) {
    const ModuleDef& module = modules()[parameter % modules().size()];
    return module_can_ids(module).value_or(CanIds{0x7E0, 0x7E8});
}

void run_operation(Elm327Interface& elm, unsigned operation, std::uint8_t parameter) {
    const ModuleDef& module = modules()[parameter % modules().size()];
    switch (operation) {
        case 0: (void)read_dtcs(elm, static_cast<ObdDtcKind>(parameter % 3)); break;
        case 1: (void)read_freeze_frame(elm); break;
        case 2: (void)read_vin(elm); break;
        case 3: (void)read_mode09_text(elm, parameter); break;
        case 4: (void)read_monitor_tests(elm); break;
        case 5: (void)read_supported_pids(elm); break;
        case 6: (void)read_pid(elm, parameter); break;
        case 7: (void)identify_ecu(elm, module); break;
        case 8: (void)read_module_dtcs(elm, module); break;
        case 9: (void)read_coding(elm, unit_ids(parameter)); break;
        case 10: (void)elm.battery_voltage(); break;
        case 11: (void)read_did_text(elm, unit_ids(parameter), static_cast<std::uint16_t>(0xF100 | parameter)); break;
        case 12: {
            const Bytes original{0x01, 0x02, 0x03, 0x04};
            (void)verified_coding_write(elm, unit_ids(parameter), original, Bytes{0x01, 0x02, parameter, 0x04});
            break;
        }
        case 13: (void)uds_transact(elm, unit_ids(parameter), extended_session_request()); break;
        case 14: (void)elm.obd_request(Bytes{0x01, parameter}); break;
        default: (void)elm.uds_request(unit_ids(parameter), read_did_request(static_cast<std::uint16_t>(parameter << 8))); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned operation = data[0];
    const std::uint8_t parameter = data[1];
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    auto answers = std::make_shared<std::deque<std::string>>();
    if ((operation & 0x10) == 0) *answers = fixed_initialisation(operation >> 5);
    for (std::string& answer : split_answers(input)) answers->push_back(std::move(answer));

    testing::ManualClock clock;  // time-outs pass at once
    auto script = std::make_shared<testing::LinkScript>();
    script->clock = &clock;
    script->responder = [answers](const std::string&) -> std::vector<std::string> {
        if (answers->empty()) return {};
        std::string next = std::move(answers->front());
        answers->pop_front();
        return {std::move(next)};
    };

    auto elm = Elm327Interface::init(std::make_unique<testing::ScriptedLink>(script), 2000ms);
    if (elm) run_operation(**elm, operation & 0x0F, parameter);

    // Every exchange goes to the audit trail and on to the page as JSON text: it must be UTF-8.
    if (elm) {
        for (const TranscriptEntry& entry : (*elm)->take_transcript()) {
            if (!is_valid_utf8(entry.request) || !is_valid_utf8(entry.response)) std::abort();
        }
    }
    return 0;
}
