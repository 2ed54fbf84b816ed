// Saved study input values.
#include <gtest/gtest.h>

#include <cmath>

#include "series/inputs_doc.hpp"

namespace orv::series {
namespace {

// Covers the saved form of study inputs, in which each value is an object with one tag naming its
// type, such as {"Int":14}. Whole documents go through read_inputs, which gives either the values
// or an error with its exact message and position; single values go through read_input_value,
// which only accepts or rejects. The writing tests take the opposite direction and then read the
// text again to show that nothing changes on the way.
TEST(InputsDoc, DocumentsThatRead) {
    struct Case {
        const char* text;
        Inputs want;
    } cases[] = {
        {R"({"values":{}})", {}},
        {R"({"values":{"length":{"Int":14}}})", {{{"length", std::int64_t(14)}}}},
        {R"({"values":{"m":{"Float":2}}})", {{{"m", 2.0}}}},
        {R"({"values":{"on":{"Bool":true},"src":{"Text":"hl2"}}})", {{{"on", true}, {"src", std::string("hl2")}}}},
        {R"({"values":{"a":{"Int":1},"a":{"Int":2}}})", {{{"a", std::int64_t(2)}}}},
        {R"([{"a":{"Int":-9223372036854775808}}])", {{{"a", INT64_MIN}}}},
        {R"({"values":{"x":{"Float":1e3}},"extra":1})", {{{"x", 1000.0}}}},
    };
    // The accepted oddities are deliberate parts of the table: a repeated key keeps its last
    // value, a Float may be written as a whole number, unknown fields are ignored, and an array
    // may stand for the object with its fields in order.
    for (const auto& c : cases) {
        auto got = read_inputs(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(InputsDoc, DocumentsThatFail) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"values":{"length":{"Int":14.0}}})",
         "invalid type: floating point `14.0`, expected i64 at line 1 column 31"},
        {R"({"values":{"length":{"Int":1e3}}})",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 30"},
        {R"({"values":{"length":{"Int":9223372036854775808}}})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 46"},
        {R"({"values":{"length":14}})", "expected value at line 1 column 21"},
        {R"({"values":{"length":"Int"}})", "invalid type: unit variant, expected newtype variant at line 1 column 25"},
        {R"({"values":{"length":{"Int":1,"Float":2.0}}})", "expected value at line 1 column 28"},
        {R"({"values":{"length":{"Long":1}}})",
         "unknown variant `Long`, expected one of `Int`, `Float`, `Bool`, `Text` at line 1 column 27"},
        {R"({"values":{"b":{"Bool":"true"}}})",
         "invalid type: string \"true\", expected a boolean at line 1 column 29"},
        {R"({"values":{"t":{"Text":5}}})", "invalid type: integer `5`, expected a string at line 1 column 24"},
        {"[]", "invalid length 0, expected struct Inputs with 1 element at line 1 column 2"},
        {"{}", "missing field `values` at line 1 column 2"},
    };
    // Messages are compared whole, positions included. A number of the wrong type is reported at
    // its last character: in the first case 14.0 fills columns 28 to 31, so the error is at 31.
    for (const auto& c : cases) {
        auto got = read_inputs(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message, c.message);
    }
}

TEST(InputsDoc, WrittenFormIsSortedAndReadsBack) {
    Inputs in;
    in.values["b"] = true;
    in.values["a"] = std::string("x \"q\"\n");
    in.values["c"] = std::int64_t(-3);
    in.values["d"] = 2.0;
    std::string text = base::json::to_json(in);
    // Keys come out in order although b was set before a, and 2.0 keeps its decimal point. In the
    // raw string \n is a backslash and an n, the escaped form of the line feed.
    EXPECT_EQ(text, R"({"values":{"a":{"Text":"x \"q\"\n"},"b":{"Bool":true},"c":{"Int":-3},"d":{"Float":2.0}}})");
    auto back = read_inputs(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, in);
    EXPECT_EQ(base::json::to_json(*back), text);
}

TEST(InputsDoc, NonFiniteFloatReadsBackAsNaN) {
    Inputs in;
    in.values["f"] = std::nan("");
    std::string text = base::json::to_json(in);
    // JSON has no NaN, so the value is written as null, and a null under Float must be read as
    // NaN.
    EXPECT_EQ(text, R"({"values":{"f":{"Float":null}}})");
    auto back = read_inputs(text);
    ASSERT_TRUE(back) << back.error().message;
    // NaN is not equal to itself, so comparing the two Inputs as the test above does would fail.
    EXPECT_TRUE(std::isnan(std::get<double>(back->values.at("f"))));
}

TEST(InputsDoc, ParsedValues) {
    EXPECT_EQ(base::json::to_json(input_int_to_value(14)), R"({"Int":14})");
    EXPECT_EQ(base::json::to_json(input_float_to_value(2.0)), R"({"Float":2.0})");
    EXPECT_EQ(base::json::to_json(input_bool_to_value(false)), R"({"Bool":false})");
    EXPECT_EQ(base::json::to_json(input_text_to_value("close")), R"({"Text":"close"})");
    struct Case {
        const char* json;
        // Empty means the value must be rejected, as for a bare tag, a fraction under Int, two
        // tags at once, or an integer one above INT64_MAX.
        std::optional<InputValue> want;
    } cases[] = {
        {R"({"Int":-5})", std::int64_t(-5)},
        {R"({"Int":9223372036854775807})", INT64_MAX},
        {R"({"Float":3})", 3.0},
        {R"({"Bool":true})", true},
        {R"({"Text":"a"})", std::string("a")},
        {R"("Int")", std::nullopt},
        {R"({"Int":1.5})", std::nullopt},
        {R"({"Int":9223372036854775808})", std::nullopt},
        {R"({"Int":1,"Bool":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = base::json::parse_value(c.json);
        // Every case is well-formed JSON, so a rejection can come only from read_input_value.
        ASSERT_TRUE(v) << c.json;
        auto got = read_input_value(*v);
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.json;
        if (got && c.want) {
            EXPECT_EQ(*got, *c.want) << c.json;
        }
    }
}

}  // namespace
}  // namespace orv::series
