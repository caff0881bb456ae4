// The core's share of an adapter exchange: cleaning an answer, splitting it into frames and
// joining them, which must stay far below the time the adapter itself takes on the wire.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "diag-core/elm327/frames.hpp"
#include "diag-core/isotp/reassemble.hpp"
#include "diag-core/obd/services.hpp"
#include "diag-core/tests/support/scripted_elm_session.hpp"

namespace karvelo {
namespace {

// Eight units each answering with a multi-frame message of `length` bytes, frames interleaved.
std::string multi_frame_answer(std::size_t length) {
    std::vector<std::vector<std::string>> per_sender(8);
    for (std::size_t s = 0; s < per_sender.size(); ++s) {
        const std::string header = fmt::format("7E{:X}", 8 + s);
        std::string line = fmt::format("{} 1{:X} {:02X}", header, length >> 8, length & 0xFF);
        for (int i = 0; i < 6; ++i) line += " AA";
        per_sender[s].push_back(line);
        for (std::size_t sent = 6, seq = 1; sent < length; sent += 7, ++seq) {
            line = fmt::format("{} 2{:X}", header, seq % 16);
            for (int i = 0; i < 7; ++i) line += " 55";
            per_sender[s].push_back(line);
        }
    }
    std::string answer;
    for (std::size_t i = 0; i < per_sender[0].size(); ++i) {
        for (const auto& lines : per_sender) answer += lines[i] + "\n";
    }
    return answer;
}

void BM_ParseAndReassemble(benchmark::State& state) {
    const std::string answer = multi_frame_answer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto frames = parse_frames(answer, ProtocolClass::Can11);
        auto messages = isotp_reassemble(*frames, ProtocolClass::Can11);
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseAndReassemble)->Arg(20)->Arg(4095);

// One UDS request with its set-up exchanges against an adapter that answers at once: everything
// measured here is the core's own work.
void BM_UdsRequestRoundTrip(benchmark::State& state) {
    testing::ScriptedElmSession session;
    session.adapter.on_uds(0x7E0, "22F190",
                           {"7E8 10 14 62 F1 90 57 56 57", "7E8 21 5A 5A 5A 31 4B 5A 41", "7E8 22 42 43 44 45 46 47 48"});
    auto elm = session.init();
    if (!elm) {
        state.SkipWithError(elm.error().display().c_str());
        return;
    }
    for (auto _ : state) {
        auto answer = (*elm)->uds_request({0x7E0, 0x7E8}, {0x22, 0xF1, 0x90});
        benchmark::DoNotOptimize(answer);
        (*elm)->take_transcript();
        session.script->lines.clear();
    }
}
BENCHMARK(BM_UdsRequestRoundTrip);

// The multi-frame VIN of two units to the functional address, as an adapter that answers at once
// gives it; `echo` makes it a clone that echoes every command.
void BM_ObdVinRoundTrip(benchmark::State& state) {
    testing::ScriptedElmSession session;
    session.adapter.keeps_echoing = state.range(0) != 0;
    session.adapter.on_obd("0902", {"7E8 10 14 49 02 01 57 56 57", "7E9 10 14 49 02 01 57 56 57",
                                    "7E8 21 5A 5A 5A 31 4B 5A 41", "7E9 21 5A 5A 5A 31 4B 5A 41",
                                    "7E8 22 42 43 44 45 46 47 48", "7E9 22 42 43 44 45 46 47 48"});
    auto elm = session.init();
    if (!elm) {
        state.SkipWithError(elm.error().display().c_str());
        return;
    }
    for (auto _ : state) {
        auto vin = read_vin(**elm);
        benchmark::DoNotOptimize(vin);
        (*elm)->take_transcript();
        session.script->lines.clear();
    }
}
BENCHMARK(BM_ObdVinRoundTrip)->ArgName("echo")->Arg(0)->Arg(1);

}  // namespace
}  // namespace karvelo
