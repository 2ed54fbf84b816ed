// The window driven as a user drives it: the pointer moves to a control found
// by what it reads, presses and lets go through the toolkit's input queue,
// and the test checks what the program then did.
#include "app/agent/agent_panel_state.hpp"
#include "app/panels.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/dialog_forms_state.hpp"
#include "app/modal_state.hpp"
#include "app/transfer/export_page.hpp"
#include "app/lab/lab_app.hpp"
#include "app/settings/delivery_form.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/shell/chart_toolbar.hpp"
#include "app/window_actions.hpp"
#include "app/still/still_scene.hpp"
#include "core/settings.hpp"
#include "core/timeframe.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/lab/lab_state.hpp"
#include "app/paper/paper_state.hpp"
#include "app/screener/screen_state.hpp"
#include "app/settings/settings_state.hpp"
#include "app/shell_state.hpp"
#include "app/steps/steps.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The demo window at rest, with the item log on.
struct PointerApp {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};

    explicit PointerApp(const char* still = "") {
        app.modal.reset();
        if (*still) apply_still_scene(store_write_for_tests(), app, still);
        // Long frames: panels finish their motion in a few.
        h.frames.set_frame_seconds(0.25);
        settle();
    }
    // Frames until the chart has its bars (staged content waits for them), then a few more.
    void settle() {
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100;
        })) << "the chart never got its bars";
        ui.step(4);
    }
    // Frames until `done` holds; false when it never does.
    template <class Done>
    bool step_until(Done&& done) {
        return test::wait_until([&] {
            ui.step();
            return done();
        });
    }
};

std::string stored_setting(core::Workspace& ws, std::string_view key) {
    auto value = core::get_setting(ws, key);
    return value && *value ? **value : std::string();
}

constexpr Widget kEveryWidget[] = {Widget::Watchlist, Widget::Alerts,        Widget::ObjectTree,
                                   Widget::Hotlists,  Widget::Dom,           Widget::Calendar,
                                   Widget::News,      Widget::Notifications, Widget::Claude};

TEST(PointerClicks, EveryBottomTabOpensBesideEverySidebarWidget) {
    PointerApp w;
    for (Widget widget : kEveryWidget) {
        w.app.arrangement.widget = widget;
        w.ui.step(3);
        for (std::size_t i = 0; i < kBottomTabLabels.size(); ++i) {
            const std::string where =
                std::string(kBottomTabLabels[i]) + " beside widget " + std::to_string(int(widget));
            ASSERT_TRUE(w.ui.click("bt-tab#" + std::to_string(i))) << where;
            EXPECT_EQ(w.app.arrangement.tab, std::optional(BottomTab(i))) << where;
            EXPECT_EQ(w.app.bottom.shown_tab, BottomTab(i)) << where;
        }
        // The open tab's pill closes it again.
        ASSERT_TRUE(w.ui.click("bt-tab#" + std::to_string(kBottomTabLabels.size() - 1)));
        EXPECT_FALSE(w.app.arrangement.tab);
    }
}

TEST(PointerClicks, RangePresetsAndScaleTogglesWorkWithABottomTabOpen) {
    PointerApp w("widget:watchlist,tab:screener");
    Chart& chart = w.app.active_slot.chart;
    for (std::size_t i = 0; i < kRangePresets.size(); ++i) {
        const RangePreset& preset = kRangePresets[i];
        ASSERT_TRUE(w.ui.click("ct-range#" + std::to_string(i))) << preset.label;
        const auto want = core::parse_timeframe_text(preset.interval);
        ASSERT_TRUE(want);
        EXPECT_EQ(chart.tf.count, want->count) << preset.label;
        EXPECT_EQ(chart.tf.unit, want->unit) << preset.label;
    }
    const bool log = chart.log;
    ASSERT_TRUE(w.ui.click("ct-log"));
    EXPECT_NE(chart.log, log);
    const bool percent = chart.percent;
    ASSERT_TRUE(w.ui.click("ct-percent"));
    EXPECT_NE(chart.percent, percent);
    ASSERT_FALSE(chart.panes.empty());
    const bool autoscale = chart.panes.front().scale.autoscale;
    ASSERT_TRUE(w.ui.click("ct-auto"));
    EXPECT_NE(chart.panes.front().scale.autoscale, autoscale);
    EXPECT_EQ(w.app.arrangement.tab, std::optional(BottomTab::Screener));
}

