/*
 * Checks the text the app shows for numbers, prices, counts, durations and bar times, and how
 * labels are shortened to a width. Most tests hand a table of results and expected strings to one
 * comparing helper, while the text fitting tests put fake fonts of known width in place of real
 * ones. The number style of each market group is state shared by the whole program, so a test that
 * changes it must put it back: a later test expects the defaults at its start.
 */
#include "agent/turns.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/format.hpp"
#include "app/side/dom_widget.hpp"
#include "base/fault.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both sides are owned strings, so a row stays valid after the temporaries of the formatter call
// are gone.
struct TextCase {
    std::string got;
    std::string expected;
};

// The whole table is built before the first comparison, so a formatter that throws loses every
// row. A mismatch does not stop the loop, and its row is counted from 0.
void check(const std::vector<TextCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "row " << i;
}

TEST(Format, Decimals) {
    // Exact ties go to the even digit: 2.5 gives 2, 3.5 gives 4, and 0.125 at two decimals gives
    // 0.12. Values that are not finite become a dash, and 1e21 is beyond a 64-bit integer yet
    // keeps all its digits.
    check({
        {format_decimals(2.5, 0), "2"},
        {format_decimals(3.5, 0), "4"},
        {format_decimals(0.125, 2), "0.12"},
        {format_decimals(1.005, 2), "1.00"},  // 1.005 is just below in binary
        {format_decimals(-1.5, 1), "-1.5"},
        {format_decimals(kNaN, 2), "\u2014"},
        {format_decimals(-kInf, 2), "\u2014"},
        {format_decimals(1e21, 0), "1000000000000000000000"},
        {format_value_by_kind(Decimals{3}, 1.0), "1.000"},
        {format_value_by_kind(Precision{1}, 2.25), "2.2"},
    });
    // 65,535 decimals is the most accepted; one more throws. At the limit the text is "1", the
    // point and 65,535 zeros, which makes 65,537 characters.
    EXPECT_THROW(format_decimals(1.0, 65'536), base::Fault);
    EXPECT_EQ(format_decimals(1.0, 65'535).size(), 65'537u);
}

TEST(Format, TrimAndPercent) {
    // Zeros go only after a decimal point, so "1200" stays whole, and a point left bare goes with
    // them. The sign of "-0.00" survives trimming. A percentage gets a plus sign only above zero.
    check({
        {trim_trailing_zeros("12.50"), "12.5"},
        {trim_trailing_zeros("3.00"), "3"},
        {trim_trailing_zeros("-0.00"), "-0"},
        {trim_trailing_zeros("1200"), "1200"},
        {format_signed_percent(1.25), "+1.25%"},
        {format_signed_percent(-0.4), "-0.40%"},
        {format_signed_percent(0.0), "0.00%"},
        {format_signed_percent(kNaN), "\u2014"},
    });
}

TEST(Format, CountsOfOneAreSingular) {
    // Only exactly 1 is singular: 0.5 and 1.5 take the plural just as 0 does.
    check({
        {count_with_noun(1, "alert", "alerts"), "1 alert"},
        {count_with_noun(0, "alert", "alerts"), "0 alerts"},
        {count_with_noun(2, "alert", "alerts"), "2 alerts"},
        {count_with_noun(11, "run", "runs"), "11 runs"},
        {std::string(noun_for_count(1.0, "contract", "contracts")), "contract"},
        {std::string(noun_for_count(0.5, "contract", "contracts")), "contracts"},
        {std::string(noun_for_count(1.5, "contract", "contracts")), "contracts"},
    });
}

TEST(Format, Grouped) {
    // The sign is settled after rounding, so -0.004 shows as a plain "0.00", and 999.999 rounds up
    // to 1,000.00 and gains its separator. Negatives here carry the true minus sign U+2212, unlike
    // the ASCII hyphen of format_decimals.
    check({
        {format_grouped(-0.004, 2), "0.00"},
        {format_grouped(-1234.5, 1), "\u22121,234.5"},
        {format_grouped(1000, 0), "1,000"},
        {format_grouped(1234567, 0), "1,234,567"},
        {format_grouped(999.999, 2), "1,000.00"},
        {format_grouped(12, 0), "12"},
        {format_grouped(kInf, 2), "\u2014"},
    });
}

// The symbol search's rows: the tick's decimals, never fewer than 2, and 4
// below 1 (a tick of 1 once showed cocoa at "82", a price of 0.5 as "0.50").
TEST(Format, SearchRowPrices) {
    // The larger need wins. A tick of 0.5 needs one decimal but gets the minimum of 2; a price of
    // 0.5 takes 4 although its tick of 0.01 needs 2; 0.000012 with a tick of 1e-8 takes 8. A tick
    // of zero falls back to 2.
    const struct {
        double price, tick;
        const char* text;
    } cases[] = {
        {82.0, 1.0, "82.00"},           {0.5, 0.01, "0.5000"},
        {1.23456, 0.00001, "1.23456"},  {1234.5, 0.5, "1,234.50"},
        {0.000012, 1e-8, "0.00001200"}, {101.25, 0.25, "101.25"},
        {-0.25, 0.01, "\u22120.2500"},  {5.0, 0.0, "5.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_search_price(c.price, c.tick), c.text) << c.price << " " << c.tick;
}

TEST(Format, CompactAndLarge) {
    // The unit is chosen before rounding, so 999.999 reads "1000" and not "1K". T is the largest
    // unit, so 1e15 becomes "1000T".
    check({
        {format_compact(1'234'567), "1.23M"},
        {format_compact(-2'500), "-2.5K"},
        {format_compact(999.999), "1000"},
        {format_compact(12), "12"},
        {format_compact(-1e12), "-1T"},
        {format_compact(1e15), "1000T"},
        {format_compact(kNaN), "\u2014"},
    });
    // Switches this group to lakh (1e5, "L") and crore (1e7, "Cr"). Below one lakh the K form
    // remains, and large crore counts are grouped by twos after the last three digits: 1.2345e12
    // is 123,450 crore, written "1,23,450Cr". Those grouped counts use U+2212 for negatives, while
    // "-5L" keeps the hyphen.
    set_number_style(MarketGroup::Ordinary, true);
    check({
        {format_large_number(99'999, MarketGroup::Ordinary), "100K"},
        {format_large_number(1e5, MarketGroup::Ordinary), "1L"},
        {format_large_number(2.5e7, MarketGroup::Ordinary), "2.5Cr"},
        {format_large_number(1e10, MarketGroup::Ordinary), "1,000Cr"},
        {format_large_number(-3e11, MarketGroup::Ordinary), "\u221230,000Cr"},
        {format_large_number(1.2345e12, MarketGroup::Ordinary), "1,23,450Cr"},
        {format_large_number(-5e5, MarketGroup::Ordinary), "-5L"},
        {format_large_number(12.345, MarketGroup::Ordinary), "12.35"},
        // Past the range of a 64-bit count of crore the digits still hold.
        {format_large_number(1e30, MarketGroup::Ordinary), "1,00,00,00,00,00,00,00,00,00,00,000Cr"},
        {format_large_number(-2.5e27, MarketGroup::Ordinary), "\u221225,00,00,00,00,00,00,00,00,000Cr"},
        {format_large_number(1.2345678901234567e26, MarketGroup::Ordinary), "1,23,45,67,89,01,23,45,68,000Cr"},
        {format_large_number(1.2345678901234567e22, MarketGroup::Ordinary), "1,23,45,67,89,01,23,457Cr"},
        {format_value_by_kind(Large{MarketGroup::Ordinary}, 1e5), "1L"},
    });
    // Puts the shared style back, which the next test relies on when it expects the default for
    // this group.
    set_number_style(MarketGroup::Ordinary, false);
    EXPECT_EQ(format_large_number(1e5, MarketGroup::Ordinary), "100K");
}

TEST(Format, NumberStylesBeforeAndAfterTheSetting) {
    // Before the App reads its settings only Indian markets use lakh and crore.
    EXPECT_FALSE(display_flag(MarketGroup::Ordinary));
    EXPECT_TRUE(display_flag(MarketGroup::India));
    EXPECT_FALSE(display_flag(MarketGroup::Crypto));
    // The key "us" sets the Ordinary group. All three groups are named, with values that turn the
    // first two defaults around.
    load_number_styles(R"({"us":"indian","india":"intl","crypto":"intl"})");
    EXPECT_TRUE(display_flag(MarketGroup::Ordinary));
    EXPECT_FALSE(display_flag(MarketGroup::India));
    EXPECT_FALSE(display_flag(MarketGroup::Crypto));
    // Text that does not parse brings back the defaults instead of keeping the styles loaded just
    // before, which also leaves the shared state as the test found it.
    load_number_styles("not json");
    EXPECT_FALSE(display_flag(MarketGroup::Ordinary));
    EXPECT_TRUE(display_flag(MarketGroup::India));
    EXPECT_FALSE(display_flag(MarketGroup::Crypto));
}

TEST(Format, MarketGroups) {
    struct Case {
        const char* id;
        core::AssetClass kind;
        MarketGroup group;
    };
    // An exchange prefix or a ".NS" or ".BO" suffix marks an Indian market, but the crypto kind
    // wins over the prefix, as NSE:BTCINR shows. The prefix must match up to its colon, so NSEX is
    // not taken for NSE.
    const Case cases[] = {
        {"NSE:RELIANCE", core::AssetClass::Stock, MarketGroup::India},
        {"BSE:TCS", core::AssetClass::Stock, MarketGroup::India},
        {"RELIANCE.NS", core::AssetClass::Stock, MarketGroup::India},
        {"TCS.BO", core::AssetClass::Stock, MarketGroup::India},
        {"NSE:BTCINR", core::AssetClass::Crypto, MarketGroup::Crypto},
        {"NASDAQ:AAPL", core::AssetClass::Stock, MarketGroup::Ordinary},
        {"NSEX:ABC", core::AssetClass::Stock, MarketGroup::Ordinary},
    };
    for (const auto& c : cases) {
        core::Symbol s;
        s.id = c.id;
        s.kind = c.kind;
        EXPECT_EQ(number_style_group(s), c.group) << c.id;
    }
}

TEST(Format, DecimalsNeeded) {
    struct Case {
        double x;
        int expected;
    };
    // The count is the fewest decimals that write the value, capped at 10, so 1e-12 gives 10.
    // Negative and non-finite values give 0.
    for (auto c : {Case{0.0, 0}, Case{0.01, 2}, Case{0.25, 2}, Case{0.0001, 4}, Case{100, 0}, Case{1e-12, 10},
                   Case{-0.5, 0}, Case{kNaN, 0}, Case{kInf, 0}, Case{1.5, 1}})
        EXPECT_EQ(value_decimals(c.x), c.expected) << c.x;
}

// The chart, the quotes, the depth of market and the agent read a tick alike.
TEST(Format, EveryReaderOfATickTakesTheSameDecimals) {
    // Besides ordinary ticks, these include one with no finite decimal form (1/3), one below the
    // cap of 10 decimals, and zero, negative and non-finite values, where separate implementations
    // would most easily drift apart.
    const double ticks[] = {0.01, 0.25, 0.00001, 1.0, 1e-10, 1e-12, 1.0 / 3.0, 0.0, -0.5, kNaN, kInf};
    for (double tick : ticks) {
        const int want = core::tick_decimals(tick);
        EXPECT_EQ(int(tick_decimals(tick)), want) << tick;
        EXPECT_EQ(value_decimals(tick), want) << tick;
        EXPECT_EQ(dom_decimals(tick), want) << tick;
        EXPECT_EQ(agent::price_decimals(std::nullopt, tick), want) << tick;
    }
    // The loop only proves agreement; these fixed numbers keep all the readers from agreeing on a
    // wrong answer.
    EXPECT_EQ(dom_decimals(1e-10), 10);
    EXPECT_EQ(agent::price_decimals(std::nullopt, 1e-10), 10);
}

TEST(Format, Durations) {
    // Seconds are dropped, not rounded, so 3,599 is 59 minutes, but anything under a minute still
    // reads "1 min". A part that is zero is left out: 3,600 is "1 h".
    check({
        {format_duration_short(0), "1 min"},
        {format_duration_short(59), "1 min"},
        {format_duration_short(3'599), "59 min"},
        {format_duration_short(3'600), "1 h"},
        {format_duration_short(5'400), "1 h 30 min"},
        {format_duration_short(86'399), "23 h 59 min"},
        {format_duration_short(86'400), "1 day"},
        {format_duration_short(172'800), "2 days"},
    });
}

TEST(Format, BarTimes) {
    using core::TimeUnit;
    // New York is five hours behind UTC on this November date, so 22:13 becomes 17:13. A null zone
    // means UTC. The unit sets how much is shown, and times too far out, near year 9999 or as far
    // back, give an empty text.
    const auto* ny = date::locate_zone("America/New_York");
    check({
        {format_bar_time(1'700'000'000'000, TimeUnit::Second, nullptr), "Tue 14 Nov '23 22:13:20"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Minute, nullptr), "Tue 14 Nov '23 22:13"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Hour, nullptr), "Tue 14 Nov '23 22:13"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Day, nullptr), "Tue 14 Nov '23"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Week, ny), "Tue 14 Nov '23"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Month, nullptr), "Nov '23"},
        {format_bar_time(1'700'000'000'000, TimeUnit::Minute, ny), "Tue 14 Nov '23 17:13"},
        {format_bar_time(253'402'207'200'001, TimeUnit::Day, nullptr), ""},
        {format_bar_time(-377'705'023'201'001, TimeUnit::Day, nullptr), ""},
    });
}

// Every character is 10 points wide.
struct FixedWidth final : TextMeasure {
    float text_width(std::string_view text) const override {
        float n = 0;
        // UTF-8 continuation bytes (binary 10xxxxxx) add nothing, so "é" with two bytes and the
        // ellipsis with three each measure 10.
        for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 10.0f : 0.0f;
        return n;
    }
};

TEST(Format, TextFitting) {
    FixedWidth font;
    // The ellipsis takes its 10 points out of the width: 49 leaves 39, room for "Hel".
    // ellipsize_text may return the ellipsis alone, while ellipsize_to_width wants at least one
    // character before it, so "Hello" in 10 points gives nothing although "H" fits whole.
    check({
        {ellipsize_text(font, 50, "Hello"), "Hello"},
        {ellipsize_text(font, 49, "Hello"), "Hel\u2026"},
        {ellipsize_text(font, 10, "Hello"), "\u2026"},
        {ellipsize_text(font, 9, "Hello"), ""},
        {ellipsize_text(font, 30, "Äpfelé"), "Äp\u2026"},
        {ellipsize_to_width(font, 20, "Hello"), "H\u2026"},
        {ellipsize_to_width(font, 10, "Hello"), ""},
        {ellipsize_to_width(font, 5, "H"), ""},
        {ellipsize_to_width(font, 10, "H"), "H"},
    });
    // Through a painter: 7 points a character at 13.5 points.
    RecordingPainter painter;
    PainterTextMeasure body(painter, {FontFamily::Proportional, 13.5f});
    EXPECT_EQ(ellipsize_text(body, 28, "Watchlist"), "Wat\u2026");
    EXPECT_TRUE(text_fits_width(font, 0, ""));
    EXPECT_TRUE(text_fits_width(font, 30, "abc"));
    EXPECT_FALSE(text_fits_width(font, 29.9f, "abc"));
}

// A long label is shortened in a few measurements, not one per character:
// a 50,000-character text took seconds when every prefix was tried.
struct CountingWidth final : TextMeasure {
    float text_width(std::string_view text) const override {
        ++calls;
        return FixedWidth{}.text_width(text);
    }
    // Mutable because text_width is const in the interface yet has to count its calls.
    mutable int calls = 0;
};

TEST(Format, EllipsizeLongTextMeasuresAFewPrefixes) {
    CountingWidth font;
    std::string text;
    // Mixing characters of one and two bytes makes byte offsets differ from character counts, so a
    // cut in the middle of a character would show.
    for (int i = 0; i < 25'000; ++i) text += i % 2 ? "a" : "\u00e9";
    std::string expected;
    for (int i = 0; i < 1'234; ++i) expected += i % 2 ? "a" : "\u00e9";
    expected += "\u2026";
    for (int i = 0; i < 25'000; ++i) text += "b";
    constexpr int kFewMeasurements = 40;  // halving 50,000 characters takes about 17
    struct Case {
        bool keep_one;  // ellipsize_to_width rather than ellipsize_text
        float width;
        std::string want;
    };
    // 1,234 characters and the ellipsis take 12,350 of the 12,355 points, and one more would not
    // fit. 15 points cannot hold a character with the ellipsis, 20 just can, and 500,000 is
    // exactly the whole text, which comes back uncut.
    const Case cases[] = {
        {false, 12'355, expected}, {true, 15, ""}, {true, 20, "\u00e9\u2026"}, {false, 500'000, text}};
    for (const auto& c : cases) {
        // Reset for each case, so the limit applies to a single call and not to their sum.
        font.calls = 0;
        EXPECT_EQ(c.keep_one ? ellipsize_to_width(font, c.width, text) : ellipsize_text(font, c.width, text), c.want)
            << c.width;
        EXPECT_LE(font.calls, kFewMeasurements) << c.width;
    }
}

}  // namespace
}  // namespace orv::app
