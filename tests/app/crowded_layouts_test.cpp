// Layouts a user reads at the sizes people run the window at: no text cut
// by an edge, no control pushed out of reach.
#include "tests/app/staged_window.hpp"

#include "app/arrangement_text.hpp"
#include "app/lab/lab_state.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/notes_state.hpp"
#include "app/steps/toasts.hpp"
#include "app/ui/icons.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/modal_state.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

// The texts of the last frame painted in `window` that an edge cuts across:
// part of them shows, part does not.
std::vector<std::string> cut_across(const test::UiDriver& ui, std::string_view window, Rect within) {
    std::vector<std::string> out;
    for (const LoggedText& t : ui.texts()) {
        if (t.window != window || t.rect.max.x <= within.min.x || t.rect.min.x >= within.max.x ||
            t.rect.max.y <= within.min.y || t.rect.min.y >= within.max.y)
            continue;
        const float x0 = std::max(t.rect.min.x, t.clip.min.x), x1 = std::min(t.rect.max.x, t.clip.max.x);
        const float y0 = std::max(t.rect.min.y, t.clip.min.y), y1 = std::min(t.rect.max.y, t.clip.max.y);
        const bool seen = x1 - x0 > 1.0f && y1 - y0 > 1.0f;
        if (seen && x1 - x0 < t.rect.width() - 1.0f)
            out.push_back(fmt::format("\"{}\" at {:.0f}..{:.0f} shown {:.0f}..{:.0f}", t.text, t.rect.min.x,
                                      t.rect.max.x, x0, x1));
    }
    return out;
}

// The lab's table of trials wider than its view scrolls sideways, and shows
// only whole columns: none is cut to "32." at the view's edge.
TEST(CrowdedLayouts, TheLabsTrialTableShowsWholeColumnsOnly) {
    for (const Vec2 size : {Vec2{1440.0f, 900.0f}, Vec2{1280.0f, 720.0f}}) {
        StagedWindow w("lab:optimize", size);
        ASSERT_TRUE(w.shows("Net P&L")) << size.x;
        ASSERT_TRUE(w.shows("Profit factor")) << size.x;
        w.ui.step(4);
        const LoggedText* head = w.text("Net P&L");
        ASSERT_TRUE(head);
        const Rect table{{head->rect.min.x - 400.0f, head->rect.min.y - 2.0f}, {size.x, size.y}};
        EXPECT_EQ(cut_across(w.ui, head->window, table), std::vector<std::string>{}) << size.x;
    }
}

// The lab's portfolio table, narrower than its columns' floors, scrolls
// sideways and shows only whole columns: none is cut at the view's edge, and
// the last one is reached by scrolling.
TEST(CrowdedLayouts, ThePortfolioTableScrollsSidewaysAndShowsWholeColumnsOnly) {
    struct Case {
        Vec2 size;
        bool scrolls;  // whether the columns run wider than the view
    };
    // Its figures are shown whole ("−100.39 USD", "Max drawdown"): beside a
    // sidebar widget at 1280 x 720 they run wider than the view.
    for (const auto [size, scrolls] :
         {Case{{1440.0f, 900.0f}, false}, Case{{1280.0f, 720.0f}, true}, Case{{1100.0f, 720.0f}, true}}) {
        StagedWindow w("lab:portfolio,widget:watchlist", size);
        // The table's first title, under the chart (the watchlist's own "Symbol" is at the top).
        auto table_head = [&] {
            return std::ranges::find_if(w.ui.texts(), [&](const LoggedText& t) {
                return t.text == "Symbol" && t.rect.min.y > 0.5f * size.y && t.clip.min.y <= t.rect.min.y &&
                       t.clip.max.y >= t.rect.max.y;
            });
        };
        // The results view scrolled down until the table's header shows whole, as a user reaches it.
        ASSERT_TRUE(w.shows("Total P&L")) << size.x;
        w.h.frames.pointer_at(w.text("Total P&L")->rect.center());
        ASSERT_TRUE(test::wait_until([&] {
            w.h.frames.scroll(0.0f, -1.0f);
            w.ui.step(2);
            return table_head() != w.ui.texts().end();
        })) << size.x;
        w.ui.step(4);
        const auto first = table_head();
        ASSERT_NE(first, w.ui.texts().end()) << size.x;
        const LoggedText* head = &*first;
        const Rect row{{head->rect.min.x - 6.0f, head->rect.min.y - 2.0f}, {size.x, head->rect.max.y + 2.0f}};
        const std::string window = head->window;
        // The last column's title in the header row, where it shows ("Buy & hold" is a tile's caption too).
        auto last_title_shown = [&] {
            return std::ranges::any_of(w.ui.texts(), [&](const LoggedText& t) {
                return t.text == "Buy & hold" && t.window == window && t.rect.min.y >= row.min.y &&
                       t.rect.max.y <= row.max.y && t.clip.max.x - t.rect.min.x > 1.0f &&
                       t.rect.max.x - t.clip.min.x > 1.0f;
            });
        };
        EXPECT_EQ(cut_across(w.ui, window, row), std::vector<std::string>{}) << size.x;
        EXPECT_EQ(last_title_shown(), !scrolls) << size.x;
        w.h.frames.pointer_at(head->rect.center());
        for (int notch = 0; notch < 24 && !last_title_shown(); ++notch) {
            w.h.frames.scroll(-1.0f, 0.0f);
            w.ui.step(2);
            EXPECT_EQ(cut_across(w.ui, window, row), std::vector<std::string>{}) << size.x << " notch " << notch;
        }
        EXPECT_TRUE(last_title_shown()) << size.x;
    }
}

