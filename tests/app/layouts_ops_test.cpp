// Several charts in one window: the grids' cells, changing the grid, applying
// a saved layout, view sync, the layout store's automatic save and the
// layouts menu's actions, on an application in a fresh demo workspace.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "app/alerts/alerts.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/studies.hpp"
#include "engine/alerts/alert.hpp"
#include "series/builtins/catalog.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/layouts/grid.hpp"
#include "app/layout_ops.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/layouts/layouts_menu.hpp"
#include "app/startup.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/app_end.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/theme.hpp"
#include "app/transfer/import_readers.hpp"
#include "core/export/archive.hpp"
#include "core/export/pending.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <filesystem>
#include <map>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using Clock = std::chrono::steady_clock;

TEST(LayoutGrids, CellsCoverTheAreaInChartOrder) {
    for (int g = 0; g <= int(LayoutGrid::Eight); ++g) {
        const auto grid = LayoutGrid(g);
        const auto cells = grid_cells(grid);
        ASSERT_EQ(cells.size(), grid_chart_count(grid)) << g;
        double area = 0;
        for (const auto& c : cells) area += double(c.r - c.l) * double(c.b - c.t);
        EXPECT_NEAR(area, 1.0, 1e-6) << g;
    }
    const auto big = grid_cells(LayoutGrid::BigLeftThree);
    EXPECT_EQ(big[0].r, 0.5f);
    EXPECT_EQ(big[3].t, 2.0f / 3.0f);

    struct Case {
        LayoutGrid grid;
        Rect area;
        std::vector<Rect> want;
    };
    const Case cases[] = {
        {LayoutGrid::TwoCols, {{0, 0}, {101, 50}}, {{{0, 0}, {50.5f, 50}}, {{51.5f, 0}, {101, 50}}}},
        {LayoutGrid::One, {{10.4f, 0}, {100, 50}}, {{{10, 0}, {100, 50}}}},
        {LayoutGrid::TwoRows, {{0, 0}, {100, 100}}, {{{0, 0}, {100, 49.5f}}, {{0, 50.5f}, {100, 100}}}},
    };
    for (const Case& c : cases) {
        const auto got = grid_cell_rects(c.grid, c.area);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].min.x, c.want[i].min.x);
            EXPECT_EQ(got[i].min.y, c.want[i].min.y);
            EXPECT_EQ(got[i].max.x, c.want[i].max.x);
            EXPECT_EQ(got[i].max.y, c.want[i].max.y);
        }
    }
}

TEST(LayoutGrids, ChangingTheGridCopiesTheActiveChartAndDropsFromTheEnd) {
    AppHarness h;
    App& app = *h.app;
    const std::string symbol = app.active_slot.chart.symbol.id;
    const auto revision = app.layout.revision;
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::ThreeCols);
    ASSERT_EQ(app.chart_slots.size(), 3u);
    EXPECT_FALSE(app.chart_slots[0].has_value());  // the active chart's entry
    for (std::size_t i = 1; i < 3; ++i) {
        ASSERT_TRUE(app.chart_slots[i].has_value());
        EXPECT_EQ(app.chart_slots[i]->chart.symbol.id, symbol);
        EXPECT_EQ(app.chart_slots[i]->chart.studies.size(), app.active_slot.chart.studies.size());
        EXPECT_NE(app.chart_slots[i]->chart.request_id, 0u);  // its own session
    }
    EXPECT_EQ(app.layout.revision, revision + 1);
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::ThreeCols);  // the same grid again: nothing
    EXPECT_EQ(app.layout.revision, revision + 1);

    set_active_chart(app, 2);
    EXPECT_EQ(app.active_chart_index, 2u);
    EXPECT_FALSE(app.chart_slots[2].has_value());
    EXPECT_TRUE(app.chart_slots[0].has_value());
    set_active_chart(app, 9);  // beyond the list: nothing
    EXPECT_EQ(app.active_chart_index, 2u);

    app.layout.maximized = true;
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::TwoCols);
    EXPECT_EQ(app.chart_slots.size(), 2u);
    EXPECT_EQ(app.active_chart_index, 0u);  // chart 2 went away, chart 0 is active
    EXPECT_FALSE(app.layout.maximized);
    const LayoutState saved = layout_state_of_app(app);
    EXPECT_EQ(saved.charts.size(), 2u);
    EXPECT_EQ(saved.grid, LayoutGrid::TwoCols);
}

