/*
 * Checks how study instances turn bars into stored outputs, using small probe studies whose
 * results are known in advance. An instance is created from a catalogue entry, steps the finished
 * bars on its own state and the last, forming bar on a copy of it, and can later be rebuilt,
 * resumed from checkpoints or duplicated. Other tests cover how user inputs are resolved, read and
 * shown as text. The last group runs studies away from the calling thread: a gate holds a job in
 * place while the bars change, and the results must still be those of the final bars. Counters
 * shared with those jobs have to outlive them, so these tests wait for each job's end.
 */
#include "series/study.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "series/builtins/catalog.hpp"
#include "tests/series/series_support.hpp"
#include "tests/support/hang.hpp"

namespace {

using namespace orv::series;
using orv::test::inputs;
using orv::test::same_series;
using orv::test::same_value;
using orv::test::wandering_bars;

// Writes a fixed record and counts committed steps, to observe the instance.
struct Probe : StudyBase<Probe> {
    // Held by pointer, so a copy of the probe counts into the same integer as the probe it came
    // from.
    int* committed = nullptr;
    double value = 0;
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (!ctx.forming && committed) ++*committed;
        // The sum grows on a forming step too. A forming bar stepped on the instance's own state
        // would thus be counted again at the next compute, which is what makes the use of a copy
        // visible.
        value += ctx.bar.close;
        if (!out.values.empty()) out.values[0] = value;
        if (out.values.size() > 1) out.values[1] = ctx.forming ? 1.0 : 0.0;
    }
};

// The entry has no factory. A test that uses it gives one, or puts a state of its own into the
// instance before the first compute.
BuiltinEntry probe_entry(std::size_t plots) {
    BuiltinEntry e;
    e.id = "probe";
    for (std::size_t i = 0; i < plots; ++i) e.plots.push_back(PlotSpec{});
    e.fills.push_back(FillSpec{});
    return e;
}

TEST(StepRecords, StoreTurnsInfinitiesIntoNaN) {
    StudyOutputs o;
    // Three plot series, each two bars long, while the step record below holds two values. The
    // third series has to stay NaN at the stored bar.
    o.values.assign(3, std::vector<double>(2, NAN));
    o.plot_flags.assign(3, std::vector<std::uint8_t>(2, 0));
    o.plot_colors.assign(3, std::vector<Rgba>(2, 0));
    o.fill_flags.assign(1, std::vector<std::uint8_t>(2, 0));
    o.fill_colors.assign(1, std::vector<Rgba>(2, 0));
    o.bg_colors.assign(2, 0);
    o.bar_colors.assign(2, 0);
    StepOutputs s;
    s.resize(2, 1);  // fewer values than plot series
    s.values[0] = std::numeric_limits<double>::infinity();
    s.values[1] = -std::numeric_limits<double>::infinity();
    s.plot_flags = {1, 2};
    s.fill_colors = {0x11223344};
    s.bg_color = 0xAABBCCFF;
    // Stores at bar 1, the last slot of the two.
    store_step_outputs(o, 1, s);
    EXPECT_TRUE(std::isnan(o.values[0][1]));
    EXPECT_TRUE(std::isnan(o.values[1][1]));
    EXPECT_TRUE(std::isnan(o.values[2][1]));
    EXPECT_EQ(o.plot_flags[1][1], 2);
    EXPECT_EQ(o.fill_colors[0][1], 0x11223344u);
    EXPECT_EQ(o.bg_colors[1], 0xAABBCCFFu);
    // A reset brings the record back to its blank form, NaN for values and 0 for flags and
    // colours, so that one step's output can't leak into the next bar.
    s.reset();
    EXPECT_TRUE(std::isnan(s.values[0]));
    EXPECT_EQ(s.plot_flags[0], 0);
    EXPECT_EQ(s.bg_color, 0u);
}

// Writes +inf on every seventh bar, -inf on every eleventh, the bar's number otherwise.
struct InfinityProbe : StudyBase<InfinityProbe> {
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // Bar 38 meets both conditions, since 38 % 7 is 3 and 38 % 11 is 5, and gets +inf because
        // that test comes first. Stored, either sign becomes NaN.
        const double inf = std::numeric_limits<double>::infinity();
        out.values[0] = ctx.index % 7 == 3 ? inf : ctx.index % 11 == 5 ? -inf : double(ctx.index);
    }
};

TEST(StudyInstances, ComputedInfinitiesAreStoredAsNaN) {
    // Static, so the entry outlives the instances made from it.
    static BuiltinEntry entry = [] {
        BuiltinEntry e = probe_entry(1);
        e.factory = [](const Inputs&) -> std::unique_ptr<Study> { return std::make_unique<InfinityProbe>(); };
        return e;
    }();
    // Runs of bars of both parities around the series' blocks of blank values.
    for (std::size_t n : {1, 2, 3, 513, 1030, 5001}) {
        const auto bars = wandering_bars(n);
        StudyInstance inst = create_study(entry, {});
        // No day flags are given: a null pointer with a count of 0 is accepted.
        compute_study(inst, bars.data(), n, nullptr, 0, 1, TimeUnit::Day);
        ASSERT_EQ(inst.outputs.values[0].size(), n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool infinite = k % 7 == 3 || k % 11 == 5;
            EXPECT_TRUE(orv::test::same_value(inst.outputs.values[0][k], infinite ? NAN : double(k)))
                << n << " bars, bar " << k;
        }
    }
}

