#include "series/study.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "series/builtins/ma.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;

// Writes a fixed record and counts committed steps, to observe the instance.
struct Probe : StudyBase<Probe> {
    int* committed = nullptr;
    double value = 0;
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (!ctx.forming && committed) ++*committed;
        value += ctx.bar.close;
        if (!out.values.empty()) out.values[0] = value;
        if (out.values.size() > 1) out.values[1] = ctx.forming ? 1.0 : 0.0;
    }
};

BuiltinEntry probe_entry(std::size_t plots) {
    BuiltinEntry e;
    e.id = "probe";
    for (std::size_t i = 0; i < plots; ++i) e.plots.push_back(PlotSpec{});
    e.fills.push_back(FillSpec{});
    return e;
}

TEST(StepRecords, StoreTurnsInfinitiesIntoNaN) {
    StudyOutputs o;
    o.values.assign(3, std::vector<double>(2, NAN));
    o.plot_flags.assign(3, std::vector<std::uint8_t>(2, 0));
    o.plot_colors.assign(3, std::vector<Rgba>(2, 0));
    o.fill_flags.assign(1, std::vector<std::uint8_t>(2, 0));
    o.fill_colors.assign(1, std::vector<Rgba>(2, 0));
    o.bg_colors.assign(2, 0);
    o.bar_colors.assign(2, 0);
    StepOutputs s;
    s.resize(2, 1);  // fewer values than plot series
    s.values = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    s.plot_flags = {1, 2};
    s.fill_colors = {0x11223344};
    s.bg_color = 0xAABBCCFF;
    store_step_outputs(o, 1, s);
    EXPECT_TRUE(std::isnan(o.values[0][1]));
    EXPECT_TRUE(std::isnan(o.values[1][1]));
    EXPECT_TRUE(std::isnan(o.values[2][1]));
    EXPECT_EQ(o.plot_flags[1][1], 2);
    EXPECT_EQ(o.fill_colors[0][1], 0x11223344u);
    EXPECT_EQ(o.bg_colors[1], 0xAABBCCFFu);
    s.reset();
    EXPECT_TRUE(std::isnan(s.values[0]));
    EXPECT_EQ(s.plot_flags[0], 0);
    EXPECT_EQ(s.bg_color, 0u);
}

TEST(StudyInstances, LastBarRunsOnACopy) {
    static BuiltinEntry entry = probe_entry(2);
    int committed = 0;
    StudyInstance inst = create_study(entry, {});
    auto probe = std::make_unique<Probe>();
    probe->committed = &committed;
    inst.state = std::move(probe);
    const auto bars = orv::test::close_bars({1, 2, 3});

    compute_study(inst, bars.data(), 0, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0].size(), 0u);

    compute_study(inst, bars.data(), 1, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.computed, 0u);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(inst.outputs.values[0][0], 1.0);
    EXPECT_EQ(inst.outputs.values[1][0], 1.0);  // forming

    compute_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    compute_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.computed, 1u);
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(inst.outputs.values[0][0], 1.0);
    EXPECT_EQ(inst.outputs.values[1][0], 0.0);  // committed
    EXPECT_EQ(inst.outputs.values[0][1], 3.0);
    ASSERT_NE(inst.forming_state, nullptr);

    inst.replay = true;
    compute_study(inst, bars.data(), 3, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[1][2], 0.0);  // replay: the last bar is not forming
}

TEST(StudyInstances, RebuildStartsOverAndNoComputeNeverSteps) {
    const BuiltinEntry* sma = find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    Inputs user;
    user.values["length"] = std::int64_t{2};
    StudyInstance inst = create_study(*sma, user);
    const auto bars = orv::test::close_bars({1, 2, 3, 4});
    compute_study(inst, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0][3], 3.5);
    const auto other = orv::test::close_bars({10, 20, 30});
    rebuild_study(inst, other.data(), 3, nullptr, 0, 1, TimeUnit::Day);
    ASSERT_EQ(inst.outputs.values[0].size(), 3u);
    EXPECT_TRUE(std::isnan(inst.outputs.values[0][0]));
    EXPECT_EQ(inst.outputs.values[0][2], 25.0);

    StudyInstance none = create_study(*sma, {}, {}, true);
    compute_study(none, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    rebuild_study(none, bars.data(), 4, nullptr, 0, 1, TimeUnit::Day);
    ASSERT_EQ(none.outputs.values[0].size(), 4u);
    EXPECT_TRUE(std::isnan(none.outputs.values[0][3]));

    StudyInstance copy = duplicate_study(inst, user);
    EXPECT_EQ(copy.computed, 0u);
    EXPECT_EQ(copy.entry, inst.entry);
}

