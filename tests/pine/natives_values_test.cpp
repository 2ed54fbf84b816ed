// Core, math, text and ordering built-ins over plain values.
#include <gtest/gtest.h>

#include "tests/pine/value_makers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/markets.hpp"
#include "pine/builtin_table.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/core.hpp"
#include "pine/natives/math.hpp"
#include "pine/natives/order.hpp"
#include "pine/natives/str.hpp"

namespace orv::pine {
namespace {

// Same kind and same content (NaN equals NaN).
::testing::AssertionResult same(const Value& a, const Value& b) {
    // The kind is compared first, so an integer 3 and a float 3.0 differ here. The tables rely on
    // that to pin the kind of a result as well as its number.
    if (a.tag != b.tag) return ::testing::AssertionFailure() << "kinds " << int(a.tag) << " vs " << int(b.tag);
    switch (a.tag) {
        case ValueTag::Na: return ::testing::AssertionSuccess();
        case ValueTag::Bool:
            if (a.flag == b.flag) return ::testing::AssertionSuccess();
            break;
        case ValueTag::Int:
            if (a.i == b.i) return ::testing::AssertionSuccess();
            break;
        case ValueTag::Float:
            // The plain comparison takes 0.0 and -0.0 as equal; tests that care about the sign of
            // zero compare bits or use compare_values.
            if (a.f == b.f || (std::isnan(a.f) && std::isnan(b.f))) return ::testing::AssertionSuccess();
            break;
        case ValueTag::Color:
            if (a.small == b.small) return ::testing::AssertionSuccess();
            break;
        case ValueTag::String:
            if (a.text() == b.text()) return ::testing::AssertionSuccess();
            break;
        // Kinds not listed above are matched by their tag alone, so this helper says nothing about
        // their contents.
        default: return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "values differ: " << a.i << "/" << a.f << "/" << a.text() << " vs " << b.i
                                         << "/" << b.f << "/" << b.text();
}

TEST(PineArgs, LengthRule) {
    struct Case {
        Value v;
        std::optional<std::int64_t> length;
        const char* error;
    };
    // A number is cut towards zero before it is checked, so 0.5 fails as 0 and -3.7 is reported as
    // -3. A NaN or a text counts as na and gets the other message.
    const Case cases[] = {
        {F(14.7), 14, ""},
        {B(true), 1, ""},
        {I(5), 5, ""},
        {I(0), std::nullopt, "The length must be greater than 0 (got 0)."},
        {F(-3.7), std::nullopt, "The length must be greater than 0 (got -3)."},
        {F(0.5), std::nullopt, "The length must be greater than 0 (got 0)."},
        {NA, std::nullopt, "The length is na."},
        {F(kNaN), std::nullopt, "The length is na."},
        {S("3"), std::nullopt, "The length is na."},
    };
    for (const auto& c : cases) {
        auto r = arg_length(c.v);
        if (c.length) {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, *c.length);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
        }
    }
    // A finite float too large for an integer is held at the maximum, while an infinite one counts
    // as missing and gives the fallback. The repeat counts further down follow the same split.
    EXPECT_EQ(arg_int_or(F(1e300), 7), INT64_MAX);
    EXPECT_EQ(arg_int_or(F(INFINITY), 7), 7);
    EXPECT_EQ(state_key({}), 0xcbf29ce484222325ull);
    // The keys differ although just the last of four parameters does, so the hash has to take in
    // every position.
    EXPECT_NE(state_key({9, 0.85, 6, 0}), state_key({9, 0.85, 6, 1}));
}

TEST(PineCore, NzCastsAndErrors) {
    struct Case {
        Value got, want;
    };
    Value held;
    // nz takes its replacement by pointer, so these values need names and must live as long as the
    // calls in the table.
    const Value kX = S("x"), kSeven = I(7), kNaNValue = F(kNaN);
    // A null pointer means that no replacement was given, and the default then follows the kind of
    // the input: integer 0 for na, 0.0 for a float NaN. A pointer to na is a real replacement and
    // gives na back. The casts don't parse text: "1" becomes na as an integer and NaN as a float.
    // Floats are cut towards zero, so -2.9 becomes -2, and 1e300 is held at the largest integer.
    const Case cases[] = {
        {nz(NA, nullptr), I(0)},
        {nz(F(kNaN), nullptr), F(0.0)},
        {nz(NA, &NA), NA},
        {nz(F(kNaN), &NA), NA},
        {nz(NA, &kX), S("x")},
        {nz(I(5), &kSeven), I(5)},
        {nz(F(kNaN), &kNaNValue), F(kNaN)},
        {cast_int(F(2.9)), I(2)},
        {cast_int(F(-2.9)), I(-2)},
        {cast_int(F(1e300)), I(INT64_MAX)},
        {cast_int(NA), NA},
        {cast_int(S("1")), NA},
        {cast_int(B(true)), I(1)},
        {cast_bool(NA), B(false)},
        {cast_bool(S("")), B(true)},
        {cast_bool(F(kNaN)), B(false)},
        {cast_bool(I(-2)), B(true)},
        {cast_float(S("1")), F(kNaN)},
        {cast_float(NA), NA},
        {cast_float(I(3)), F(3.0)},
        {cast_string(NA), S("NaN")},
        {cast_string(B(false)), S("false")},
        {cast_string(I(-12)), S("-12")},
        {cast_string(Value::color(0x11223344u)), S("#11223344")},
    };
    for (const auto& c : cases) EXPECT_TRUE(same(c.got, c.want));
    EXPECT_EQ(runtime_error(S("")).message, "");
    // A message that isn't text is not converted; the fixed wording takes its place.
    EXPECT_EQ(runtime_error(I(5)).message, "Error.");
    EXPECT_EQ(runtime_error(S("stop")).message, "stop");
    // The "alert.freq_" prefix is dropped, na falls back to once per bar, and a text without the
    // prefix passes through unchanged.
    EXPECT_EQ(alert_frequency(S("alert.freq_all")), "all");
    EXPECT_EQ(alert_frequency(NA), "once_per_bar");
    EXPECT_EQ(alert_frequency(S("custom")), "custom");
}

TEST(PineCore, FixnanHoldsTheLastValidValue) {
    // The caller owns the memory of fixnan and passes it to each call. It starts out absent, so
    // leading gaps give na, even where the input was a float NaN.
    Value held = Value::absent();
    const Value inputs[] = {NA, F(kNaN), F(1.5), NA, F(kNaN), F(2.5), S("a"), NA};
    // Any valid value replaces the one held, whatever its kind: after 2.5 the text "a" is kept and
    // fills the last gap.
    const Value wants[] = {NA, NA, F(1.5), F(1.5), F(1.5), F(2.5), S("a"), S("a")};
    for (std::size_t i = 0; i < std::size(inputs); ++i) EXPECT_TRUE(same(fixnan(held, inputs[i]), wants[i])) << i;
}

TEST(PineMath, Members) {
    auto un = [](const char* name, const Value& v) { return math_unary(name)(v); };
    struct Case {
        // Integer and float results are told apart: rounding without a precision gives an integer,
        // with one it gives a float, and a single float among the arguments makes the result of
        // math_max a float.
        Value got, want;
    };
    // Rounding is floor(x + 0.5), so halves go up: 2.5 gives 3 but -2.5 gives -2. A missing input
    // gives na, while a calculation without an answer, such as the root of -1, gives a float NaN.
    // Infinity rounds to the largest integer, yet its ceiling is na. A negative precision works
    // left of the point: 1234.5 at -2 becomes 1200.
    const Case cases[] = {
        {math_round(F(2.5), NA), I(3)},
        {math_round(F(-2.5), NA), I(-2)},
        {math_round(F(1.005), I(2)), F(std::floor(1.005 * 100 + 0.5) / 100)},
        {math_round(F(1234.5), I(-2)), F(1200.0)},
        {math_round(NA, NA), NA},
        {math_round(F(INFINITY), NA), I(INT64_MAX)},
        {un("math.abs", I(-3)), I(3)},
        {un("math.abs", B(true)), F(1.0)},
        {un("math.abs", S("x")), NA},
        {un("math.ceil", F(1.2)), I(2)},
        {un("math.floor", F(-1.2)), I(-2)},
        {un("math.ceil", F(INFINITY)), NA},
        {un("math.sqrt", F(-1)), F(kNaN)},
        {un("math.sign", F(-0.5)), F(-1.0)},
        {un("math.sign", I(0)), F(0.0)},
        {un("math.todegrees", F(1.0)), F(57.29577951308232)},
        {un("math.log", F(kNaN)), NA},
        {math_pow(NA, I(2)), NA},
        {math_pow(I(2), I(10)), F(1024.0)},
        {math_max(std::vector<Value>{I(1), I(2), I(3)}), I(3)},
        {math_max(std::vector<Value>{I(1), F(2.5), I(3)}), F(3.0)},
        {math_max(std::vector<Value>{I(1), NA}), NA},
        {math_max(std::vector<Value>{}), NA},
        {math_min(std::vector<Value>{S("a"), I(1)}), F(kNaN)},
        {math_min(std::vector<Value>{F(2), I(-1)}), F(-1.0)},
        {math_avg(std::vector<Value>{I(1), I(2)}), F(1.5)},
        {math_avg(std::vector<Value>{I(1), F(kNaN)}), NA},
        {math_round_to_mintick(F(1.234), 0.01), F(std::floor(1.234 / 0.01 + 0.5) * 0.01)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(same(cases[i].got, cases[i].want)) << i;
    // Names that aren't unary functions give a null pointer. The lambda above calls the result
    // directly, so it may be used with known names only.
    EXPECT_EQ(math_unary("math.sum"), nullptr);
}

TEST(PineMath, RollingSum) {
    std::optional<MathSumState> st;
    // With a length of 3 the first two calls lack values and give NaN, then come 1 + 2 + 3 = 6 and
    // 2 + 3 + 4 = 9.
    const double inputs[] = {1, 2, 3, 4};
    const double wants[] = {kNaN, kNaN, 6, 9};
    for (int i = 0; i < 4; ++i) {
        auto r = math_sum(st, F(inputs[i]), I(3));
        ASSERT_TRUE(r);
        EXPECT_TRUE(same(*r, F(wants[i]))) << i;
    }
    // A failing length leaves the window as it was.
    EXPECT_FALSE(math_sum(st, F(5), I(0)));
    // The sum is 3 + 4 + 5 = 12. Had the failed call stored its 5, the window would hold 4, 5, 5
    // and give 14.
    EXPECT_TRUE(same(*math_sum(st, F(5), I(3)), F(12)));
    // A new length sums the newest values kept (4, 5, 5).
    EXPECT_TRUE(same(*math_sum(st, F(5), I(2)), F(10)));
}

// A square is what pow gives, bit for bit: over every binade a script's
// numbers reach (a product rounded near a half unit is where the two
// differ, about one square in a thousand), at powers of two, their
// neighbours and the edges of the range.
TEST(PineMath, SquaresAreTheValuesPowGives) {
    // Comparing the bit patterns shows an error in the last place and tells -0.0 from 0.0, which
    // == doesn't.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = {0.0,    -0.0,  1.0,    -1.0, 2.0,   0.5, kNaN, kInf, -kInf, 1e-320, 0x1p-64,
                              0x1p64, 1e200, 1e-200, 1e19, 1e-19, 3.0, 0.1,  -0.1, 1e154, 1e-154};
    // At each power of two the spacing of doubles changes, so its neighbours on both sides are
    // added, along with its root, whose square lands next to the power.
    for (int e = -72; e <= 72; e += 3) {
        const double p2 = std::ldexp(1.0, e);
        xs.insert(xs.end(), {p2, std::nextafter(p2, 0.0), std::nextafter(p2, kInf), std::sqrt(p2)});
    }
    // Subnormals and the largest doubles, whose squares leave the range.
    xs.insert(xs.end(), {std::numeric_limits<double>::denorm_min(), -1e-310, std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()});
    // The mantissas whose squares lie nearest below 2^105 and 2^106 (the
    // products nearest a power of two that isn't exact), and the next up.
    for (double m : {6369051672525772.0, 6369051672525773.0, 9007199254740991.0})
        for (int e : {-60, -52, 0, 40}) xs.insert(xs.end(), {std::ldexp(m, e - 52), -std::ldexp(m, e - 52)});
    // Ties: an odd a times 2^-26 at or above sqrt(2) squares to a product of
    // [2, 4) exactly half a unit from two doubles.
    for (std::int64_t a = 94'906'267; a < 94'906'267 + 2'000; a += 2)
        for (int e : {-60, 0, 60}) xs.push_back(std::ldexp(double(a), e - 26));
    // The fixed seed makes each run test the same two million numbers. It must not be zero, since
    // the shift and xor steps would then give zero for ever.
    std::uint64_t s = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2'000'000; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // A mantissa in [1, 2) at an exponent from 2^-70 to 2^70, either sign.
        const double m = 1.0 + double(s >> 12) * 0x1p-52;
        // One draw supplies all parts: the top 52 bits make the mantissa, the lowest bit the sign,
        // and the bits above it an exponent from -70 to 70.
        xs.push_back(std::ldexp((s & 1) ? -m : m, int((s >> 1) % 141) - 70));
    }
    int near_half = 0, ties = 0;
    // libm's pow, which the compiler would make a product where it sees the 2.
    volatile double two = 2.0;
    for (double x : xs) {
        const double want = std::pow(x, double(two));
        const double got = pow_of(x, 2.0);
        // For NaN it is enough that both sides are NaN, because the sign and payload bits of a NaN
        // may vary. Everything else has to agree to the last bit.
        ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : bits(got) == bits(want)) << x;
        // Counts the inputs where a plain product would have been wrong.
        near_half += std::isfinite(x) && want != x * x;
        // The fused operation rounds once, so subtracting the rounded product leaves its exact
        // rounding error. That error is then compared with half a unit in the last place of the
        // product.
        ties += std::isfinite(x) && std::fma(x, x, -x * x) != 0 &&
                std::fabs(std::fma(x, x, -x * x)) == std::ldexp(0.5, std::ilogb(x * x) - 52);
    }
    // The two counts guard the sample itself: if a change to the inputs lost the hard cases, the
    // loop could pass without testing them.
    EXPECT_GE(ties, 3'000);
    // The sample reaches the squares where the product isn't pow's value.
    EXPECT_GT(near_half, 100);
    // Exponents other than 2 have to match std::pow as they are. The negative base with 0.5 and
    // 2.5 covers the NaN results.
    for (double y : {3.0, 0.5, -2.0, 2.5, 1.0})
        for (double x : {0.1, 7.0, -3.0, 1e-300}) EXPECT_EQ(bits(pow_of(x, y)), bits(std::pow(x, y))) << x << ' ' << y;
}

// Squares whose product pow rounds the other way, in four stretches of
// binades: in each, the two of 400 million whose products drop farthest from
// half a unit (0.4915 to 0.5087 of one), which a band too narrow would make
// the product.
TEST(PineMath, SquaresPowRoundsOtherwise) {
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    volatile double two = 2.0;
    for (double x : {0x1.f9dcfe62eef6fp-39, 0x1.4c6a35dddf13ep-47, 0x1.6985826e50407p-8, 0x1.f86c17c6f0313p-3,
                     0x1.f9f1bc8a33fffp+17, 0x1.f5b7d38ff7729p+26, 0x1.fe19723b3b6eap+41, 0x1.62cc23582859ep+57}) {
        const double want = std::pow(x, double(two));
        // Checks the inputs before the code under test: if this pow gave the same value as the
        // product, the comparison below would prove nothing.
        ASSERT_NE(bits(want), bits(x * x)) << x;
        EXPECT_EQ(bits(pow_of(x, 2.0)), bits(want)) << x;
        // The sign of the base mustn't affect the choice between product and pow.
        EXPECT_EQ(bits(pow_of(-x, 2.0)), bits(want)) << x;
    }
}

TEST(PineMath, RandomSequences) {
    // Each generator state starts at zero and is advanced by the call it is passed to, so separate
    // variables give independent sequences.
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    for (int i = 0; i < 20; ++i) {
        const double x = math_random(a, NA, NA, I(42), 0).f;
        // The last argument differs from the call above, 99 against 0, and the numbers still
        // agree: once a seed is given, that argument has no influence.
        const double y = math_random(b, NA, NA, I(42), 99).f;
        EXPECT_EQ(x, y);
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        // Equal bounds leave a range without width, and the result is the bound itself.
        EXPECT_EQ(math_random(c, I(5), I(5), NA, 7).f, 5.0);
    }
    std::uint64_t s2 = 0, s3 = 0;
    // Seeds 2 and 3 are expected to give the same first number, so a different seed doesn't
    // promise a different sequence.
    EXPECT_EQ(math_random(s2, NA, NA, I(2), 0).f, math_random(s3, NA, NA, I(3), 0).f);
    const double r = math_random(d, I(10), I(20), NA, 1).f;
    EXPECT_GE(r, 10.0);
    EXPECT_LT(r, 20.0);
}

TEST(PineStr, Members) {
    struct Case {
        Value got, want;
    };
    // Takes the result without a check, which holds only for counts within the size limit.
    auto rep = [](const Value& s, const Value& n, const Value& sep) { return *str_repeat(s, n, sep); };
    // Lengths and positions count characters, not bytes: é takes two bytes in UTF-8, yet "c" in
    // "héc" is at 2. The occurrence given to str_replace counts from 0, a negative one acts as 0,
    // and one past the last match changes nothing. Replacing all goes left to right without
    // overlap, so "aaa" becomes "ba". Substring bounds are held to the text. A number must fill
    // the whole text apart from outer spaces, so "12abc" and "0x10" give na.
    const Case cases[] = {
        {str_length(S("héllo")), I(5)},
        {str_length(NA), NA},
        {str_pos(S("abcabc"), S("c")), I(2)},
        {str_pos(S("héc"), S("c")), I(2)},
        {str_pos(S("abc"), S("x")), NA},
        {str_pos(S("abc"), S("")), I(0)},
        {str_pos(S("abc"), NA), NA},
        {str_contains(S("abc"), S("")), B(true)},
        {str_contains(S("abc"), NA), B(false)},
        {str_startswith(S("abc"), S("ab")), B(true)},
        {str_endswith(S("abc"), S("bc")), B(true)},
        {str_endswith(NA, S("")), B(true)},
        {str_replace(S("a-b-c"), S("-"), S("+"), I(1)), S("a-b+c")},
        {str_replace(S("a-b-c"), S("-"), S("+"), I(-1)), S("a+b-c")},
        {str_replace(S("a-b-c"), S("-"), S("+"), I(5)), S("a-b-c")},
        {str_replace(S("a-b-c"), S(""), S("+"), I(0)), S("a-b-c")},
        {str_replace_all(S("aaa"), S("aa"), S("b")), S("ba")},
        {str_replace_all(S("a.b.c"), S("."), NA), S("abc")},
        {str_substring(S("hello"), I(1), I(3)), S("el")},
        {str_substring(S("hello"), I(-5), NA), S("hello")},
        {str_substring(S("hello"), I(1), I(99)), S("ello")},
        {str_substring(S("hello"), I(3), I(1)), S("")},
        {str_substring(S("héllo"), F(1.9), NA), S("éllo")},
        {str_tonumber(S(" 12.5 ")), F(12.5)},
        {str_tonumber(S("1e3")), F(1000.0)},
        {str_tonumber(S("12abc")), NA},
        {str_tonumber(S("0x10")), NA},
        {str_tonumber(S("-Infinity")), F(-INFINITY)},
        {str_tonumber(S(".5")), F(0.5)},
        {str_tonumber(I(3)), NA},
        {str_upper(S("straße")), S("STRASSE")},
        {str_lower(S("ÀB")), S("àb")},
        {str_trim(S("\u00a0 x \n")), S("x")},
        {str_upper(I(1)), S("")},
        {rep(S("ab"), I(3), S(",")), S("ab,ab,ab")},
        {rep(S("ab"), I(0), S(",")), S("")},
        {rep(S("ab"), I(-2), S(",")), S("")},
        {str_tostring(F(1.23456), S("#.##"), 0.01), S("1.23")},
        {str_tostring(B(true), S("#.##"), 0.01), S("true")},
        {str_tostring(F(3.14159), S("format.mintick"), 0.001), S("3.142")},
        {str_format(std::vector<Value>{S("{0} and {1}"), I(1), S("a")}, 0.01), S("1 and a")},
        {str_format(std::vector<Value>{I(5), I(1)}, 0.01), S("")},
        {str_format_time(NA, NA, NA, TimeZone::utc()), NA},
        {str_format_time(I(1'705'330'800'000), NA, NA, TimeZone::named(core::find_zone("America/New_York"))),
         S("2024-01-15T10:00:00-0500")},
        {str_format_time(I(1'705'330'800'000), S("HH:mm"), S("UTC+1"), TimeZone::utc()), S("16:00")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(same(cases[i].got, cases[i].want)) << i;
    EXPECT_TRUE(str_repeat(S("0123456789"), I(100'000), NA));
    // Eleven bytes times 100,000 is 1.1 million. The ten-byte text above reaches exactly a
    // million, which is still allowed.
    auto big = str_repeat(S("0123456789a"), I(100'000), NA);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message, "str.repeat would make a string over a million characters.");
    EXPECT_FALSE(str_repeat(S("abcdefghi"), F(1e300), S(",,")));
}

// A count that would pass the limit fails with the limit's words whatever the
// count, and every count within it gives all its copies.
TEST(PineStr, RepeatFailsPastTheLimitWhateverTheCount) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        Value source, count, separator;
        // Sizes are in bytes, unlike the character counts of str_length.
        std::optional<std::size_t> bytes;  // none: the length error
    };
    // Separators count towards the limit and stand just between copies: 333,334 times two bytes
    // plus 333,333 commas is 1,000,001, one too many. A count of 1e300 is held at the largest
    // integer and fails, while an infinite one counts as missing and makes no copies.
    const Case cases[] = {
        {"ten bytes, far too many times", S("abcdefghij"), I(400'000'000), NA, std::nullopt},
        {"ten bytes, one copy too many", S("abcdefghij"), I(100'001), NA, std::nullopt},
        {"ten bytes up to the limit", S("abcdefghij"), I(100'000), NA, 1'000'000},
        {"one byte, more copies than 100,000", S("a"), I(200'000), NA, 200'000},
        {"one byte up to the limit", S("a"), I(1'000'000), NA, 1'000'000},
        {"one byte past the limit", S("a"), I(1'000'001), NA, std::nullopt},
        {"the largest count", S("a"), I(kMost), NA, std::nullopt},
        {"a float count past every integer", S("abcdefghi"), F(1e300), S(",,"), std::nullopt},
        {"an infinite count", S("a"), F(INFINITY), NA, 0},
        {"a separator that takes it past", S("ab"), I(333'334), S(","), std::nullopt},
        {"a separator alone", S(""), I(1'000'000), S(","), 999'999},
        {"nothing, the largest count", S(""), I(kMost), S(""), 0},
        {"nothing, a float count", S(""), F(1e300), NA, 0},
        {"a negative count", S("abc"), I(-5), NA, 0},
        {"na", S("abc"), NA, NA, 0},
        {"true", S("abc"), B(true), NA, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = str_repeat(c.source, c.count, c.separator);
        if (!c.bytes) {
            EXPECT_EQ(made ? std::string("a text") : made.error().message,
                      "str.repeat would make a string over a million characters.");
        } else {
            // The largest size can't equal an expected one, so an unexpected error fails here and
            // its message is printed.
            EXPECT_EQ(made ? made->text().size() : std::size_t(-1), *c.bytes) << (made ? "" : made.error().message);
        }
    }
}

TEST(PineOrder, CompareAndSortIndices) {
    // Sorts positions and leaves the values where they are. The index list has to be filled with 0
    // to n - 1 first, since the sort just reorders what it finds there.
    auto order = [](std::vector<Value> values, bool desc) {
        std::vector<std::uint64_t> idx(values.size());
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
        sort_indices_by_value(idx, values, desc);
        return idx;
    };
    using V = std::vector<std::uint64_t>;
    // na ranks above every number, so it comes last in ascending order and first in descending
    // order.
    EXPECT_EQ(order({I(3), NA, I(1), I(2)}, false), (V{2, 3, 0, 1}));
    EXPECT_EQ(order({I(3), NA, I(1), I(2)}, true), (V{1, 0, 3, 2}));
    // Equal values keep their original order in both directions: the two fives stay 0, 2 when
    // descending. Reversing the ascending result would give 2, 0 instead.
    EXPECT_EQ(order({I(5), I(1), I(5), I(0)}, false), (V{3, 1, 0, 2}));
    EXPECT_EQ(order({I(5), I(1), I(5), I(0)}, true), (V{0, 2, 1, 3}));
    // Texts compare by character code, so "B" comes before "a", and a prefix comes before the
    // longer text.
    EXPECT_EQ(order({S("a"), S("B"), S("ab")}, false), (V{1, 0, 2}));
    EXPECT_EQ(order({S("x"), I(2), I(1)}, false), (V{2, 1, 0}));
    // Numbers rank before colors, and colors tie with each other: 1 and 0 stay in the order they
    // were given.
    EXPECT_EQ(order({Value::color(1), I(1), Value::color(0)}, false), (V{1, 0, 2}));
    // The order is finer than ==, which calls the two zeros equal, but it ignores the kind: 2
    // equals 2.0 and true equals 1.
    EXPECT_TRUE(compare_values(F(-0.0), F(0.0)) < 0);
    EXPECT_TRUE(compare_values(I(2), F(2.0)) == 0);
    EXPECT_TRUE(compare_values(B(true), I(1)) == 0);
    EXPECT_TRUE(compare_values(NA, F(kNaN)) == 0);
    // Only an integer can ask for descending order; the same number as a float doesn't.
    EXPECT_TRUE(is_descending_order(I(-1)));
    EXPECT_FALSE(is_descending_order(F(-1.0)));
}

}  // namespace
}  // namespace orv::pine

#include "pine/natives/color.hpp"

namespace orv::pine {
namespace {

TEST(PineColor, TransparencyAndGradients) {
    // Transparency runs from 0 to 100 and is held to that range. 50 leaves half of 255, and 127.5
    // rounds up to 128. NaN gives a fully transparent color.
    EXPECT_EQ(alpha_of_transparency(50), 128);
    EXPECT_EQ(alpha_of_transparency(150), 0);
    EXPECT_EQ(alpha_of_transparency(-20), 255);
    EXPECT_EQ(alpha_of_transparency(std::nan("")), 0);
    EXPECT_EQ(transparency_of_alpha(128), 50);
    EXPECT_EQ(transparency_of_alpha(0), 100);
    // Alpha has finer steps than whole percentages, so a round trip returns the same number: 30
    // gives about 178.5, and both 178 and 179 lead back to 30.
    EXPECT_EQ(transparency_of_alpha(alpha_of_transparency(30)), 30);
    // Colors are packed as red, green, blue, alpha from the highest byte down, so this is an
    // opaque black and a fully transparent white.
    const Value black = Value::color(0x000000FFu), white = Value::color(0xFFFFFF00u);
    struct Case {
        double v, lo, hi;
        std::uint32_t want;
    };
    // Values outside the range take the nearer end color, and a range without width takes the
    // first color instead of dividing by zero. The bounds may be reversed: 2.5 between 10 and 0
    // lies at 0.75, so each color channel is 191 (BF) and alpha falls to a quarter, 64 (40).
    const Case cases[] = {
        {-5, 0, 10, 0x000000FFu}, {0, 0, 10, 0x000000FFu}, {10, 0, 10, 0xFFFFFF00u},  {50, 0, 10, 0xFFFFFF00u},
        {5, 0, 10, 0x80808080u},  {5, 5, 5, 0x000000FFu},  {2.5, 10, 0, 0xBFBFBF40u},
    };
    for (const auto& c : cases) {
        Value r = color_from_gradient(Value::floating(c.v), Value::floating(c.lo), Value::floating(c.hi), black, white);
        ASSERT_EQ(r.tag, ValueTag::Color);
        EXPECT_EQ(r.small, c.want) << c.v;
    }
    EXPECT_EQ(color_from_gradient(Value::na(), Value::floating(0), Value::floating(1), black, white).tag, ValueTag::Na);
    // An end color of another kind gives na as well; an integer isn't read as a packed color.
    EXPECT_EQ(
        color_from_gradient(Value::floating(0), Value::floating(0), Value::floating(1), Value::integer(1), white).tag,
        ValueTag::Na);
}

}  // namespace
}  // namespace orv::pine
