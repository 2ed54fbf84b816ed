// In-process scripts as chart studies: their catalogue entries, the factory,
// and the forming bar run on a copy that never leaks into the committed state.
#include <gtest/gtest.h>

#include <cmath>

#include "script/study.hpp"
#include "series/ta.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

using test::stock;

// Room for a single plot, for scripts that draw just one.
series::StepOutputs one_plot() {
    series::StepOutputs o;
    o.resize(1, 0);
    return o;
}

// Runs one bar and returns the value of the first plot. The outputs are new and reset on each
// call, so a value from an earlier bar can't be mistaken for this one's. A script error doesn't
// show in the returned number; the caller has to look at the study's `error`.
double step(series::Study& s, const series::Bar& bar, std::uint64_t i, std::uint64_t n, bool forming) {
    auto out = one_plot();
    out.reset();
    s.step(series::BarCtx{i, n, bar, 1, core::TimeUnit::Hour, false, forming, false}, out);
    return out.values[0];
}

// `state.n` counts the bars run, which makes a leak visible as a number. Three committed bars
// leave 3. The forming copy raises its own count to 4 and then fails. The committed run of bar 3
// must then plot 4; if the copy shared its state, it would plot 5.
TEST(ScriptStudy, AFailedFormingRunDoesNotLeakIntoTheCommittedState) {
    struct Case {
        int kind;
        const char* src;
    };
    const Case cases[] = {
        {2,
         "indicator('x')\nfunction on_bar(bar)\n  state.n = (state.n or 0) + 1\n"
         "  if bar.is_forming then error('forming') end\n  plot(state.n)\nend\n"},
        {3,
         "indicator('x')\nfunction onBar(bar) {\n  state.n = (state.n || 0) + 1\n"
         "  if (bar.is_forming) throw new Error('forming')\n  plot(state.n)\n}\n"},
    };
    auto bars = test::make_bars(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto s = inproc_session_start(script_engine_maker(c.kind), c.src, "f.script", stock());
        ASSERT_TRUE(s) << s.error().text();
        auto committed = session_factory_call(*s, {});
        for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(step(*committed, bars[i], i, 6, false), double(i + 1));
        // The forming bar on a copy: it fails after changing `state`.
        auto forming = committed->clone_box();
        step(*forming, bars[3], 3, 6, true);
        // The error is kept in the script study behind the general interface, so the test has to
        // cast down to reach it.
        auto* box = dynamic_cast<InprocStudyBox*>(forming->as_any());
        ASSERT_TRUE(box && box->study.error);
        EXPECT_EQ(box->study.error->message.find("forming") != std::string::npos, true);
        // The committed study goes on from its own state.
        EXPECT_EQ(step(*committed, bars[3], 3, 6, false), 4);
        // A successful forming run is handed back as well.
        auto again = committed->clone_box();
        // The error stays with the copy that failed. A copy taken afterwards from the committed
        // study starts with none, and taking it doesn't advance the count, so bar 4 plots 5.
        auto* b2 = dynamic_cast<InprocStudyBox*>(again->as_any());
        ASSERT_TRUE(b2 && !b2->study.error);
        EXPECT_EQ(step(*committed, bars[4], 4, 6, false), 5);
    }
}