// Writes the bar's number and records every context it is given; throws on
// the bar `fail_at` names. Value-only (stepped in runs) or, as `Slots`
// says, one that may set every slot (stepped bar by bar).
struct ContextLog {
    // Records are copies, but each one's bar refers to the caller's array, as the address check
    // below shows. The bars must therefore live as long as the log is read.
    std::vector<BarCtx> seen;
    // The default is an index no bar reaches, so a log that isn't told otherwise never makes its
    // probe throw.
    std::size_t fail_at = std::numeric_limits<std::size_t>::max();
};
template <std::uint8_t Slots>
struct ContextProbe final : StudyBase<ContextProbe<Slots>, Slots> {
    explicit ContextProbe(ContextLog* log) : log(log) {}
    // Shared by pointer, so the copy that steps the forming bar writes to the same log.
    ContextLog* log;
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // Throws before logging or writing, so the failing bar shows neither in the log nor in the
        // outputs. A forming bar doesn't throw even when its index matches.
        if (ctx.index == log->fail_at && !ctx.forming) throw std::runtime_error("probe failed");
        log->seen.push_back(ctx);
        out.values[0] = double(ctx.index);
    }
};
// Has the same step body as the probe above and differs in its base alone, so a difference between
// their logs can only come from the way the instance is stepped. A change to one step body has to
// be made in the other.
struct ValueContextProbe final : ValueStudy<ValueContextProbe> {
    explicit ValueContextProbe(ContextLog* log) : log(log) {}
    ContextLog* log;
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (ctx.index == log->fail_at && !ctx.forming) throw std::runtime_error("probe failed");
        log->seen.push_back(ctx);
        out.values[0] = double(ctx.index);
    }
};

TEST(StudyInstances, ValueOnlyStatesSeeEveryBarAsOthersDo) {
    // Long enough to pass two checkpoints and to end partway through a stretch.
    const std::size_t n = 2 * kCheckpointBars + 700;
    const auto bars = wandering_bars(n);
    std::vector<std::uint8_t> flags(n - 300);  // the last bars have none
    // One flag in 24 bars, at 5, 29, 53 and so on. Bars beyond the flags' end have to read as not
    // starting a session.
    for (std::size_t k = 0; k < flags.size(); ++k) flags[k] = k % 24 == 5;
    static BuiltinEntry entry = probe_entry(1);
    auto run = [&](std::unique_ptr<Study> state) {
        StudyInstance inst = create_study(entry, {});
        // Replaced before the first compute, so no bar has gone through the state the entry gave.
        inst.state = std::move(state);
        // A count of 4 and an hour unit are passed so that the comparison of contexts below covers
        // values other than the 1 and Day used elsewhere.
        compute_study(inst, bars.data(), n, flags.data(), flags.size(), 4, TimeUnit::Hour);
        return inst;
    };
    ContextLog by_bar, in_runs;
    const StudyInstance a = run(std::make_unique<ContextProbe<slots::kEvery>>(&by_bar));
    const StudyInstance b = run(std::make_unique<ValueContextProbe>(&in_runs));
    // One record a bar, the forming one included: no bar is stepped twice or skipped.
    ASSERT_EQ(by_bar.seen.size(), n);
    ASSERT_EQ(in_runs.seen.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        const BarCtx& x = by_bar.seen[k];
        const BarCtx& y = in_runs.seen[k];
        EXPECT_EQ(y.index, k);
        EXPECT_EQ(&y.bar, &bars[k]) << k;
        EXPECT_EQ(y.new_session, k < flags.size() && flags[k] != 0) << k;
        // Bars are compared by address, so both ways of stepping must hand out the caller's own
        // bars and not copies of them.
        EXPECT_EQ(std::tuple(x.index, x.count, &x.bar, x.tf_count, x.tf_unit, x.new_session, x.forming, x.replay),
                  std::tuple(y.index, y.count, &y.bar, y.tf_count, y.tf_unit, y.new_session, y.forming, y.replay))
            << k;
    }
    EXPECT_TRUE(same_series(a.outputs.values, b.outputs.values, n));
    EXPECT_EQ(b.outputs.values[0][n - 1], double(n - 1));
}

