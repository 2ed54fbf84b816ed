/*
 * Checks how Pine values are stored, compared, combined and written as text. Most tests are tables
 * or lists of cases whose results are compared as text or as plain numbers, so a case is one line
 * with its expected answer. Text blocks are the shared state: copies of a value hold one block,
 * and the account that was current when the block was made carries its bytes until the last holder
 * lets go. One rapidcheck property ties the float forms in detail to binary_op for NaN operands,
 * and the last test holds the operator list and the arithmetic behind it to the same set of codes.
 */
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/fault.hpp"
#include "pine/operations.hpp"
#include "pine/value.hpp"

namespace orv::pine {
namespace {

TEST(PineValue, IsTwentyFourBytesAndSharesTexts) {
    // Fails the build, not the run, when a new field or a wider one changes the size.
    static_assert(sizeof(Value) == 24);
    Value a = Value::string("hello");
    {
        // Copying adds a holder to the same block instead of copying characters, so a and b make
        // 2, and the end of this scope brings the count back to 1.
        Value b = a;
        EXPECT_TRUE(a.same_block(b));
        EXPECT_EQ(a.share_count(), 2u);
    }
    EXPECT_EQ(a.share_count(), 1u);
    EXPECT_EQ(a.text(), "hello");
    Value inner = Value::string("in");
    // Three holders remain once the braced temporaries are gone: the variable inner, the outer
    // tuple, and the nested tuple with its own element.
    Value t = Value::make_tuple({Value::integer(1), inner, Value::make_tuple({inner}), Value::object(3)});
    EXPECT_EQ(inner.share_count(), 3u);
    // Overwriting the tuple must release its elements at every depth, the nested one included, or
    // the count would stay above 1.
    t = Value::na();
    EXPECT_EQ(inner.share_count(), 1u);
}

TEST(PineValue, TextsCountInTheAccountOfTheirMakingOnceWhileHeld) {
    // Each counted text costs this fixed part plus one byte per character.
    const std::uint64_t block = sizeof(TextBlock);
    Value outside = Value::string(std::string(1000, 'o'));  // made outside any script: not counted
    // Declared outside the scope below, so its block outlives both the scope and, later, every
    // reference to the account.
    Value kept;
    TextAccountRef account;
    {
        // Texts made while this scope lives are charged to the account; outside was made before it
        // and stays free.
        TextAccountScope scope(account.get());
        Value a = Value::string(std::string(1000, 'a'));
        EXPECT_EQ(account.bytes(), block + 1000);
        std::vector<Value> holders(50, a);  // held in many places, counted once
        EXPECT_EQ(account.bytes(), block + 1000);
        ASSERT_TRUE(kept.tag == ValueTag::Na);
        // One character here and 99 appended make 100. With the 1000 of a, that is two blocks and
        // 1100 characters, so growing in place must update the charge as well.
        kept = Value::string("k");
        EXPECT_TRUE(kept.append_in_place(std::string(99, 'k')));
        EXPECT_EQ(account.bytes(), 2 * block + 1100);
        // The join is a new text of 2000 characters, charged in full although half of them come
        // from the uncounted outside: 1100 + 2000 = 3100, in three blocks.
        Value joined = binary_op(Operator::Add, a, outside);
        EXPECT_EQ(account.bytes(), 3 * block + 3100);
    }
    // The texts nobody holds gave their room back; the kept one still counts.
    EXPECT_EQ(account.bytes(), block + 100);
    TextAccountRef copy = account;  // a copied runtime shares the account
    // Gives this variable a fresh, empty account, while copy still refers to the old one and its
    // 100 characters.
    account = TextAccountRef();
    EXPECT_EQ(account.bytes(), 0u);
    EXPECT_EQ(copy.bytes(), block + 100);
    // Must come before kept is cleared: the last reference goes while a block is still charged, so
    // the later release has to find an account that is still alive to give its bytes back to.
    copy = TextAccountRef();
    kept = Value::na();  // the block held the account alive until now
    EXPECT_EQ(outside.text().size(), 1000u);
}

// A float holding NaN counts as na just as the na value does, while zero, false, the empty text
// and object 0 are real values. Code that tests for na by falsiness would get these wrong.
TEST(PineValue, NaAndNumericView) {
    EXPECT_TRUE(is_na(Value::na()));
    EXPECT_TRUE(is_na(Value::floating(std::nan(""))));
    EXPECT_FALSE(is_na(Value::integer(0)));
    EXPECT_FALSE(is_na(Value::boolean(false)));
    EXPECT_FALSE(is_na(Value::string("")));
    EXPECT_FALSE(is_na(Value::object(0)));
    EXPECT_EQ(numeric_view(Value::boolean(true)), 1.0);
    // A color has no numeric meaning, so its view is NaN and not its packed bits.
    EXPECT_TRUE(std::isnan(numeric_view(Value::color(0xFF0000FF))));
    // 2^53 + 1 has no double of its own, so the view rounds to the even neighbour 2^53: large ints
    // lose exactness here.
    EXPECT_EQ(numeric_view(Value::integer(9007199254740993)), 9007199254740992.0);
    // Absent and na are separate states, and na must not be taken for a missing value.
    EXPECT_TRUE(Value::absent().is_absent());
    EXPECT_FALSE(Value::na().is_absent());
}

// Texts carry at most ten decimals with trailing zeros dropped, and no exponent: 1/3 gives ten
// threes, and 1e20 is written out in full. 4.9e-11 rounds to zero at the tenth decimal; its
// negative keeps the sign as "-0", while a true -0.0 gives "0".
TEST(PineValue, FloatTexts) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {1e15, "1000000000000000"},
        {0.00001, "0.00001"},
        {0.000000000049, "0"},
        {-0.000000000049, "-0"},
        {123456789.123456789, "123456789.123456791"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"},
        {1e20, "100000000000000000000"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {std::nan(""), "NaN"},
        {-42, "-42"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_to_string(c.x), c.text) << c.x;
}

// A 0 in a pattern forces a digit and a # drops an empty one, so 0.5 is ".5" under "#.##" and
// "0.5" under "0.##". Ties go to the even digit: 2.5 becomes 2 and 3.5 becomes 4. A % in the
// pattern multiplies by 100, whereas the word "percent" only appends the sign. A pattern without
// digit places, such as "abc", leaves the number's plain text.
TEST(PineValue, FormatNumberPatterns) {
    struct Case {
        double x;
        const char* pattern;
        // For volume, the unit is chosen before rounding: 999999.9 is 999.9999K, which rounds to
        // "1000K" and isn't moved up to M. Three decimals are kept, so 1234567 gives "1.235M".
        const char* text;
    } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},
        {0.1234, "#.##%", "12.34%"},
        {7, "000", "007"},
        {1234567, "0,000", "1,234,567"},
        {3, "#.##", "3"},
        {2.5, "#", "2"},
        {3.5, "#", "4"},
        {12.3456, "abc", "12.3456"},
        {12.5, "percent", "12.5%"},
        {0.5, "#.##", ".5"},
        {0.5, "0.##", "0.5"},
        {-1234.5, "$#,##0.00", "$-1,234.50"},
        {999999.9, "volume", "1000K"},
        {1234567, "volume", "1.235M"},
        {1500, "format.volume", "1.5K"},
        {-2500, "volume", "-2.5K"},
        {0.5, "volume", ".5"},
        {-0.001, "#.##", "0"},
        {std::numeric_limits<double>::infinity(), "#.##", "inf"},
        {-std::numeric_limits<double>::infinity(), "format.price", "-Infinity"},
        {std::nan(""), "#", "NaN"},
    };
    // Infinity has two spellings by path, "inf" under a digit pattern and "-Infinity" under
    // format.price. A small negative that rounds away loses its sign here, unlike in
    // float_to_string.
    for (const auto& c : cases) EXPECT_EQ(format_number(c.x, c.pattern), c.text) << c.x << " " << c.pattern;
}

TEST(PineValue, ValueTexts) {
    EXPECT_EQ(value_to_string(Value::color(0xFF0000FF)), "#FF0000FF");
    EXPECT_EQ(value_to_string(Value::make_tuple({Value::integer(1), Value::string("a")})), "[1, a]");
    EXPECT_EQ(value_to_string(Value::make_tuple({})), "[]");
    EXPECT_EQ(value_to_string(Value::na()), "NaN");
    EXPECT_EQ(value_to_string(Value::object(4)), "object");
    EXPECT_EQ(value_to_string(Value::integer(5), "0.00"), "5.00");
    // The tick sets the decimals as well as the rounding: 0.25 needs two, so the int 5 becomes
    // "5.00".
    EXPECT_EQ(value_to_string(Value::integer(5), "format.mintick", 0.25), "5.00");
    // 5.13 / 0.25 is 20.52, nearest to 21 ticks, which is 5.25.
    EXPECT_EQ(value_to_string(Value::floating(5.13), "format.mintick", 0.25), "5.25");
    EXPECT_EQ(value_to_string(Value::floating(187.4), "format.mintick", 0.01), "187.40");
    EXPECT_EQ(value_to_string(Value::floating(187.4), "format.mintick", 1), "187");
    // A zero tick has no multiples to round to, so the text is NaN instead of the unrounded
    // number.
    EXPECT_EQ(value_to_string(Value::floating(1.5), "format.mintick", 0), "NaN");
    // Written as a subtraction because 9223372036854775808 doesn't fit a signed 64-bit literal
    // before the minus applies.
    EXPECT_EQ(value_to_string(Value::integer(-9223372036854775807 - 1)), "-9223372036854775808");
}

TEST(PineValue, BinaryOperators) {
    // The ends of the int range show that int arithmetic wraps: mn - 1 is mx and mx + 1 is mn. The
    // product 3037000500 squared is 9223372037000250000, and less 2^64 that is
    // -9223372036709301616. The remainder of mn by -1 is 0, a case where the plain C++ operator is
    // undefined.
    const Value mn = Value::integer(std::numeric_limits<std::int64_t>::min());
    const Value mx = Value::integer(std::numeric_limits<std::int64_t>::max());
    // Division gives a float even when it is exact, so 6 / 3 is float 2. A zero divisor gives na
    // between ints but a float NaN once a float takes part. A remainder takes the sign of its left
    // side: -7 by 2 is -1, and 7 by -2 is 1. Comparisons with na are false either way round, !=
    // included.
    struct Case {
        Operator op;
        // A text on either side of Add turns the other side to text: 1.0 joins as "1", true as "1"
        // and na as "NaN". Two booleans add up as the float 2.
        Value l, r;
        const char* text;  // value_to_string of the result, with its kind
    } cases[] = {
        {Operator::Div, Value::integer(5), Value::integer(0), "na"},
        {Operator::Mod, Value::integer(5), Value::integer(0), "na"},
        {Operator::Div, Value::floating(5), Value::integer(0), "float NaN"},
        {Operator::Mod, Value::floating(5.5), Value::floating(0), "float NaN"},
        {Operator::Div, Value::integer(0), Value::integer(0), "na"},
        {Operator::Sub, mn, Value::integer(1), "int 9223372036854775807"},
        {Operator::Add, mx, Value::integer(1), "int -9223372036854775808"},
        {Operator::Mul, Value::integer(3037000500), Value::integer(3037000500), "int -9223372036709301616"},
        {Operator::Mod, mn, Value::integer(-1), "int 0"},
        {Operator::Div, Value::integer(7), Value::integer(2), "float 3.5"},
        {Operator::Div, Value::integer(6), Value::integer(3), "float 2"},
        {Operator::Mod, Value::integer(7), Value::integer(-2), "int 1"},
        {Operator::Mod, Value::integer(-7), Value::integer(2), "int -1"},
        {Operator::Mod, Value::floating(-5.5), Value::integer(2), "float -1.5"},
        {Operator::Eq, Value::integer(1), Value::floating(1.0), "bool true"},
        {Operator::Eq, Value::string("1"), Value::integer(1), "bool false"},
        {Operator::Eq, Value::na(), Value::na(), "bool false"},
        {Operator::Ne, Value::na(), Value::na(), "bool false"},
        {Operator::Ne, Value::na(), Value::integer(1), "bool false"},
        {Operator::Ne, Value::floating(std::nan("")), Value::floating(std::nan("")), "bool false"},
        {Operator::Lt, Value::na(), Value::integer(1), "bool false"},
        {Operator::Ge, Value::na(), Value::integer(1), "bool false"},
        {Operator::Lt, Value::integer(1), Value::na(), "bool false"},
        {Operator::Lt, Value::string("abc"), Value::string("abd"), "bool true"},
        {Operator::Lt, Value::string("ab"), Value::string("abc"), "bool true"},
        {Operator::Lt, Value::string("B"), Value::string("a"), "bool true"},
        {Operator::Gt, Value::boolean(true), Value::boolean(false), "bool true"},
        {Operator::Add, Value::string("x"), Value::string("y"), "string xy"},
        {Operator::Add, Value::string("x"), Value::floating(1.0), "string x1"},
        {Operator::Add, Value::string("x"), Value::floating(0.1), "string x0.1"},
        {Operator::Add, Value::string("x"), Value::floating(1e20), "string x100000000000000000000"},
        {Operator::Add, Value::string("v"), Value::na(), "string vNaN"},
        {Operator::Add, Value::string(""), Value::boolean(true), "string 1"},
        {Operator::Add, Value::floating(2.5), Value::string("x"), "string 2.5x"},
        {Operator::Add, Value::boolean(true), Value::boolean(true), "float 2"},
        {Operator::Add, Value::integer(1), Value::floating(0.5), "float 1.5"},
        {Operator::Add, Value::color(1), Value::integer(1), "float NaN"},
        {Operator::Add, Value::na(), Value::string("a"), "string NaNa"},
        {Operator::Sub, Value::na(), Value::integer(1), "na"},
    };
    for (const auto& c : cases) {
        const Value v = binary_op(c.op, c.l, c.r);
        // na and a float NaN share the text "NaN", so the tag is tested first; the kind in front
        // likewise keeps int 2 apart from float 2.
        std::string got = v.tag == ValueTag::Na ? "na" : std::string(value_type_name(v)) + " " + value_to_string(v);
        EXPECT_EQ(got, c.text) << int(c.op) << " " << value_to_string(c.l) << " " << value_to_string(c.r);
    }
}

// The float forms carry na as NaN through the operators and leave a NaN
// they end with to the general operator, which gives na: so an operator of
// NaN must be NaN whatever the other side is, or a form that ends with a
// number there gives a value the general walk doesn't.
RC_GTEST_PROP(PineValue, AnOperatorOfNaIsNaInEveryForm, (bool nan_left, bool lazy)) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The other side: the edges a division and a remainder treat apart, or any number.
    const double x = *rc::gen::oneOf(rc::gen::element(0.0, -0.0, 1.0, -1.0, inf, -inf), rc::gen::arbitrary<double>());
    // The drawn number goes on the side that isn't NaN, so both operand orders are tried.
    const double a = nan_left ? nan : x, b = nan_left ? x : nan;
    for (Operator op : {Operator::Add, Operator::Sub, Operator::Mul, Operator::Div, Operator::Mod}) {
        RC_ASSERT(std::isnan(detail::float_op(op, a, b)));
        // With a NaN operand the general operator must give the na value itself, not a float that
        // holds NaN as 5.0 / 0 does.
        RC_ASSERT(binary_op(op, Value::floating(a), Value::floating(b)).tag == ValueTag::Na);
    }
    RC_ASSERT(std::isnan(detail::float_not(nan)));
    // and, or of conditions made to floats: NaN on either side is NaN, but
    // for a left side that decides alone where they are lazy.
    const double flag = x != 0.0 ? 1.0 : 0.0;
    // float_logic takes its operator as a template argument, so the runtime flag has to choose
    // between two instantiations. The right side goes in as a callable, which lets a lazy form
    // leave it unread.
    const auto made = [&](bool is_and, double l, double r) {
        return is_and ? detail::float_logic<true>(lazy, l, [&] { return r; })
                      : detail::float_logic<false>(lazy, l, [&] { return r; });
    };
    for (bool is_and : {true, false}) {
        // A NaN on the left decides nothing, so the result is NaN whether the form is lazy or not.
        RC_ASSERT(std::isnan(made(is_and, nan, flag)));
        if (!(lazy && detail::logic_decided(is_and, flag != 0.0))) RC_ASSERT(std::isnan(made(is_and, flag, nan)));
        // Of two flags, the flags' own and, or.
        const double other = nan_left ? 1.0 : 0.0;
        // nan_left serves here as a second random flag. Exact comparison is right, since a flag is
        // just 0.0 or 1.0.
        RC_ASSERT(made(is_and, flag, other) == double(detail::logic_op(is_and, flag != 0.0, other != 0.0)));
    }
}

