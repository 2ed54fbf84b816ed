// Claude Code's stream decoder on one long streaming turn: 100,000 text deltas
// between the turn's start and its result.
#include "agent/stream_decoder.hpp"
#include "bench_check.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds one turn as JSON lines in memory, decodes it once to check the outcome, then times the
// same decoding again and again. The lines are made before timing starts, and the check and the
// timed rounds share one vector of events, so the measured loop finds its storage already in
// place.
constexpr int kDeltas = 100'000;

std::vector<std::string> long_turn() {
    std::vector<std::string> lines;
    lines.reserve(kDeltas + 3);
    lines.push_back(R"({"type":"system","subtype":"init","session_id":"s-1","model":"claude-sonnet-4-5"})");
    lines.push_back(
        R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}})");
    for (int i = 0; i < kDeltas; ++i)
        lines.push_back(
            R"({"type":"stream_event","session_id":"s-1","parent_tool_use_id":null,"event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"word )" +
            std::to_string(i) + R"( and some more text "}}})");
    lines.push_back(
        R"({"type":"result","subtype":"success","is_error":false,"result":"ok","usage":{"input_tokens":10,"output_tokens":20},"total_cost_usd":0.5})");
    return lines;
}

void BM_StreamDecoderLongTurn(benchmark::State& state) {
    const auto lines = long_turn();
    std::vector<orv::agent::AgentEvent> events;
    events.reserve(lines.size());
    for (const auto& l : lines) orv::agent::decode_stream_line(l, events);
    // One event per line is expected, 100,003 in all. The init and block start events take indexes
    // 0 and 1, so the deltas fill 2 to 100,001 and index 100,000 must hold one.
    const bool all_decoded = events.size() == std::size_t(kDeltas) + 3 &&
                             std::holds_alternative<orv::agent::event::TextDelta>(events[kDeltas]);
    if (!orv::bench::work_happened(state, all_decoded, "every line decoded into its event")) return;
    for (auto _ : state) {
        // Decoding appends, so without this each round would add another 100,003 events to the
        // last; clear keeps the capacity.
        events.clear();
        for (const auto& l : lines) orv::agent::decode_stream_line(l, events);
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(events.size()));
}
BENCHMARK(BM_StreamDecoderLongTurn)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
