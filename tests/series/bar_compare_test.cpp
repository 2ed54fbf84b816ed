// The same-bar rule: a table of the fields on which comparisons disagree, and
// generated bar pairs judged by a comparison of the bytes.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include "series/bar_compare.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace orv::series {
namespace same_bar_cases {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kTiny = std::numeric_limits<double>::denorm_min();
// A NaN with other payload bits, as another feed's parser may make one.
const double kOtherNaN = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'0001});
const double kSignedNaN = std::bit_cast<double>(std::uint64_t{0xFFF8'0000'0000'0000});

// The model: a field is the same when its eight bytes are, or when both sets
// of bytes spell a NaN (every exponent bit set, some fraction bit set).
bool bytes_spell_nan(double x) {
    std::array<unsigned char, 8> b{};
    std::memcpy(b.data(), &x, 8);
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[std::size_t(i)];  // little-endian, as the machine is
    return ((u >> 52) & 0x7FF) == 0x7FF && (u & ((std::uint64_t{1} << 52) - 1)) != 0;
}

bool model_same_field(double a, double b) {
    if (bytes_spell_nan(a) || bytes_spell_nan(b)) return bytes_spell_nan(a) && bytes_spell_nan(b);
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

bool model_same_bar(const Bar& a, const Bar& b) {
    return std::memcmp(&a.time, &b.time, sizeof a.time) == 0 && model_same_field(a.open, b.open) &&
           model_same_field(a.high, b.high) && model_same_field(a.low, b.low) && model_same_field(a.close, b.close) &&
           model_same_field(a.volume, b.volume);
}

TEST(SameBar, FieldsOnWhichComparisonsDisagree) {
    struct Case {
        double held, sent;
        bool same;
    };
    const Case cases[] = {
        {0.0, 0.0, true},         {0.0, -0.0, false},
        {-0.0, 0.0, false},       {-0.0, -0.0, true},
        {kNaN, kNaN, true},       {kNaN, kOtherNaN, true},
        {kNaN, kSignedNaN, true}, {kNaN, 0.0, false},
        {0.0, kNaN, false},       {kInf, kInf, true},
        {kInf, -kInf, false},     {kTiny, 0.0, false},
        {kTiny, -kTiny, false},   {1.0, std::nextafter(1.0, 2.0), false},
        {100.5, 100.5, true},
    };
    for (const Case& c : cases) {
        // Each field of the bar in turn, so none is left out of the rule.
        for (double Bar::*f : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume}) {
            Bar held{60'000, 1, 2, 0.5, 1.5, 10};
            Bar sent = held;
            held.*f = c.held;
            sent.*f = c.sent;
            EXPECT_EQ(same_bar(held, sent), c.same) << c.held << " then " << c.sent;
            EXPECT_EQ(same_bars(std::vector<Bar>{held}, std::vector<Bar>{sent}), c.same);
            EXPECT_EQ(same_bars_prefix(std::vector<Bar>{held, held}, std::vector<Bar>{sent, held}), c.same ? 2u : 0u)
                << c.held << " then " << c.sent;
        }
    }
    EXPECT_FALSE(same_bar(Bar{60'000, 1, 1, 1, 1, 1}, Bar{120'000, 1, 1, 1, 1, 1}));
}

// Long series, so the block-at-a-time pass is crossed: a NaN of other bytes
// inside a block is the same bar, a -0 for a 0 past a block's end is not.
TEST(SameBar, APrefixAcrossBlocks) {
    struct Case {
        std::size_t at;
        double held, sent;
        std::size_t want;
    };
    const Case cases[] = {{0, kNaN, kOtherNaN, 1000}, {300, kNaN, kOtherNaN, 1000}, {255, 0.0, -0.0, 255},
                          {256, 0.0, -0.0, 256},      {511, 0.0, -0.0, 511},        {999, 0.0, -0.0, 999},
                          {700, 0.0, 0.0, 1000}};
    for (const Case& c : cases) {
        std::vector<Bar> held(1000);
        for (std::size_t i = 0; i < held.size(); ++i)
            held[i] = Bar{std::int64_t(i) * 60'000, double(i), double(i), double(i), double(i), i % 3 ? 0.0 : kNaN};
        held[c.at].volume = c.held;
        std::vector<Bar> sent = held;
        sent[c.at].volume = c.sent;
        EXPECT_EQ(same_bars_prefix(held, sent), c.want) << c.at;
        sent.resize(c.at);
        EXPECT_EQ(same_bars_prefix(held, sent), c.at) << "a shorter series";
    }
}

rc::Gen<double> field() {
    return rc::gen::weightedOneOf<double>(
        {{3, rc::gen::element(0.0, -0.0, 1.0, -1.0, 100.5, kNaN, kOtherNaN, kSignedNaN, kInf, -kInf, kTiny, -kTiny)},
         {1, rc::gen::arbitrary<double>()}});
}

rc::Gen<Bar> bar() {
    return rc::gen::apply(
        [](std::int64_t t, double o, double h, double l, double c, double v) { return Bar{t, o, h, l, c, v}; },
        rc::gen::element<std::int64_t>(0, 60'000, -60'000), field(), field(), field(), field(), field());
}

// A bar and another made from it by changing some fields to values near the
// old one (its sign turned, another NaN) as often as to any other value.
Bar changed(Bar b) {
    for (double Bar::*f : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume})
        if (*rc::gen::weightedElement<int>({{3, 0}, {1, 1}})) {
            const double x = b.*f;
            // A NaN turns into another NaN as often as into anything else.
            b.*f = std::isnan(x) ? *rc::gen::element(kNaN, kOtherNaN, kSignedNaN, -x, 0.0)
                                 : *rc::gen::oneOf(rc::gen::just(-x), rc::gen::just(kOtherNaN), field());
        }
    if (*rc::gen::weightedElement<int>({{10, 0}, {1, 1}})) b.time += 60'000;
    return b;
}

// The bar with each NaN field sent as a NaN of other bytes.
Bar other_nans(Bar b) {
    for (double Bar::*f : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume})
        if (std::isnan(b.*f)) b.*f = *rc::gen::element(kNaN, kOtherNaN, kSignedNaN);
    return b;
}

RC_GTEST_PROP(SameBar, ABarIsTheSameExactlyWhenItsBytesAreButForNaNs, ()) {
    const Bar held = *bar();
    const Bar sent = changed(held);
    RC_ASSERT(same_bar(held, sent) == model_same_bar(held, sent));
    RC_ASSERT(same_bar(sent, held) == model_same_bar(held, sent));
    RC_ASSERT(same_bar(held, held));
}

RC_GTEST_PROP(SameBar, APrefixEndsAtTheFirstBarTheModelTellsApart, ()) {
    // Repeated, so that series longer than a block are among the cases.
    const auto count = *rc::gen::inRange<std::size_t>(1, 60);
    const auto base = *rc::gen::container<std::vector<Bar>>(count, bar());
    const int copies = *rc::gen::inRange(1, 12);
    std::vector<Bar> held;
    for (int k = 0; k < copies; ++k) held.insert(held.end(), base.begin(), base.end());
    std::vector<Bar> sent;
    for (const Bar& b : held) {
        const int kind = *rc::gen::weightedElement<int>({{6, 0}, {1, 1}, {1, 2}});
        sent.push_back(kind == 1 ? changed(b) : kind == 2 ? other_nans(b) : b);
    }
    sent.resize(*rc::gen::inRange<std::size_t>(0, held.size() + 1));
    std::size_t want = 0;
    while (want < sent.size() && model_same_bar(held[want], sent[want])) ++want;
    RC_ASSERT(same_bars_prefix(held, sent) == want);
    RC_ASSERT(same_bars(held, sent) == (want == held.size() && sent.size() == held.size()));
}

}  // namespace same_bar_cases
}  // namespace orv::series
