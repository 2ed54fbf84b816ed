// Study makers of the strategy lab: the script made again per symbol with the
// saved and the lab's strategy properties laid over the declared ones.
#include <gtest/gtest.h>

#include "app/scripting/chart_scripts.hpp"
#include "script/study_maker.hpp"
#include "pine/natives/security.hpp"
#include "engine/strategy_study.hpp"
#include "pine/run.hpp"
#include "script/study.hpp"

namespace orv::app {
namespace {

// Builds a JSON object of numbers only. Each value is stored as a double, so a literal such as
// 2000 reaches the strategy properties as 2000.0.
base::json::Value object_of(std::initializer_list<std::pair<const char*, double>> kv) {
    base::json::Value o = base::json::Value::object();
    for (const auto& [k, v] : kv) o.set(k, base::json::Value(v));
    return o;
}

const core::Symbol kSym{"TEST:LAB", "lab", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"};

// Three layers meet here. The script declares a capital of 1000 and a commission of 0.1, the saved
// object sets 2000 and 0.5, and the extra sets only 3000. The result must be 3000 and 0.5, so the
// layers merge key by key and no layer replaces another whole.
TEST(StudyMaker, PropertiesLayerDeclaredSavedThenExtra) {
    const char* pine_src = "//@version=5\nstrategy(\"P\", initial_capital=1000, commission_value=0.1)\nplot(close)\n";
    const char* luau_src =
        "strategy('L', {initial_capital = 1000, commission_value = 0.1})\nfunction on_bar(bar)\n  "
        "plot(bar.close)\nend\n";
    const auto saved = object_of({{"initial_capital", 2000}, {"commission_value", 0.5}});
    const auto extra = object_of({{"initial_capital", 3000}});
    struct Case {
        const char* what;
        script::StudyMaker maker;
    };
    // Both scripts declare the same properties, so one pair of expectations holds for the two
    // makers.
    const Case cases[] = {
        {"pine", script::pine_study_maker(pine_src, "p.pine", saved, {})},
        {"luau", script::inproc_study_maker(luau_src, "l.luau", saved, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The saved properties were bound when the maker was built. The symbol and the extra ones
        // arrive only with this call.
        auto made = (*c.maker)(kSym, extra);
        ASSERT_TRUE(made) << made.error();
        auto inst = series::create_study(*made->entry, series::default_inputs(made->entry->inputs), made->factory);
        // The bars lie 60'000 ms apart, which fits the one-minute timeframe passed to
        // compute_study.
        std::vector<series::Bar> bars{{0, 1, 2, 0, 1, 10}, {60'000, 1, 2, 0, 1, 10}};
        series::compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Minute);
        const engine::Broker* broker = engine::study_broker(inst.state.get());
        // Stops the test before the broker is dereferenced below.
        ASSERT_NE(broker, nullptr);
        EXPECT_EQ(broker->props.initial_capital, 3000) << "the lab's extra wins";
        EXPECT_DOUBLE_EQ(broker->props.commission_value, 0.5) << "a saved key without an extra stays";
    }
}

TEST(StudyMaker, FailuresAreTextsAndLabRunsSeeTheOtherSymbolsTheChartLoaded) {
    // Building the maker from a script without a declaration raises nothing here. The error text
    // comes back when the maker is called for a symbol.
    auto bad = script::inproc_study_maker("function on_bar(bar) end\n", "x.luau", {}, 2);
    auto r = (*bad)(kSym, base::json::Value::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\").");
    // A library is refused as it is on a chart, not run as an empty study.
    auto lib = script::pine_study_maker("//@version=5\nlibrary(\"L\")\nexport f(x) => x\n", "l.pine", {}, {});
    auto refused = (*lib)(kSym, base::json::Value::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), script::kLibraryRefused);
    auto sec = script::pine_study_maker(
        "//@version=5\nindicator(\"S\")\nplot(request.security(\"X:Y\", \"D\", close))\n", "s.pine", {}, {});
    auto made = (*sec)(kSym, base::json::Value::object());
    ASSERT_TRUE(made) << made.error();
    auto inst = series::create_study(*made->entry, {}, made->factory);
    // The bar's time is one day in milliseconds, matching the daily timeframe of both runs below.
    std::vector<series::Bar> bars{{86'400'000, 1, 2, 0, 1, 10}};
    series::compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
    EXPECT_TRUE(std::isnan(inst.outputs.values[0][0])) << "nothing loaded X:Y";

    // With the store the chart's scripts fill, the lab run sees X:Y as the chart does.
    auto store = std::make_shared<pine::PublishedBars>();
    // The key must name the same symbol and timeframe as the script's request, here X:Y and "D".
    // The published close of 42 differs from the chart bar's close of 1, so a plotted 42 can only
    // come from the store.
    pine::publish_bars(*store, pine::series_key("X:Y", core::Timeframe{1, core::TimeUnit::Day}),
                       {pine::PineBar{86'400'000, 40, 45, 39, 42, 7}});
    auto shared = script::pine_study_maker(
        "//@version=5\nindicator(\"S\")\nplot(request.security(\"X:Y\", \"D\", close))\n", "s.pine", {}, {}, store);
    auto made_shared = (*shared)(kSym, base::json::Value::object());
    ASSERT_TRUE(made_shared) << made_shared.error();
    auto seen = series::create_study(*made_shared->entry, {}, made_shared->factory);
    series::compute_study(seen, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
    EXPECT_EQ(seen.outputs.values[0][0], 42);
}

}  // namespace
}  // namespace orv::app
