/*
 * Pins the text of report figures and trade details against tables of exact strings. The report
 * formatters write a minus as U+2212 and group thousands, while the quantity formatter drops the
 * sign and leaves digits ungrouped. NaN and the infinities differ too: words for a plain number or
 * quantity, a dash for a percentage or an amount of money.
 */
#include "engine/report_format.hpp"
#include "engine/trade_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GroupedCase {
    double value;
    int decimals;
    const char* text;
};

TEST(ReportFormat, SignedGrouped) {
    // Rounding works on the exact binary value, ties to even: 0.125 gives 0.12 and 0.375 gives
    // 0.38. It comes before grouping and the choice of sign, so 999.999 gains a comma and -0.004
    // shows no minus.
    const GroupedCase cases[] = {
        {1234567.891, 2, "1,234,567.89"},
        {999.999, 2, "1,000.00"},
        {-1234.5, 0, "\u22121,234"},  // exact tie to the even digit
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {1.005, 2, "1.00"},  // the double lies just below 1.005
        {-0.004, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {100, 0, "100"},
        {123, 0, "123"},
        {1000, 0, "1,000"},
        {-12, 3, "\u221212.000"},
        {123456.5, 1, "123,456.5"},
        {kNaN, 2, "NaN"},
        {kInf, 2, "inf"},
        {-kInf, 2, "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_signed_grouped(c.value, c.decimals), c.text);
    }
}

TEST(ReportFormat, PercentAndMoney) {
    const std::pair<double, const char*> percents[] = {
        {12.5, "12.50%"}, {-1234.5, "\u22121,234.50%"}, {0, "0.00%"}, {kNaN, "\u2014"}, {kInf, "\u2014"}};
    for (const auto& [v, text] : percents) EXPECT_EQ(format_percent(v), text);

    EXPECT_EQ(format_money_with_suffix(-1234.5, "USD"), "\u22121,234.50 USD");
    // An empty suffix still leaves the separating space.
    EXPECT_EQ(format_money_with_suffix(5, ""), "5.00 ");
    EXPECT_EQ(format_money_with_suffix(kNaN, "USD"), "\u2014");
    EXPECT_EQ(format_money_with_suffix(-kInf, "EUR"), "\u2014");
}

TEST(TradeText, Quantities) {
    // At most six decimals are kept and trailing zeros are cut, so 1e-7 becomes 0.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"}, {-1.5, "1.5"},      {100, "100"},  {0, "0"},      {0.1234567, "0.123457"},
        {1e-7, "0"},  {2.5e6, "2500000"}, {kNaN, "NaN"}, {kInf, "inf"}, {-kInf, "inf"}};
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(format_qty(v), text);
    }
}

TEST(TradeText, TradeTimesInAZone) {
    struct Case {
        std::int64_t ms;
        const char* zone;
        const char* text;
    };
    // An unknown zone falls back to UTC. Times round down to the minute, so -1 ms still belongs to
    // 1969. One millisecond past the last accepted time gives an empty text.
    const Case cases[] = {
        {0, "UTC", "1970-01-01 00:00"},
        {1'700'000'000'000, "UTC", "2023-11-14 22:13"},
        {1'700'000'000'000, "America/New_York", "2023-11-14 17:13"},
        {1'719'835'200'000, "Europe/Berlin", "2024-07-01 14:00"},  // summer time
        {1'700'000'000'000, "No/Such_Zone", "2023-11-14 22:13"},
        {-1, "UTC", "1969-12-31 23:59"},
        {253'402'207'200'000, "UTC", "9999-12-30 22:00"},
        {253'402'207'200'001, "UTC", ""},
        {-377'705'023'201'001, "UTC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_trade_time(c.ms, c.zone), c.text);
    }
}

}  // namespace
}  // namespace orv::engine
