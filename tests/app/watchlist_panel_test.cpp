// The watchlist: the edits rows ask for, the column sort, the row texts, the
// quote watch, where Alt+W puts a symbol, the stale-price rule, and the panel
// as a user clicks it.
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/active_symbol.hpp"
#include "app/layout_ops.hpp"
#include "app/panels.hpp"
#include "app/startup.hpp"
#include "app/notes/save_notice.hpp"
#include "app/ui/icons.hpp"
#include "app/watchlists/watchlist_actions.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_panel.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/watchlists/watchlists_store.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "core/workspace.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/modal_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/side/side_state.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "platform/lock_file.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include <sqlite3.h>

#include <algorithm>

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using testing_util::AppHarness;

core::Symbol listed_sym(std::string id, double tick = 0.01) {
    core::Symbol s;
    s.id = std::move(id);
    s.tick_size = tick;
    return s;
}
WatchlistItem section(std::string name, bool collapsed = false) { return WatchlistSection{std::move(name), collapsed}; }

// Items written as "#A" for a section and "X" for the symbol "T:X".
std::vector<WatchlistItem> items(std::initializer_list<std::string_view> names) {
    std::vector<WatchlistItem> out;
    for (std::string_view n : names) {
        if (n.starts_with('#')) out.push_back(section(std::string(n.substr(1))));
        else out.emplace_back(listed_sym("T:" + std::string(n)));
    }
    return out;
}
std::string names(const std::vector<WatchlistItem>& list) {
    std::string out;
    for (const WatchlistItem& i : list) {
        if (!out.empty()) out += ' ';
        if (const auto* s = std::get_if<WatchlistSection>(&i)) out += "#" + s->title + (s->collapsed ? "-" : "");
        else out += std::get<core::Symbol>(i).id.substr(2);
    }
    return out;
}

std::vector<WatchlistRow> rows_of(const core::Workspace& ws) {
    std::vector<WatchlistRow> out;
    for (const auto& r : ws.watchlists) out.push_back({r.id, r.name, r.json});
    return out;
}

TEST(WatchlistActions, EachEditOfTheShownList) {
    using namespace watch_action;
    struct Case {
        std::string_view what;
        std::vector<WatchlistItem> before;
        WatchlistAction action;
        std::string after;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"remove", items({"A", "B", "C"}), Remove{1}, "A C", true},
        {"remove past the end", items({"A"}), Remove{3}, "A", false},
        {"move to top", items({"A", "B", "C"}), MoveToTop{2}, "C A B", true},
        {"reorder onto itself", items({"A", "B", "C", "D", "E", "F"}), Reorder{2, 3}, "A B C D E F", false},
        {"reorder down", items({"A", "B", "C", "D", "E", "F"}), Reorder{2, 5}, "A B D E C F", true},
        {"reorder up", items({"A", "B", "C", "D", "E", "F"}), Reorder{5, 1}, "A F B C D E", true},
        {"reorder past the end", items({"A", "B", "C"}), Reorder{0, 9}, "B C A", true},
        {"to a section above", items({"A", "B", "#S", "C", "D", "E", "F"}), MoveToSection{2, 6}, "A B #S F C D E",
         true},
        {"to a section below", items({"A", "B", "C", "D", "#S", "E"}), MoveToSection{4, 1}, "A C D #S B E", true},
        {"to no section", items({"A", "#S", "B"}), MoveToSection{std::nullopt, 2}, "B A #S", true},
        {"toggle a section", items({"#S", "A"}), ToggleSection{0}, "#S- A", true},
        {"toggle a symbol", items({"#S", "A"}), ToggleSection{1}, "#S A", false},
        {"rename a section", items({"#S", "A"}), RenameSection{0}, "#Tech A", true},
        {"remove a section", items({"A", "#S", "B"}), RemoveSection{1}, "A B", true},
        {"open a chart", items({"A"}), OpenChart{listed_sym("T:A")}, "A", false},
    };
    for (const Case& c : cases) {
        std::vector<WatchlistItem> list = c.before;
        EXPECT_EQ(apply_watchlist_action(list, c.action, "  Tech "), c.changed) << c.what;
        EXPECT_EQ(names(list), c.after) << c.what;
    }
    std::vector<WatchlistItem> list = items({"#S", "A"});
    EXPECT_FALSE(apply_watchlist_action(list, RenameSection{0}, "   ")) << "a blank name keeps the old one";
    EXPECT_EQ(names(list), "#S A");
}