TEST(LayoutGrids, ApplyingALayoutFitsItsChartsToTheGrid) {
    AppHarness h;
    App& app = *h.app;
    LayoutState state = layout_state_of_app(app);
    state.grid = LayoutGrid::Four;
    state.active = 7;
    state.charts.front().symbol.id = "BINANCE:ETHUSDT";
    ChartState second = state.charts.front();
    second.symbol.id = "BINANCE:SOLUSDT";
    state.charts.push_back(second);
    const auto revision = app.layout.revision;
    apply_layout(store_write_for_tests(), app, state);
    ASSERT_EQ(app.chart_slots.size(), 4u);
    EXPECT_EQ(app.active_chart_index, 3u);                          // the last cell when `active` is beyond the grid
    EXPECT_EQ(app.active_slot.chart.symbol.id, "BINANCE:ETHUSDT");  // copies of the first chart fill the grid
    EXPECT_EQ(app.chart_slots[1]->chart.symbol.id, "BINANCE:SOLUSDT");
    EXPECT_EQ(app.layout.revision, revision + 1);

    // A layout without charts keeps the chart on screen instead of failing.
    LayoutState empty;
    empty.charts.clear();
    apply_layout(store_write_for_tests(), app, empty);
    EXPECT_EQ(app.chart_slots.size(), 1u);
    EXPECT_EQ(app.active_slot.chart.symbol.id, "BINANCE:ETHUSDT");
}

TEST(LayoutGrids, ChartsTheGridCannotShowAreKeptSavedAndShownWhenItGrows) {
    AppHarness h;
    App& app = *h.app;
    LayoutState state = layout_state_of_app(app);
    state.grid = LayoutGrid::One;
    const char* symbols[] = {"BINANCE:ETHUSDT", "BINANCE:SOLUSDT", "BINANCE:XRPUSDT", "BINANCE:ADAUSDT"};
    state.charts.resize(1);
    for (std::size_t i = 1; i < std::size(symbols); ++i) state.charts.push_back(state.charts.front());
    for (std::size_t i = 0; i < std::size(symbols); ++i) state.charts[i].symbol.id = symbols[i];
    apply_layout(store_write_for_tests(), app, state);
    EXPECT_EQ(app.chart_slots.size(), 1u);
    // The next save writes all four back.
    const LayoutState saved = layout_state_of_app(app);
    ASSERT_EQ(saved.charts.size(), 4u);
    for (std::size_t i = 0; i < std::size(symbols); ++i) EXPECT_EQ(saved.charts[i].symbol.id, symbols[i]) << i;
    // A grid with room shows them again, in their order.
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::ThreeCols);
    ASSERT_EQ(app.chart_slots.size(), 3u);
    EXPECT_EQ(app.chart_slots[1]->chart.symbol.id, symbols[1]);
    EXPECT_EQ(app.chart_slots[2]->chart.symbol.id, symbols[2]);
    ASSERT_EQ(app.layout.unshown.size(), 1u);
    EXPECT_EQ(app.layout.unshown[0].symbol.id, symbols[3]);
    EXPECT_EQ(layout_state_of_app(app).charts.size(), 4u);
}

TEST(LayoutGrids, ChartFromStatePlacesComparesAndDropsUnusedPanes) {
    ChartState s;
    s.symbol.id = "X:A";
    s.tf = {1, core::TimeUnit::Hour};
    s.panes = {Pane{0, 3.0f, {}}, Pane{4, 1.0f, {}}};  // pane 4 has no user
    SavedCompare pane_compare;
    pane_compare.mode = CompareMode::Pane;
    SavedCompare overlay;
    overlay.overlay = true;
    s.compares = {pane_compare, pane_compare, overlay};
    const Chart c = chart_from_state(s);
    ASSERT_EQ(c.compares.size(), 3u);
    EXPECT_EQ(c.compares[0].pane, 5u);
    EXPECT_EQ(c.compares[1].pane, 6u);
    EXPECT_EQ(c.compares[2].mode, CompareMode::Scale);
    EXPECT_EQ(c.compares[2].pane, 0u);
    for (const Pane& p : c.panes) EXPECT_NE(p.id, 4u);
    EXPECT_GE(c.next_id, 7u);
    EXPECT_EQ(chart_from_state(ChartState{}).next_id, 1u);
}

std::vector<series::Bar> hourly_from(std::int64_t t0, int n, std::int64_t step = 3'600'000) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < n; ++i) bars.push_back({t0 + i * step, 1, 1, 1, 1, 1});
    return bars;
}

