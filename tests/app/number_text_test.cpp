// What a number field takes from its text: the whole text as one number of
// the field's kind, never the number it begins with.
#include "app/widgets/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace orv::app {
namespace {

TEST(NumberText, TheWholeTextIsOneNumberOfTheFieldsKindOrNone) {
    constexpr NumberTextRule decimal{};
    constexpr NumberTextRule whole{.kind = NumberKind::Whole};
    constexpr NumberTextRule percent{.kind = NumberKind::Decimal, .suffix = " %"};
    constexpr NumberTextRule rows{.kind = NumberKind::Whole, .prefix = "Rows "};
    const struct {
        std::string_view text;
        const NumberTextRule* rule;
        std::optional<double> value;
    } cases[] = {
        // Malformed text keeps no prefix of itself.
        {"4.1.5", &decimal, std::nullopt},
        {"199.24199.35", &decimal, std::nullopt},
        {"12x", &decimal, std::nullopt},
        {"1.5e", &decimal, std::nullopt},
        {"--3", &decimal, std::nullopt},
        {"1 000", &decimal, std::nullopt},
        {"", &decimal, std::nullopt},
        {" ", &decimal, std::nullopt},
        {".", &decimal, std::nullopt},
        {"-", &decimal, std::nullopt},
        {"e5", &decimal, std::nullopt},
        // Decimals: sign, point, exponent, blanks around.
        {"199.35", &decimal, 199.35},
        {" -0.125 ", &decimal, -0.125},
        {"+7", &decimal, 7.0},
        {".5", &decimal, 0.5},
        {"5.", &decimal, 5.0},
        {"-2e3", &decimal, -2000.0},
        {"1.5E-2", &decimal, 0.015},
        // Commas only where they group the digits before the point.
        {"1,234.5", &decimal, 1234.5},
        {"1,234,567", &decimal, 1234567.0},
        {"12,34,567", &decimal, 1234567.0},
        {"1,5", &decimal, std::nullopt},
        {"1,2345", &decimal, std::nullopt},
        {",123", &decimal, std::nullopt},
        {"123,", &decimal, std::nullopt},
        {"1.234,5", &decimal, std::nullopt},
        // Whole numbers: a sign and digits only.
        {"42", &whole, 42.0},
        {"-3", &whole, -3.0},
        {"2,500", &whole, 2500.0},
        {"2500.6", &whole, std::nullopt},
        {"2500.0", &whole, std::nullopt},
        {"1e3", &whole, std::nullopt},
        // What the field shows around the number may be typed along.
        {"0.5 %", &percent, 0.5},
        {"0.5%", &percent, 0.5},
        {"0.5", &percent, 0.5},
        {"0.5 % %", &percent, std::nullopt},
        {"Rows 3", &rows, 3.0},
        {"rows 3", &rows, 3.0},
        {"3", &rows, 3.0},
        // No infinity or not-a-number unless the field takes the words.
        {"inf", &decimal, std::nullopt},
        {"nan", &decimal, std::nullopt},
        {"1e999", &decimal, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_number_text(c.text, *c.rule), c.value) << "\"" << c.text << "\"";

    constexpr NumberTextRule words{.kind = NumberKind::Decimal, .words = true};
    EXPECT_TRUE(std::isinf(*read_number_text("inf", words)));
    EXPECT_LT(*read_number_text("-Infinity", words), 0.0);
    EXPECT_TRUE(std::isnan(*read_number_text("nan", words)));
    EXPECT_EQ(read_number_text("4.1.5", words), std::nullopt);
}

TEST(NumberText, ARefusedFieldSaysWhatItWants) {
    EXPECT_EQ(refused_number_text(NumberKind::Decimal), "Enter a number.");
    EXPECT_EQ(refused_number_text(NumberKind::Whole), "Enter a whole number.");
}

}  // namespace
}  // namespace orv::app
