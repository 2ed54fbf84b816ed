/*
 * Checks how strategy inputs become the rows of ranges that a parameter search runs over.
 * default_param_row derives one row from one input, or none where no range fits; lab_param_rows
 * keeps a setup's rows, stored under the entry's id, in line with the entry's current inputs. The
 * tests change the inputs or the stored rows between calls and look at which edits survive, so the
 * order of calls within a test matters.
 */
#include "engine/lab/param_rows.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::engine {
namespace {

series::InputSpec int_input(std::int64_t d, std::int64_t lo, std::int64_t hi) {
    series::InputSpec s;
    s.kind = series::InputKind::Int;
    s.default_value = d;
    s.int_min = lo;
    s.int_max = hi;
    s.key = "len";
    s.title = "Length";
    return s;
}

// The bounds are wide enough not to clip the small defaults used here, so a range shows the
// derivation alone. A step of 0 leaves the step to be derived; a positive one is used as given, as
// 0.5 is for the default 2.0.
series::InputSpec float_input(double d, double step = 0) {
    series::InputSpec s;
    s.kind = series::InputKind::Float;
    s.default_value = d;
    s.float_min = -1e15;
    s.float_max = 1e15;
    s.step_size = step;
    s.key = "mult";
    return s;
}

TEST(ParamRows, DefaultRows) {
    struct Case {
        series::InputSpec input;
        Range want;
    };
    // A default other than zero spans half to double its value, then is cut to the bounds: 14
    // gives 7 to 28, but 7 to 20 when the maximum is 20. For a negative default the doubled end is
    // the lower one, so -4 gives -8 to -2. Zero has no such span and gets 0 to 10, or 0 to 1 for a
    // float. Steps are written as 3 * 0.1 because that product is not the same double as 0.3.
    const Case cases[] = {
        {int_input(14, 1, 5000), IntRange{7, 28, 2}},         {int_input(1, 1, 5000), IntRange{1, 2, 1}},
        {int_input(0, -500, 500), IntRange{0, 10, 1}},        {int_input(14, 1, 20), IntRange{7, 20, 1}},
        {float_input(2.0), FloatRange{1.0, 4.0, 3 * 0.1}},    {float_input(0.0), FloatRange{0.0, 1.0, 0.1}},
        {float_input(-4.0), FloatRange{-8.0, -2.0, 6 * 0.1}}, {float_input(100.0), FloatRange{50.0, 200.0, 20.0}},
        {float_input(2.0, 0.5), FloatRange{1.0, 4.0, 0.5}},
    };
    for (const Case& c : cases) {
        const auto row = default_param_row(c.input);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->range, c.want) << c.input.key;
        EXPECT_FALSE(row->on);
        EXPECT_EQ(row->id, c.input.key);
    }
    // With the number 0 this input would give 0 to 10; text in its place gives 5 to 20, the range
    // a default of 10 would have.
    series::InputSpec text_default = int_input(0, -100, 100);
    text_default.default_value = std::string("x");
    EXPECT_EQ(default_param_row(text_default)->range, Range(IntRange{5, 20, 1}));
    series::InputSpec src;
    src.kind = series::InputKind::Source;
    EXPECT_EQ(std::get<ChoiceRange>(default_param_row(src)->range).values.size(), 8u);
    series::InputSpec colour;
    colour.kind = series::InputKind::Color;
    EXPECT_FALSE(default_param_row(colour));
    EXPECT_FALSE(default_param_row(int_input(5, 10, 1)));  // bounds reversed
    // Doubling this default, or subtracting the minimum from the maximum, does not fit in 64 bits,
    // so the test asks only that a row comes back.
    const auto huge =
        default_param_row(int_input(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()));
    ASSERT_TRUE(huge);
}