TEST(LayoutSync, SpansAndFollowers) {
    Chart leader = new_chart(0, {}, 1, core::TimeUnit::Hour);
    leader.bars = hourly_from(0, 10);
    leader.right_bar = 9 + 2.5;
    leader.bar_spacing = 80.0f;  // 800 points: ten bars
    const auto span = visible_time_span(leader);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, 9 * 3'600'000 + 9'000'000);
    EXPECT_EQ(span->second, 10 * 3'600'000);
    leader.tf = {1, core::TimeUnit::Month};
    EXPECT_FALSE(visible_time_span(leader));

    const auto bars = hourly_from(0, 3);
    EXPECT_EQ(bar_index_at_time(bars, 3'600'000, 1'800'000), 0.5);
    EXPECT_EQ(bar_index_at_time(bars, 3'600'000, -3'600'000), -1.0);
    EXPECT_EQ(bar_index_at_time(bars, 3'600'000, 4 * 3'600'000), 4.0);

    AppHarness h;
    App& app = *h.app;
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::TwoCols);
    app.active_slot.chart.bars = hourly_from(0, 100);
    app.active_slot.chart.right_bar = 50;
    app.chart_slots[1]->chart.bars = hourly_from(0, 100, 1'800'000);  // half-hour bars
    app.chart_slots[1]->chart.tf = {30, core::TimeUnit::Minute};
    const float spacing = app.chart_slots[1]->chart.bar_spacing;
    app.layout.sync.time = true;
    sync_views_from_chart(app, 0);
    EXPECT_EQ(app.chart_slots[1]->chart.right_bar, 99.0 + 1.0);  // 50 h is beyond its last bar by one bar
    EXPECT_EQ(app.chart_slots[1]->chart.bar_spacing, spacing);   // time only: the zoom stays
    app.chart_slots[1]->chart.right_bar = 3;
    sync_views_from_chart(app, 0);  // the same leader view: nothing is applied again
    EXPECT_EQ(app.chart_slots[1]->chart.right_bar, 3.0);
    app.layout.sync.date_range = true;
    app.layout.last_synced_view.reset();
    sync_views_from_chart(app, 0);
    EXPECT_NE(app.chart_slots[1]->chart.bar_spacing, spacing);
}

