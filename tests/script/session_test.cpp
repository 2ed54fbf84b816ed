// Starting a script session (declaration test and check run over generated
// bars) and studies made from it.
#include <gtest/gtest.h>

#include "script/runner.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

using test::stock;

// The check run has to go well past the first bar for these cases to hold. An error raised at
// index 9 must stop the start, so at least ten bars are generated. A plot first drawn at index 20
// must still be declared, so at least 21 are.
TEST(ScriptSession, StartChecksTheDeclarationAndRunsTheGeneratedBars) {
    struct Case {
        int kind;
        const char* src;
        const char* error;  // nullptr: started
    };
    const Case cases[] = {
        {2, "function on_bar(bar) end\n", "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\")."},
        {3, "function onBar(bar) {}\n", "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\")."},
        {2, "indicator('x')\nfunction on_bar(bar)\n  if bar.index == 9 then error('tenth') end\nend\n",
         "Line 3: tenth"},
        {3, "indicator('x')\nfunction onBar(bar) {\n  if (bar.index == 9) throw new Error('tenth')\n}\n",
         "Line 3: tenth"},
        {2, "indicator('x')\nfunction on_bar(bar)\n  plot(1)\n  if bar.index >= 20 then plot(2, 'Late') end\nend\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        auto s = inproc_session_start(script_engine_maker(c.kind), c.src, "s.script", stock());
        if (c.error) {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().text(), c.error);
        } else {
            ASSERT_TRUE(s) << s.error().text();
            // The plot drawn from bar 0 comes first and 'Late' second. The size is asserted, not
            // just expected, because index 1 is read next.
            ASSERT_EQ(s->declaration->plots.size(), 2u);
            EXPECT_EQ(s->declaration->plots[1].title, "Late");
        }
    }
}

TEST(ScriptSession, StudiesRunWithTheirOwnInputsAndBroker) {
    const char* src =
        "strategy('S', {initial_capital = 5000})\nlocal n = input.int('N', 5)\n"
        "function on_bar(bar)\n  plot(n)\n  if bar.index == 1 then strategy.entry('L', strategy.long) end\nend\n";
    auto s = inproc_session_start(script_engine_maker(2), src, "s.luau", stock());
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_TRUE(s->strategy_options);
    ASSERT_EQ(s->declaration->inputs.size(), 1u);
    EXPECT_EQ(s->declaration->plots.size(), 1u);
    auto bars = test::make_bars(5);
    InprocStudy plain = inproc_study_new(*s, {});
    // Overrides go by the key "n", while the input's title is 'N'. The study above passes none and
    // falls back on the default, 5.
    InprocStudy nine = inproc_study_new(*s, ScriptMap{{"n", 9.0}});
    for (std::size_t i = 0; i < bars.size(); ++i) {
        ASSERT_TRUE(inproc_study_step(plain, bars[i], i, bars.size()));
        ASSERT_TRUE(inproc_study_step(nine, bars[i], i, bars.size()));
    }
    EXPECT_EQ(plain.state.plot_values[0], 5);
    EXPECT_EQ(nine.state.plot_values[0], 9);
    ASSERT_TRUE(nine.state.broker);
    EXPECT_EQ(nine.state.broker->props.initial_capital, 5000);
    // The entry is ordered at index 1 only, so five bars leave exactly one.
    EXPECT_EQ(nine.state.broker->entries.size(), 1u);
}

TEST(ScriptSession, AStudyWhoseEngineFailsKeepsTheError) {
    // The top level fails only for an input value the check run never saw.
    const char* src =
        "indicator('x')\nconst n = input.int('N', 1)\nif (n > 5) throw new Error('too big')\nfunction onBar(bar) {}\n";
    auto s = inproc_session_start(script_engine_maker(3), src, "s.js", stock());
    ASSERT_TRUE(s) << s.error().text();
    // The start passed with the default, 1. With 9 the top level throws while the study is being
    // made, so the error is there before any bar, and the step below returns it.
    InprocStudy study = inproc_study_new(*s, ScriptMap{{"n", 9.0}});
    ASSERT_TRUE(study.error);
    auto bars = test::make_bars(1);
    auto r = inproc_study_step(study, bars[0], 0, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Line 3: too big");
}

}  // namespace
}  // namespace orv::script