// The names of the indices table's bands of metrics stay whole: at the
// table's edge and as it scrolls sideways, a name the edge would cut
// ("Growt", "Valu") is not shown.
TEST(CrowdedLayouts, TheIndexBandNamesAreNeverCutAtTheTablesEdge) {
    for (const Vec2 size : {Vec2{1440.0f, 900.0f}, Vec2{1280.0f, 720.0f}}) {
        StagedWindow w("indices", size);
        ASSERT_TRUE(w.shows("Returns")) << size.x;
        w.ui.step(4);
        const LoggedText* band = w.text("Returns");
        ASSERT_TRUE(band);
        const Rect strip{{0.0f, band->rect.min.y - 2.0f}, {size.x, band->rect.max.y + 2.0f}};
        const std::string window = band->window;
        EXPECT_EQ(cut_across(w.ui, window, strip), std::vector<std::string>{}) << size.x;
        // Sideways, a notch at a time, over the table.
        w.h.frames.pointer_at(band->rect.center());
        for (int notch = 0; notch < 24; ++notch) {
            w.h.frames.scroll(-1.0f, 0.0f);
            w.ui.step(2);
            EXPECT_EQ(cut_across(w.ui, window, strip), std::vector<std::string>{}) << size.x << " notch " << notch;
        }
    }
}

// In the bottom panel's usual height at 1280x720 (or a 1920x1080 screen at
// 150 %) the lab's curve is a chart that can be read, which its view scrolls
// to, not a strip of 150 points.
TEST(CrowdedLayouts, TheLabsCurveKeepsAReadableHeightInAShortPanel) {
    StagedWindow w("lab:walkforward", {1280.0f, 720.0f});
    w.h.app->arrangement.panel_h = 280.0f;  // as the panel opens, not as the still raises it
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return w.ui.find("lab-wf-chart").has_value();
    }));
    w.ui.step(4);
    const auto chart = w.ui.find("lab-wf-chart");
    ASSERT_TRUE(chart);
    EXPECT_GE(chart->rect.height(), 220.0f);
}

// A fired alert with a long name and message reads in full: its card keeps
// its width inside the window, wrapping the name, and the notifications list
// wraps the name over lines instead of cutting it to "…".
TEST(CrowdedLayouts, AFiredAlertsLongNameAndMessageReadInFull) {
    testing_util::AppHarness h;
    App& app = *h.app;
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    ui.step(5);
    const std::string name = "BTCUSDT crossing the weekly high of the last breakout";
    const std::string message =
        "BTCUSDT crossed 62,439.26 upwards on the 1h chart: the weekly high of the last breakout, time to look at "
        "the order book and the funding rate";
    app.notes.toasts.push_back(AlertToast{name, message, "BINANCE:BTCUSDT", 7, std::chrono::steady_clock::now()});
    post_note(app.notes, icon::kBellSimple, name, message, std::nullopt, false);
    app.arrangement.widget = Widget::Notifications;
    ui.step(8);
    const ImGuiWindow* card = ImGui::FindWindowByName(("##toast0-" + std::to_string(7)).c_str());
    ASSERT_TRUE(card);
    EXPECT_LE(card->Size.x, kToastWidth + 1.0f);
    EXPECT_LE(card->Pos.x + card->Size.x, h.frames.size().x);
    // What the card holds fits inside its padding: no line runs past its edge.
    EXPECT_LE(card->ContentSize.x, card->Size.x - 2.0f * card->WindowPadding.x + 1.0f);
    // The list's rows: the name's lines make the name again, nothing cut.
    std::string shown;
    for (const LoggedText& t : ui.texts()) {
        EXPECT_EQ(t.text.find("\u2026"), std::string::npos) << t.text;
        if (name.find(t.text) != std::string::npos && t.text.size() > 3) shown += (shown.empty() ? "" : " ") + t.text;
    }
    EXPECT_EQ(shown, name);

    EXPECT_EQ(test::text_faults(ui.texts(), ui.scrolls(), ui.fills()), std::vector<std::string>{});
}