TEST(LayoutStore, AutosaveThrottlesRetriesAndForces) {
    AppHarness h;
    App& app = *h.app;
    const Clock::time_point t0 = Clock::now() + std::chrono::hours(1);
    auto stored_count = [&] { return app.workspace.layouts.size(); };
    app.layout.last_autosave_at = t0;
    app.layout.saved_rev = revision_sum(app);
    const std::size_t before = stored_count();
    autosave_layout(store_write_for_tests(), layout_store_context(app), false, t0 + std::chrono::seconds(5));
    EXPECT_EQ(stored_count(), before);           // nothing changed: nothing written
    EXPECT_EQ(app.layout.last_autosave_at, t0);  // and no attempt was counted
    ++app.active_slot.chart.revision;
    // 0.5 s after the last attempt:
    autosave_layout(store_write_for_tests(), layout_store_context(app), false, t0 + std::chrono::milliseconds(5'500));
    ASSERT_EQ(stored_count(), before + 1);  // the first attempt since a while: written at once
    ++app.active_slot.chart.revision;
    autosave_layout(store_write_for_tests(), layout_store_context(app), false, t0 + std::chrono::milliseconds(6'000));
    EXPECT_NE(app.layout.saved_rev, revision_sum(app));  // throttled
    autosave_layout(store_write_for_tests(), layout_store_context(app), true, t0 + std::chrono::milliseconds(6'100));
    EXPECT_EQ(app.layout.saved_rev, revision_sum(app));  // forced

    // A failed write is told once and retried, not dropped until the next change.
    ASSERT_TRUE(app.workspace.db(store_write_for_tests()).exec("DROP TABLE layouts"));
    ++app.active_slot.chart.revision;
    const auto notes_before = app.notes.list.size();
    autosave_layout(store_write_for_tests(), layout_store_context(app), true, t0 + std::chrono::seconds(10));
    EXPECT_TRUE(app.layout.save_failed);
    EXPECT_EQ(app.notes.list.size(), notes_before + 1);
    autosave_layout(store_write_for_tests(), layout_store_context(app), false, t0 + std::chrono::seconds(13));
    EXPECT_EQ(app.notes.list.size(), notes_before + 1);
    EXPECT_TRUE(app.layout.save_failed);
}

TEST(LayoutStore, MenuActionsKeepIdsAndNames) {
    AppHarness h;
    App& app = *h.app;
    app.layout.name = "Daily";
    save_layout_now(store_write_for_tests(), layout_store_context(app));
    const std::int64_t first = app.layout.id;
    ASSERT_TRUE(copy_layout(store_write_for_tests(), layout_store_context(app)));
    EXPECT_EQ(app.layout.name, "Daily copy");
    const std::int64_t copy = app.layout.id;
    EXPECT_GT(copy, first);
    ASSERT_TRUE(new_layout(store_write_for_tests(), layout_store_context(app)));
    EXPECT_EQ(app.layout.name, "Layout 3");
    const std::int64_t newest = app.layout.id;
    EXPECT_FALSE(delete_layout(store_write_for_tests(), layout_store_context(app), newest));  // never the current one
    ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(app), first));
    EXPECT_EQ(app.layout.name, "Daily");
    ASSERT_TRUE(delete_layout(store_write_for_tests(), layout_store_context(app), newest));
    ASSERT_TRUE(new_layout(store_write_for_tests(), layout_store_context(app)));
    EXPECT_GT(app.layout.id, newest);  // a deleted layout's id is not given out again
    EXPECT_FALSE(rename_layout(store_write_for_tests(), layout_store_context(app), "   "));
    EXPECT_TRUE(rename_layout(store_write_for_tests(), layout_store_context(app), "  Weekly "));
    EXPECT_EQ(app.layout.name, "Weekly");

    // A stored document that does not read: kept aside, the user told, nothing changes.
    ASSERT_TRUE(core::save_layout(store_write_for_tests(), app.workspace, 99, "Broken", "{not json"));
    const std::int64_t current = app.layout.id;
    EXPECT_FALSE(open_layout(store_write_for_tests(), layout_store_context(app), 99));
    EXPECT_EQ(app.layout.id, current);
    EXPECT_EQ(read_setting(app.workspace, "layout_99.bad"), std::optional<std::string>("{not json"));
}

// A copied layout is a layout of its own: no study key is in both stored
// layouts, and an alert made in the original binds to the original's study
// only, in the copy as after going back.
TEST(LayoutStore, ACopiedLayoutsStudiesTakeKeysOfTheirOwn) {
    AppHarness h;
    App& app = *h.app;
    const series::BuiltinEntry& rsi = *series::find_builtin("rsi");
    add_study(app.active_slot.chart, series::create_study(rsi, series::default_inputs(rsi.inputs)), {}, std::nullopt,
              true);
    save_layout_now(store_write_for_tests(), layout_store_context(app));
    const std::int64_t original = app.layout.id;
    auto keys_of = [](const LayoutState& state) {
        std::set<std::string> keys;
        for (const ChartState& c : state.charts)
            for (const SavedStudy& s : c.studies) keys.insert(s.key);
        return keys;
    };
    auto stored_keys = [&](std::int64_t id) {
        auto json = core::load_layout(app.workspace, id);
        EXPECT_TRUE(json && *json);
        auto state = read_layout(**json);
        EXPECT_TRUE(state.has_value());
        return keys_of(*state);
    };
    const std::set<std::string> before = stored_keys(original);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(before.contains(""));

    engine::Alert alert;
    alert.symbol = app.active_slot.chart.symbol.id;
    alert.tf = "1h";
    const StudyEntry& study = app.active_slot.chart.studies.back();
    alert.condition = engine::condition::Plot{0, "RSI", 0, "RSI", engine::AlertOp::GreaterThan, 50.0, study.key};
    alert.study_spec = engine::StudySpec{"rsi", base::json::Value::object()};
    const Chart* open[] = {&app.active_slot.chart};
    ASSERT_TRUE(alert_chart_study(alert, open).has_value());

    ASSERT_TRUE(copy_layout(store_write_for_tests(), layout_store_context(app)));
    const std::set<std::string> copy = stored_keys(app.layout.id);
    EXPECT_EQ(stored_keys(original), before);
    EXPECT_EQ(copy.size(), before.size());
    for (const std::string& key : copy) EXPECT_FALSE(before.contains(key)) << key;
    // The live charts are the copy's.
    EXPECT_EQ(keys_of(layout_state_of_app(app)), copy);
    EXPECT_FALSE(alert_chart_study(alert, open).has_value());
    save_layout_now(store_write_for_tests(), layout_store_context(app));
    EXPECT_EQ(stored_keys(app.layout.id), copy);

    ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(app), original));
    const Chart* back[] = {&app.active_slot.chart};
    EXPECT_TRUE(alert_chart_study(alert, back).has_value());
}

// Once the largest id there is was given, a new layout takes the first free
// id from 1 instead of wrapping to a negative one.
TEST(LayoutStore, PastTheLargestIdANewLayoutTakesTheFirstFreeOne) {
    AppHarness h;
    App& app = *h.app;
    save_layout_now(store_write_for_tests(), layout_store_context(app));
    const std::int64_t first = app.layout.id;
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, "layout_id_high", "9223372036854775807"));
    ASSERT_TRUE(new_layout(store_write_for_tests(), layout_store_context(app)));
    EXPECT_EQ(app.layout.id, first == 1 ? 2 : 1);
    const std::int64_t second = app.layout.id;
    ASSERT_TRUE(new_layout(store_write_for_tests(), layout_store_context(app)));
    EXPECT_GT(app.layout.id, 0);
    EXPECT_NE(app.layout.id, first);
    EXPECT_NE(app.layout.id, second);
}