TEST(StudyInstances, AStepThatThrowsLeavesTheBarsBeforeIt) {
    // Bars at the ends and in the middle of the runs a value-only state steps.
    const std::size_t n = kCheckpointBars + 1000;
    const auto bars = wandering_bars(n);
    static BuiltinEntry entry = probe_entry(1);
    // The last value, n - 2, is the last bar that can fail: n - 1 is the forming bar, on which the
    // probes don't throw.
    for (std::size_t fail_at : {std::size_t(0), std::size_t(1), std::size_t(511), std::size_t(512), std::size_t(700),
                                kCheckpointBars - 1, kCheckpointBars, n - 2}) {
        for (bool value_only : {true, false}) {
            ContextLog log;
            log.fail_at = fail_at;
            StudyInstance inst = create_study(entry, {});
            if (value_only) {
                inst.state = std::make_unique<ValueContextProbe>(&log);
            } else {
                inst.state = std::make_unique<ContextProbe<slots::kEvery>>(&log);
            }
            EXPECT_THROW(compute_study(inst, bars.data(), n, nullptr, 0, 1, TimeUnit::Day), std::runtime_error);
            const auto what = ::testing::Message() << "bar " << fail_at << (value_only ? " in runs" : " by bar");
            // The count of computed bars stops at the failing one, so for a failure at 512, bars 0
            // to 511 are done and computed is 512. It must not include a whole run of which some
            // bars were never stepped.
            EXPECT_EQ(inst.computed, fail_at) << what;
            EXPECT_EQ(log.seen.size(), fail_at) << what;
            // The series already have their full length when the step throws. What lies from the
            // failing bar on, the forming bar included, reads NaN.
            ASSERT_EQ(inst.outputs.values[0].size(), n) << what;
            for (std::size_t k = 0; k < n; ++k)
                ASSERT_TRUE(orv::test::same_value(inst.outputs.values[0][k], k < fail_at ? double(k) : NAN))
                    << what << ", " << k;
        }
    }
}

TEST(StudyInstances, LastBarRunsOnACopy) {
    static BuiltinEntry entry = probe_entry(2);
    int committed = 0;
    StudyInstance inst = create_study(entry, {});
    auto probe = std::make_unique<Probe>();
    probe->committed = &committed;
    inst.state = std::move(probe);
    const auto bars = orv::test::close_bars({1, 2, 3});

    // With no bars the value series exists but is empty.
    compute_study(inst, bars.data(), 0, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0].size(), 0u);

    // A single bar is the forming one, so a value is written while nothing is committed.
    compute_study(inst, bars.data(), 1, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.computed, 0u);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(inst.outputs.values[0][0], 1.0);
    EXPECT_EQ(inst.outputs.values[1][0], 1.0);  // forming

    compute_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    // The same two bars a second time. Bar 0 was committed by the first call and isn't stepped
    // again, and bar 1 runs on a new copy, so its value is 1 + 2 = 3 both times. On a state kept
    // from the first call it would be 5.
    compute_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.computed, 1u);
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(inst.outputs.values[0][0], 1.0);
    EXPECT_EQ(inst.outputs.values[1][0], 0.0);  // committed
    EXPECT_EQ(inst.outputs.values[0][1], 3.0);
    ASSERT_NE(inst.forming_state, nullptr);

    // In replay the last bar is final like the others and is stepped as such, so the forming mark
    // stays 0.
    inst.replay = true;
    compute_study(inst, bars.data(), 3, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[1][2], 0.0);  // replay: the last bar is not forming
}