TEST(WatchlistSort, SectionsKeepTheirPlacesAndASecondClickReverses) {
    const std::map<std::string, QuotePair> quotes = {
        {"T:X", {10, 10}}, {"T:Y", {30, 20}}, {"T:Z", {5, 5}}, {"T:W", {7, 8}}};
    QuoteLookup lookup = [&](std::string_view id) -> std::optional<QuotePair> {
        const auto it = quotes.find(std::string(id));
        if (it == quotes.end()) return std::nullopt;
        return it->second;
    };
    std::vector<WatchlistItem> list = items({"#A", "X", "Y", "#B", "Z", "W"});
    sort_watchlist_items(list, 1, lookup);
    EXPECT_EQ(names(list), "#A Y X #B W Z");
    sort_watchlist_items(list, 1, lookup);
    EXPECT_EQ(names(list), "#A X Y #B Z W");

    // By change, a symbol without a quote goes last, then first.
    list = items({"Q", "X", "Y", "W"});
    sort_watchlist_items(list, 2, lookup);
    EXPECT_EQ(names(list), "Y X W Q");
    sort_watchlist_items(list, 2, lookup);
    EXPECT_EQ(names(list), "Q W X Y");

    // The same ticker on two exchanges keeps its order by symbol.
    list = {WatchlistItem{listed_sym("B:AAA")}, WatchlistItem{listed_sym("A:AAA")}, WatchlistItem{listed_sym("C:AA")}};
    sort_watchlist_items(list, 0, lookup);
    EXPECT_EQ(std::get<core::Symbol>(list[0]).id, "C:AA");
    EXPECT_EQ(std::get<core::Symbol>(list[1]).id, "B:AAA");
    EXPECT_EQ(std::get<core::Symbol>(list[2]).id, "A:AAA");
}

TEST(WatchlistRowTexts, PriceChangeAndColour) {
    ThemePalette p;
    p.colours[kFaintText] = rgb(0x111111);
    p.colours[kUp] = rgb(0x00FF00);
    p.colours[kDown] = rgb(0xFF0000);
    std::unordered_map<std::string, LiveQuote> quotes = {
        {"T:A", {101.5, 100}}, {"T:B", {1.234567, 1.2}}, {"T:C", {105, 100}},         {"T:D", {100, 100}},
        {"T:E", {95, 100}},    {"T:F", {42, 0}},         {"T:G", {std::nan(""), 100}}};
    struct Case {
        core::Symbol symbol;
        std::string price, change;
        Rgba colour;
    };
    const Case cases[] = {
        {listed_sym("T:A", 0.01), "101.50", "+1.50%", p[kUp]},
        {listed_sym("T:B", 0.00001), "1.23457", "+2.88%", p[kUp]},
        {listed_sym("T:C", 1), "105", "+5.00%", p[kUp]},  // a whole tick, no decimals
        {listed_sym("T:D", 5), "100", "0.00%", p[kUp]},
        {listed_sym("T:E", 0.25), "95.00", "-5.00%", p[kDown]},
        {listed_sym("T:F", 0.01), "42.00", "\u2014", p[kFaintText]},
        {listed_sym("T:G", 0.01), "\u2014", "\u2014", p[kDown]},
        {listed_sym("T:NONE", 0.01), "\u2014", "\u2014", p[kFaintText]},
    };
    for (const Case& c : cases) {
        const WatchRowTexts t = watchlist_row_texts(quotes, p, c.symbol);
        EXPECT_EQ(t.price, c.price) << c.symbol.id;
        EXPECT_EQ(t.change, c.change) << c.symbol.id;
        EXPECT_EQ(t.colour, c.colour) << c.symbol.id;
    }
}

TEST(WatchlistQuoteWatch, TheListLeadsAndEveryOtherSymbolComesOnce) {
    const std::vector<core::Symbol> list = {listed_sym("T:X"), listed_sym("T:Y"), listed_sym("T:X")};
    const std::vector<core::Symbol> charts = {listed_sym("T:Y"), listed_sym("T:Z")};
    const std::vector<std::string> paper = {"T:X", "NASDAQ:AAPL"};
    const std::vector<core::Symbol> recent = {listed_sym("T:Z"), listed_sym("NYSE:IBM")};
    const QuoteWatch w = build_quote_watch({list, paper, {}, charts, recent, {}});
    std::vector<std::string> ids;
    for (const auto& s : w.symbols) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"T:X", "T:Y", "T:X", "NASDAQ:AAPL", "T:Z", "NYSE:IBM"}));
    EXPECT_EQ(w.watchlist_count, 3u);
    EXPECT_EQ(w.symbols[3], core::default_symbol_info("NASDAQ:AAPL"));

    const QuoteWatch empty = build_quote_watch({{}, {}, {}, charts, {}, {}});
    EXPECT_EQ(empty.watchlist_count, 0u);
    EXPECT_EQ(empty.symbols.size(), 2u);

    // The hotlist's rows are watched too, once.
    const std::vector<core::Symbol> hot = {listed_sym("T:X"), listed_sym("BINANCE:DOTUSDT")};
    const QuoteWatch with_hot = build_quote_watch({list, {}, {}, {}, {}, hot});
    ids.clear();
    for (const auto& s : with_hot.symbols) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"T:X", "T:Y", "T:X", "BINANCE:DOTUSDT"}));
}

