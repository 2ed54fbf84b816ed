// A headline's row shows its age only; hovering it names the day and time
// it was published, in the zone the chart reads its times in.
#include "app/side/news_widget.hpp"
#include "app/side/side_state.hpp"
#include "core/markets.hpp"
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orv::app {
namespace {

constexpr std::int64_t kMarch12At1430 = 1'741'789'800'000;   // Wed 12 Mar 2025, 14:30 UTC
constexpr std::int64_t kJanuary2At0905 = 1'735'808'700'000;  // Thu 2 Jan 2025, 09:05 UTC

TEST(NewsTimes, ThePublishedTimeNamesItsZonesOffset) {
    const struct {
        std::int64_t ms;
        const char* zone;
        const char* text;
    } cases[] = {
        {kMarch12At1430, nullptr, "12 Mar 2025, 14:30 UTC"},
        {kMarch12At1430, "Asia/Tokyo", "12 Mar 2025, 23:30 UTC+9"},
        {kMarch12At1430, "Asia/Kolkata", "12 Mar 2025, 20:00 UTC+5:30"},
        {kMarch12At1430, "America/New_York", "12 Mar 2025, 10:30 UTC\u22124"},
        {kJanuary2At0905, "America/New_York", "02 Jan 2025, 04:05 UTC\u22125"},
        {kJanuary2At0905, "Pacific/Auckland", "02 Jan 2025, 22:05 UTC+13"},
        {0, "Asia/Tokyo", ""},  // an item that came without a time
    };
    for (const auto& c : cases)
        EXPECT_EQ(news_published_text(c.ms, c.zone ? core::find_zone(c.zone) : nullptr), c.text)
            << (c.zone ? c.zone : "UTC");
}

// The widget beside the demo chart, its zone chosen from the clock under the
// chart; the pointer rests on a headline and the hover reads its title and
// when it was published, in that zone; the row itself keeps the age.
TEST(NewsTimes, HoveringAHeadlineShowsWhenItWasPublished) {
    testing_util::StagedWindow w("widget:news", {1440.0f, 900.0f});
    App& app = *w.h.app;
    NewsState& news = app.side.news;
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return news.tag == ResultTag::Rows && !news.in_flight;
    })) << "the demo's headlines never came";
    ASSERT_TRUE(w.choose_zone("kolkata", "Kolkata"));
    news.items = {{"Central bank holds rates", "Wire", "https://example.com/a", kMarch12At1430}};
    ASSERT_TRUE(w.shows("Central bank holds rates"));
    ASSERT_TRUE(w.ui.hover("news-item#0", 0, 8));
    const std::string want = "Central bank holds rates\n12 Mar 2025, 20:00 UTC+5:30";
    const bool shown = test::wait_until([&] {
        w.ui.step();
        return std::ranges::any_of(w.ui.texts(), [&](const LoggedText& t) { return t.text == want; });
    });
    std::string seen;
    for (const LoggedText& t : w.ui.texts())
        if (t.text.starts_with("Central bank")) seen += "[" + t.text + "] ";
    EXPECT_TRUE(shown) << "the hover does not read its time; shown: " << seen;
    EXPECT_TRUE(std::ranges::any_of(w.ui.texts(), [](const LoggedText& t) { return t.text.starts_with("Wire · "); }))
        << "the row lost its source and age";
}

}  // namespace
}  // namespace orv::app
