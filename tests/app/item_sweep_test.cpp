// Every staged scene of the window, with a sidebar widget and without, run as
// whole frames with the toolkit's item hooks on: in the settled last frame no
// two widgets share an id, nothing drawn is dead to the pointer and nothing
// responds where it is not drawn.
#include "app/still/still_scene.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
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
    // The chart (words that change the chart alone share a scene).
    "", "tf:4h,gradient", "symbol:NSE:TCS,ext", "kind:heikin-ashi,add:rsi,compare:spx:pane", "type:3,replay",
    "replay:play,measure", "drawings,colors,snapshot", "grid:four", "script:/no/such/script.pine,colors:custom", "light",
    "theme:dark,note", "onboarding",
    // Layout and panels.
    "widget:dep", "tab:screener", "tab:season", "tab:indices", "tab:script", "tab:strat", "tab:lab", "tab:paper",
    "tab:alerts", "max,tab:screener", "menu:interval", "menu:type", "menu:templates", "menu:watchlist",
    "popup:layout", "popup:grid", "popup:replay", "popup:timezone", "settings", "settings:chart",
    "settings:providers", "settings:shortcuts", "settings:transfer", "settings:about", "settings,scroll-end",
    "settings:chart,scroll:120", "watch-sections",
    // The agent panel.
    "claude-chats", "claude-history", "claude-new", "claude-attach:/tmp/a.csv", "claude-menu:mode", "claude-menu:model",
    "claude-chat", "claude:Hello,claude-model:opus", "agent:codex",
    // Markets, indices, the lab, the screener, the report, paper trading and alerts.
    "screen", "trades", "lab:monte", "lab:walkforward", "lab:heatmap", "season-years:-3,seasonality",
    "season-chart,seasonality", "overview-hover:AAPL", "overview:crypto:1w,overview-period:1w,overview-sector:Energy",
    "index-compare,index-overview,indices", "index-map,index-chart,indices", "index-edit", "paper,paper:tab",
    "alerts,tab:alerts", "transfer:sending", "transfer:wrong", "transfer:sent@windows", "transfer:notfound@mac",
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

constexpr std::size_t kScenesPerShard = 8;
constexpr std::size_t kShards = (std::size(kSweepScenes) + kScenesPerShard - 1) / kScenesPerShard;

// The faults of one scene's settled last frame, without a sidebar widget
// (unless the scene opens its own) and then beside `widget`.
std::pair<std::vector<std::string>, std::vector<std::string>> sweep(std::string_view still, Widget widget) {
    AppHarness h;
    App& app = *h.app;
    app.modal.reset();
    apply_still_scene(app, std::string(still).c_str());
    const bool own_widget = names_widget(still);
    if (!own_widget) app.arrangement.widget.reset();
    // Long frames: the panels' motion is over in a few.
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    // The staged content waits for the chart's bars.
    for (int i = 0; i < 400 && app.active_slot.chart.bars.size() <= 100; ++i) {
        ui.step();
        if (app.active_slot.chart.bars.size() <= 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ui.step(3);
    std::vector<std::string> alone = test::item_faults(ui.items());
    // A frame that registered almost nothing would pass without showing anything.
    if (ui.items().size() < 20) alone.push_back("only " + std::to_string(ui.items().size()) + " widgets registered");
    if (own_widget) return {std::move(alone), {}};
    app.arrangement.widget = widget;
    ui.step(3);
    return {std::move(alone), test::item_faults(ui.items())};
}

class ItemSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ItemSweep, NoWidgetIsDeadOrSharesAnId) {
    const std::size_t first = GetParam() * kScenesPerShard;
    const std::size_t last = std::min(first + kScenesPerShard, std::size(kSweepScenes));
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view still = kSweepScenes[i];
        const Widget widget = kSideWidgets[i % std::size(kSideWidgets)];
        const auto [alone, beside] = sweep(still, widget);
        for (const std::string& fault : alone) ADD_FAILURE() << "ORVANTIS_STILL=" << still << ": " << fault;
        for (const std::string& fault : beside)
            ADD_FAILURE() << "ORVANTIS_STILL=" << still << " beside widget " << int(widget) << ": " << fault;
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

// The finder itself, on a small surface: the clip mistake the sweep exists
// for is found, and the clip helper does not make it.
struct ClipSurface {
    test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
    bool below_clicked = false;
    template <class Clips>
    void frame(Clips&& clips) {
        frames.frame([&] {
            ImGuiPainter painter(ImGui::GetWindowDrawList(), frames.fonts());
            clips(painter);
            below_clicked |= interact({{10, 300}, {110, 330}}, widget_id("below"), Sense::Click).clicked;
        });
    }
};

TEST(ItemFaults, ADrawListClipAroundAToolkitClipLeavesLaterWidgetsDead) {
    ClipSurface s;
    auto leaky = [](ImGuiPainter& painter) {
        painter.push_clip({{0, 0}, {200, 100}});
        ImGui::PushClipRect({0, 0}, {200, 50}, true);
        interact({{10, 10}, {60, 30}}, widget_id("inside"), Sense::Click);
        ImGui::PopClipRect();  // the window's clip becomes the painter's rectangle
        ImGui::GetWindowDrawList()->PopClipRect();
    };
    test::UiDriver ui(s.frames, [&] { s.frame(leaky); });
    ui.step(2);
    const std::vector<std::string> faults = test::item_faults(ui.items());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].starts_with("drawn but dead: [below]")) << faults[0];
}

TEST(ItemFaults, TheClipHelperInsideAPainterClipLeavesLaterWidgetsAlive) {
    ClipSurface s;
    auto sound = [](ImGuiPainter& painter) {
        painter.push_clip({{0, 0}, {200, 100}});
        {
            const ClipScope clip(painter, {{0, 0}, {200, 50}});
            interact({{10, 10}, {60, 30}}, widget_id("inside"), Sense::Click);
            ImGui::PushClipRect({0, 0}, {100, 40}, true);  // a toolkit widget's own clip inside
            ImGui::PopClipRect();
        }
        painter.pop_clip();
    };
    test::UiDriver ui(s.frames, [&] { s.frame(sound); });
    ui.step(2);
    EXPECT_EQ(test::item_faults(ui.items()), std::vector<std::string>{});
    ASSERT_TRUE(ui.click("below"));
    EXPECT_TRUE(s.below_clicked);
}

TEST(ItemFaults, OneIdOverTwoRectanglesIsAConflictButTheMultilineFieldIsNot) {
    test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
    std::string text = "two\nlines";
    test::UiDriver ui(frames, [&] {
        frames.frame([&] {
            interact({{10, 10}, {60, 30}}, widget_id("Save"), Sense::Click);
            interact({{10, 50}, {60, 70}}, widget_id("Save"), Sense::Click);
            ImGui::SetCursorScreenPos({10, 100});
            ImGui::InputTextMultiline("##notes", text.data(), text.size() + 1, {200, 80});
        });
    });
    ui.step(2);
    const std::vector<std::string> faults = test::item_faults(ui.items());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].starts_with("one id for two widgets: [Save]")) << faults[0];
}

}  // namespace
}  // namespace orv::app
