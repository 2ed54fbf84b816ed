#include "series/bar_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "series/bar.hpp"
#include "series/ta.hpp"

namespace {

using namespace orv::series;

// A bar on which every price differs: open 1, high 8, low 2, close 4.
constexpr Bar kBar{.time = 60'000, .open = 1.0, .high = 8.0, .low = 2.0, .close = 4.0, .volume = 7.0};

TEST(BarFields, TableListsEveryFieldWithItsCodeKindAndPrice) {
    struct FieldCase {
        const char* name;
        std::uint8_t code;
        BarFieldKind kind;
        double price;  // the field on kBar; NaN for those that aren't prices
    };
    const double nan = std::nan("");
    const FieldCase cases[] = {
        {"open", 0, BarFieldKind::Kept, 1.0},
        {"high", 1, BarFieldKind::Kept, 8.0},
        {"low", 2, BarFieldKind::Kept, 2.0},
        {"close", 3, BarFieldKind::Kept, 4.0},
        {"volume", 4, BarFieldKind::Kept, 7.0},
        {"hl2", 5, BarFieldKind::DerivedPrice, 5.0},
        {"hlc3", 6, BarFieldKind::DerivedPrice, 14.0 / 3.0},
        {"ohlc4", 7, BarFieldKind::DerivedPrice, 3.75},
        {"hlcc4", 8, BarFieldKind::DerivedPrice, 4.5},
        {"time", 9, BarFieldKind::Kept, nan},
        {"time_close", 10, BarFieldKind::DerivedTime, nan},
        {"bar_index", 11, BarFieldKind::Kept, nan},
    };
    ASSERT_EQ(std::size(cases), std::size(kBarFields));
    const double prices[] = {kBar.open, kBar.high, kBar.low, kBar.close, kBar.volume};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FieldCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kBarFields[i].name, c.name);
        EXPECT_EQ(kBarFields[i].code, c.code);
        EXPECT_EQ(kBarFields[i].kind, c.kind);
        EXPECT_EQ(bar_field_named(c.name), c.code);
        EXPECT_EQ(is_kept_bar_field(c.code), c.kind == BarFieldKind::Kept);
        EXPECT_EQ(is_bar_price(c.code), c.code <= bar_field::Volume);
        if (is_bar_price(c.code)) {
            EXPECT_EQ(prices[c.code], c.price);
        }
        if (c.kind == BarFieldKind::DerivedPrice) {
            EXPECT_EQ(derived_price(c.code, kBar.open, kBar.high, kBar.low, kBar.close), c.price);
        }
        // A study's source of the same name reads the same number, bit for bit.
        if (!std::isnan(c.price) && c.code != bar_field::Volume) {
            EXPECT_EQ(source_value(parse_price_source(c.name), kBar), c.price);
        }
    }
}

TEST(BarFields, OtherNamesAndCodesAreNoField) {
    const char* names[] = {"",     "Open",       "HL2",          "close ",    " close", "hl",    "hlc",
                           "ohlc", "bar_index2", "time_close\n", "timeclose", "na",     "ta.hl2"};
    for (const char* n : names) EXPECT_EQ(bar_field_named(n), bar_field::None) << '"' << n << '"';
    // A name with an embedded NUL is not its prefix.
    EXPECT_EQ(bar_field_named(std::string_view("close\0", 6)), bar_field::None);
    for (unsigned code : {12u, 13u, 31u, 32u, 63u, 64u, 254u, 255u}) {
        EXPECT_FALSE(is_kept_bar_field(std::uint8_t(code))) << code;
        EXPECT_FALSE(is_bar_price(std::uint8_t(code))) << code;
    }
    // A source input with any other text reads the close; volume isn't a price source.
    for (const char* n : {"volume", "time", "bar_index", "HLC3", ""})
        EXPECT_EQ(parse_price_source(n), Source::Close) << n;
}

TEST(BarFields, DerivedPricesSumLeftToRight) {
    // Values whose sum rounds differently in another order: the formulas
    // keep one order, so a script and a study agree to the last bit.
    const double big = 1e16, one = 1.0;
    EXPECT_EQ(hl2_of(big, one), (big + one) * 0.5);
    EXPECT_EQ(hlc3_of(big, one, one), ((big + one) + one) / 3.0);
    EXPECT_EQ(ohlc4_of(big, one, one, one), (((big + one) + one) + one) * 0.25);
    EXPECT_EQ(hlcc4_of(big, one, one), (((big + one) + one) + one) * 0.25);
    EXPECT_NE(hlc3_of(big, one, one), (big + (one + one)) / 3.0);
    EXPECT_TRUE(std::isnan(hl2_of(std::nan(""), 1.0)));
}

}  // namespace
