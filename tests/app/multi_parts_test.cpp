// Small pieces the chart area and the top bar use: favourite intervals, live
// prices in the market map, the waiting permission question and the venue label.
#include "app/favorites.hpp"
#include "app/agent/pending_question.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/window_actions.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/shell_state.hpp"
#include "app/theme.hpp"
#include "app/venue_label.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

// Intervals of equal length keep their stored order and are not merged, so 60m and 1h both stay.
// Months are not compared with each other either: 3M stored before 1M remains first.
TEST(FavoriteIntervals, StoredTextsSortedShortestFirstWithMonthsLastInStoredOrder) {
    struct Case {
        std::vector<std::string> stored;  // empty: none stored
        std::vector<std::string> want;
    } cases[] = {
        {{}, {"1m", "5m", "15m", "1h", "4h", "1D"}},
        {{"1D", "5m", "1M", "1W", "3M"}, {"5m", "1D", "1W", "1M", "3M"}},
        {{"3M", "1M"}, {"3M", "1M"}},
        {{"nonsense"}, {}},
        {{"60m", "1h"}, {"60m", "1h"}},
        // An empty stored text is no interval, not a "1m" button; nor is a count past the bound.
        {{""}, {}},
        {{"", "  ", "4294967295M", "5m"}, {"5m"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        // A missing key and a list with nothing usable differ: the first gives the six defaults,
        // while "nonsense" gives no intervals at all.
        if (!c.stored.empty()) ws->favorites["interval"] = c.stored;
        std::vector<std::string> got;
        for (const core::Timeframe tf : favorite_intervals(*ws)) got.push_back(core::format_timeframe(tf));
        std::vector<std::string> want;
        // Expected texts go through the same parse and format as the result, so a case compares
        // timeframes and not spellings. Each wanted text must parse, because its value is
        // dereferenced here.
        for (const std::string& w : c.want) want.push_back(core::format_timeframe(*core::parse_timeframe_text(w)));
        EXPECT_EQ(got, want) << (c.stored.empty() ? "defaults" : c.stored.front());
    }
}

TEST(PendingQuestion, OnlyAnUnansweredRequestOfTheShownActiveChat) {
    using K = ChatItemKind;
    const std::vector<AgentChatState> chats{
        {"a", {{K::User, 0}, {K::Ask, 1}, {K::Ask, 0}}},
        {"b", {{K::Ask, 2}, {K::Assistant, 0}}},
    };
    // Chat "a" counts as waiting and chat "b" does not, though both hold a request. The home flag
    // turns the answer for "a" to false, and an id found in no chat, or no id at all, means
    // nothing is waiting.
    struct Case {
        bool home;
        std::optional<std::string> active;
        bool want;
    } cases[] = {
        {false, "a", true}, {true, "a", false}, {false, "b", false}, {false, "zz", false}, {false, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(active_chat_awaits_answer(c.home, c.active, chats), c.want) << c.active.value_or("none") << c.home;
    EXPECT_FALSE(active_chat_awaits_answer(false, "a", {}));
}

TEST(VenueLabel, DisplayNamesOfKnownExchanges) {
    struct Case {
        const char* id;
        const char* venue;
    } cases[] = {{"BINANCE:BTCUSDT", "Binance"},
                 {"binance:BTCUSDT", "binance"},
                 {"OKX:BTCUSDT", "OKX"},
                 {"KRAKEN:XBTUSD", "Kraken"},
                 {"BTCUSDT", ""}};
    // The venue comes from the part of the id before the colon. Known names match by exact case,
    // so BINANCE becomes Binance while binance passes through as written. Without a colon the
    // venue is empty, and the description is still returned.
    for (const Case& c : cases) {
        core::Symbol s;
        s.id = c.id;
        s.description = "Bitcoin";
        EXPECT_EQ(venue_label(s), std::make_pair(std::string(c.venue), std::string("Bitcoin"))) << c.id;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The width steps up at 760, and 760 itself belongs to the wide side.
TEST(SettingsFrame, ColumnWidth) {
    EXPECT_EQ(settings_column_width(759.0f), 188.0f);
    EXPECT_EQ(settings_column_width(760.0f), 220.0f);
}

TEST(SettingsFrame, TabsPickThePageAndCloseEndsTheSettings) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = 0;
    RecordingPainter painter;
    std::vector<std::uint8_t> bodies;
    auto draw = [&] {
        // Both records are emptied for each frame, because click_at receives draw to run frames
        // itself and the checks should see the last one only.
        painter.clear();
        bodies.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            // A true result asks for closing, and the caller then ends the settings; picking a tab
            // changes settings_page without that result.
            if (settings_view_frame({app.shell.settings_page, app.still.settings}, env, {{0, 0}, {1000, 700}},
                                    [&](std::uint8_t page, bool, WidgetUi&) { bodies.push_back(page); }))
                close_settings_page(app);
        });
    };
    draw();
    EXPECT_EQ(bodies, std::vector<std::uint8_t>{0});
    const auto tab = testing_util::text_rect(painter, "Data providers");
    ASSERT_TRUE(tab);
    testing_util::click_at(h.frames, tab->center(), draw);
    EXPECT_EQ(app.shell.settings_page, std::optional<std::uint8_t>(2));
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Settings"));
    // The close control is hit by position, 29 in from the right edge of the 1000-wide area, so x
    // is 971.
    testing_util::click_at(h.frames, {1000.0f - 29.0f, 27.0f}, draw);
    EXPECT_FALSE(app.shell.settings_page);
}

}  // namespace
}  // namespace orv::app
