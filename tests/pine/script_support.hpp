// A script compiled as the Pine tests compile one: a stock, in UTC, on the
// ticker given; a failed compile fails the test with the compiler's words.
// And its plots' columns over daily bars, as the chart steps them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/bar.hpp"

namespace orv::pine::test_script {

inline std::shared_ptr<const CompiledScript> compiled(const std::string& src, std::string ticker = "NASDAQ:AAPL",
                                                      std::string type = "stock") {
    CompileEnv env;
    env.symbol.ticker_id = std::move(ticker);
    env.symbol.timezone = "UTC";
    env.symbol.type = std::move(type);
    auto r = compile_script(src, "t", env);
    EXPECT_TRUE(r.has_value()) << (r ? "" : pine_error_fmt(r.error()));
    return r ? r->script : nullptr;
}

// Each plot's values, bar by bar, of a script run over daily bars; a run
// that ends in an error fails the test.
inline std::vector<std::vector<double>> plot_columns(const std::shared_ptr<const CompiledScript>& script,
                                                     const std::vector<series::Bar>& bars) {
    if (!script) return {};
    auto rt = pine_runtime_new(script, {});
    std::vector<std::vector<double>> out(rt->program->plots.size());
    series::StepOutputs row;
    row.resize(rt->program->plots.size(), rt->program->fills.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        row.reset();
        rt->step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Day, false, false, false}, row);
        for (std::size_t p = 0; p < out.size(); ++p) out[p].push_back(row.values[p]);
    }
    EXPECT_FALSE(rt->error);
    return out;
}

}  // namespace orv::pine::test_script