TEST(LayoutStore, AnUnreadableLayoutAtStartIsNeverOverwritten) {
    test::TempDir dir;
    const ::orv::test::AppEndScope app_end;
    {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        ASSERT_TRUE(core::save_layout(store_write_for_tests(), *ws, 5, "Mine", "{\"version\": 2, \"charts\": 7}"));
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "layout_id", "5"));
    }
    test::HeadlessFrame frames{{800, 600}};
    std::optional<core::Workspace> slot;
    CreationContext context{frames.ui(), frames.fonts(), nullptr};
    auto made = create_app(context, slot, dir.path(), true);
    ASSERT_TRUE(made);
    std::unique_ptr<App> app(static_cast<App*>(made->release()));
    EXPECT_NE(app->layout.id, 5);  // the window goes on in a new layout
    ++app->active_slot.chart.revision;
    autosave_layout(store_write_for_tests(), layout_store_context(*app), true);
    auto kept = core::load_layout(app->workspace, 5);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(**kept, "{\"version\": 2, \"charts\": 7}");
}

// Every layout the window makes keeps an identity of its own in its stored
// document: the first one, a copy and a new one each another, kept through a
// restart and a reopening; a layout stored before identities gets one at its
// next save and keeps it.
TEST(LayoutStore, EveryLayoutKeepsAnIdentityOfItsOwn) {
    test::TempDir dir;
    const ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{800, 600}};
    auto open_window = [&] {
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, dir.path(), true);
        EXPECT_TRUE(made);
        return std::unique_ptr<App>(made ? static_cast<App*>(made->release()) : nullptr);
    };
    auto stored = [](App& app, std::int64_t id) -> std::optional<std::string> {
        auto json = core::load_layout(app.workspace, id);
        if (!json || !*json) return std::nullopt;
        return core::layout_identity(**json);
    };
    std::int64_t first = 0, old = 0;
    std::string first_uid;
    {
        auto app = open_window();
        ASSERT_TRUE(app);
        ASSERT_TRUE(save_layout_now(store_write_for_tests(), layout_store_context(*app)));
        first = app->layout.id;
        first_uid = app->layout.uid;
        ASSERT_FALSE(first_uid.empty());
        EXPECT_EQ(stored(*app, first), first_uid);
        ASSERT_TRUE(copy_layout(store_write_for_tests(), layout_store_context(*app)));
        const std::optional<std::string> copy = stored(*app, app->layout.id);
        ASSERT_TRUE(copy);
        EXPECT_NE(*copy, first_uid);
        EXPECT_EQ(stored(*app, first), first_uid);
        ASSERT_TRUE(new_layout(store_write_for_tests(), layout_store_context(*app)));
        const std::optional<std::string> fresh = stored(*app, app->layout.id);
        ASSERT_TRUE(fresh);
        EXPECT_NE(*fresh, first_uid);
        EXPECT_NE(*fresh, *copy);
        // One stored before identities: nothing in its document names one.
        old = app->layout.id + 10;
        ASSERT_TRUE(core::save_layout(store_write_for_tests(), app->workspace, old, "Old",
                                      layout_state_to_json(layout_state_of_app(*app))));
        EXPECT_EQ(stored(*app, old), std::nullopt);
        ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(*app), first));
        EXPECT_EQ(app->layout.uid, first_uid);
    }
    {
        auto app = open_window();  // opens the layout current at the end: the first
        ASSERT_TRUE(app);
        EXPECT_EQ(app->layout.id, first);
        EXPECT_EQ(app->layout.uid, first_uid);
        ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(*app), old));
        const std::string given = app->layout.uid;
        EXPECT_FALSE(given.empty());
        EXPECT_NE(given, first_uid);
        ASSERT_TRUE(save_layout_now(store_write_for_tests(), layout_store_context(*app)));
        EXPECT_EQ(stored(*app, old), given);
        ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(*app), first));
        ASSERT_TRUE(open_layout(store_write_for_tests(), layout_store_context(*app), old));
        EXPECT_EQ(app->layout.uid, given);
    }
}