TEST(StudyInstances, RebuildStartsOverAndNoComputeNeverSteps) {
    const BuiltinEntry* sma = find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    Inputs user;
    // An average of two closes: (3 + 4) / 2 = 3.5 at the last bar.
    user.values["length"] = std::int64_t{2};
    StudyInstance inst = create_study(*sma, user);
    const auto bars = orv::test::close_bars({1, 2, 3, 4});
    compute_study(inst, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0][3], 3.5);
    const auto other = orv::test::close_bars({10, 20, 30});
    // A rebuild drops the state and the outputs of the four old bars. The first new bar is NaN
    // again, for want of a second close, and the last is (20 + 30) / 2 = 25.
    rebuild_study(inst, other.data(), 3, nullptr, 0, 1, TimeUnit::Day);
    ASSERT_EQ(inst.outputs.values[0].size(), 3u);
    EXPECT_TRUE(std::isnan(inst.outputs.values[0][0]));
    EXPECT_EQ(inst.outputs.values[0][2], 25.0);

    // The last argument turns computing off. The outputs still get one slot a bar, filled with
    // NaN, and a rebuild doesn't bring the study back to life.
    StudyInstance none = create_study(*sma, {}, {}, true);
    compute_study(none, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    rebuild_study(none, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    ASSERT_EQ(none.outputs.values[0].size(), 4u);
    EXPECT_TRUE(std::isnan(none.outputs.values[0][3]));

    // A duplicate shares the entry but not the progress: it starts with no bar computed.
    StudyInstance copy = duplicate_study(inst, user);
    EXPECT_EQ(copy.computed, 0u);
    EXPECT_EQ(copy.entry, inst.entry);
}

TEST(StudyInstances, SharedFactoryIsUsedForScripts) {
    static BuiltinEntry entry = probe_entry(1);
    int calls = 0;
    SharedFactory f =
        std::make_shared<const std::function<std::unique_ptr<Study>(const Inputs&)>>([&calls](const Inputs&) {
            ++calls;
            return std::make_unique<Probe>();
        });
    StudyInstance inst = create_study(entry, {}, f);
    const auto bars = orv::test::close_bars({2, 3});
    rebuild_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    // One call when the instance is created and one when the rebuild makes a new state. The copy
    // for the forming bar doesn't come from the factory.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(inst.outputs.values[0][1], 5.0);
}

// A script's description may carry its factory; a factory given by the
// caller still wins, and duplicates keep using the same one.
TEST(StudyInstances, EntryFactoryCarriedByDescription) {
    static BuiltinEntry entry = probe_entry(1);
    int own = 0, given = 0;
    // Returns a factory that counts its calls in the given integer, which it holds by reference.
    // The integer must outlive the factory.
    auto counting = [](int& n) {
        return std::make_shared<const std::function<std::unique_ptr<Study>(const Inputs&)>>([&n](const Inputs&) {
            ++n;
            return std::make_unique<Probe>();
        });
    };
    entry.shared_factory = counting(own);
    const auto bars = orv::test::close_bars({2, 3});

    StudyInstance inst = create_study(entry, {});
    EXPECT_EQ(inst.shared_factory, entry.shared_factory);
    compute_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0][1], 5.0);
    StudyInstance copy = duplicate_study(inst, {});
    // One state for the instance and one for its duplicate. The compute between them needed no new
    // one.
    EXPECT_EQ(own, 2);

    StudyInstance other = create_study(entry, {}, counting(given));
    EXPECT_EQ(given, 1);
    EXPECT_EQ(own, 2);

    // With computing off the state is an EmptyStudy, and the entry's factory isn't called at all.
    StudyInstance none = create_study(entry, {}, {}, true);
    EXPECT_TRUE(dynamic_cast<EmptyStudy*>(none.state.get()));
    EXPECT_EQ(own, 2);
    // The entry is static while the counter its factory refers to is local, so the factory has to
    // go before the test returns.
    entry.shared_factory.reset();
}

InputSpec int_spec() {
    InputSpec s;
    s.kind = InputKind::Int;
    s.int_min = 1;
    s.int_max = 5000;
    s.default_value = std::int64_t{14};
    s.key = "length";
    return s;
}

TEST(Inputs, ResolveClampsConvertsAndFallsBack) {
    InputSpec flt;
    flt.kind = InputKind::Float;
    flt.float_min = 0;
    flt.float_max = 10;
    flt.default_value = 2.0;
    flt.key = "mult";
    InputSpec src;
    src.kind = InputKind::Source;
    src.default_value = std::string("close");
    src.key = "source";
    InputSpec col;
    col.kind = InputKind::Color;
    col.default_value = std::string("#2962FF");
    col.key = "color";
    InputSpec choice;
    choice.kind = InputKind::Choice;
    choice.options = {"SMA", "EMA"};
    choice.default_value = std::string("SMA");
    choice.key = "ma";
    // One input of each kind used here, looked up by key in the cases below.
    const std::vector<InputSpec> specs = {int_spec(), flt, src, col, choice};

    // A number outside its range is clamped, as 9000 to 5000, and one of the other number type is
    // converted, as 20.7 to 20. A value of the wrong type, or a text that isn't allowed, gives the
    // default instead: the text "20" becomes 14, not 20.
    struct Case {
        const char* key;
        InputValue given;
        InputValue want;
    };
    const Case cases[] = {
        {"length", std::int64_t{0}, std::int64_t{1}},
        {"length", std::int64_t{9000}, std::int64_t{5000}},
        {"length", 20.7, std::int64_t{20}},
        {"length", std::numeric_limits<double>::quiet_NaN(), std::int64_t{1}},
        {"length", std::string("20"), std::int64_t{14}},
        {"mult", std::int64_t{3}, 3.0},
        {"mult", 50.0, 10.0},
        {"source", std::string("Close"), std::string("close")},
        {"source", std::string("hl2"), std::string("hl2")},
        {"color", std::string("red"), std::string("#2962FF")},
        {"color", std::string("#00FF00"), std::string("#00FF00")},
        {"ma", std::string("EMA"), std::string("EMA")},
        {"ma", std::string("HMA"), std::string("SMA")},
        {"ma", true, std::string("SMA")},
    };
    for (const auto& c : cases) {
        Inputs user;
        user.values[c.key] = c.given;
        // A key no spec names must not reach the result.
        user.values["unknown"] = std::int64_t{1};
        const Inputs r = resolve_inputs(user, specs);
        EXPECT_EQ(r.values.at(c.key), c.want) << c.key;
        EXPECT_EQ(r.values.count("unknown"), 0u);
        // Just one known key is given, so the others must have been filled in from their defaults.
        EXPECT_EQ(r.values.size(), specs.size());
    }
    Inputs nan_user;
    // A NaN passes through a float input as it is, unlike the integer input above, where it
    // becomes the minimum of 1.
    nan_user.values["mult"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(std::get<double>(resolve_inputs(nan_user, specs).values.at("mult"))));
}