TEST(WatchlistOps, WhereTheChartsSymbolGoesAndTheNextList) {
    struct Case {
        std::vector<WatchlistItem> list;
        std::size_t at;
    };
    const Case cases[] = {
        {items({"#A", "X", "Y", "#B", "Z"}), 3},
        {items({"X", "#B", "Z"}), 1},
        {items({"X", "Y"}), 2},
        {items({}), 0},
        {items({"#A"}), 1},
        {items({"#A", "#B"}), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(chart_symbol_insert_at(c.list), c.at) << names(c.list);

    const std::vector<Watchlist> lists = {{1, "a", {}}, {7, "b", {}}, {3, "c", {}}};
    const Watchlist next = next_watchlist(lists);
    EXPECT_EQ(next.id, 8);
    EXPECT_EQ(next.name, "List 4");
    EXPECT_EQ(next_watchlist({}).id, 1);
    const std::vector<WatchlistRow> kept = {{9, "bad", "not json"}};
    EXPECT_EQ(next_watchlist(lists, kept).id, 10);
    EXPECT_EQ(next_watchlist({}, kept).id, 10);

    // Above the largest id there is nothing: the first free id, never a wrapped one.
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::vector<Watchlist> lists;
        std::vector<WatchlistRow> kept;
        std::int64_t id;
    } tops[] = {
        {{}, {{kTop, "bad", "not json"}}, 1},
        {{{1, "a", {}}, {2, "b", {}}, {4, "c", {}}}, {{kTop, "bad", "not json"}}, 3},
        {{{kTop, "a", {}}, {1, "b", {}}, {-5, "c", {}}}, {{2, "bad", "not json"}}, 3},
    };
    for (const auto& t : tops) EXPECT_EQ(next_watchlist(t.lists, t.kept).id, t.id);
}

TEST(WatchlistStore, ASecondWindowOnTheWorkspaceNeverWipesTheFirstsLists) {
    AppHarness h;
    App& app = *h.app;
    ASSERT_TRUE(app.app_lock);
    app.active_slot.chart.symbol = listed_sym("T:A");
    add_chart_symbol_to_watchlist(store_write_for_tests(), watchlists_context(app), app.active_slot.chart.symbol);
    const auto stored = rows_of(app.workspace);
    ASSERT_FALSE(stored.empty());
    // The first window then adds a symbol of its own.
    WatchlistsState first = load_watchlists(app.workspace);
    first.lists[first.active].items.emplace_back(listed_sym("T:FIRST"));
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), app.workspace, first));
    const auto with_first = rows_of(app.workspace);

    // This window does not hold the workspace: another one does.
    app.app_lock.reset();
    app.notes.list.clear();
    app.active_slot.chart.symbol = listed_sym("T:B");
    add_chart_symbol_to_watchlist(store_write_for_tests(), watchlists_context(app), app.active_slot.chart.symbol);
    create_watchlist(store_write_for_tests(), watchlists_context(app), "Second");
    const auto after = rows_of(app.workspace);
    ASSERT_EQ(after.size(), with_first.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].json, with_first[i].json) << i;
    ASSERT_EQ(app.notes.list.size(), 1u) << "said once";
    EXPECT_EQ(app.notes.list.front().title, "Watchlist changes aren't saved in this window");
}

TEST(WatchlistStore, NewListsNeverTakeTheIdOfAKeptUnreadableRow) {
    AppHarness h;
    App& app = *h.app;
    // A readable list 1 and an unreadable row with the next id, as stored.
    WatchlistsState stored;
    stored.lists = {{1, "Main", items({"A"})}};
    stored.unreadable = {{2, "Broken", "{not a list"}};
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), app.workspace, stored));
    app.watchlists = load_watchlists(app.workspace);
    ASSERT_EQ(app.watchlists.unreadable.size(), 1u);
    app.notes.list.clear();
    note_unreadable_watchlists(app.watchlists, app.notes);
    ASSERT_EQ(app.notes.list.size(), 1u);
    EXPECT_EQ(app.notes.list.front().title, "A stored watchlist couldn't be read");

    const std::int64_t id = create_watchlist(store_write_for_tests(), watchlists_context(app), "New");
    EXPECT_EQ(id, 3);
    EXPECT_FALSE(save_failing(app.notes, "watchlists"));
    app.active_slot.chart.symbol = listed_sym("T:B");
    add_chart_symbol_to_watchlist(store_write_for_tests(), watchlists_context(app), app.active_slot.chart.symbol);
    EXPECT_FALSE(save_failing(app.notes, "watchlists"));

    // After a restart: both lists, the new one with its symbol, and the kept row as it was.
    const WatchlistsState again = load_watchlists(app.workspace);
    ASSERT_EQ(again.lists.size(), 2u);
    EXPECT_EQ(again.lists[1].name, "New");
    EXPECT_EQ(names(again.lists[1].items), "B");
    ASSERT_EQ(again.unreadable.size(), 1u);
    EXPECT_EQ(again.unreadable[0].id, 2);
    EXPECT_EQ(again.unreadable[0].json, "{not a list");

    // With no list that reads, the starting list takes a free id too.
    WatchlistsState broken;
    broken.unreadable = {{1, "Broken", "{not a list"}};
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), app.workspace, broken));
    app.watchlists = load_watchlists(app.workspace);
    ASSERT_EQ(app.watchlists.lists.size(), 1u);
    EXPECT_EQ(app.watchlists.lists[0].id, 2);
    store_watchlists(store_write_for_tests(), watchlists_context(app));
    EXPECT_FALSE(save_failing(app.notes, "watchlists"));
    EXPECT_EQ(rows_of(app.workspace).size(), 2u);
}