TEST(ScriptStudy, EntriesDescribeTheScriptAndGoWithTheirLastUser) {
    const char* src =
        "indicator('Trend', {shorttitle = 'T', overlay = true})\n"
        "local n = input.int('Length', 14, {min = 1})\nlocal m = input.string('Mode', 'a', {options = {'a', 'b'}})\n"
        "local s = input.source('Source', 'hl2')\nhline('Upper', 70)\n"
        "function on_bar(bar)\n  plot(bar.close, 'Close', {color = '#FF0000'})\nend\n";
    // Declared outside the block so that it can be asked about the entry after every owner inside
    // has been destroyed. Being weak, it doesn't keep the entry alive itself.
    std::weak_ptr<const series::BuiltinEntry> watch;
    {
        auto s = inproc_session_start(script_engine_maker(2), src, "a/b.luau", stock());
        ASSERT_TRUE(s) << s.error().text();
        // A reference into the session's shared entry: use it only before the session is moved
        // into the factory below.
        const series::BuiltinEntry& e = *s->study_entry;
        EXPECT_EQ(e.id, "luau:a/b.luau");
        EXPECT_EQ(e.name, "Trend");
        EXPECT_EQ(e.short_name, "T");
        // `overlay = true` puts the study on the price pane, yet the category stays Oscillators:
        // the two are separate.
        EXPECT_EQ(e.placement, series::Placement::PricePane);
        EXPECT_EQ(e.category, series::StudyCategory::Oscillators);
        ASSERT_EQ(e.inputs.size(), 3u);
        EXPECT_EQ(e.inputs[0].kind, series::InputKind::Int);
        EXPECT_EQ(std::get<std::int64_t>(e.inputs[0].default_value), 14);
        // A string input that has options becomes a choice.
        EXPECT_EQ(e.inputs[1].kind, series::InputKind::Choice);
        EXPECT_EQ(e.inputs[1].options, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(e.inputs[2].kind, series::InputKind::Source);
        ASSERT_EQ(e.plots.size(), 1u);
        EXPECT_EQ(e.plots[0].title, "Close");
        // Colors are packed as red, green, blue, alpha from the highest byte down. '#FF0000' gives
        // no alpha and is taken as opaque: FF, 00, 00, then FF.
        EXPECT_EQ(e.plots[0].colors[0].color, 0xFF0000FFu);
        // The hline is listed as a level and not as a plot, which is why there is one of each.
        ASSERT_EQ(e.levels.size(), 1u);
        EXPECT_EQ(e.levels[0].value, 70);
        // Has to be taken before the session is moved from.
        watch = s->study_entry;
        auto again = inproc_session_start(script_engine_maker(2), src, "a/b.luau", stock());
        ASSERT_TRUE(again);
        EXPECT_NE(again->study_entry.get(), s->study_entry.get()) << "each start has its own entry";
        // A study keeps the entry after the session is gone.
        auto factory = session_factory(std::move(*s));
        // The pointer from lock() lives only until the end of this statement, so the study has to
        // hold a share of its own.
        auto inst = series::create_study(*watch.lock(), {}, factory);
        // With the session moved into the factory and the factory dropped, the study is what must
        // still hold the entry. `again` doesn't count, as it has a different one.
        factory.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired()) << "a reloaded script's entry is reclaimed";
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

// A ta call skipped in a branch never hands its state to another call: each
// place in the source keeps its own, in Luau, JavaScript and TypeScript.
TEST(ScriptStudy, TaCallsKeepTheStateOfTheirOwnPlace) {
    struct Case {
        int kind;
        const char* src;
    };
    // In the skipped branch `a` stays NaN. The TypeScript case puts the text `ta.sma(` in a
    // comment and in a string, where it is no call. It also makes a real call inside a template;
    // slice(7) cuts off the seven characters of 'ta.sma(' and Number() reads the average back.
    const Case cases[] = {
        {2,
         "indicator('x')\nfunction on_bar(bar)\n  local a = 0/0\n"
         "  if bar.index % 2 == 0 then\n    a = ta.sma(bar.close, 3)\n  end\n"
         "  local b = ta.sma(bar.close, 3)\n  plot(a, 'A')\n  plot(b, 'B')\nend\n"},
        // Both calls on one line: the line alone cannot tell them apart.
        {2,
         "indicator('x')\nfunction on_bar(bar)\n  local a = 0/0\n"
         "  if bar.index % 2 == 0 then a = ta.sma(bar.close, 3) end local b = ta.sma(bar.close, 3)\n"
         "  plot(a, 'A')\n  plot(b, 'B')\nend\n"},
        {2,
         "indicator('x')\nfunction on_bar(bar)\n"
         "  local a = bar.index % 2 == 0 and ta.sma(bar.close, 3) or 0/0; local b = ta.sma(bar.close, 3)\n"
         "  plot(a, 'A')\n  plot(b, 'B')\nend\n"},
        {3,
         "indicator('x')\nfunction onBar(bar) {\n  let a = NaN\n"
         "  if (bar.index % 2 == 0) a = ta.sma(bar.close, 3)\n"
         "  const b = ta . sma (bar.close, 3)\n  plot(a, 'A')\n  plot(b, 'B')\n}\n"},
        {4,
         "indicator('x')\nfunction onBar(bar: any): void {\n  let a: number = NaN\n"
         "  if (bar.index % 2 == 0) a = ta.sma(bar.close, 3) /* ta.sma( */\n"
         "  const s = 'ta.sma(' + `${ta.sma(bar.close, 3)}`\n  const b = Number(s.slice(7))\n"
         "  plot(a, 'A')\n  plot(b, 'B')\n}\n"},
    };
    auto bars = test::make_bars(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto s = inproc_session_start(script_engine_maker(c.kind), c.src, "k.script", stock());
        ASSERT_TRUE(s) << s.error().text();
        auto study = session_factory_call(*s, {});
        // One reference average per call place. `every` is fed each bar, `even` only those on
        // which the branch is taken. At bar 4 the first averages the closes of bars 2, 3 and 4,
        // the second those of bars 0, 2 and 4. Calls that shared state would mix the two series.
        auto every = series::sma_new(3), even = series::sma_new(3);
        for (std::uint64_t i = 0; i < bars.size(); ++i) {
            series::StepOutputs out;
            out.resize(2, 0);
            out.reset();
            study->step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Hour, false, false, false}, out);
            auto* box = dynamic_cast<InprocStudyBox*>(study->as_any());
            // Checked on each bar, so that a script failure is reported as such and not as a wrong
            // average.
            ASSERT_FALSE(box->study.error) << box->study.error->text();
            const double want_b = series::sma_update(every, bars[i].close);
            const double b = out.values[1];
            // NaN never equals itself, so two NaN values need a test of their own. Otherwise the
            // match is exact, with no tolerance. This holds for the TypeScript case too, since a
            // JavaScript number turned into text reads back as the same number.
            EXPECT_TRUE(b == want_b || (std::isnan(b) && std::isnan(want_b))) << i << ": " << b;
            // `even` must be updated under the same condition as the script's branch. Feeding it
            // on odd bars would put it out of step with the call it stands for.
            if (i % 2 == 0) {
                const double want_a = series::sma_update(even, bars[i].close);
                const double a = out.values[0];
                EXPECT_TRUE(a == want_a || (std::isnan(a) && std::isnan(want_a))) << i << ": " << a;
            }
        }
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

// Each step notes the chart interval it runs on, taken from the bar context.
TEST(ScriptStudy, StepsNoteTheChartInterval) {
    auto s = inproc_session_start(script_engine_maker(2), "indicator('x')\nfunction on_bar(bar)\n  plot(1)\nend\n",
                                  "t.luau", stock());
    ASSERT_TRUE(s) << s.error().text();
    auto study = session_factory_call(*s, {});
    // Points into `study`, which owns it, so the state can be read again after each step.
    auto* box = dynamic_cast<InprocStudyBox*>(study->as_any());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->study.state.tf_unit) << "none until the first bar";
    // The interval changes between the two bars, from 4 hours to 1 day. A study that noted it only
    // on its first step would fail on the second.
    const struct {
        std::uint32_t count;
        core::TimeUnit unit;
    } steps[] = {{4, core::TimeUnit::Hour}, {1, core::TimeUnit::Day}};
    auto bars = test::make_bars(2);
    for (std::uint64_t i = 0; i < 2; ++i) {
        series::StepOutputs out;
        out.resize(1, 0);
        out.reset();
        study->step(series::BarCtx{i, 2, bars[i], steps[i].count, steps[i].unit, false, false, false}, out);
        ASSERT_FALSE(box->study.error);
        EXPECT_EQ(box->study.state.tf_count, steps[i].count);
        EXPECT_EQ(box->study.state.tf_unit, steps[i].unit);
    }
}

}  // namespace
}  // namespace orv::script