TEST(StudyInstances, SharedFactoryIsUsedForScripts) {
    static BuiltinEntry entry = probe_entry(1);
    int calls = 0;
    SharedFactory f = std::make_shared<const std::function<std::unique_ptr<Study>(const Inputs&)>>(
        [&calls](const Inputs&) {
            ++calls;
            return std::make_unique<Probe>();
        });
    StudyInstance inst = create_study(entry, {}, f);
    const auto bars = orv::test::close_bars({2, 3});
    rebuild_study(inst, bars.data(), 2, nullptr, 0, 1, TimeUnit::Day);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(inst.outputs.values[0][1], 5.0);
}

// A script's description may carry its factory; a factory given by the
// caller still wins, and duplicates keep using the same one.
TEST(StudyInstances, EntryFactoryCarriedByDescription) {
    static BuiltinEntry entry = probe_entry(1);
    int own = 0, given = 0;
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
    EXPECT_EQ(own, 2);

    StudyInstance other = create_study(entry, {}, counting(given));
    EXPECT_EQ(given, 1);
    EXPECT_EQ(own, 2);

    StudyInstance none = create_study(entry, {}, {}, true);
    EXPECT_TRUE(dynamic_cast<EmptyStudy*>(none.state.get()));
    EXPECT_EQ(own, 2);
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
    const std::vector<InputSpec> specs = {int_spec(), flt, src, col, choice};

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
        user.values["unknown"] = std::int64_t{1};
        const Inputs r = resolve_inputs(user, specs);
        EXPECT_EQ(r.values.at(c.key), c.want) << c.key;
        EXPECT_EQ(r.values.count("unknown"), 0u);
        EXPECT_EQ(r.values.size(), specs.size());
    }
    Inputs nan_user;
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
    EXPECT_EQ(study_input_count(in, "missing"), 1);
    EXPECT_EQ(study_input_count(in, "zero"), 1);
    EXPECT_EQ(study_input_count(in, "neg"), 1);
    EXPECT_EQ(study_input_int(in, "f"), 14);
    EXPECT_EQ(study_input_float(in, "neg"), -5.0);
    EXPECT_EQ(study_input_text(in, "f"), "");
    EXPECT_EQ(study_input_text(in, "t"), "abc");
    EXPECT_EQ(study_input_color(in, "c1", 1), 0x2962FFFFu);
    EXPECT_EQ(study_input_color(in, "c2", 1), 1u);
    EXPECT_EQ(study_input_color(in, "c3", 1), 0x2962FF4Du);
    EXPECT_EQ(study_input_color(in, "zero", 7), 7u);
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
    only_color.values["color"] = std::string("#FF9800FF");
    EXPECT_EQ(study_inputs_text(vap->inputs, only_color), "");

    InputSpec f;
    f.kind = InputKind::Float;
    f.key = "x";
    Inputs in;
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
    EXPECT_EQ(plot_offset(ichimoku->plots, 3, Inputs{}), -1);
}

TEST(StudyInstances, EmptyStudyLeavesEverythingReset) {
    EmptyStudy e;
    StepOutputs out;
    out.resize(1, 0);
    const Bar bar{};
    e.step(BarCtx{0, 1, bar}, out);
    EXPECT_TRUE(std::isnan(out.values[0]));
    std::optional<DrawingOutput> d = DrawingOutput{};
    e.emit_drawings(d);
    EXPECT_FALSE(d.has_value());
    EXPECT_EQ(e.as_any(), nullptr);
}

}  // namespace