TEST(ParamRows, KeptInStepWithTheInputs) {
    series::BuiltinEntry entry;
    entry.id = "script:x";
    auto a = int_input(14, 1, 100);
    a.key = "a";
    auto b = float_input(2.0);
    b.key = "b";
    entry.inputs = {a, b};
    LabSetup setup;
    // A reference into the setup: the edits made through it below are what the next call must
    // find.
    auto& rows = lab_param_rows(setup, entry);
    ASSERT_EQ(rows.size(), 2u);
    rows[0].on = true;
    rows[0].range = IntRange{1, 3, 1};
    EXPECT_EQ(lab_param_rows(setup, entry)[0].range, Range(IntRange{1, 3, 1}));

    auto c = int_input(3, 1, 100);
    c.key = "c";
    // The new input goes in the middle, so a row matched by position would hand b's row to c. Rows
    // follow the input's key instead.
    entry.inputs = {a, c, b};
    const auto& grown = lab_param_rows(setup, entry);
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_TRUE(grown[0].on);
    EXPECT_EQ(grown[1].id, "c");
    EXPECT_FALSE(grown[1].on);

    // The key is a row's identity, so a new key gives a fresh row that is switched off, though the
    // input is otherwise the same.
    a.key = "renamed";
    entry.inputs = {a, c, b};
    const auto& renamed = lab_param_rows(setup, entry);
    ASSERT_EQ(renamed.size(), 3u);
    EXPECT_EQ(renamed[0].id, "renamed");
    EXPECT_FALSE(renamed[0].on);
}

// A stored setup (or one the agent sent) may name ranges the strategy's inputs
// refuse: a Fast length of 1 to 10^15 where the input takes 2 to 50. The rows
// come back held to each input's own bounds and options.
TEST(ParamRows, StoredRangesAreHeldToTheInputsOwnBounds) {
    series::BuiltinEntry entry;
    entry.id = "script:x";
    auto fast = int_input(10, 2, 50);
    fast.key = "fast";
    auto mult = float_input(2.0);
    mult.key = "mult";
    // Narrower than the helper's bounds, which would let the stored -1e15 to 1e15 through
    // unchanged.
    mult.float_min = 0.5;
    mult.float_max = 5.0;
    series::InputSpec mode;
    mode.kind = series::InputKind::Choice;
    mode.key = "mode";
    mode.options = {"EMA", "SMA"};
    mode.default_value = std::string("EMA");
    entry.inputs = {fast, mult, mode};
    // Both lists run in the order of entry.inputs. In the first case HMA is not an option of the
    // input, and the row returns to all the options rather than to EMA alone.
    struct Case {
        std::vector<ParamRow> stored;
        std::vector<Range> held;
    } cases[] = {
        {{{"fast", "Fast", true, IntRange{1, 1'000'000'000'000'000, 1}},
          {"mult", "Mult", true, FloatRange{-1e15, 1e15, 0.5}},
          {"mode", "Mode", true, ChoiceRange{{"EMA", "HMA"}}}},
         {IntRange{2, 50, 1}, FloatRange{0.5, 5.0, 0.5}, ChoiceRange{{"EMA", "SMA"}}}},
        // Within the bounds: kept as stored, also a choice left out.
        {{{"fast", "Fast", true, IntRange{5, 20, 5}},
          {"mult", "Mult", true, FloatRange{1.0, 2.0, 0.25}},
          {"mode", "Mode", true, ChoiceRange{{"SMA"}}}},
         {IntRange{5, 20, 5}, FloatRange{1.0, 2.0, 0.25}, ChoiceRange{{"SMA"}}}},
        // A range of another kind (the input changed type) starts again from the default.
        {{{"fast", "Fast", true, FloatRange{1.5, 9.5, 1}},
          {"mult", "Mult", true, IntRange{1, 3, 1}},
          {"mode", "Mode", true, BoolRange{}}},
         {*default_param_row(fast).transform([](const ParamRow& r) { return r.range; }),
          *default_param_row(mult).transform([](const ParamRow& r) { return r.range; }), ChoiceRange{{"EMA", "SMA"}}}},
    };
    for (const Case& c : cases) {
        LabSetup setup;
        setup.params[entry.id] = c.stored;
        const auto& rows = lab_param_rows(setup, entry);
        ASSERT_EQ(rows.size(), c.held.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].range, c.held[i]) << rows[i].id;
            // The switch survives even where the range was replaced by the default.
            EXPECT_TRUE(rows[i].on) << rows[i].id;
        }
    }
    // A renamed input among them: the kept rows are held too.
    LabSetup setup;
    // One stored row for three inputs: the other two must be added, and the stored end of 10^15
    // still comes back as 50.
    setup.params[entry.id] = {{"fast", "Fast", true, IntRange{1, 1'000'000'000'000'000, 1}}};
    const auto& rows = lab_param_rows(setup, entry);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].range, Range(IntRange{2, 50, 1}));
}

}  // namespace
}  // namespace orv::engine