// Two workspaces, each with the one layout a workspace starts with (never
// named) holding a study of its own: merged into the other, an export brings
// its layout beside the user's, which keeps its text and its study's key;
// the same file merged again updates the layout it brought and adds none.
TEST(LayoutStore, AMergedImportKeepsTheUsersUnnamedLayoutBesideTheFiles) {
    test::TempDir dir;
    const ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{800, 600}};
    const std::filesystem::path a = dir / "a", b = dir / "b", file = dir / "a.orvantis";
    auto window_with = [&](const std::filesystem::path& folder, const char* study) {
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, folder, true);
        ASSERT_TRUE(made);
        std::unique_ptr<App> app(static_cast<App*>(made->release()));
        const series::BuiltinEntry& entry = *series::find_builtin(study);
        add_study(app->active_slot.chart, series::create_study(entry, series::default_inputs(entry.inputs)), {},
                  std::nullopt, true);
        ASSERT_TRUE(save_layout_now(store_write_for_tests(), layout_store_context(*app)));
        EXPECT_EQ(app->layout.name, "Untitled");
    };
    window_with(a, "rsi");
    window_with(b, "sma");
    ASSERT_TRUE(core::export_workspace(a, core::all_sections, file));
    auto rows = [&] {
        auto ws = core::load_workspace(b);
        EXPECT_TRUE(ws);
        std::map<std::int64_t, std::string> out;
        for (const core::LayoutSummary& l : ws->layouts) out[l.id] = core::load_layout(*ws, l.id)->value_or("");
        return out;
    };
    const std::map<std::int64_t, std::string> before = rows();
    ASSERT_EQ(before.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(core::stage_import(b, file, core::StageChoice{{core::Section::Layouts}, false, false}));
        core::apply_pending_import(b, &import_loader_problem);
        const std::map<std::int64_t, std::string> after = rows();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after.begin()->second, before.begin()->second) << "the user's own layout is as it was";
        const auto mine = read_layout(after.begin()->second), theirs = read_layout(std::next(after.begin())->second);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine->charts.front().studies.back().id, "sma");
        EXPECT_EQ(theirs->charts.front().studies.back().id, "rsi");
        EXPECT_NE(mine->charts.front().studies.back().key, theirs->charts.front().studies.back().key);
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The layouts menu drawn on a recording painter; `body` runs after it in the frame.
void layouts_menu_frame(testing_util::AppHarness& h, RecordingPainter& painter) {
    painter.clear();
    h.frames.frame([&] {
        WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
        MenuBody m{env, {{100, 100}, {360, 100}}, 100.0f};
        apply_layouts_menu_actions(store_write_for_tests(), *h.app, layouts_menu(h.app->layout, h.app->workspace, m));
    });
}

TEST(LayoutsMenu, SaveLayoutSaysItSaved) {
    testing_util::AppHarness h;
    RecordingPainter painter;
    h.app->layout.name = "Weekly";
    layouts_menu_frame(h, painter);
    const auto row = testing_util::text_rect(painter, "Save layout");
    ASSERT_TRUE(row);
    testing_util::click_at(h.frames, row->center(), [&] { layouts_menu_frame(h, painter); });
    ASSERT_FALSE(h.app->notes.popups.empty());
    EXPECT_EQ(h.app->notes.popups.back().note.title, "Layout saved");
    EXPECT_EQ(h.app->notes.popups.back().note.body, "Weekly");
    auto stored = core::load_layout(h.app->workspace, h.app->layout.id);
    ASSERT_TRUE(stored && *stored) << "the save happened";
}

}  // namespace
}  // namespace orv::app