// A kept row with the largest id there is: each new list takes a free id of
// its own and is stored, instead of wrapping round to one that collides.
TEST(WatchlistStore, NewListsBesideAKeptRowWithTheLargestIdAreStored) {
    AppHarness h;
    App& app = *h.app;
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
    WatchlistsState stored;
    stored.lists = {{1, "Main", items({"A"})}};
    stored.unreadable = {{kTop, "Broken", "{not a list"}};
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), app.workspace, stored));
    app.watchlists = load_watchlists(app.workspace);
    ASSERT_EQ(app.watchlists.unreadable.size(), 1u);
    app.notes.list.clear();

    const std::int64_t first = create_watchlist(store_write_for_tests(), watchlists_context(app), "First");
    const std::int64_t second = create_watchlist(store_write_for_tests(), watchlists_context(app), "Second");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    EXPECT_FALSE(save_failing(app.notes, "watchlists"));

    const WatchlistsState again = load_watchlists(app.workspace);
    ASSERT_EQ(again.lists.size(), 3u);
    EXPECT_EQ(again.lists[1].name, "First");
    EXPECT_EQ(again.lists[2].name, "Second");
    ASSERT_EQ(again.unreadable.size(), 1u);
    EXPECT_EQ(again.unreadable[0].id, kTop);
    EXPECT_EQ(again.unreadable[0].json, "{not a list");
}

TEST(WatchlistStale, AgeMarketAndDemo) {
    const std::optional<std::chrono::steady_clock::duration> none;
    const std::optional<std::chrono::steady_clock::duration> fresh_chart = std::chrono::steady_clock::duration(10s);
    struct Case {
        std::string_view what;
        StaleInputs in;
        std::vector<std::optional<std::chrono::steady_clock::duration>> charts;
        bool stale;
    };
    auto open = [](std::chrono::seconds quote_age) {
        StaleInputs in;
        in.quoted = true;
        in.quote_age = quote_age;
        in.market_open_now = in.market_open_five_minutes_ago = true;
        return in;
    };
    Case cases[] = {
        {"299 s", open(299s), {}, false},
        {"300 s", open(300s), {}, true},
        {"a chart with recent bars", open(900s), {none, fresh_chart}, false},
        {"no quote",
         [&] {
             auto in = open(900s);
             in.quoted = false;
             return in;
         }(),
         {},
         false},
        {"demo",
         [&] {
             auto in = open(900s);
             in.demo = true;
             return in;
         }(),
         {},
         false},
        {"closed market",
         [&] {
             auto in = open(900s);
             in.market_open_now = false;
             return in;
         }(),
         {},
         false},
        {"just opened",
         [&] {
             auto in = open(900s);
             in.market_open_five_minutes_ago = false;
             return in;
         }(),
         {},
         false},
        {"no age",
         [&] {
             auto in = open(900s);
             in.quote_age.reset();
             return in;
         }(),
         {},
         false},
    };
    for (Case& c : cases) {
        c.in.chart_ages = c.charts;
        EXPECT_EQ(stale_price_age(c.in).has_value(), c.stale) << c.what;
    }
}

struct WatchlistSidebar {
    static void draw(App& app, PanelEnv& env) {
        const WatchlistPanelContext cx = watchlist_panel_context(app);
        const WatchlistPanelOut out = watchlist_panel(cx, env, {{1000, 50}, {1300, 880}});
        apply_watchlist_panel_actions(store_write_for_tests(), cx, env.ui.memory(), out.actions);
        if (out.close_dialog) app.modal.reset();
        for (const core::Symbol& symbol : out.opened) set_symbol_in_layout(store_write_for_tests(), app, symbol);
    }
};
struct WatchlistPanel : testing_util::PanelFrame<WatchlistSidebar> {
    void click(Vec2 p) { click_point(p); }
};

TEST_F(WatchlistPanel, ClickingARowOpensItsSymbolAndTheRemoveButtonIsStored) {
    draw();
    const auto eth = testing_util::text_rect(painter, "ETHUSDT");
    ASSERT_TRUE(eth) << "the default list shows its symbols";
    EXPECT_TRUE(testing_util::text_rect(painter, "Watchlist"));
    click(eth->center());
    draw();
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:ETHUSDT");

    // Hovering a row shows its remove button in place of the change.
    const auto sol = testing_util::text_rect(painter, "SOLUSDT");
    ASSERT_TRUE(sol);
    const Vec2 remove{1300.0f - 8.0f - 12.0f, sol->center().y};
    h.frames.pointer_at(remove);
    draw();
    draw();
    click(remove);
    draw();
    EXPECT_FALSE(testing_util::text_rect(painter, "SOLUSDT"));
    const auto rows = rows_of(h.app->workspace);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].json.find("SOLUSDT"), std::string::npos);
    EXPECT_NE(rows[0].json.find("ETHUSDT"), std::string::npos);
}