TEST(Inputs, Accessors) {
    Inputs in;
    in.values["zero"] = std::int64_t{0};
    in.values["neg"] = std::int64_t{-5};
    in.values["f"] = 14.7;
    in.values["t"] = std::string("abc");
    in.values["c1"] = std::string("##2962FF");
    in.values["c2"] = std::string("#2962F");
    in.values["c3"] = std::string("#2962ff4d");
    // A count is at least 1, whether the input is absent, zero or negative, so it can serve as a
    // length.
    EXPECT_EQ(study_input_count(in, "missing"), 1);
    EXPECT_EQ(study_input_count(in, "zero"), 1);
    EXPECT_EQ(study_input_count(in, "neg"), 1);
    EXPECT_EQ(study_input_int(in, "f"), 14);
    EXPECT_EQ(study_input_float(in, "neg"), -5.0);
    // Reading a number as text gives an empty text, not its digits.
    EXPECT_EQ(study_input_text(in, "f"), "");
    EXPECT_EQ(study_input_text(in, "t"), "abc");
    // Colours are packed with red in the top byte and opacity in the lowest. Six digits get full
    // opacity, FF, and a doubled # is accepted. Five digits, or a value that isn't text, give the
    // fallback passed as the last argument.
    EXPECT_EQ(study_input_color(in, "c1", 1), 0x2962FFFFu);
    EXPECT_EQ(study_input_color(in, "c2", 1), 1u);
    EXPECT_EQ(study_input_color(in, "c3", 1), 0x2962FF4Du);
    EXPECT_EQ(study_input_color(in, "zero", 7), 7u);
    // Setting replaces the value and its type together: "t" held text before.
    set_study_input(in, "t", std::int64_t{3});
    EXPECT_EQ(study_input_int(in, "t"), 3);
}

TEST(Inputs, SummaryTextAndOffsets) {
    const BuiltinEntry* bb = find_builtin("bb");
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(study_inputs_text(bb->inputs, default_inputs(bb->inputs)), "20 SMA close 2 0");
    const BuiltinEntry* vap = find_builtin("vap");
    ASSERT_NE(vap, nullptr);
    Inputs only_color;
    // Colours are left out of the summary, so inputs that hold nothing else give an empty text.
    only_color.values["color"] = std::string("#FF9800FF");
    EXPECT_EQ(study_inputs_text(vap->inputs, only_color), "");

    InputSpec f;
    f.kind = InputKind::Float;
    f.key = "x";
    Inputs in;
    // Whole numbers lose their decimals and longer ones are rounded, so 1.23456 shows as 1.2346.
    const std::pair<double, const char*> floats[] = {{2.0, "2"}, {0.015, "0.015"}, {1.23456, "1.2346"}};
    for (const auto& [v, text] : floats) {
        in.values["x"] = v;
        EXPECT_EQ(study_inputs_text({f}, in), text);
    }

    const BuiltinEntry* ichimoku = find_builtin("ichimoku");
    ASSERT_NE(ichimoku, nullptr);
    const Inputs d = default_inputs(ichimoku->inputs);
    EXPECT_EQ(plot_offset(ichimoku->plots, 0, d), 0);
    EXPECT_EQ(plot_offset(ichimoku->plots, 2, d), -25);
    EXPECT_EQ(plot_offset(ichimoku->plots, 3, d), 25);
    // Without inputs the same plot moves from 25 to -1: its offset is worked out from an input,
    // not fixed in the catalogue.
    EXPECT_EQ(plot_offset(ichimoku->plots, 3, Inputs{}), -1);
}

TEST(StudyInstances, EmptyStudyLeavesEverythingReset) {
    EmptyStudy e;
    StepOutputs out;
    out.resize(1, 0);
    const Bar bar{};
    e.step(BarCtx{0, 1, bar}, out);
    EXPECT_TRUE(std::isnan(out.values[0]));
    // Starts with a drawing in place, so the check shows that the study clears it and doesn't
    // merely leave it alone.
    std::optional<DrawingOutput> d = DrawingOutput{};
    e.emit_drawings(d);
    EXPECT_FALSE(d.has_value());
    EXPECT_EQ(e.as_any(), nullptr);
}

