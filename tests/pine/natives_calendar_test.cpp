// Calendar, timeframe, bar-state and symbol built-ins over plain values.
#include <gtest/gtest.h>

#include "tests/pine/value_makers.hpp"

#include <optional>

#include "core/markets.hpp"
#include "pine/natives/calendar.hpp"
#include "pine/natives/syminfo.hpp"
#include "pine/natives/timeframe.hpp"

namespace orv::pine {
namespace {

using core::TimeUnit;
// One hour in milliseconds, the unit of the bar times and timestamps below.
constexpr std::int64_t kH = 3'600'000;

// Any tag other than Int becomes nullopt, so a want of nullopt means "no whole number came back"
// and doesn't tell na from a float. Comparing optionals also keeps a stale integer inside an na
// value from passing as a result.
std::optional<std::int64_t> int_of(const Value& v) {
    if (v.tag != ValueTag::Int) return std::nullopt;
    return v.i;
}

// Each case names a field, a time and a zone, while the bar time and New York stand by as the
// defaults for whichever of the two is na. The bar is 14:30 UTC but 09:30 in New York, so an hour
// of 9 or 14 shows which zone was used.
TEST(PineCalendar, Fields) {
    const std::int64_t bar = 1'705'329'000'000;  // 2024-01-15 09:30 New York, 14:30 UTC
    const TimeZone ny = TimeZone::named(core::find_zone("America/New_York"));
    using CF = CalendarField;
    struct Case {
        CF field;
        Value time, zone;
        std::optional<std::int64_t> want;
    };
    // Days of the week count from Sunday as 1, so the epoch's Thursday is 5. Times before the
    // epoch round down: -1 ms is 23:59:59 in 1969, not second 0 or -1. An unknown zone name falls
    // back to New York. 253,402,207,200,000 is the last time accepted, and one millisecond more
    // gives na. 2021-01-01 is in week 53 because its ISO week still belongs to 2020.
    const Case cases[] = {
        {CF::DayOfWeek, I(0), S("UTC"), 5},
        {CF::WeekOfYear, I(0), S("UTC"), 1},
        {CF::Year, I(-1), S("UTC"), 1969},
        {CF::Hour, I(-1), S("UTC"), 23},
        {CF::Second, I(-1), S("UTC"), 59},
        {CF::Second, I(1500), S("UTC"), 1},
        {CF::Hour, I(bar), S("UTC+5"), 19},
        {CF::Hour, I(bar), S("Not/AZone"), 9},
        {CF::Hour, NA, NA, 9},
        {CF::Year, S("2024"), NA, std::nullopt},
        {CF::Year, Value::boolean(true), S("UTC"), 1970},
        {CF::Year, I(253'402'207'200'000), S("UTC"), 9999},
        {CF::Year, I(253'402'207'200'001), NA, std::nullopt},
        {CF::Year, F(1e300), NA, std::nullopt},
        {CF::Second, F(1.5e12 + 0.9), S("UTC"), 0},
        {CF::WeekOfYear, I(1'609'459'200'000), S("UTC"), 53},
        {CF::Month, I(bar), NA, 1},
        {CF::DayOfMonth, I(bar), NA, 15},
        {CF::Minute, I(bar), NA, 30},
        {CF::DayOfWeek, I(bar), NA, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(int_of(calendar_field(c.field, c.time, c.zone, bar, ny)), c.want) << i;
    }
    // 14:30 in New York on 2024-03-15 goes back to that day's local midnight. Summer time is in
    // force, so this is 04:00 UTC; an offset fixed at the winter five hours would be an hour out.
    EXPECT_EQ(int_of(time_tradingday(1'710'527'400'000, ny)), 1'710'475'200'000);
    EXPECT_EQ(int_of(time_tradingday(253'402'207'200'001, ny)), std::nullopt);
    // Reads the real clock, so only a lower bound in November 2023 can be checked.
    EXPECT_GT(timenow().i, 1'700'000'000'000);
}

// The zone in each case is the one used when the arguments name none. A leading text followed by
// numbers is read as a zone, while a text alone is read as a whole date.
TEST(PineCalendar, Timestamps) {
    const TimeZone ny = TimeZone::named(core::find_zone("America/New_York"));
    const TimeZone utc = TimeZone::utc();
    struct Case {
        std::vector<Value> args;
        TimeZone zone;
        std::optional<std::int64_t> want;
    };
    // Parts out of range carry over instead of failing: February 31 is March 3, month 13 is the
    // next January, hour 25 is 01:00 a day later and day 0 is the last day of the month before. An
    // na month makes the result na, but an na hour counts as 0. With no arguments the result is
    // the start of 1970 in the zone, 05:00 UTC for New York.
    const Case cases[] = {
        {{I(2021), I(2), I(31)}, utc, 1'614'729'600'000},  // 2021-03-03
        {{I(2021), I(13), I(1)}, utc, 1'640'995'200'000},  // 2022-01-01
        {{S("GMT+2"), I(2020), I(1), I(1)}, utc, 1'577'836'800'000 - 2 * kH},
        {{S("Nowhere"), I(2020), I(1), I(1)}, utc, 1'577'836'800'000},
        {{I(2020), NA, I(1)}, utc, std::nullopt},
        {{I(2020), I(1), I(1), NA}, utc, 1'577'836'800'000},
        {{I(2020), I(1), I(1), I(25)}, utc, 1'577'836'800'000 + 25 * kH},
        {{I(2020), I(1), I(0)}, utc, 1'577'836'800'000 - 24 * kH},
        {{}, ny, 5 * kH},
        {{S("2024-01-15T10:30:00Z")}, ny, 1'705'314'600'000},
        {{S("2024-01-15 10:30")}, ny, 1'705'332'600'000},
        {{S("15 Jan 2024 10:30 +0000")}, ny, 1'705'314'600'000},
        {{S("15/01/2024")}, ny, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = timestamp(cases[i].args, cases[i].zone);
        // A date text that can't be read is still a successful call holding na, so success is
        // asserted for every case before the value is compared.
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(int_of(*r), cases[i].want) << i;
    }
    // Carrying over has a limit: a day number this large is an error, not na.
    EXPECT_FALSE(timestamp(std::vector<Value>{I(2020), I(1), I(1'000'000'000)}, utc));
}

TEST(PineTimeframe, ChartTimeframe) {
    struct Case {
        core::Timeframe tf;
        std::uint8_t version;
        const char* period;
        std::int64_t multiplier;
    };
    // Hours are given in minutes, so 4 hours has the period "240" and the multiplier 240. Version
    // 6 writes the count of a single day, "1D", where version 5 writes just "D".
    const Case cases[] = {
        {{4, TimeUnit::Hour}, 6, "240", 240},   {{1, TimeUnit::Day}, 6, "1D", 1},  {{1, TimeUnit::Day}, 5, "D", 1},
        {{30, TimeUnit::Second}, 6, "30S", 30}, {{1, TimeUnit::Month}, 5, "M", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeframe_period(c.tf, c.version).text(), c.period);
        EXPECT_EQ(timeframe_multiplier(c.tf).i, c.multiplier);
    }
    const core::Timeframe h4{4, TimeUnit::Hour}, d1{1, TimeUnit::Day}, s30{30, TimeUnit::Second};
    EXPECT_EQ(timeframe_unit_test("timeframe.isintraday", h4), true);
    EXPECT_EQ(timeframe_unit_test("timeframe.isminutes", h4), true);
    EXPECT_EQ(timeframe_unit_test("timeframe.isdwm", d1), true);
    EXPECT_EQ(timeframe_unit_test("timeframe.isseconds", s30), true);
    EXPECT_EQ(timeframe_unit_test("timeframe.isminutes", s30), false);
    EXPECT_EQ(timeframe_unit_test("timeframe.isticks", s30), false);
    // A name that isn't a unit test gives nullopt, which keeps "not answered here" apart from
    // false.
    EXPECT_EQ(timeframe_unit_test("timeframe.period", s30), std::nullopt);
}

TEST(PineTimeframe, Seconds) {
    const core::Timeframe h1{1, TimeUnit::Hour};
    struct InCase {
        Value tf;
        double seconds;
    };
    // A bare number is in minutes, so "60" is 3600 seconds. An na timeframe stands for the chart's
    // own, here one hour.
    const InCase ins[] = {{S("1M"), 2'628'003.0}, {S("60"), 3600.0}, {S("D"), 86'400.0}, {S("1W"), 604'800.0},
                          {S("30S"), 30.0},       {NA, 3600.0},      {S(""), 3600.0}};
    for (const auto& c : ins) {
        auto r = timeframe_in_seconds(c.tf, h1);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->f, c.seconds);
    }
    // The message quotes the text exactly as given, blanks included. "15m" fails because minutes
    // take no suffix.
    for (const char* bad : {"   ", "15m", "7X"}) {
        auto r = timeframe_in_seconds(S(bad), h1);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message, std::string("\"") + bad + "\" isn't a timeframe.");
    }
    struct FromCase {
        Value s;
        std::uint8_t version;
        const char* text;
    };
    // Anything below one second becomes "1S", and a part unit is dropped: 90 seconds is "1" and
    // 86,399 is 1439 minutes. Months start at 30 days, so one second less gives "4W". Uncapped,
    // 1e12 seconds would be 385,802 such months; "1657M" is what 4,294,967,295 seconds gives.
    const FromCase froms[] = {
        {I(0), 6, "1S"},         {I(-5), 6, "1S"},       {Value::boolean(false), 6, "1S"},
        {I(59), 6, "59S"},       {I(60), 6, "1"},        {F(90), 6, "1"},
        {I(3600), 6, "60"},      {I(86'399), 6, "1439"}, {I(86'400), 6, "1D"},
        {I(86'400), 5, "D"},     {I(172'800), 6, "2D"},  {I(2'591'999), 6, "4W"},
        {I(2'592'000), 6, "1M"}, {I(2'592'000), 5, "M"}, {F(1e12), 6, "1657M"},
    };
    for (const auto& c : froms) EXPECT_EQ(timeframe_from_seconds(c.s, c.version).text(), c.text);
    EXPECT_EQ(timeframe_from_seconds(NA, 6).tag, ValueTag::Na);
}

// The state in prev passes from call to call, so bars must be fed in order. Four 6-hour bars fill
// a day, which puts the changes at bars 4 and 8; bar 0 has nothing to compare with and gives
// false.
TEST(PineTimeframe, ChangeOnNewDays) {
    const TimeZone utc = TimeZone::utc();
    const core::Timeframe h6{6, TimeUnit::Hour};
    std::optional<std::int64_t> prev;
    const std::int64_t start = 1'704'067'200'000;  // 2024-01-01
    std::vector<bool> got;
    for (int i = 0; i < 9; ++i) got.push_back(timeframe_change(prev, S("D"), h6, start + i * 6 * kH, utc)->flag);
    EXPECT_EQ(got, (std::vector<bool>{false, false, false, false, true, false, false, false, true}));
    const auto kept = prev;
    // A bad timeframe must fail before prev is written, or the next good call would compare with
    // the wrong period.
    EXPECT_FALSE(timeframe_change(prev, S("7X"), h6, start, utc));
    EXPECT_EQ(prev, kept);
}

TEST(PineSyminfo, SymbolTexts) {
    EXPECT_EQ(syminfo_ticker("BINANCE:BTCUSDT"), "BTCUSDT");
    EXPECT_EQ(syminfo_prefix("BINANCE:BTCUSDT"), "BINANCE");
    // The base is what remains of the ticker once the currency is cut from its end. EURUSD doesn't
    // end in JPY, and USD less USD leaves nothing, so both give an empty text.
    EXPECT_EQ(syminfo_basecurrency("BINANCE:BTCUSDT", "USDT"), "BTC");
    EXPECT_EQ(syminfo_ticker("AAPL"), "AAPL");
    EXPECT_EQ(syminfo_prefix("AAPL"), "");
    EXPECT_EQ(syminfo_basecurrency("EURUSD", "JPY"), "");
    EXPECT_EQ(syminfo_basecurrency("USD", "USD"), "");
    EXPECT_EQ(syminfo_basecurrency("FX:EURUSD", ""), "EURUSD");
    struct Tick {
        double tick;
        std::int64_t scale;
    };
    // The scale is one over the tick, rounded and never below 1: 1 / 0.3 = 3.33 gives 3, and 1 / 5
    // = 0.2 gives 1.
    for (auto [tick, scale] : {Tick{0.25, 4}, Tick{0.01, 100}, Tick{0.3, 3}, Tick{5, 1}})
        EXPECT_EQ(syminfo_pricescale(tick), scale) << tick;
    // A step of 0 means none is set, and the default then depends on the symbol type. A positive
    // step wins over the type, as 0.001 does for a stock.
    EXPECT_EQ(syminfo_mincontract(0, "crypto"), 0.00000001);
    EXPECT_EQ(syminfo_mincontract(0, "stock"), 1.0);
    EXPECT_EQ(syminfo_mincontract(0.001, "stock"), 0.001);
    EXPECT_EQ(ticker_new(S(""), S("X")).text(), ":X");
    // A number as prefix is not turned into text: the result is ":X", not "1:X".
    EXPECT_EQ(ticker_new(I(1), S("X")).text(), ":X");
    EXPECT_EQ(ticker_standard(NA, "NSE:INFY").text(), "NSE:INFY");
    EXPECT_EQ(ticker_standard(S("FX:EURUSD"), "NSE:INFY").text(), "FX:EURUSD");
    EXPECT_EQ(ticker_heikinashi_error().message, "Heikin Ashi tickers in request.security aren't supported yet.");
}

// In a live run bar 499 is still forming, so the last confirmed bar is 498; in replay no bar is
// realtime and it is 499 itself. The last bar's index is known from the first bar on, but its time
// stays na until that bar is reached.
TEST(PineSyminfo, BarStatesOverARun) {
    for (bool replay : {false, true}) {
        const std::uint64_t n = 500;
        for (std::uint64_t i = 0; i < n; ++i) {
            BarState s{i, n, !replay && i + 1 == n, replay, false, std::int64_t(i) * 1000};
            EXPECT_EQ(bar_state_value("barstate.islastconfirmedhistory", s).flag, replay ? i == 499 : i == 498) << i;
            EXPECT_EQ(bar_state_value("barstate.isrealtime", s).flag, !replay && i == 499) << i;
            EXPECT_EQ(bar_state_value("last_bar_index", s).i, 499);
            EXPECT_EQ(bar_state_value("last_bar_time", s).tag, i == 499 ? ValueTag::Int : ValueTag::Na);
            EXPECT_EQ(bar_state_value("barstate.isfirst", s).flag, i == 0);
            EXPECT_EQ(bar_state_value("barstate.islast", s).flag, i == 499);
        }
    }
    // A lone realtime bar is first and last at once, yet there is no confirmed history for it to
    // end.
    BarState one{0, 1, true, false, true, 7};
    EXPECT_TRUE(bar_state_value("barstate.isfirst", one).flag);
    EXPECT_TRUE(bar_state_value("barstate.islast", one).flag);
    EXPECT_FALSE(bar_state_value("barstate.islastconfirmedhistory", one).flag);
    EXPECT_TRUE(bar_state_value("session.isfirstbar", one).flag);
    EXPECT_FALSE(bar_state_value("session.islastbar", one).flag);
}

}  // namespace
}  // namespace orv::pine