// A stand-in for the desktop's file chooser, first on PATH: answers with `answer`.
struct StandInChooser {
    test::TempDir dir;
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::orv::test::EnvScope search_path{"PATH"};
    explicit StandInChooser(const std::string& answer) {
        const auto path = dir / "zenity";
        std::ofstream script(path);
        script << "#!/bin/sh\nprintf '%s\\n' '" << answer << "'\n";
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        search_path.set(dir.path().string() + ":" + saved);
    }
};

TEST(PointerClicks, ExportWritesTheFileTheChooserNames) {
    PointerApp w("settings:transfer");
    const std::filesystem::path target = w.h.dir / "out.orvantis";
    StandInChooser chooser(target.string());
    // The page's tab pill and its action button both read "Export": the button is the second.
    ASSERT_EQ(w.ui.find_all("Export").size(), 2u);
    ASSERT_TRUE(w.ui.click("export"));
    ASSERT_TRUE(w.step_until([&] { return w.app.export_page && w.app.export_page->saved_to; }))
        << (w.app.export_page && w.app.export_page->notice ? *w.app.export_page->notice : "no notice");
    EXPECT_EQ(*w.app.export_page->saved_to, target.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_GT(std::filesystem::file_size(target), 0u);
}

TEST(PointerClicks, TheEmailSaveStoresItsRows) {
    PointerApp w("settings");
    w.ui.step(2);
    ASSERT_TRUE(w.app.settings.forms.delivery);
    DeliveryForm& f = *w.app.settings.forms.delivery;
    f.host = "smtp.example.com";
    f.port = "587";
    f.user = "me@example.com";
    f.to = "you@example.com";
    f.password_saved = true;  // the password is in the keyring already
    ASSERT_TRUE(w.ui.reveal("smtp-save"));
    // The Telegram save beside it is another widget.
    ASSERT_TRUE(w.ui.find("tg-save"));
    EXPECT_NE(w.ui.find("tg-save")->id, w.ui.find("smtp-save")->id);
    ASSERT_TRUE(w.ui.click("smtp-save"));
    EXPECT_TRUE(f.email_saved) << f.email_message;
    EXPECT_EQ(stored_setting(w.app.workspace, "email_smtp_host"), "smtp.example.com");
    EXPECT_EQ(stored_setting(w.app.workspace, "email_to"), "you@example.com");
}

TEST(PointerClicks, TheLabSwitchesToTheHeatmapAndAppliesTheBestInputs) {
    PointerApp w("lab:heatmap");
    ASSERT_TRUE(w.step_until([&] {
        const LabState& st = w.app.lab_state;
        return st.optimizer && !st.optimizer->outcome.results.empty() && w.ui.find("apply-best");
    })) << w.app.lab_state.status;
    ASSERT_TRUE(w.ui.click("list"));
    EXPECT_FALSE(w.app.lab_state.heat_map);
    ASSERT_TRUE(w.ui.click("heatmap"));
    EXPECT_TRUE(w.app.lab_state.heat_map);
    ASSERT_TRUE(w.ui.click("apply-best"));
    EXPECT_EQ(w.app.lab_state.status, kLabApplied);
}

TEST(PointerClicks, TheScreenerRunsFromItsButton) {
    PointerApp w("tab:screener");
    w.app.screener.rows.clear();
    ASSERT_TRUE(w.ui.click("run"));
    EXPECT_TRUE(w.step_until([&] { return !w.app.screener.rows.empty(); })) << w.app.screener.status;
}

TEST(PointerClicks, TheAlertDialogCreatesAnAlert) {
    PointerApp w("alert");
    ASSERT_TRUE(w.app.modal);
    const std::size_t before = w.app.alerts.runtime.alerts.size();
    ASSERT_TRUE(w.ui.click("Create"));
    EXPECT_EQ(w.app.alerts.runtime.alerts.size(), before + 1);
    EXPECT_FALSE(w.app.modal);
}

TEST(PointerClicks, TheOrderTicketPlacesAnOrder) {
    PointerApp w("paper:tab");
    const engine::Account& a = w.app.paper.active;
    const std::size_t before = a.orders.size() + a.fills.size();
    ASSERT_TRUE(w.ui.reveal("paper-place"));
    ASSERT_TRUE(w.ui.click("paper-place"));
    EXPECT_TRUE(w.step_until([&] { return a.orders.size() + a.fills.size() > before; })) << w.app.paper.status;
}

TEST(PointerClicks, TheIndexEditorSavesTheIndex) {
    PointerApp w("index-edit");
    ASSERT_TRUE(w.app.modal && w.app.modal->kind == DialogKind::Index);
    auto* frame = dialog_state<IndexDialogFrame>(*w.app.modal);
    ASSERT_TRUE(frame);
    if (frame->form.members.empty()) frame->form.members.push_back(w.app.active_slot.chart.symbol);
    // The name field has the keys as the dialog opens.
    w.ui.press(ImGuiKey_End);
    for (std::size_t i = 0; i < frame->form.name.size() + 1; ++i) w.ui.press(ImGuiKey_Backspace);
    w.ui.type("Renamed index");
    EXPECT_EQ(frame->form.name, "Renamed index") << "query: " << frame->form.query;
    // "Save" edits the index shown, "Create" makes the first one.
    const std::string_view button = frame->form.ticker ? "Save" : "Create";
    ASSERT_TRUE(w.ui.reveal(button));
    ASSERT_TRUE(w.ui.click(button));
    EXPECT_FALSE(w.app.modal) << (w.app.modal ? dialog_state<IndexDialogFrame>(*w.app.modal)->form.error : "");
    EXPECT_TRUE(
        std::ranges::any_of(w.app.custom_indices.defs, [](const auto& d) { return d.name == "Renamed index"; }));
}

// The list of chats: a row shows Rename and Delete under the pointer; Rename
// turns the title into a field, Delete removes the chat without opening it,
// and a click beside the buttons opens the chat, switching the agent.
TEST(PointerClicks, TheChatListRenamesDeletesAndOpensChatsFromTheirRows) {
    PointerApp w("claude-history");
    agent::ChatBook& book = app_agents(w.app).state.book;
    const auto chat_id = [&](std::string_view title) {
        for (const auto& c : book.chats)
            if (c.title == title) return std::to_string(c.id);
        return std::string("none");
    };
    ASSERT_TRUE(
        w.step_until([&] { return w.ui.find("agent-chat-row-" + chat_id("Screen for breakouts")).has_value(); }));
    const std::string screen = chat_id("Screen for breakouts"), rsi = chat_id("RSI divergence on the daily chart"),
                      cross = chat_id("Backtest the moving-average cross");
    // The buttons show only under the pointer.
    EXPECT_FALSE(w.ui.find("agent-chat-rename-" + screen));
    ASSERT_TRUE(w.ui.hover("agent-chat-row-" + screen));
    ASSERT_TRUE(w.ui.find("agent-chat-rename-" + screen));
    EXPECT_FALSE(w.ui.find("agent-chat-rename-" + rsi));

    // Rename: the row's field takes the keys; Enter keeps the new title.
    ASSERT_TRUE(w.ui.click("agent-chat-rename-" + screen));
    AgentPanelState& ps = agent_panel(w.app);
    ASSERT_EQ(ps.renaming, std::optional(std::stoull(screen)));
    w.ui.step(3);
    w.ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
    w.ui.type("  Breakout screen ");
    w.ui.press(ImGuiKey_Enter, 0, 2);
    EXPECT_FALSE(ps.renaming);
    EXPECT_EQ(book.find(std::stoull(screen))->title, "Breakout screen");
    EXPECT_TRUE(ps.history_open);

    // Delete: at once, and the chat is not opened.
    const auto active = book.active;
    ASSERT_TRUE(w.ui.hover("agent-chat-row-" + rsi));
    ASSERT_TRUE(w.ui.click("agent-chat-delete-" + rsi));
    EXPECT_FALSE(book.find(std::stoull(rsi)));
    EXPECT_EQ(book.chats.size(), 2u);
    EXPECT_TRUE(ps.history_open);
    EXPECT_EQ(book.active, active);

    // A click on the row opens the chat, here a Codex one: the panel switches to Codex.
    ASSERT_EQ(ps.choices.agent, std::optional(agent::AgentKind::Claude));
    ASSERT_TRUE(w.ui.click("agent-chat-row-" + cross));
    EXPECT_FALSE(ps.history_open);
    EXPECT_EQ(book.active, std::optional(std::stoull(cross)));
    EXPECT_EQ(ps.choices.agent, std::optional(agent::AgentKind::Codex));
}

TEST(PointerClicks, EverySettingsPageOpensFromItsTab) {
    PointerApp w("settings");
    for (std::uint8_t i = 0; i < kSettingsPageNames.size(); ++i) {
        ASSERT_TRUE(w.ui.click(kSettingsPageNames[i])) << kSettingsPageNames[i];
        EXPECT_EQ(w.app.shell.settings_page, std::optional<std::uint8_t>(i)) << kSettingsPageNames[i];
    }
}

}  // namespace
}  // namespace orv::app