// The quote watch's focus follows the rows in view: of a long list only the
// rows the panel shows are quoted at the live pace, together with what the
// program reads besides (the chart, the active alerts); scrolling moves it,
// and a panel that is not drawn leaves only the rest.
TEST_F(WatchlistPanel, TheQuoteFocusFollowsTheRowsInView) {
    WatchlistsState& w = h.app->watchlists;
    auto& list = w.lists[w.active];
    list.items.clear();
    for (int i = 0; i < 2000; ++i) list.items.emplace_back(listed_sym(fmt::format("T:S{:04}", i)));
    ++w.revision;
    engine::AlertEntry alert;
    alert.alert.symbol = "T:S1500";
    h.app->alerts.runtime.alerts.push_back(alert);
    const std::string chart = h.app->active_slot.chart.symbol.id;
    auto has = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::ranges::find(ids, id) != ids.end();
    };
    auto rows_in = [](const std::vector<std::string>& ids) {
        return std::ranges::count_if(ids, [](const std::string& id) { return id.starts_with("T:S"); });
    };
    auto focus_after_frame = [&] {
        draw();
        refresh_quote_focus(*h.app);
        return w.focus.ids;
    };
    const auto top = focus_after_frame();
    EXPECT_TRUE(has(top, "T:S0000"));
    EXPECT_TRUE(has(top, "T:S0010"));
    EXPECT_FALSE(has(top, "T:S0400"));
    EXPECT_TRUE(has(top, "T:S1500")) << "an active alert's symbol";
    EXPECT_TRUE(has(top, chart));
    EXPECT_GT(rows_in(top), 10);
    EXPECT_LT(rows_in(top), 80) << "only the rows in view";

    h.frames.pointer_at({1150.0f, 500.0f});
    for (int i = 0; i < 10; ++i) {
        h.frames.scroll(0.0f, -30.0f);
        draw();
    }
    const auto scrolled = focus_after_frame();
    EXPECT_FALSE(has(scrolled, "T:S0000"));
    EXPECT_GT(rows_in(scrolled), 10);
    EXPECT_NE(scrolled, top);

    // A frame without the panel: no rows are read, the rest still is.
    refresh_quote_focus(*h.app);
    const auto closed = w.focus.ids;
    EXPECT_EQ(rows_in(closed), 1) << "only the alert's symbol";
    EXPECT_TRUE(has(closed, chart));
}

// A hotlist row of a symbol no list, chart or alert holds is read at the live
// pace as long as the hotlist shows it, whether the list panel is drawn or not.
TEST_F(WatchlistPanel, TheHotlistsRowsAreInTheQuoteFocus) {
    WatchlistsState& w = h.app->watchlists;
    auto& rows = h.app->side.hotlists.rows;
    rows.push_back({listed_sym("T:HOT1"), 10.0, 1.0, 100.0});
    rows.push_back({listed_sym("T:HOT2"), 20.0, -1.0, 200.0});
    ++w.quote_watches;  // the hotlist's answer rebuilds the watch
    auto has = [&](const std::string& id) { return std::ranges::find(w.focus.ids, id) != w.focus.ids.end(); };
    draw();
    refresh_quote_focus(*h.app);
    EXPECT_TRUE(has("T:HOT1"));
    EXPECT_TRUE(has("T:HOT2"));
    refresh_quote_focus(*h.app);  // a frame without the list panel
    EXPECT_TRUE(has("T:HOT1"));
    // The rows the hotlist no longer shows leave the focus.
    rows.erase(rows.begin());
    ++w.quote_watches;
    refresh_quote_focus(*h.app);
    EXPECT_FALSE(has("T:HOT1"));
    EXPECT_TRUE(has("T:HOT2"));

    const std::vector<core::Symbol> hot = {listed_sym("T:HOT3")};
    const std::vector<std::string> ids = quote_focus_ids({}, std::nullopt, {{}, {}, {}, {}, {}, hot}, {});
    EXPECT_EQ(ids, std::vector<std::string>{"T:HOT3"});
}

TEST_F(WatchlistPanel, ClickingLastSortsByPriceAndTheOrderIsStored) {
    auto& quotes = h.app->hub_state.live_quotes;
    WatchlistsState& w = h.app->watchlists;
    w.lists[0].items = items({"A", "B", "C"});
    quotes["T:A"] = {5, 5};
    quotes["T:B"] = {50, 50};
    quotes["T:C"] = {20, 20};
    draw();
    const auto last = testing_util::text_rect(painter, "Last");
    ASSERT_TRUE(last);
    click(last->center());
    EXPECT_EQ(names(w.lists[0].items), "B C A");
    ASSERT_EQ(rows_of(h.app->workspace).size(), 1u);
    EXPECT_LT(rows_of(h.app->workspace)[0].json.find("T:B"), rows_of(h.app->workspace)[0].json.find("T:A"));
}

