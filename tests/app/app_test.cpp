#include "tests/support/store_write.hpp"
#include "app/app.hpp"
#include "core/export/pending.hpp"
#include "app/save_now.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/modal_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "platform/lock_file.hpp"
#include "data/bar_cache.hpp"
#include "app/chart_slots.hpp"
#include "series/builtins/catalog.hpp"
#include "app/window/diagnostics.hpp"
#include "core/workspace_locks.hpp"
#include "app/main/main.hpp"
#include "base/diag.hpp"
#include "base/fault.hpp"
#include "app/frame.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>

namespace orv::app {
namespace {

// An application object as the window builds it, without a window.
struct AppFixture : ::testing::Test {
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{800, 600}};
    std::optional<core::Workspace> slot;

    void SetUp() override {
        install_panic_log_hook();
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        slot = std::move(*ws);
    }
    std::unique_ptr<App> create(WindowStore* store) {
        CreationContext context{frames.ui(), frames.fonts(), store};
        auto made = create_app(context, slot, dir.path(), true);  // demo data: no test reaches the network
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return std::unique_ptr<App>(static_cast<App*>(made->release()));
    }
    std::string log() {
        std::ifstream in(dir / "log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The fault this guards: the workspace folder removed while the window ran
// went unnoticed, and every change after it was lost without a word. The
// window says so once, in its notices and the log.
TEST_F(AppFixture, AWorkspaceFolderRemovedWhileTheWindowRunsIsToldOnce) {
    auto app = create(nullptr);
    const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
    take_workspace_writes(*app, t0);
    const auto told = [&] {
        return std::ranges::count_if(app->notes.list, [](const Notice& n) { return n.title == kWorkspaceGoneTitle; });
    };
    EXPECT_EQ(told(), 0);
    // The window's workers may be making files in it meanwhile: removed until its database is gone.
    for (int i = 0; i < 1000 && std::filesystem::exists(dir / "orvantis.db"); ++i) {
        std::error_code ec;
        std::filesystem::remove_all(dir.path(), ec);
    }
    ASSERT_FALSE(std::filesystem::exists(dir / "orvantis.db"));
    take_workspace_writes(*app, t0 + std::chrono::seconds(3));
    take_workspace_writes(*app, t0 + std::chrono::seconds(9));
    ASSERT_EQ(told(), 1);
    const auto& note = *std::ranges::find(app->notes.list, kWorkspaceGoneTitle, &Notice::title);
    // Whatever made the folder again meanwhile, the file the window opened is gone.
    EXPECT_TRUE(note.body.starts_with("The workspace folder " + dir.path().string() + " was removed") ||
                note.body.starts_with("The workspace file " + (dir / "orvantis.db").string() + " was removed"))
        << note.body;
    EXPECT_NE(note.body.find("nothing changed from now on can be saved"), std::string::npos) << note.body;
    std::filesystem::create_directories(dir.path());
    app->on_exit();
}

// The fault this guards: an import killed while it was staged or applied
// left its archive in the staging folder for good. The next window start
// takes it away; a staged import would have been applied before.
TEST_F(AppFixture, AStartRemovesTheArchiveAKilledImportLeft) {
    const auto archive = core::pending_archive_path(dir.path());
    std::filesystem::create_directories(archive.parent_path());
    std::ofstream(archive) << "half an archive";
    auto app = create(nullptr);
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_FALSE(std::filesystem::exists(archive.parent_path()));
    app->on_exit();
}

TEST_F(AppFixture, ArrangementSurvivesSaveAndRestart) {
    auto file = dir / kWindowStoreName;
    Arrangement changed;
    {
        WindowStore store(file);
        auto app = create(&store);
        EXPECT_TRUE(slot == std::nullopt);  // the creator took the workspace
        EXPECT_EQ(app->arrangement, Arrangement{});
        EXPECT_TRUE(app->app_lock && app->app_lock->held());
        app->arrangement.widget.reset();
        app->arrangement.tab = BottomTab::Lab;
        app->arrangement.panel_h = 412.5f;
        app->arrangement.magnet = true;
        changed = app->arrangement;
        app->save(store);
        store.flush();
        app->on_exit();
        EXPECT_FALSE(core::lock_is_held(dir.path(), core::kAppLockName));  // released at exit
    }
    WindowStore again(file);
    auto stored = again.get("layout");
    ASSERT_TRUE(stored);
    EXPECT_EQ(read_arrangement(*stored).value_or(Arrangement{}), changed);
    auto ws = core::load_workspace(dir.path());
    slot = std::move(*ws);
    auto app = create(&again);
    EXPECT_EQ(app->arrangement, changed);
}

TEST_F(AppFixture, MissingOrBrokenStoreGivesTheDefaultArrangement) {
    std::ofstream(dir / kWindowStoreName) << R"json({"layout": "(widget:Watchlist)"})json";
    WindowStore broken(dir / kWindowStoreName);
    auto app = create(&broken);
    EXPECT_EQ(app->arrangement, Arrangement{});
    auto ws = core::load_workspace(dir.path());
    slot = std::move(*ws);
    auto no_store = create(nullptr);
    EXPECT_EQ(no_store->arrangement, Arrangement{});
    // A second window on the same workspace opens without the lock.
    EXPECT_FALSE(no_store->app_lock);
}

// A restart's new window opens at the size the window had in its last frame.
TEST_F(AppFixture, ARestartKeepsTheWindowsSize) {
    auto app = create(nullptr);
    EXPECT_FALSE(restart_window_size(*app)) << "no frame yet: the usual size";
    frames.resize({1600.0f, 1000.0f});
    frames.app_frame(*app);
    EXPECT_EQ(restart_window_size(*app), (WindowSize{1600, 1000}));
    frames.resize({1280.0f, 720.0f});
    frames.app_frame(*app);
    EXPECT_EQ(restart_window_size(*app), (WindowSize{1280, 720}));
}

TEST_F(AppFixture, SecondAttemptOpensTheWorkspaceAgain) {
    auto first = create(nullptr);
    first.reset();
    ASSERT_FALSE(slot);
    auto second = create(nullptr);
    EXPECT_EQ(second->workspace.dir, dir.path());
}

void panicking_frame(App&, WindowFrame&) { base::panic("a broken panel"); }

TEST_F(AppFixture, BrokenFramesAreSurvivedAndCloseWhatWasOpen) {
    auto app = create(nullptr);
    app->frame_body = &panicking_frame;
    for (int n = 1; n <= 4; ++n) {
        app->modal = ModalDialog{};
        app->dialogs.study_menu = StudyMenuRequest{7};
        app->arrangement.widget_w = 444.0f;
        app->arrangement.group_tools = {{ToolGroup::Lines, DrawTool::Ray}};
        frames.app_frame(*app);
        EXPECT_EQ(app->frames().panic_count(), std::uint32_t(n));
        EXPECT_FALSE(app->modal);
        EXPECT_FALSE(app->dialogs.study_menu);
        if (n <= 3) EXPECT_EQ(app->arrangement, Arrangement{}) << n;
        else EXPECT_EQ(app->arrangement.widget_w, 444.0f);
    }
    std::string text = log();
    EXPECT_NE(text.find("A frame panicked (4 so far).\n"), std::string::npos);
    EXPECT_NE(text.find("panicked: a broken panel\nstack backtrace:\n"), std::string::npos);
}

void panicking_inside_a_window(App&, WindowFrame&) {
    ImGui::Begin("broken panel");
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    ImGui::BeginChild("inner");
    base::panic("half-drawn panel");
}

TEST_F(AppFixture, TheToolkitFinishesAFrameThatPanickedHalfWay) {
    auto app = create(nullptr);
    app->frame_body = &panicking_inside_a_window;
    for (int i = 0; i < 2; ++i) {
        frames.begin_frame();
        WindowFrame frame{frames.ui(), frames.fonts()};
        app->update(frame);
        EXPECT_EQ(frames.context()->CurrentWindowStack.Size, 1);  // only the toolkit's own fallback window
        frames.end_frame();
    }
    app->frame_body = &app_frame_update;
    app->onboarding.phase = OnboardingPhase::Done;  // the normal window, not the first-run screen
    frames.app_frame(*app);
    EXPECT_EQ(app->frames().panic_count(), 2u);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);  // the next frame paints as usual
}

TEST_F(AppFixture, ThemeSwitchIsSavedInTheWorkspace) {
    auto app = create(nullptr);
    EXPECT_EQ(app->theme.theme.name, "Orvantis Dark");
    app->apply_theme(store_write_for_tests(), frames.ui(), "Nord");
    EXPECT_TRUE(app->theme.theme_fading);
    EXPECT_EQ(app->workspace.app_settings.theme, "Nord");
    app.reset();
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->app_settings.theme, "Nord");
    slot = std::move(*ws);
    auto reopened = create(nullptr);
    EXPECT_EQ(reopened->theme.theme.name, "Nord");
    EXPECT_FALSE(reopened->theme.theme_fading);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

ChartScript replayed_strategy(std::uint64_t study_id) {
    ChartScript s;
    s.path = "trend.py";
    s.study_id = study_id;
    s.kind_text = "strategy";
    s.props = base::json::Value::object();
    s.last_output = Output{};
    base::json::Value entry = base::json::Value::object();
    entry.set("bar", std::uint64_t(1));
    entry.set("type", "entry");
    entry.set("id", "T");
    s.last_output->intents.push(std::move(entry));
    s.output_count = 1;
    return s;
}

// A chart of old closed daily bars with one Python strategy on it.
ChartSlot slot_with_strategy(std::string id) {
    core::Symbol symbol;
    symbol.id = std::move(id);
    symbol.kind = core::AssetClass::Crypto;
    ChartSlot slot;
    slot.chart = new_chart(0, symbol, 1, core::TimeUnit::Day);
    for (int i = 0; i < 5; ++i) slot.chart.bars.push_back(Bar{i * 86'400'000LL, 10, 11, 9, 10, 1});
    const auto* sma = series::find_builtin("sma");
    const auto study =
        add_study(slot.chart, series::create_study(*sma, series::default_inputs(sma->inputs)), {}, std::nullopt, true);
    slot.scripts.push_back(replayed_strategy(study));
    return slot;
}

TEST_F(AppFixture, StartsWithTheStarterChart) {
    auto app = create(nullptr);
    const Chart& c = app->active_slot.chart;
    EXPECT_EQ(c.symbol.id, "BINANCE:BTCUSDT");
    EXPECT_EQ(c.tf, (core::Timeframe{1, core::TimeUnit::Hour}));
    // From the session counter shared with compares, so no two sessions share an id.
    EXPECT_NE(c.request_id, 0u);
    EXPECT_GT(data::next_session_id(), c.request_id);
    EXPECT_EQ(app->layout.id, 1);
    EXPECT_EQ(app->layout.name, "Untitled");
    ASSERT_EQ(app->watchlists.lists.size(), 1u);
    EXPECT_EQ(app->watchlists.lists[0].name, "Watchlist");
    EXPECT_EQ(app->watchlists.lists[0].id, 1);
    EXPECT_EQ(app->watchlists.lists[0].items.size(), 12u);
    ASSERT_EQ(c.studies.size(), 1u);
    EXPECT_EQ(c.studies[0].instance.entry->id, "volume");
    ASSERT_EQ(app->chart_slots.size(), 1u);  // a one-chart layout: its entry is the active slot
    EXPECT_FALSE(app->chart_slots[0]);
}

TEST_F(AppFixture, TheTesterRunsOnEveryChartOfTheLayout) {
    auto app = create(nullptr);
    app->active_slot = slot_with_strategy("BINANCE:AAA");
    app->chart_slots.clear();
    app->chart_slots.resize(3);
    app->chart_slots[0] = slot_with_strategy("BINANCE:BBB");
    app->active_chart_index = 1;
    app->chart_slots[2] = slot_with_strategy("BINANCE:CCC");
    app->chart_slots[2]->scripts.clear();  // a chart without strategies

    run_strategy_testers(*app, 1'000'000'000'000);
    EXPECT_EQ(app->active_slot.chart.symbol.id, "BINANCE:AAA");
    EXPECT_EQ(app->active_slot.strategy_state.runs.size(), 1u);
    ASSERT_TRUE(app->chart_slots[0]);
    EXPECT_EQ(app->chart_slots[0]->chart.symbol.id, "BINANCE:BBB");
    EXPECT_EQ(app->chart_slots[0]->strategy_state.runs.size(), 1u);
    EXPECT_TRUE(app->chart_slots[0]->chart.strategy_marks);
    EXPECT_FALSE(app->chart_slots[1]);
    EXPECT_TRUE(app->chart_slots[2]->strategy_state.runs.empty());
}

TEST_F(AppFixture, AFailingLayoutOperationPutsTheChartsBack) {
    auto app = create(nullptr);
    app->active_slot = slot_with_strategy("BINANCE:AAA");
    app->chart_slots.clear();
    app->chart_slots.resize(2);
    app->chart_slots[1] = slot_with_strategy("BINANCE:BBB");
    std::string seen;
    EXPECT_THROW(with_chart_at(*app, 1,
                               [&](App& a) {
                                   seen = a.active_slot.chart.symbol.id;
                                   EXPECT_FALSE(a.chart_slots[1]);  // out of the list while it is active
                                   base::panic("broken operation");
                               }),
                 base::Fault);
    EXPECT_EQ(seen, "BINANCE:BBB");
    EXPECT_EQ(app->active_slot.chart.symbol.id, "BINANCE:AAA");
    ASSERT_TRUE(app->chart_slots[1]);
    EXPECT_EQ(app->chart_slots[1]->chart.symbol.id, "BINANCE:BBB");
    EXPECT_FALSE(app->chart_slots[0]);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// An empty workspace file left by a crash is set aside, and the window says
// so in its notices instead of starting over silently.
TEST(AppNotices, AnEmptyWorkspaceFileSetAsideIsAnnounced) {
    test::TempDir dir;
    test::HeadlessFrame frames{{800, 600}};
    const ::orv::test::LogPathScope log_here(dir / "log");
    const ::orv::test::AppEndScope app_end;
    const auto db = dir / "orvantis.db";
    std::ofstream(db).close();
    // Only a file that has stood empty for a while counts as left behind.
    std::filesystem::last_write_time(db, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    ASSERT_FALSE(ws->notice.empty());
    std::optional<core::Workspace> slot = std::move(*ws);
    CreationContext context{frames.ui(), frames.fonts(), nullptr};
    auto made = create_app(context, slot, dir.path(), true);
    ASSERT_TRUE(made) << made.error();
    std::unique_ptr<App> app(static_cast<App*>(made->release()));
    ASSERT_FALSE(app->notes.list.empty());
    EXPECT_EQ(app->notes.list.front().title, "A new workspace was started");
    EXPECT_NE(app->notes.list.front().body.find("orvantis.db.empty"), std::string::npos);
}

}  // namespace
}  // namespace orv::app