// Bars cut back (a replay start) or changed after some bar (new history)
// resume from the state kept before the change; every catalogue row must then
// give what a computation from the first bar gives, bit for bit, its forming
// bar and drawings included.
TEST(StudyCheckpoints, ResumingGivesWhatComputingAfreshGives) {
    const std::size_t n = 3 * kCheckpointBars + 500;
    std::vector<Bar> bars = wandering_bars(n, 1704067200000, orv::test::kHour);
    // The NaN must be carried by the states kept after it: a study resumed from one has to treat
    // the gap as a fresh pass does.
    bars[kCheckpointBars + 7].close = std::numeric_limits<double>::quiet_NaN();  // a gap before the cut
    // Worked out once for the full series. A bar's flag depends on nothing after it, nor on its
    // prices, so the leading part also serves the shortened and the changed bars.
    const auto flags = new_day_flags(bars.data(), n, TimeUnit::Hour, "America/New_York");
    struct Case {
        const char* what;
        std::size_t cut;        // bars shown afterwards
        // Must not exceed cut. When it equals cut the bars were only shortened. Since the last bar
        // shown is forming, a cut of 2 * kCheckpointBars + 1 leaves exactly 2 * kCheckpointBars
        // finished bars.
        std::size_t unchanged;  // leading bars the same as before
    };
    const Case cases[] = {
        {"cut back between checkpoints", 2 * kCheckpointBars + 100, 2 * kCheckpointBars + 100},
        {"cut back onto a checkpoint", 2 * kCheckpointBars + 1, 2 * kCheckpointBars + 1},
        {"cut back before the first checkpoint", kCheckpointBars - 1, kCheckpointBars - 1},
        {"a bar changed after the second checkpoint", n, 2 * kCheckpointBars + 300},
    };
    // Values must match in length and in bits, with NaN equal to NaN. Flags and colours are read
    // through same_series, where a series that was never set counts as zeros, so one side may have
    // left it empty. Drawings must be absent on both sides or equal.
    auto same_outputs = [](const StudyInstance& a, const StudyInstance& b, std::size_t n) {
        auto same_doubles = [](const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y) {
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (x[i].size() != y[i].size()) return false;
                for (std::size_t k = 0; k < x[i].size(); ++k)
                    if (!orv::test::same_value(x[i][k], y[i][k])) return false;
            }
            return true;
        };
        const bool drawings = (!a.drawings && !b.drawings) || (a.drawings && b.drawings && *a.drawings == *b.drawings);
        return same_doubles(a.outputs.values, b.outputs.values) &&
               same_series(a.outputs.plot_flags, b.outputs.plot_flags, n) &&
               same_series(a.outputs.fill_flags, b.outputs.fill_flags, n) &&
               same_series(a.outputs.plot_colors, b.outputs.plot_colors, n) &&
               same_series(a.outputs.fill_colors, b.outputs.fill_colors, n) &&
               same_series(a.outputs.bg_colors, b.outputs.bg_colors, n) &&
               same_series(a.outputs.bar_colors, b.outputs.bar_colors, n) && drawings && a.computed == b.computed;
    };
    for (const Case& c : cases) {
        std::vector<Bar> after(bars.begin(), bars.begin() + std::ptrdiff_t(c.cut));
        // The one changed bar is the first after the unchanged ones. In the cases that only cut,
        // unchanged equals cut and this index would lie past the end.
        if (c.unchanged < c.cut) after[c.unchanged].close *= 1.01;
        for (const BuiltinEntry& entry : builtin_catalog()) {
            StudyInstance resumed = create_study(entry, {});
            // Computes the full original history first, so that the rebuild has kept states to
            // resume from and old outputs to replace.
            compute_study(resumed, bars.data(), n, flags.data(), n, 1, TimeUnit::Hour);
            rebuild_study_after(resumed, c.unchanged, after.data(), c.cut, flags.data(), c.cut, 1, TimeUnit::Hour);
            StudyInstance fresh = create_study(entry, {});
            compute_study(fresh, after.data(), c.cut, flags.data(), c.cut, 1, TimeUnit::Hour);
            EXPECT_TRUE(same_outputs(resumed, fresh, c.cut)) << c.what << ": " << entry.id;
        }
    }
}

TEST(StudyCheckpoints, ChangedInputsComputeAfresh) {
    const std::vector<Bar> bars = wandering_bars(2 * kCheckpointBars + 10);
    const std::size_t n = bars.size();
    const std::vector<std::uint8_t> flags(n, 0);
    StudyInstance inst = create_study(*find_builtin("sma"), {});
    compute_study(inst, bars.data(), n, flags.data(), n, 1, TimeUnit::Day);
    // Without a checkpoint the rebuild would start from the first bar anyway and the test would
    // show nothing.
    ASSERT_FALSE(inst.checkpoints.empty());
    inst.inputs.values["length"] = std::int64_t(3);
    // All n bars are declared unchanged, so the new length is the one reason to compute again. The
    // states kept were made with the old length and can't be used.
    rebuild_study_after(inst, n, bars.data(), n, flags.data(), n, 1, TimeUnit::Day);
    StudyInstance fresh = create_study(*find_builtin("sma"), inputs({{"length", std::int64_t(3)}}));
    compute_study(fresh, bars.data(), n, flags.data(), n, 1, TimeUnit::Day);
    // An early bar is compared because a resume would redo only the bars after the kept state and
    // leave the old average here.
    EXPECT_EQ(inst.outputs.values[0][20], fresh.outputs.values[0][20]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Studies stepping off the calling thread

// Lets the factory of the studies below go on once the test opens it.
struct Gate {
    // A latch: once released it stays open, so a later pass goes straight through, and a release
    // that comes before the wait isn't lost.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void release() {
        std::lock_guard g(lock);
        open = true;
        changed.notify_all();
    }
    void pass() {
        std::unique_lock g(lock);
        // Waits for the opening or the deadline, whichever is first, and doesn't tell which it
        // was. A stuck test goes on and fails in its own checks rather than hanging, so callers
        // must not take the return as proof that the gate opened.
        changed.wait_for(g, orv::test::kHangDeadline, [&] { return open; });
    }
};

// Sums the closes like Probe and counts the steps taken on the test's own thread.
struct ThreadProbe : StudyBase<ThreadProbe> {
    std::thread::id caller;
    // Atomic, since the steps run on another thread while the test reads the counters.
    std::atomic<int>* on_caller = nullptr;
    std::atomic<int>* steps = nullptr;
    double value = 0;
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (std::this_thread::get_id() == caller) ++*on_caller;
        ++*steps;
        // Only finished bars enter the sum. The forming bar is added to the output alone, so
        // stepping it leaves the state as it was.
        if (!ctx.forming) value += ctx.bar.close;
        out.values[0] = value + (ctx.forming ? ctx.bar.close : 0.0);
    }
};