// The panel only paints and asks: what it hands back changes the lists and
// the workspace, after the drawing and nowhere else.
struct WatchlistPaintOnly {
    static inline std::vector<WatchlistPanelAction> asked;
    static void draw(App& app, PanelEnv& env) {
        WatchlistPanelOut out = watchlist_panel(watchlist_panel_context(app), env, {{1000, 50}, {1300, 880}});
        for (auto& a : out.actions) asked.push_back(std::move(a));
    }
};
struct WatchlistPaint : testing_util::PanelFrame<WatchlistPaintOnly> {
    void SetUp() override { WatchlistPaintOnly::asked.clear(); }
};

TEST_F(WatchlistPaint, DrawingChangesAndStoresNothingTheActionsDo) {
    auto& quotes = h.app->hub_state.live_quotes;
    WatchlistsState& w = h.app->watchlists;
    new_watchlist(store_write_for_tests(), watchlists_context(*h.app));  // two lists: the chips show
    w.active = 0;
    w.lists[0].items = items({"A", "B", "C"});
    quotes["T:A"] = {5, 5};
    quotes["T:B"] = {50, 50};
    quotes["T:C"] = {20, 20};
    const auto stored = rows_of(h.app->workspace);
    click("Last");
    draw();
    const auto chip = testing_util::text_rect(painter, w.lists[1].name);
    ASSERT_TRUE(chip);
    click_point(chip->center());
    EXPECT_EQ(names(w.lists[0].items), "A B C") << "the drawing sorted the list";
    EXPECT_EQ(w.active, 0u) << "the drawing switched lists";
    EXPECT_EQ(rows_of(h.app->workspace).size(), stored.size());
    EXPECT_EQ(rows_of(h.app->workspace)[0].json, stored[0].json) << "the drawing wrote the workspace";
    ASSERT_EQ(WatchlistPaintOnly::asked.size(), 2u);
    h.frames.frame([&] {
        apply_watchlist_panel_actions(store_write_for_tests(), watchlist_panel_context(*h.app), h.frames.ui().memory(),
                                      WatchlistPaintOnly::asked);
    });
    EXPECT_EQ(names(w.lists[0].items), "B C A");
    EXPECT_EQ(w.active, 1u);
    const auto after = rows_of(h.app->workspace);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_LT(after[0].json.find("T:B"), after[0].json.find("T:A"));
}

// The column titles' click boxes lie side by side: the part of the Chg% box
// next to "Last" sorts by change, and "Last" keeps its own box.
TEST_F(WatchlistPanel, TheLastAndChangeTitlesTakeNoClicksFromEachOther) {
    auto& quotes = h.app->hub_state.live_quotes;
    WatchlistsState& w = h.app->watchlists;
    w.lists[0].items = items({"A", "B", "C"});
    // Short change texts, so the two columns stand close together.
    quotes["T:A"] = {5, 5.1};
    quotes["T:B"] = {50, 50.5};
    quotes["T:C"] = {20, 19.9};
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    const auto last = ui.find("h-last");
    const auto change = ui.find("h-chg");
    ASSERT_TRUE(last && change);
    EXPECT_LE(last->rect.max.x, change->rect.min.x) << "the two boxes overlap";
    EXPECT_GT(change->rect.width(), 40.0f) << "Chg% keeps a box to click";
    ui.click_at({change->rect.min.x + 2.0f, change->rect.center().y});
    EXPECT_EQ(names(w.lists[0].items), "C B A") << "the click beside Last sorts by change";
    ui.click_at({last->rect.max.x - 2.0f, last->rect.center().y});
    EXPECT_EQ(names(w.lists[0].items), "B C A") << "the end of Last sorts by price";
}

// The sorted column's title carries the direction, as the screener's header does;
// a second click flips it and a move by hand takes it away.
TEST_F(WatchlistPanel, TheSortedColumnShowsItsDirection) {
    auto& quotes = h.app->hub_state.live_quotes;
    WatchlistsState& w = h.app->watchlists;
    w.lists[0].items = items({"A", "B", "C"});
    quotes["T:A"] = {5, 5};
    quotes["T:B"] = {50, 50};
    quotes["T:C"] = {20, 20};
    draw();
    EXPECT_FALSE(testing_util::text_rect(painter, "Last \u2193"));
    click(testing_util::text_rect(painter, "Last")->center());
    draw();
    ASSERT_TRUE(testing_util::text_rect(painter, "Last \u2193"));
    EXPECT_TRUE(testing_util::text_rect(painter, "Symbol"));
    click(testing_util::text_rect(painter, "Last \u2193")->center());
    draw();
    EXPECT_EQ(names(w.lists[0].items), "A C B");
    ASSERT_TRUE(testing_util::text_rect(painter, "Last \u2191"));
    click(testing_util::text_rect(painter, "Symbol")->center());
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Symbol \u2191"));
    EXPECT_TRUE(testing_util::text_rect(painter, "Last"));
    std::swap(w.lists[0].items[0], w.lists[0].items[2]);
    store_watchlists(store_write_for_tests(), watchlists_context(*h.app));  // as every change to a list is
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Symbol"));
    EXPECT_FALSE(testing_util::text_rect(painter, "Symbol \u2191"));
}

