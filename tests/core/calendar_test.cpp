#include "core/calendar.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::core {
namespace {

std::string text(CivilDate d) {
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

struct TableFacts {
    Market market;
    int first_year;
    std::vector<int> per_year;
    int unnamed;
    int exceptions;
};

const TableFacts table_facts[] = {
    {Market::Tokyo, 2025, {15, 19, 17, 15, 16, 16, 17}, 15, 0},
    {Market::London, 2025, {7, 8, 8, 8, 8, 8, 8}, 0, 14},
    {Market::Frankfurt, 2025, {7, 7, 5, 5, 8, 8, 7}, 0, 7},
    {Market::Paris, 2025, {5, 5, 3, 5, 6, 6, 6}, 0, 12},
    {Market::Zurich, 2025, {10, 10, 7, 8, 12, 12, 11}, 0, 0},
    {Market::HongKong, 2025, {14, 14, 12}, 21, 7},
    {Market::Shanghai, 2025, {17, 19}, 36, 0},
    {Market::Seoul, 2025, {18, 17, 13}, 4, 4},
    {Market::Taipei, 2025, {17, 18, 14}, 27, 0},
    {Market::Singapore, 2025, {8, 10}, 18, 6},
    {Market::Sydney, 2025, {7, 7, 7, 8, 8, 8, 8}, 0, 14},
    {Market::Toronto, 2025, {9, 10, 10, 10, 10, 10, 10}, 0, 6},
    {Market::SaoPaulo, 2025, {10, 14, 12, 13, 14, 11, 10}, 0, 7},
};

TEST(Calendar, TablesAreSortedWeekdayClosuresOfTheirYears) {
    for (const auto& f : table_facts) {
        const MarketCalendar* cal = market_calendar(f.market);
        ASSERT_NE(cal, nullptr);
        std::map<int, int> per_year;
        int unnamed = 0;
        for (std::size_t i = 0; i < cal->holidays.size(); ++i) {
            const Holiday& h = cal->holidays[i];
            EXPECT_TRUE(is_valid_date(h.date)) << text(h.date);
            EXPECT_LE(weekday_of(h.date), 5u) << text(h.date);
            if (i > 0) {
                EXPECT_LT(cal->holidays[i - 1].date, h.date) << text(h.date);
            }
            ++per_year[h.date.year];
            unnamed += h.name.empty();
        }
        std::vector<int> counts;
        for (int y = f.first_year; y < f.first_year + static_cast<int>(f.per_year.size()); ++y) {
            counts.push_back(per_year[y]);
        }
        EXPECT_EQ(counts, f.per_year) << static_cast<int>(f.market);
        EXPECT_EQ(per_year.size(), f.per_year.size()) << static_cast<int>(f.market);
        EXPECT_EQ(unnamed, f.unnamed) << static_cast<int>(f.market);
        EXPECT_EQ(cal->exceptions.size(), static_cast<std::size_t>(f.exceptions));
        for (std::size_t i = 1; i < cal->exceptions.size(); ++i) {
            EXPECT_LT(cal->exceptions[i - 1].date, cal->exceptions[i].date);
        }
    }
    EXPECT_EQ(india_holidays().size(), 30u);
    EXPECT_EQ(india_special_sessions().size(), 23u);
}

TEST(Calendar, SessionHoursOnDates) {
    const SessionHours tokyo{{9, 0}, {15, 30}, LunchBreak{{11, 30}, {12, 30}}};
    struct Case {
        Market m;
        CivilDate d;
        std::optional<SessionHours> want;
    };
    const Case cases[] = {
        {Market::London, {2028, 12, 22}, SessionHours{{8, 0}, {12, 30}, std::nullopt}},
        {Market::London, {2028, 12, 24}, std::nullopt},
        {Market::London, {2026, 12, 28}, std::nullopt},
        {Market::London, {2026, 12, 29}, SessionHours{{8, 0}, {16, 30}, std::nullopt}},
        {Market::Tokyo, {2026, 9, 22}, std::nullopt},
        {Market::Tokyo, {2032, 9, 21}, tokyo},  // past the tables: regular hours every weekday
        {Market::Tokyo, {2032, 1, 1}, tokyo},
        {Market::Tokyo, {2032, 1, 3}, std::nullopt},  // a Saturday
        {Market::Seoul, {2025, 11, 13}, SessionHours{{10, 0}, {16, 30}, std::nullopt}},
        {Market::HongKong, {2025, 1, 28}, SessionHours{{9, 30}, {12, 0}, std::nullopt}},
        {Market::HongKong, {2025, 1, 29}, std::nullopt},
        {Market::SaoPaulo, {2025, 3, 5}, SessionHours{{13, 0}, {18, 0}, std::nullopt}},
        {Market::Shanghai, {2025, 2, 5}, SessionHours{{9, 30}, {15, 0}, LunchBreak{{11, 30}, {13, 0}}}},
        {Market::UnitedStates, {2025, 3, 10}, std::nullopt},  // not a table market
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_hours_on_date(c.m, c.d), c.want) << text(c.d);
    }
}

TEST(Calendar, HolidayNames) {
    struct Case {
        Market m;
        CivilDate d;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {Market::Tokyo, {2025, 12, 31}, "New Year's Holiday"},
        {Market::Tokyo, {2026, 5, 6}, "Constitution Memorial Day"},
        {Market::Tokyo, {2026, 9, 22}, "Market holiday"},
        {Market::Tokyo, {2025, 3, 20}, "Market holiday"},
        {Market::London, {2026, 12, 28}, "Boxing Day"},
        {Market::Shanghai, {2025, 1, 28}, "Market holiday"},
        {Market::Singapore, {2025, 12, 25}, "Market holiday"},
        {Market::Seoul, {2025, 1, 27}, "Market holiday"},
        {Market::London, {2026, 12, 29}, std::nullopt},
        {Market::India, {2025, 10, 21}, "Diwali Laxmi Pujan"},
        {Market::India, {2026, 1, 15}, "Municipal Corporation Elections (Maharashtra)"},
        {Market::India, {2024, 1, 26}, std::nullopt},
        {Market::UnitedStates, {2021, 12, 31}, std::nullopt},
        {Market::UnitedStates, {2022, 1, 1}, std::nullopt},
        {Market::UnitedStates, {2023, 1, 2}, "New Year's Day"},
        {Market::UnitedStates, {2021, 6, 18}, std::nullopt},
        {Market::UnitedStates, {2022, 6, 20}, "Juneteenth"},
        {Market::UnitedStates, {2025, 4, 18}, "Good Friday"},
        {Market::UnitedStates, {2026, 4, 3}, "Good Friday"},
        {Market::UnitedStates, {2027, 3, 26}, "Good Friday"},
        {Market::UnitedStates, {2026, 7, 3}, "Independence Day"},
        {Market::UnitedStates, {2025, 1, 20}, "Martin Luther King Jr. Day"},
        {Market::UnitedStates, {2025, 2, 17}, "Washington's Birthday"},
        {Market::UnitedStates, {2025, 5, 26}, "Memorial Day"},
        {Market::UnitedStates, {2025, 9, 1}, "Labor Day"},
        {Market::UnitedStates, {2025, 11, 27}, "Thanksgiving Day"},
        {Market::UnitedStates, {2022, 12, 26}, "Christmas Day"},
        {Market::Crypto, {2025, 12, 25}, std::nullopt},
        {Market::FuturesFx, {2025, 12, 25}, std::nullopt},
        {Market::Other, {2025, 12, 25}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = holiday_name_on_date(c.m, c.d);
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want) << text(c.d);
    }
    EXPECT_EQ(is_market_holiday(Market::Tokyo, {2026, 9, 22}), std::optional<std::string_view>(""));
    EXPECT_EQ(is_market_holiday(Market::India, {2025, 10, 21}), std::nullopt);  // table markets only
}

TEST(Calendar, UsEarlyCloses) {
    struct Case {
        int year;
        std::vector<CivilDate> want;
    };
    const Case cases[] = {
        {2025, {{2025, 7, 3}, {2025, 11, 28}, {2025, 12, 24}}},
        {2026, {{2026, 11, 27}, {2026, 12, 24}}},
        {2027, {{2027, 11, 26}}},  // July 3 a Saturday, December 24 a Friday
    };
    for (const auto& c : cases) {
        const DateList list = us_early_close_days(c.year);
        std::vector<CivilDate> got(list.begin(), list.end());
        EXPECT_EQ(got, c.want) << c.year;
    }
}

TEST(Calendar, WeekdayRules) {
    EXPECT_EQ(nth_weekday_of_month(2025, 5, 1, -1), (CivilDate{2025, 5, 26}));
    EXPECT_EQ(nth_weekday_of_month(2025, 5, 1, 0), (CivilDate{2025, 5, 26}));
    EXPECT_EQ(nth_weekday_of_month(2025, 11, 4, 4), (CivilDate{2025, 11, 27}));
    EXPECT_EQ(nth_weekday_of_month(2025, 6, 7, 1), (CivilDate{2025, 6, 1}));
    EXPECT_EQ(nth_weekday_of_month(2025, 2, 1, 5), std::nullopt);
    EXPECT_EQ(observed_holiday_date({2026, 7, 4}), (CivilDate{2026, 7, 3}));
    EXPECT_EQ(observed_holiday_date({2027, 7, 4}), (CivilDate{2027, 7, 5}));
    EXPECT_EQ(observed_holiday_date({2025, 7, 4}), (CivilDate{2025, 7, 4}));
    EXPECT_EQ(easter_sunday(2025), (CivilDate{2025, 4, 20}));
    EXPECT_EQ(easter_sunday(2038), (CivilDate{2038, 4, 25}));
    EXPECT_EQ(easter_sunday(2285), (CivilDate{2285, 3, 22}));
    // Months and weekdays outside their ranges name no day.
    for (const auto& [month, weekday] : {std::pair{0u, 1u}, {13u, 1u}, {5u, 0u}, {5u, 8u}})
        EXPECT_EQ(nth_weekday_of_month(2025, month, weekday, 1), std::nullopt) << month << " " << weekday;
    // Every supported year gets a U.S. holiday list without failing.
    for (int y : {-9999, -1, 0, 1, 9999}) EXPECT_GE(us_holidays(y).count, 8u) << y;
}

TEST(Calendar, EasterSundays) {
    // Years picked so that every term of the computus changes some date: the
    // centuries where its corrections step, the years whose last correction
    // applies (1954, 1981, 2049, 2076) and years before 1.
    const CivilDate cases[] = {
        {1583, 4, 10}, {1600, 4, 2},  {1650, 4, 17}, {1700, 4, 11}, {1750, 3, 29}, {1800, 4, 13}, {1818, 3, 22},
        {1900, 4, 15}, {1954, 4, 18}, {1981, 4, 19}, {2000, 4, 23}, {2008, 3, 23}, {2019, 4, 21}, {2025, 4, 20},
        {2038, 4, 25}, {2049, 4, 18}, {2076, 4, 19}, {2100, 3, 28}, {2200, 4, 6},  {2285, 3, 22}, {2300, 4, 8},
        {4100, 4, 11}, {4150, 3, 29}, {0, 4, 9},     {-1, 4, 18},   {-100, 4, 8},  {-250, 4, 12},
    };
    for (const CivilDate& want : cases) EXPECT_EQ(easter_sunday(want.year), want) << want.year;
}

TEST(Calendar, PerDateUsRulesAgreeWithTheYearLists) {
    for (int y = 1990; y <= 2110; ++y) {
        const HolidayList holidays = us_holidays(y);
        const DateList early = us_early_close_days(y);
        for (CivilDate d{static_cast<std::int16_t>(y), 1, 1}; d.year == y; d = add_days(d, 1)) {
            std::optional<std::string_view> want;
            for (const Holiday& h : holidays) {
                if (h.date == d) {
                    want = h.name;
                    break;
                }
            }
            ASSERT_EQ(us_holiday_on_date(d), want) << text(d);
            ASSERT_EQ(is_us_early_close(d), early.contains(d)) << text(d);
        }
    }
}

TEST(Calendar, NthWeekdayAgreesWithCounting) {
    for (int y : {2024, 2025, 2026}) {
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned wd = 1; wd <= 7; ++wd) {
                std::vector<CivilDate> seen;
                for (CivilDate d{static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m), 1}; d.month == m;
                     d = add_days(d, 1)) {
                    if (weekday_of(d) == wd) seen.push_back(d);
                }
                for (int n = 1; n <= 5; ++n) {
                    const auto want =
                        n <= static_cast<int>(seen.size()) ? std::optional<CivilDate>(seen[n - 1]) : std::nullopt;
                    EXPECT_EQ(nth_weekday_of_month(y, m, wd, n), want) << y << "-" << m << " wd " << wd << " n " << n;
                }
                EXPECT_EQ(nth_weekday_of_month(y, m, wd, 0), seen.back());
                EXPECT_EQ(nth_weekday_of_month(y, m, wd, -3), seen.back());
            }
        }
    }
}

TEST(Calendar, IndiaSpecialSessions) {
    using Day = SpecialSessionDay;
    EXPECT_EQ(special_session_of_date(Market::India, {2013, 11, 3}), (Day{{9, 15}, {15, 30}, "Muhurat trading"}));
    EXPECT_EQ(special_session_of_date(Market::India, {2024, 5, 18}), (Day{{9, 15}, {12, 40}, "Special session"}));
    EXPECT_EQ(special_session_of_date(Market::India, {2025, 10, 21}), (Day{{13, 45}, {14, 45}, "Muhurat trading"}));
    EXPECT_EQ(special_session_of_date(Market::India, {2025, 10, 22}), std::nullopt);
    EXPECT_EQ(special_session_of_date(Market::UnitedStates, {2013, 11, 3}), std::nullopt);
}

}  // namespace
}  // namespace orv::core