// Everything a test of off-thread studies shares with its jobs. The factory and the end callback
// hold this rig's address, so it has to stay in place until the last job has ended, which the
// tests wait for through ended.
struct OffThreadRig {
    BuiltinEntry entry = probe_entry(1);
    Gate gate;
    std::atomic<int> on_caller{0};
    std::atomic<int> steps{0};
    std::atomic<int> made_on_caller{0};
    std::atomic<int> ended{0};
    SharedFactory factory =
        std::make_shared<const std::function<std::unique_ptr<Study>(const Inputs&)>>([this](const Inputs&) {
            if (std::this_thread::get_id() == caller) ++made_on_caller;
            // Holds the job before it has a state, so a test can change the bars knowing that none
            // has been stepped.
            gate.pass();
            auto p = std::make_unique<ThreadProbe>();
            p->caller = caller;
            p->on_caller = &on_caller;
            p->steps = &steps;
            return p;
        });
    std::thread::id caller = std::this_thread::get_id();
    // The callback is called at the end of a job, and the count also includes jobs that were
    // dropped or whose results were out of date.
    std::shared_ptr<const OffThread> off = std::make_shared<const OffThread>(OffThread{[this] { ++ended; }});

    StudyInstance make() { return create_off_thread_study(entry, {}, factory, off); }
    // Takes results in until no job is left; false when one never ends.
    bool settle(StudyInstance& inst, const std::vector<Bar>& bars) {
        // Taking in a result may start another job when the bars have changed since, so the loop
        // goes on until the instance holds none.
        return orv::test::wait_until([&] {
            take_study_job(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
            return !inst.job;
        });
    }
    // What the same study computes on the calling thread.
    std::vector<double> expected(const std::vector<Bar>& bars) {
        // Adds the closes in the same order as ThreadProbe, so that the sums agree to the last bit
        // and can be compared without a tolerance.
        std::vector<double> out;
        double sum = 0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out.push_back(sum + bars[i].close);
            sum += bars[i].close;
        }
        return out;
    }
};