// A menu body drawn on its own, clicked where a row shows its text; the
// actions it asks for land in `actions`.
struct WatchlistMenus : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    std::vector<WatchlistAction> actions;

    template <class Body>
    void draw(Body&& body) {
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{10, 10}, {230, 10}}, 10};
            body(m);
        });
    }
    template <class Body>
    void choose(Body&& body, std::string_view entry) {
        draw(body);
        const auto r = testing_util::text_rect(painter, entry);
        ASSERT_TRUE(r) << entry;
        testing_util::click_at(h.frames, r->center(), [&] { draw(body); });
    }
    // "New list" only asks; the list is made after the drawing, as the panel's caller makes it.
    template <class Body>
    void new_list(Body&& menu, WatchlistHeaderRequests& req) {
        choose(menu, "New list");
        ASSERT_TRUE(req.new_list);
        req.new_list = false;
        const WatchlistPanelAction made[] = {watch_panel_action::NewList{}};
        h.frames.frame([&] {
            apply_watchlist_panel_actions(store_write_for_tests(), watchlist_panel_context(*h.app),
                                          h.frames.ui().memory(), made);
        });
    }
};

TEST_F(WatchlistMenus, RowAndSectionMenusAskForTheirActions) {
    const std::vector<WatchlistItem> list = items({"A", "#Tech", "B", "C"});
    const core::Symbol c = std::get<core::Symbol>(list[3]);
    auto row = [&](MenuBody& m) { watchlist_row_menu(m, actions, list, 3, c); };
    choose(row, "Open chart");
    choose(row, "Move to top");
    choose(row, "Move to section");
    choose(row, "No section");
    choose(row, "Move to section");
    choose(row, "Tech");
    choose(row, "Remove from watchlist");
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<watch_action::OpenChart>(actions[0]));
    EXPECT_EQ(std::get<watch_action::MoveToTop>(actions[1]).index, 3u);
    EXPECT_EQ(std::get<watch_action::MoveToSection>(actions[2]).section, std::nullopt);
    EXPECT_EQ(std::get<watch_action::MoveToSection>(actions[3]).section, std::optional<std::size_t>(1));
    EXPECT_EQ(std::get<watch_action::Remove>(actions[4]).index, 3u);

    const std::vector<WatchlistItem> flat = items({"A", "B"});
    auto flat_row = [&](MenuBody& m) { watchlist_row_menu(m, actions, flat, 0, std::get<core::Symbol>(flat[0])); };
    draw(flat_row);
    EXPECT_FALSE(testing_util::text_rect(painter, "Move to section")) << "a list without sections has no such entry";

    actions.clear();
    const WatchlistSection tech = std::get<WatchlistSection>(list[1]);
    auto section_menu = [&](MenuBody& m) { watchlist_section_menu(m, actions, 1, tech); };
    choose(section_menu, "Remove section");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<watch_action::RemoveSection>(actions[0]).index, 1u);
}

TEST_F(WatchlistPanel, ASecondaryClickOpensTheRowsMenu) {
    h.app->watchlists.lists[0].items = items({"A", "#Tech", "B"});
    draw();
    const auto b = testing_util::text_rect(painter, "B");
    ASSERT_TRUE(b);
    h.frames.pointer_at(b->center());
    draw();
    h.frames.button(1, true);
    draw();
    h.frames.button(1, false);
    draw();
    // Menu ids belong to the window the panel draws in.
    bool b_open = false, a_open = true;
    h.frames.frame([&] {
        b_open = menu_open(h.frames.ui(), watchlist_row_menu_id(2));
        a_open = menu_open(h.frames.ui(), watchlist_row_menu_id(0));
    });
    EXPECT_TRUE(b_open);
    EXPECT_FALSE(a_open);
}

TEST_F(WatchlistMenus, DeletingAListAsksOnceAndNewListsAreNumbered) {
    WatchlistsState& w = h.app->watchlists;
    WatchlistHeaderRequests req;
    auto menu = [&](MenuBody& m) { watchlist_list_menu(watchlists_context(*h.app), m, req); };
    draw(menu);
    EXPECT_FALSE(testing_util::text_rect(painter, "Delete list")) << "the only list cannot be deleted";
    new_list(menu, req);
    ASSERT_EQ(w.lists.size(), 2u);
    EXPECT_EQ(w.lists[1].name, "List 2");
    EXPECT_EQ(w.active, 1u);
    EXPECT_EQ(rows_of(h.app->workspace).size(), 2u);
    choose(menu, "Delete list");
    EXPECT_FALSE(req.remove) << "the first click only asks";
    choose(menu, "Click again to delete");
    EXPECT_TRUE(req.remove);
}

