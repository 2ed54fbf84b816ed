/*
 * Checks how input ranges turn into values, and how values combine into the trials of a search. A
 * range is either expanded into a list or wrapped in a ValueAxis, which computes a value from its
 * index and so copes with ranges too wide to list. A Combo holds one such index per input, taken
 * in grid order or drawn from a SplitMix64 state that each draw advances. The tests compare both
 * routes on counts, order and limits, and check the text shown for a value.
 */
#include "engine/lab/param_range.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::engine {
namespace {

std::vector<InputValue> ints(std::initializer_list<std::int64_t> v) { return {v.begin(), v.end()}; }
std::vector<InputValue> floats(std::initializer_list<double> v) { return {v.begin(), v.end()}; }

TEST(ParamRange, ExpandsEachKind) {
    struct Case {
        Range range;
        std::vector<InputValue> want;
    };
    // Values come out ascending even when the ends are swapped, and stop at the last one inside
    // the range: 1 to 10 by 4 ends at 9, as 13 is past it. An integer step below 1 counts as 1, a
    // float step of 0 gives just the two ends, and a NaN end leaves the other end alone. The case
    // 0.1 to 0.3 needs rounding, because adding in doubles gives 0.30000000000000004.
    const Case cases[] = {
        {IntRange{20, 5, 5}, ints({5, 10, 15, 20})},
        {IntRange{1, 10, 4}, ints({1, 5, 9})},
        {IntRange{3, 3, 0}, ints({3})},
        {IntRange{1, 3, -2}, ints({1, 2, 3})},
        {FloatRange{1.0, 2.0, 0.25}, floats({1.0, 1.25, 1.5, 1.75, 2.0})},
        {FloatRange{0.1, 0.3, 0.1}, floats({0.1, 0.2, 0.3})},
        {FloatRange{0, 10, 3}, floats({0, 3, 6, 9})},
        {FloatRange{2.5, 0.5, 0.5}, floats({0.5, 1.0, 1.5, 2.0, 2.5})},
        {FloatRange{1, 2, 0}, floats({1, 2})},
        {FloatRange{5, 5, 0}, floats({5})},
        {FloatRange{std::numeric_limits<double>::quiet_NaN(), 4, 1}, floats({4})},
        {BoolRange{}, {InputValue(false), InputValue(true)}},
        {ChoiceRange{{"a", "b"}}, {InputValue(std::string("a")), InputValue(std::string("b"))}},
        {ChoiceRange{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand_param_range(c.range), c.want) << c.range.index();
        // The count is worked out separately from the list, so the two must agree for every kind
        // of range.
        EXPECT_EQ(range_value_count(c.range), c.want.size());
    }
    // Adding 0.1 ten times in doubles ends just below 1, so the exact 1.0 shows that the error
    // doesn't build up.
    const auto eleven = expand_param_range(FloatRange{0, 1, 0.1});
    ASSERT_EQ(eleven.size(), 11u);
    EXPECT_EQ(std::get<double>(eleven.back()), 1.0);
    // This step would give a billion and one values. The list is cut at 1,000,001, so the last is
    // 1,000,000 × 1e-9 = 0.001.
    const auto fine = expand_param_range(FloatRange{0, 1, 1e-9});
    ASSERT_EQ(fine.size(), 1'000'001u);
    EXPECT_DOUBLE_EQ(std::get<double>(fine.back()), 0.001);
}

TEST(ParamRange, WideIntegerRangesAreCountedNotExpanded) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    struct Case {
        IntRange range;
        std::uint64_t count;
    };
    // The full range by 1 has 2^64 values, so its count is held at the largest 64-bit number; by 2
    // it has 2^63, which fits. From hi - 3 by 2 there are two values, as a third would be hi + 1.
    const Case cases[] = {
        {{lo, hi, 1}, std::numeric_limits<std::uint64_t>::max()},
        {{lo, hi, 2}, (std::numeric_limits<std::uint64_t>::max() / 2) + 1},
        {{0, 1'000'000'000'000, 1}, 1'000'000'000'001},
        {{hi - 3, hi, 2}, 2},
    };
    for (const Case& c : cases) {
        const ValueAxis axis(c.range);
        EXPECT_EQ(axis.size(), c.count);
        EXPECT_EQ(std::get<std::int64_t>(axis.at(0)), std::min(c.range.from, c.range.to));
        // The last value is reached without overflowing past hi.
        const auto last = std::get<std::int64_t>(axis.at(axis.size() - 1));
        EXPECT_LE(last, c.range.to);
        EXPECT_GE(last, c.range.to - std::max<std::int64_t>(c.range.step, 1));
    }
    EXPECT_EQ(expand_param_range(IntRange{lo, hi, 1}).size(), kMaxListedValues);
    const std::vector<LabParam> two{{IntRange{lo, hi, 1}, "a", "A"}, {IntRange{0, 9, 1}, "b", "B"}};
    // The product is held at the maximum too; multiplying by ten must not wrap round.
    EXPECT_EQ(count_combinations(two), std::numeric_limits<std::uint64_t>::max());
}

TEST(ParamRange, CountsCombinations) {
    const std::vector<LabParam> params{
        {IntRange{1, 20, 1}, "a", "A"}, {FloatRange{0, 1, 0.5}, "b", "B"}, {ChoiceRange{}, "c", "C"}};
    // 20 × 3 = 60: the empty choice counts as a factor of 1 and doesn't bring the product to 0.
    EXPECT_EQ(count_combinations(params), 60u);
    EXPECT_EQ(count_combinations({}), 1u);
}

TEST(ParamRange, GridOrderChangesTheFirstInputFastest) {
    const std::vector<LabParam> params{{IntRange{0, 1, 1}, "a", "A"}, {IntRange{0, 2, 1}, "b", "B"}};
    const auto axes = value_axes(params);
    // The entries are indices into the axes, not values. For k = 3 the first is 3 mod 2 = 1 and
    // the second 3 / 2 = 1.
    const Combo want[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    for (std::uint64_t k = 0; k < 6; ++k) EXPECT_EQ(grid_combo(axes, k), want[k]) << k;
}

TEST(ParamRange, RandomDrawsFollowSplitMix) {
    // SplitMix64 seeded with 0 starts 0xe220a8397b1dcdaf (the published sequence).
    std::uint64_t s = 0;
    EXPECT_EQ(splitmix_next(s), 0xe220a8397b1dcdafULL);
    // The largest draw maps to 9 and the smallest to 0, so an index stays within an axis of ten
    // values.
    EXPECT_EQ(index_below(~0ULL, 10), 9u);
    EXPECT_EQ(index_below(0, 10), 0u);

    const std::vector<LabParam> params{{IntRange{0, 1, 1}, "a", "A"}, {BoolRange{}, "b", "B"}};
    const auto axes = value_axes(params);
    TriedSet all;
    // Marks all four combinations as tried, which leaves nothing to draw.
    for (std::uint64_t k = 0; k < 4; ++k) all.insert(grid_combo(axes, k));
    std::uint64_t state = 42 ^ kGoldenGamma, expect = state;
    EXPECT_FALSE(random_untried_combo(axes, state, all));
    // The search for an untried combination gives up after 200 attempts, each using one draw per
    // input: 400 steps of the generator for two inputs.
    for (int i = 0; i < 200 * 2; ++i) splitmix_next(expect);
    EXPECT_EQ(state, expect);

    TriedSet none;
    std::uint64_t a = 7, b = 7;
    // With nothing tried yet the first draw is accepted, so it matches a plain random draw from
    // the same state.
    EXPECT_EQ(random_untried_combo(axes, a, none), random_combo(axes, b));
}

TEST(ParamRange, ValueTexts) {
    struct Case {
        InputValue v;
        const char* text;
    };
    // Floats are rounded to six decimals and lose their trailing zeros, so 10.0 reads "10". A tiny
    // negative number keeps its sign as "-0".
    const Case cases[] = {{std::int64_t{-12}, "-12"},
                          {1.5, "1.5"},
                          {10.0, "10"},
                          {0.1234567, "0.123457"},
                          {2.0, "2"},
                          {0.0000001, "0"},
                          {-0.0000001, "-0"},
                          {true, "on"},
                          {false, "off"},
                          {std::string("close"), "close"}};
    for (const Case& c : cases) EXPECT_EQ(lab_value_text(c.v), c.text);
}

}  // namespace
}  // namespace orv::engine
