// Per-bar cost of the Pine built-ins that scripts call most: a ta average
// through its call-site state, a calendar field with a zone text, and a
// format string.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <cmath>
#include <vector>

#include "pine/natives/calendar.hpp"
#include "pine/natives/format.hpp"
#include "pine/natives/ta.hpp"

namespace {

using namespace orv::pine;

// The slot and the argument vector live outside the timed loop, so each timed call carries on from
// the state the one before it left, and building the vector is not part of the cost.
void BM_TaSmaCall(benchmark::State& state) {
    const auto length = state.range(0);
    std::optional<TaSlot> slot;
    std::vector<Value> args = {Value::floating(0), Value::integer(length)};
    double x = 100;
    {
        // A full window of calls gives an average.
        std::optional<TaSlot> probe;
        // The check fills a slot of its own, so the timed one is still empty when the loop starts.
        // v keeps the last call's result, the one made once length values are in.
        PineResult<Value> v;
        for (std::int64_t k = 0; k < length; ++k) v = ta_call(TaFn::Sma, probe, args, TaBar{});
        if (!orv::bench::work_happened(state, v && !is_na(*v), "no average came out")) return;
    }
    for (auto _ : state) {
        x += 0.5;
        // Only the number is overwritten; the tag set by Value::floating stays, and nothing is
        // allocated here.
        args[0].f = x;
        benchmark::DoNotOptimize(ta_call(TaFn::Sma, slot, args, TaBar{}));
    }
}
BENCHMARK(BM_TaSmaCall)->Arg(14)->Arg(200);

void BM_SeriesSma(benchmark::State& state) {
    auto s = orv::series::sma_new(std::size_t(state.range(0)));
    double x = 100;
    {
        // The closes 1, 2, ..., n average to (n + 1) / 2.
        const auto n = std::size_t(state.range(0));
        auto probe = orv::series::sma_new(n);
        double v = 0;
        // For n = 14 the closes sum to 105 and the last update must give 7.5; for n = 200 it is
        // 100.5.
        for (std::size_t k = 1; k <= n; ++k) v = orv::series::sma_update(probe, double(k));
        if (!orv::bench::work_happened(state, std::abs(v - double(n + 1) / 2) < 1e-9,
                                       "the average is not the window's mean"))
            return;
    }
    for (auto _ : state) {
        x += 0.5;
        benchmark::DoNotOptimize(orv::series::sma_update(s, x));
    }
}
BENCHMARK(BM_SeriesSma)->Arg(14)->Arg(200);

void BM_HourInZone(benchmark::State& state) {
    const Value zone = Value::string("America/New_York");
    std::int64_t t = 1'705'329'000'000;
    // 14:30 UTC on 15 January 2024 is 9:30 in New York.
    const Value hour = calendar_field(CalendarField::Hour, Value::integer(t), zone, t, TimeZone::utc());
    if (!orv::bench::work_happened(state, hour.tag == ValueTag::Int && hour.i == 9, "the hour is not New York's"))
        return;
    for (auto _ : state) {
        // One hour in milliseconds, so every pass asks about a new instant and the loop moves on
        // through days and seasons.
        t += 3'600'000;
        benchmark::DoNotOptimize(calendar_field(CalendarField::Hour, Value::integer(t), zone, t, TimeZone::utc()));
    }
}
BENCHMARK(BM_HourInZone);

void BM_FormatString(benchmark::State& state) {
    const std::vector<Value> args = {Value::floating(1234.5678), Value::integer(1'705'314'600'000)};
    const std::string first = expand_format_string("close {0,number,#.##} at {1,date,HH:mm}", args, 0.01);
    // The prefix covers the number, 1234.5678 rounded to two decimals; the time after it is not
    // compared.
    if (!orv::bench::work_happened(state, first.starts_with("close 1234.57 at "), "the format string was not expanded"))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(expand_format_string("close {0,number,#.##} at {1,date,HH:mm}", args, 0.01));
}
BENCHMARK(BM_FormatString);

}  // namespace