// Numbers and booleans compare by numeric value across kinds, texts by content and objects by
// their number. A color never equals the int with the same bits, na isn't equal to itself, and
// even two empty tuples are unequal, so this can't serve as an identity test.
TEST(PineValue, Equality) {
    EXPECT_TRUE(values_equal(Value::integer(1), Value::floating(1.0)));
    EXPECT_TRUE(values_equal(Value::boolean(true), Value::integer(1)));
    EXPECT_TRUE(values_equal(Value::string("ab"), Value::string("ab")));
    EXPECT_FALSE(values_equal(Value::color(1), Value::integer(1)));
    EXPECT_FALSE(values_equal(Value::na(), Value::na()));
    EXPECT_FALSE(values_equal(Value::object(1), Value::object(2)));
    EXPECT_TRUE(values_equal(Value::object(2), Value::object(2)));
    EXPECT_FALSE(values_equal(Value::make_tuple({}), Value::make_tuple({})));
}

TEST(PineValue, SaturatingConversion) {
    // The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(saturating_int(2.9), 2);
    EXPECT_EQ(saturating_int(-2.9), -2);
    EXPECT_EQ(saturating_int(std::nan("")), 0);
    EXPECT_EQ(saturating_int(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_int(-1e300), std::numeric_limits<std::int64_t>::min());
    // This is 2^63, one above the largest int. The largest int turned to a double rounds up to
    // this same number, so a check with > against it would let the value through to an undefined
    // cast.
    EXPECT_EQ(saturating_int(9223372036854775808.0), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace orv::pine

namespace orv::pine {
namespace {

// The operators' list gives each operator its text and kind, and the
// compiler's operator_code reads both its texts back; a code of another
// kind, or of none, given to an operator's arithmetic is a fault, never
// a number.
TEST(PineOperators, TheListNamesEachOperatorOnceAndRefusesOthers) {
    // Walking the list itself means a new row is checked without a change here.
    for (const OperatorRow& row : kOperators) {
        EXPECT_EQ(operator_code(row.text), row.op) << row.text;
        EXPECT_EQ(operator_text(row.op), row.text);
        EXPECT_EQ(is_arithmetic(row.op), row.kind == OperatorKind::Arithmetic) << row.text;
        EXPECT_EQ(is_comparison(row.op), row.kind == OperatorKind::Comparison) << row.text;
        // x op= v names the arithmetic ones (a comparison's text and "=" is
        // another comparison's, or none).
        const std::string compound = std::string(row.text) + "=";
        if (row.kind == OperatorKind::Arithmetic) {
            EXPECT_EQ(operator_code(compound), row.op) << compound;
        } else {
            // "<" becomes "<=", another comparison, while "==" becomes "===", which is nothing.
            // Assign is the answer for text that names no operator.
            EXPECT_TRUE(is_comparison(operator_code(compound)) || operator_code(compound) == Operator::Assign);
        }
        // A comparison swapped twice is itself; so is a + or *.
        if (row.swapped != Operator::Assign) {
            // Assign in a row's swapped field means the operands can't change places, so those
            // rows are passed over.
            EXPECT_EQ(swapped(row.swapped), row.op) << row.text;
        }
    }
    // "+==" checks that a compound's text isn't itself taken as the start of another compound.
    for (const char* none : {":=", "=", "**", "", "<>", "===", "+==", "and"})
        EXPECT_EQ(operator_code(none), Operator::Assign) << none;
    const Operator bad[] = {Operator::Assign, Operator(kOperatorCount), Operator(200)};
    // The operands 7 and 2 work with every real operator, so the code alone must cause the fault.
    for (Operator op : bad) {
        EXPECT_THROW(detail::float_op(op, 7.0, 2.0), base::Fault);
        EXPECT_THROW(detail::int_op(op, 7, 2), base::Fault);
        EXPECT_THROW(detail::compare(op, 7, 2), base::Fault);
    }
    // An operator of the other kind is refused alike.
    EXPECT_THROW(detail::float_op(Operator::Lt, 7.0, 2.0), base::Fault);
    EXPECT_THROW(detail::int_op(Operator::Ge, 7, 2), base::Fault);
    EXPECT_THROW(detail::compare(Operator::Mod, 7, 2), base::Fault);
    // The same calls with a code of the right kind return numbers, so the refusals above aren't
    // blanket ones.
    EXPECT_EQ(detail::float_op(Operator::Mod, 7.0, 2.0), 1.0);
    EXPECT_EQ(detail::int_op(Operator::Mod, -7, 2), -1);
    EXPECT_TRUE(detail::compare(Operator::Ge, 7, 2));
}

}  // namespace
}  // namespace orv::pine