// Whatever happens to the bars while a job runs, the results taken in are
// those of the final bars, and not one step (nor the state's making) ran on
// the calling thread.
TEST(StudiesOffThread, ResultsTakenInAreThoseOfTheFinalBars) {
    enum class While { Nothing, BarsAppended, SteppedBarChanged, LastBarChanged, Rebuilt };
    struct Case {
        While what;
        // Two where the bars change, one job for the bars as they were and one for the final bars.
        int jobs;  // all the jobs it takes
    };
    const Case cases[] = {{While::Nothing, 1},
                          {While::BarsAppended, 2},
                          {While::SteppedBarChanged, 2},
                          {While::LastBarChanged, 2},
                          {While::Rebuilt, 2}};
    for (const auto [c, jobs] : cases) {
        SCOPED_TRACE(int(c));
        OffThreadRig rig;
        auto bars = wandering_bars(300);
        StudyInstance inst = rig.make();
        compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
        // The factory waits at the gate: the call has returned all the same.
        ASSERT_TRUE(inst.job);
        // Nothing is ready to take in, and the outputs, though already sized, are still blank.
        EXPECT_FALSE(take_study_job(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day));
        EXPECT_TRUE(std::isnan(inst.outputs.values[0].back()));
        switch (c) {
            case While::Nothing: break;
            case While::BarsAppended: {
                const auto more = wandering_bars(350);
                // The generator always starts from the same seed, so the first 300 of the 350 bars
                // equal those already there and just the 50 new ones are appended.
                bars.insert(bars.end(), more.begin() + 300, more.end());
                compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
                break;
            }
            // No compute call follows this change, so it is up to take_study_job to notice that a
            // bar the job stepped is no longer the same.
            case While::SteppedBarChanged: bars[10].close += 1.0; break;
            case While::LastBarChanged:
                // The last bar is the forming one; its change is announced by a compute call, as a
                // price update would be.
                bars.back().close += 1.0;
                compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
                break;
            case While::Rebuilt:
                bars.resize(200);
                rebuild_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
                break;
        }
        // Opened only after the change, so the job is certain to have been under way when the bars
        // changed.
        rig.gate.release();
        ASSERT_TRUE(rig.settle(inst, bars)) << "a job never ended";
        const auto want = rig.expected(bars);
        ASSERT_EQ(inst.outputs.values[0].size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(orv::test::same_value(inst.outputs.values[0][i], want[i])) << i;
        // The last bar is forming and isn't counted.
        EXPECT_EQ(inst.computed, bars.size() - 1);
        EXPECT_EQ(rig.on_caller.load(), 0);
        EXPECT_EQ(rig.made_on_caller.load(), 0);
        // Every job has told its end before the rig goes.
        ASSERT_TRUE(orv::test::wait_until([&] { return rig.ended.load() >= jobs; }));
        EXPECT_EQ(rig.ended.load(), jobs);
    }
}

// A job steps its bars in runs sized by the time they take: steps slower
// than that go one a run, so a job dropped while a step runs stops after
// that step, however many bars are left.
TEST(StudiesOffThread, SlowStepsSeeADropAfterTheStepTheyAreIn) {
    constexpr int kHeld = 5;  // the step that waits for the drop
    // A value-only study, so its bars are stepped in runs. Each step takes at least 3 ms, slow
    // enough for a run to shrink to one bar, and the fifth reports that it was reached and then
    // waits for the drop.
    struct SlowProbe : ValueStudy<SlowProbe> {
        std::atomic<int>* steps = nullptr;
        Gate* reached = nullptr;
        Gate* dropped = nullptr;
        void step(const BarCtx& ctx, StepOutputs& out) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            if (++*steps == kHeld) {
                reached->release();
                dropped->pass();
            }
            out.values[0] = ctx.bar.close;
        }
    };
    std::atomic<int> steps{0}, ended{0};
    Gate reached, dropped;
    const BuiltinEntry entry = probe_entry(1);
    const SharedFactory factory =
        std::make_shared<const std::function<std::unique_ptr<Study>(const Inputs&)>>([&](const Inputs&) {
            auto p = std::make_unique<SlowProbe>();
            p->steps = &steps;
            p->reached = &reached;
            p->dropped = &dropped;
            return p;
        });
    const auto off = std::make_shared<const OffThread>(OffThread{[&] { ++ended; }});
    const auto bars = wandering_bars(2000);
    {
        // The instance lives in this block alone: leaving it is what drops the job, while the
        // fifth step is still waiting.
        StudyInstance inst = create_off_thread_study(entry, {}, factory, off);
        compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
        EXPECT_TRUE(inst.job);
        reached.pass();
        // The count can't move on here, because the step that raised it to 5 is held.
        EXPECT_EQ(steps.load(), kHeld) << "the job never reached its held step";
    }
    // Whatever went wrong above, the job ends before the test's gates go.
    dropped.release();
    ASSERT_TRUE(orv::test::wait_until([&] { return ended.load() == 1; })) << "the dropped job never ended";
    // Still 5 after the end: 1995 bars were left, and a run of more than one bar would have taken
    // the count further.
    EXPECT_EQ(steps.load(), kHeld);
}

// New inputs make a new instance whose state is made off the thread too, and
// an instance dropped while its job runs stops that job before its next bar.
TEST(StudiesOffThread, DuplicatesStepOffThreadAndDroppedJobsStop) {
    OffThreadRig rig;
    const auto bars = wandering_bars(100);
    {
        StudyInstance inst = rig.make();
        compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
        // The block ends with the job still held in the factory, so the instance is dropped before
        // its first step.
        ASSERT_TRUE(inst.job);
    }
    // The gate stays open from here on, so the factories of the two studies below aren't held.
    rig.gate.release();
    ASSERT_TRUE(orv::test::wait_until([&] { return rig.ended.load() == 1; })) << "the dropped job never ended";
    // The state may be made once the gate opens, but the job must see the drop before it steps a
    // bar.
    EXPECT_EQ(rig.steps.load(), 0);

    StudyInstance inst = rig.make();
    compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
    ASSERT_TRUE(rig.settle(inst, bars));
    StudyInstance again = duplicate_study(inst, {});
    // A duplicate of an off-thread study has no state yet. Its own job makes one, which keeps the
    // factory off the calling thread.
    EXPECT_EQ(again.state, nullptr);
    compute_study(again, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
    ASSERT_TRUE(rig.settle(again, bars));
    EXPECT_TRUE(orv::test::same_value(again.outputs.values[0].back(), inst.outputs.values[0].back()));
    EXPECT_EQ(rig.on_caller.load(), 0);
    EXPECT_EQ(rig.made_on_caller.load(), 0);
    // The dropped job, the second instance's and the duplicate's. All three must end before the
    // rig goes.
    ASSERT_TRUE(orv::test::wait_until([&] { return rig.ended.load() == 3; }));
}