// After List 2 is deleted from Watchlist, List 2 and List 3, two lists are
// left, and the next one is List 4: never a second List 3.
TEST_F(WatchlistMenus, ANewListTakesTheNumberAfterTheHighestThereIs) {
    WatchlistsState& w = h.app->watchlists;
    WatchlistHeaderRequests req;
    auto menu = [&](MenuBody& m) { watchlist_list_menu(watchlists_context(*h.app), m, req); };
    new_list(menu, req);
    new_list(menu, req);
    ASSERT_EQ(w.lists.size(), 3u);
    EXPECT_EQ(w.lists[2].name, "List 3");
    w.lists.erase(w.lists.begin() + 1);  // List 2 goes
    w.active = 0;
    new_list(menu, req);
    ASSERT_EQ(w.lists.size(), 3u);
    EXPECT_EQ(w.lists[2].name, "List 4");

    const struct {
        std::vector<std::string> names;
        const char* next;
    } cases[] = {
        {{}, "List 1"},
        {{"Watchlist", "Crypto"}, "List 3"},
        {{"Watchlist", "List 3"}, "List 4"},
        {{"List 9"}, "List 10"},
        {{"List 1", "List 01x", "List -5", "List ", "list 7"}, "List 6"},
        {{"Watchlist", "List 18446744073709551615"}, "List 3"},
    };
    for (const auto& c : cases) {
        std::vector<Watchlist> lists;
        for (const std::string& n : c.names) lists.push_back(Watchlist{std::int64_t(lists.size() + 1), n, {}});
        EXPECT_EQ(next_watchlist(lists).name, c.next) << c.next;
    }
}

TEST_F(WatchlistPanel, TheNewListChipMakesAListWhoseNameFieldTakesWhatIsTyped) {
    new_watchlist(store_write_for_tests(),
                  watchlists_context(*h.app));  // two lists: the chip strip shows, with its "+"
    draw();
    // The strip's "+" is the last one painted (the header's "Add symbol" comes first).
    std::optional<Rect> plus;
    for (const auto& shape : painter.shapes())
        if (shape.kind == RecordingPainter::Kind::Text && shape.text == icon::text(icon::kPlus)) plus = shape.rect;
    ASSERT_TRUE(plus);
    EXPECT_GT(plus->min.y, 80.0f) << "the chip strip's + was not painted as its glyph";
    click(plus->center());
    EXPECT_FALSE(h.app->modal) << "the header's Add symbol was pressed instead";
    for (int i = 0; i < 3; ++i) draw();  // the name field appears and takes the keyboard
    h.frames.type("Tech");
    draw();
    h.frames.key_press(ImGuiKey_Enter);
    for (int i = 0; i < 3; ++i) draw();
    const WatchlistsState& w = h.app->watchlists;
    ASSERT_EQ(w.lists.size(), 3u);
    EXPECT_NE(w.lists[2].name.find("Tech"), std::string::npos) << w.lists[2].name;
    ASSERT_EQ(rows_of(h.app->workspace).size(), 3u);
    EXPECT_EQ(rows_of(h.app->workspace)[2].name, w.lists[2].name);
}

TEST_F(WatchlistPanel, NewListFromTheListMenuOpensItsNameFieldForTheNextKeys) {
    draw();
    const auto name = testing_util::text_rect(painter, "Watchlist");
    ASSERT_TRUE(name);
    click(name->center());
    for (int i = 0; i < 2; ++i) draw();  // the menu opens below the name, in a window of its own
    // Its third row (Rename, Add section, New list), 6 points in from the menu's edge.
    const float menu_top = name->center().y + 15.0f + 4.0f + 6.0f;
    click({name->min.x + 40.0f, menu_top + 2.0f * (kMenuRowHeight + 1.0f) + kMenuRowHeight * 0.5f});
    ASSERT_EQ(h.app->watchlists.lists.size(), 2u) << "New list was clicked";
    for (int i = 0; i < 3; ++i) draw();  // the name field appears and takes the keyboard
    h.frames.type("Tech");
    draw();
    h.frames.key_press(ImGuiKey_Enter);
    for (int i = 0; i < 3; ++i) draw();
    const WatchlistsState& w = h.app->watchlists;
    ASSERT_EQ(w.lists.size(), 2u);
    EXPECT_NE(w.lists[1].name.find("Tech"), std::string::npos) << "the typed keys went elsewhere: " << w.lists[1].name;
    EXPECT_FALSE(h.app->modal) << "the symbol search took the keys";
    ASSERT_EQ(rows_of(h.app->workspace).size(), 2u);
    EXPECT_EQ(rows_of(h.app->workspace)[1].name, w.lists[1].name);
}

TEST_F(WatchlistPanel, AFailedSaveKeepsTheListAndTellsTheUserOnce) {
    // Another connection holds the write lock, so the store write fails.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((h.app->workspace.dir / "orvantis.db").c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(h.app->workspace.db(store_write_for_tests()).handle(), 0);
    const std::size_t notes_before = h.app->notes.list.size();
    new_watchlist(store_write_for_tests(), watchlists_context(*h.app));
    new_watchlist(store_write_for_tests(), watchlists_context(*h.app));
    EXPECT_EQ(h.app->watchlists.lists.size(), 3u) << "the lists in memory stay the truth";
    EXPECT_EQ(h.app->notes.list.size(), notes_before + 1) << "one notice for a run of failures";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store_watchlists(store_write_for_tests(), watchlists_context(*h.app));
    EXPECT_EQ(rows_of(h.app->workspace).size(), 3u);
}

}  // namespace
}  // namespace orv::app
