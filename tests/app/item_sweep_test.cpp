// Every staged scene of the window, with a sidebar widget and without, run as
// whole frames with the toolkit's item hooks on: in the settled last frame no
// two widgets share an id, nothing drawn is dead to the pointer and nothing
// responds where it is not drawn.
#include "app/steps/still_scene.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// clang-format off
constexpr std::string_view kSweepScenes[] = {
    // The chart.
    "", "tf:4h", "symbol:NSE:TCS", "ext", "gradient", "kind:heikin-ashi", "type:3", "add:rsi", "compare:spx:pane",
    "replay", "replay:play", "measure", "drawings", "grid:four", "script:/no/such/script.pine", "colors",
    "colors:custom", "light", "theme:dark", "onboarding",
    // Layout and panels.
    "widget:dep", "tab:screener", "tab:season", "tab:indices", "tab:script", "tab:strat", "tab:lab", "tab:paper",
    "tab:alerts", "max,tab:screener", "menu:interval", "menu:type", "menu:templates", "menu:watchlist",
    "popup:layout", "popup:grid", "popup:replay", "popup:timezone", "settings", "settings:chart",
    "settings:providers", "settings:shortcuts", "settings:transfer", "settings:about", "settings,scroll-end",
    "settings:chart,scroll:120", "watch-sections", "note",
    // The agent panel.
    "claude-chats", "claude-new", "claude-attach:/tmp/a.csv", "claude-menu:mode", "claude-menu:model",
    "claude-chat", "claude:Hello", "claude-model:opus", "agent:codex",
    // Markets, indices, the lab, the screener, the report, paper trading and alerts.
    "screen", "trades", "lab:monte", "lab:walkforward", "lab:heatmap", "season-years:-3", "season-chart,seasonality",
    "seasonality", "overview-hover:AAPL", "overview-period:1w", "overview-sector:Energy", "overview:crypto:1w",
    "index-compare,indices", "index-overview,indices", "index-map,indices", "index-chart,indices", "index-edit",
    "indices", "paper", "paper:tab", "alerts", "alerts,tab:alerts",
    "transfer:sending", "transfer:wrong", "transfer:sent@windows", "transfer:notfound@mac",
    "transfer:review:/no/such/file.orvantis",
    // The dialogs.
    "dialog:symbol", "dialog:compare", "indicators", "search:btc", "add:macd,study:macd", "study-style",
    "chart-settings", "interval", "save-template", "date", "strategy", "python-notice", "cache", "whatsnew",
    "paper-account", "alert", "providers",
};
// clang-format on

// The sidebar widgets a scene without its own widget is shown beside, in turn.
constexpr Widget kSideWidgets[] = {Widget::Watchlist, Widget::Alerts,   Widget::ObjectTree, Widget::Hotlists,
                                   Widget::Dom,       Widget::Calendar, Widget::News,       Widget::Notifications};

bool names_widget(std::string_view still) {
    return still.starts_with("widget:") || still.starts_with("claude") || still.find(",widget:") != still.npos;
}

constexpr std::size_t kScenesPerShard = 6;
constexpr std::size_t kShards = (std::size(kSweepScenes) + kScenesPerShard - 1) / kScenesPerShard;

// The faults of one scene's settled last frame.
std::vector<std::string> sweep(std::string_view still, std::optional<Widget> widget) {
    AppHarness h;
    App& app = *h.app;
    app.modal.reset();
    apply_still_scene(app, std::string(still).c_str());
    if (!names_widget(still)) app.arrangement.widget = widget;
    // Long frames: the panels' motion is over in a few.
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    // The staged content waits for the chart's bars.
    for (int i = 0; i < 400 && app.active_slot.chart.bars.size() <= 100; ++i) {
        ui.step();
        if (app.active_slot.chart.bars.size() <= 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ui.step(6);
    return test::item_faults(ui.items());
}

class ItemSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ItemSweep, NoWidgetIsDeadOrSharesAnId) {
    const std::size_t first = GetParam() * kScenesPerShard;
    const std::size_t last = std::min(first + kScenesPerShard, std::size(kSweepScenes));
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view still = kSweepScenes[i];
        for (const bool with_widget : {false, true}) {
            const std::optional<Widget> widget =
                with_widget ? std::optional(kSideWidgets[i % std::size(kSideWidgets)]) : std::nullopt;
            for (const std::string& fault : sweep(still, widget))
                ADD_FAILURE() << "ORVANTIS_STILL=" << still << (with_widget ? " with a sidebar widget" : "") << ": "
                              << fault;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ItemSweep, ::testing::Range(std::size_t{0}, kShards));

// The sweep stages every word the scenes know.
TEST(ItemSweepScenes, CoverEveryStillWord) {
    for (std::string_view word : still_scene_words()) {
        const bool used = std::ranges::any_of(kSweepScenes, [&](std::string_view scene) {
            const std::string text(scene);
            for (std::string_view w : still_words(text.c_str()))
                if (w == word || (word.ends_with(':') && w.starts_with(word)) ||
                    (w.starts_with(word) && w.size() > word.size() && w[word.size()] == ':'))
                    return true;
            return false;
        });
        EXPECT_TRUE(used) << "no sweep scene stages \"" << word << "\"";
    }
}

}  // namespace
}  // namespace orv::app
