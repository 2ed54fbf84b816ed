// Every time the window shows says which zone it is in: the tables name the
// zone in the title of their time column, a single instant carries its offset.
#include "app/chart/mod/time_texts.hpp"
#include "app/side/notice_rows.hpp"
#include "app/chart_slot.hpp"
#include "core/markets.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/staged_window.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::StagedWindow;

TEST(ZoneTexts, PlacesAndOffsets) {
    struct Case {
        const char* zone;
        std::string place;
    } places[] = {
        {"UTC", "UTC"},
        {"Etc/UTC", "UTC"},
        {"America/New_York", "New York"},
        {"America/Argentina/Buenos_Aires", "Buenos Aires"},
        {"Asia/Kolkata", "Kolkata"},
        {"No/Such_Zone", "UTC"},  // read as UTC, as the times themselves are
        {"", "UTC"},
    };
    for (const Case& c : places) EXPECT_EQ(zone_place_name(std::string_view(c.zone)), c.place) << c.zone;
    EXPECT_EQ(zone_place_name(static_cast<const date::time_zone*>(nullptr)), "UTC");
    EXPECT_EQ(title_in_zone("Placed", "New York"), "Placed (New York)");

    constexpr std::int64_t kJanuary = 1'704'844'800'000, kJuly = 1'720'569'600'000;  // 2024-01-10, 2024-07-10
    struct Offset {
        const char* zone;
        std::int64_t at;
        std::string text;
    } offsets[] = {
        {"America/New_York", kJanuary, "UTC\u22125"},
        {"America/New_York", kJuly, "UTC\u22124"},
        {"Asia/Kolkata", kJanuary, "UTC+5:30"},
        {"UTC", kJuly, "UTC"},
    };
    for (const Offset& c : offsets)
        EXPECT_EQ(zone_offset_at(core::find_zone(c.zone), c.at), c.text) << c.zone << " " << c.at;
    EXPECT_EQ(zone_offset_at(nullptr, kJuly), "UTC");
}

// The notifications list gives each notice's time with the offset of the
// computer's zone, which the alert log's times are in too.
TEST(ZoneTexts, ANoticeTimeCarriesTheComputersOffset) {
    constexpr std::int64_t kAt = 1'704'844'800'000;
    const std::string text = notice_time_text(kAt, kAt);  // on the day it tells of: the time of day
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d UTC([+\xE2].*)?)"))) << text;
    EXPECT_TRUE(text.ends_with(" " + zone_offset_at(computer_zone(), kAt))) << text;
}

TEST(ZoneTexts, PaperOrdersAndFillsNameTheChartsZone) {
    StagedWindow w("paper,paper:tab");
    ASSERT_TRUE(w.click("Orders 1"));
    // A crypto chart shows its exchange's zone, UTC.
    EXPECT_TRUE(w.shows("Placed (UTC)"));
    EXPECT_FALSE(w.painted("Placed"));
    ASSERT_TRUE(w.choose_zone("kolkata", "Kolkata"));
    EXPECT_TRUE(w.shows("Placed (Kolkata)"));
    ASSERT_TRUE(w.click("History 1"));
    EXPECT_TRUE(w.shows("Time (Kolkata)"));
}

TEST(ZoneTexts, TheListOfTradesNamesTheChartsZone) {
    StagedWindow w("trades");
    EXPECT_TRUE(w.shows("Date/Time (UTC)"));
    ASSERT_TRUE(w.choose_zone("new york", "New York"));
    EXPECT_TRUE(w.shows("Date/Time (New York)"));
    EXPECT_FALSE(w.painted("Date/Time"));
}

TEST(ZoneTexts, TheAlertLogNamesTheComputersZone) {
    StagedWindow w("alerts,tab:alerts");
    const std::string title = title_in_zone("Time", zone_place_name(computer_zone()));
    EXPECT_TRUE(w.shows(title)) << title;
    EXPECT_FALSE(w.painted("Time"));
    // The chart's zone is not the log's: choosing another leaves the title as it was.
    ASSERT_TRUE(w.choose_zone("kolkata", "Kolkata"));
    EXPECT_TRUE(w.shows(title)) << title;
}

}  // namespace
}  // namespace orv::app