// Maximising the bottom panel leaves the watchlist where it was: its rows
// stay under the pointer.
TEST(CrowdedLayouts, TheWatchlistStaysPutWhenTheBottomPanelIsMaximised) {
    StagedWindow w("widget:watchlist,tab:screener");
    ASSERT_TRUE(w.shows("BTCUSDT"));
    ASSERT_TRUE(w.ui.find("wl-add"));
    const Rect before = w.ui.find("wl-add")->rect;
    ASSERT_TRUE(w.click("bt-maximize"));
    w.ui.step(20);  // the panel's slide is over
    ASSERT_TRUE(w.h.app->arrangement.panel_max);
    ASSERT_TRUE(w.ui.find("wl-add"));
    EXPECT_EQ(w.ui.find("wl-add")->rect, before);
}

// The lab's status line (a run's summary, or why it failed) reads whole at
// every size the scene sweep runs: beside Run when it fits there, else on
// lines of its own under the header; never shortened to "…", never cut at
// the panel's edge, and Run stays where it was.
TEST(CrowdedLayouts, TheLabsStatusLineReadsWholeAtEverySize) {
    const std::string statuses[] = {
        "480 runs in 3.2 s.",
        "480 runs in 3.2 s; 12 failed: the strategy couldn't calculate its stop on a bar without a close.",
        "Walk-forward needs at least one in-sample and one out-of-sample window: 500 in-sample bars and 100 "
        "out-of-sample bars ask for 600 bars, and the chart holds fewer than that on this interval."};
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{2560.0f, 1440.0f}}) {
        StagedWindow w("lab:optimize", size);
        ASSERT_TRUE(w.shows("JSON"));
        const auto run_before = w.ui.find("run");
        ASSERT_TRUE(run_before);
        for (const std::string& status : statuses) {
            w.h.app->lab_state.status = status;
            w.ui.step(3);
            const std::string what = status.substr(0, 20) + " at " + std::to_string(int(size.x));
            // The lines that are pieces of the status make it again, in order.
            std::string shown;
            for (const LoggedText& t : w.ui.texts()) {
                EXPECT_EQ(t.text.find("\u2026"), std::string::npos) << t.text << " " << what;
                if (t.text.size() > 12 && status.find(t.text) != std::string::npos)
                    shown += (shown.empty() ? "" : " ") + t.text;
            }
            if (shown.empty() && w.painted(status)) shown = status;
            EXPECT_EQ(shown, status) << what;
            EXPECT_EQ(test::text_faults(w.ui.texts(), w.ui.scrolls(), w.ui.fills()), std::vector<std::string>{})
                << what;
            const auto run = w.ui.find("run");
            ASSERT_TRUE(run) << what;
            EXPECT_EQ(run->rect, run_before->rect) << what;
        }
    }
}

// At 2560x1440 the maximised screener's one line before a run stands in the
// middle of the table's room, larger, under the Run button's glyph, not small
// at the top left of a 2,000 by 1,300 point area.
TEST(CrowdedLayouts, TheScreenersLineBeforeARunIsPlacedForItsRoom) {
    constexpr std::string_view kNote = "Press Run to measure every symbol of the universe.";
    StagedWindow w("max,tab:screener", {2560.0f, 1440.0f});
    ASSERT_TRUE(w.shows(kNote));
    w.ui.step(4);
    const LoggedText* note = w.text(kNote);
    const auto head = w.ui.find("screener-head#0");
    ASSERT_TRUE(note && head);
    EXPECT_GT(note->rect.center().y, 600.0f) << "in the middle of the rows' room";
    EXPECT_GT(note->rect.center().x, 700.0f) << "across the middle of the table";
    EXPECT_GE(note->rect.height(), 14.0f) << "larger than a row's note";
    // In a short panel it stays on the first row.
    StagedWindow small("tab:screener", {1280.0f, 720.0f});
    small.h.app->arrangement.panel_h = 200.0f;
    ASSERT_TRUE(small.shows(kNote));
    small.ui.step(4);
    const LoggedText* row_note = small.text(kNote);
    const auto row_head = small.ui.find("screener-head#0");
    ASSERT_TRUE(row_note && row_head);
    EXPECT_LT(row_note->rect.min.y - row_head->rect.max.y, 30.0f);
}

