// A catalogue row computed over a series, where its state is shown the
// committed bars ahead and may work out their results in advance, gives
// every committed bar the values it gives when stepped bar by bar without:
// with its default inputs and with every length three times as long.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_bars.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

namespace {

using namespace orv::series;

constexpr std::size_t kBars = 3'000;

// Every whole-number input three times its default, within its limits.
Inputs long_inputs(const BuiltinEntry& entry) {
    Inputs in;
    for (const InputSpec& spec : entry.inputs) {
        const auto* def = std::get_if<std::int64_t>(&spec.default_value);
        if (spec.kind != InputKind::Int || !def || *def <= 0) continue;
        in.values.insert_or_assign(spec.key,
                                   InputValue{std::clamp<std::int64_t>(*def * 3, spec.int_min, spec.int_max)});
    }
    return in;
}

// The values of bars 0 to n - 2 from the row's state stepped alone, as the
// outputs keep them (infinities as NaN).
std::vector<std::vector<double>> stepped_alone(const BuiltinEntry& entry, const Inputs& inputs,
                                               const std::vector<Bar>& bars, const std::vector<std::uint8_t>& flags) {
    std::unique_ptr<Study> state = entry.factory(inputs);
    StepOutputs out;
    out.resize(entry.plots.size(), entry.fills.size());
    std::vector<std::vector<double>> values(entry.plots.size());
    for (std::size_t i = 0; i + 1 < bars.size(); ++i) {
        out.reset();
        state->step(BarCtx{i, bars.size(), bars[i], 1, TimeUnit::Hour, flags[i] != 0, false, false}, out);
        for (std::size_t p = 0; p < values.size(); ++p)
            values[p].push_back(std::isinf(out.values[p]) ? std::numeric_limits<double>::quiet_NaN() : out.values[p]);
    }
    return values;
}

// The walk, and the walk with missing prices and a flat stretch inside the
// blocks a state is shown ahead.
std::vector<std::vector<Bar>> walks() {
    std::vector<Bar> gaps = orv::bench::hourly_walk(kBars);
    for (std::size_t i : {5u, 700u, 701u, 1290u}) gaps[i].close = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i : {40u, 1800u}) gaps[i].high = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i : {41u, 2333u}) gaps[i].low = std::numeric_limits<double>::quiet_NaN();
    gaps[1500].volume = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 2000; i < 2040; ++i) gaps[i] = Bar{gaps[i].time, 100.0, 100.0, 100.0, 100.0, 0.0};
    return {orv::bench::hourly_walk(kBars), gaps};
}

TEST(CatalogLookAhead, EveryRowGivesTheValuesOfItsPlainSteps) {
    for (const std::vector<Bar>& bars : walks()) {
        const std::vector<std::uint8_t> flags =
            new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "America/New_York");
        std::size_t compared = 0;
        for (const BuiltinEntry& entry : builtin_catalog()) {
            if (!entry.factory) continue;
            for (const Inputs& user : {Inputs{}, long_inputs(entry)}) {
                StudyInstance inst = create_study(entry, user);
                if (inst.no_compute) continue;
                compute_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), 1, TimeUnit::Hour);
                const auto want = stepped_alone(entry, inst.inputs, bars, flags);
                ASSERT_EQ(inst.outputs.values.size(), want.size()) << entry.id;
                for (std::size_t p = 0; p < want.size(); ++p) {
                    for (std::size_t i = 0; i < want[p].size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(inst.outputs.values[p][i]),
                                  std::bit_cast<std::uint64_t>(want[p][i]))
                            << entry.id << " (" << study_inputs_text(entry.inputs, inst.inputs) << "), plot " << p
                            << ", bar " << i << ": " << inst.outputs.values[p][i] << " where its steps give "
                            << want[p][i];
                    }
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 150u);
    }
}

}  // namespace