// Settings › About at 2560x1440 is one block in the middle of its page, not
// a fifth of it in a corner; at 1280x720 the block still shows whole.
TEST(CrowdedLayouts, TheAboutPageIsPlacedForItsRoom) {
    StagedWindow large("settings:about", {2560.0f, 1440.0f});
    ASSERT_TRUE(large.shows("In-app updates are disabled."));
    large.ui.step(4);
    const auto button = large.ui.find("whats-new");
    const LoggedText* title = large.text("About");
    ASSERT_TRUE(button && title);
    EXPECT_GT(button->rect.min.y, 500.0f) << "down in the middle of the page";
    EXPECT_GT(button->rect.center().x, title->rect.max.x + 300.0f) << "across the middle of the page";
    StagedWindow small("settings:about", {1280.0f, 720.0f});
    ASSERT_TRUE(small.shows("In-app updates are disabled."));
    small.ui.step(4);
    const auto small_button = small.ui.find("whats-new");
    ASSERT_TRUE(small_button);
    EXPECT_TRUE(test::UiDriver::reachable_point(*small_button));
    EXPECT_LT(small_button->rect.max.y, 720.0f);
}

// Four charts at 1280x720 with the bottom panel open: the studies of the
// first chart fold into "+N" rows in every pane. Each opens (a click), shows
// its studies with nothing laid over another control, and each study's
// settings open from its gear; the other panes' "+N" rows stay in reach.
TEST(CrowdedLayouts, EveryFoldedStudyOfAFourChartLayoutIsReachable) {
    StagedWindow w("grid:four,add:bb,add:rsi,add:macd,tab:strat", {1280.0f, 720.0f});
    App& app = *w.h.app;
    ASSERT_TRUE(w.shows("+2"));
    w.ui.step(4);
    const Chart& chart = app.active_slot.chart;
    const std::string base = fmt::format("chart-legend#{}#", chart.identity);
    std::vector<std::string> pills;
    for (const LoggedItem& i : w.ui.items())
        if (i.key.starts_with(base + "folded")) pills.push_back(i.key);
    ASSERT_GE(pills.size(), 3u) << "the scene folds the main pane's and both sub-panes' rows";
    std::vector<std::uint64_t> studies;
    for (const StudyEntry& e : chart.studies) studies.push_back(e.id);
    std::vector<std::uint64_t> reached;
    for (const std::string& pill : pills) {
        SCOPED_TRACE(pill);
        ASSERT_TRUE(w.ui.click(pill, 0, 3)) << "the \"+N\" row is out of reach";
        EXPECT_EQ(test::item_faults(w.ui.items()), std::vector<std::string>{}) << "with the row open";
        for (const std::string& other : pills) {
            const auto item = w.ui.find(other);
            EXPECT_TRUE(item && test::UiDriver::reachable_point(*item)) << other << " went out of reach";
        }
        for (const std::uint64_t id : studies) {
            const std::string title = fmt::format("{}study{}#title", base, id);
            const auto row = w.ui.find(title);
            if (!row || !test::UiDriver::reachable_point(*row)) continue;
            ASSERT_TRUE(w.ui.hover(title, 0, 2));
            ASSERT_TRUE(w.ui.click(fmt::format("{}study{}#gear", base, id), 0, 3)) << "no gear for study " << id;
            const auto* settings = app.modal ? dialog_state<StudySettingsState>(*app.modal) : nullptr;
            EXPECT_TRUE(settings && settings->study_id == id) << "the gear opened no settings of study " << id;
            if (settings && settings->study_id == id) reached.push_back(id);
            w.ui.press(ImGuiKey_Escape, 0, 3);
            ASSERT_FALSE(app.modal);
        }
        // Folded again by its own row.
        if (w.ui.find(pill)) {
            ASSERT_TRUE(w.ui.click(pill, 0, 3));
        }
    }
    std::ranges::sort(reached);
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    std::ranges::sort(studies);
    EXPECT_EQ(reached, studies) << "a study's row was never reached";
}

}  // namespace
}  // namespace orv::app
