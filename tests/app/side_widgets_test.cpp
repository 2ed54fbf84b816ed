/*
 * Checks the side column's widgets at two levels. Plain functions (quote rows, request timing, age
 * and price texts, calendar sections, order kinds) are called with tables of cases and no window.
 * The fixtures Sidebar, CalendarColumn and Rail instead draw real frames of an AppHarness into a
 * RecordingPainter, and the tests then search the recorded texts and shapes. Each fixture's draw
 * clears the painter first, so a search sees the last frame alone. Tests that wait for data from
 * the hub have to dispatch its events between frames.
 */
#include "app/side/dom_widget.hpp"
#include "app/active_symbol.hpp"
#include "app/format.hpp"
#include "app/side/hotlists.hpp"
#include "app/side/market_calendar.hpp"
#include "app/side/news_widget.hpp"
#include "app/shell/sidebar_host.hpp"
#include "app/agent/chat_icon.hpp"
#include "app/panels.hpp"
#include "app/shell/icon_rail.hpp"
#include "app/ui/icons.hpp"
#include "app/hub_events.hpp"
#include "app/hub_events_state.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "data/demo.hpp"
#include "data/providers/crypto/depth.hpp"
#include "data/overview/movers.hpp"
#include "engine/paper/orders.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/active_symbol_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/notes/notes_state.hpp"
#include "app/paper/paper_state.hpp"
#include "app/side/side_state.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/steps/steps.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

// Stands for a number that is not known: a missing previous close, price or order level.
constexpr double kSideNaN = std::numeric_limits<double>::quiet_NaN();

// Every row starts with a change of 5, so a test can tell a change that was left alone (still 5)
// from one worked out anew.
HotlistsState rows_of(std::initializer_list<std::pair<std::string, double>> rows) {
    HotlistsState s;
    s.tag = ResultTag::Rows;
    for (const auto& [id, last] : rows) s.rows.push_back({core::Symbol{.id = id}, last, 5.0, 0.0});
    return s;
}

// With last 110 and previous close 100 the change becomes (110 - 100) / 100 = 10 percent. A
// previous close of zero or NaN still lets the price in but leaves the change at 5. A last price
// of zero or below is dropped whole, and the id has to match in case too.
TEST(QuoteRows, APriceUpdatesEveryRowOfThatExactId) {
    struct Case {
        std::string id;
        double last, prev;
        double want_last, want_change;
    } cases[] = {
        {"NASDAQ:AAPL", 110, 100, 110, 10},  {"NASDAQ:AAPL", 110, 0, 110, 5}, {"NASDAQ:AAPL", 110, kSideNaN, 110, 5},
        {"NASDAQ:AAPL", 0, 100, 1, 5},       {"NASDAQ:AAPL", -3, 100, 1, 5},  {"nasdaq:aapl", 110, 100, 1, 5},
        {"BINANCE:BTCUSDT", 110, 100, 1, 5},
    };
    for (const Case& c : cases) {
        // The same id stands twice on purpose: an update must not stop at the first match.
        HotlistsState s = rows_of({{"NASDAQ:AAPL", 1}, {"NASDAQ:AAPL", 1}});
        update_quote_row(s, c.id, c.last, c.prev);
        for (const QuoteRow& r : s.rows) {
            EXPECT_DOUBLE_EQ(r.last, c.want_last) << c.id << " " << c.last;
            EXPECT_NEAR(r.change, c.want_change, 1e-9) << c.id << " " << c.last;
        }
    }
    // For this crypto pair the previous close of 100 would give 10 percent, but only the price is
    // taken.
    HotlistsState crypto = rows_of({{"BINANCE:BTCUSDT", 1}});
    update_quote_row(crypto, "BINANCE:BTCUSDT", 110, 100);
    EXPECT_DOUBLE_EQ(crypto.rows[0].last, 110);
    EXPECT_DOUBLE_EQ(crypto.rows[0].change, 5);  // the 24-hour change stays
    // A quote that comes before any list was loaded must not create a row.
    HotlistsState loading;
    update_quote_row(loading, "NASDAQ:AAPL", 110, 100);
    EXPECT_TRUE(loading.rows.empty());
}

// A reply carries prices as old as the list itself, so take_movers_reply lays the live quotes over
// it before the rows are first shown. IBM comes in at 100 with 1 percent and is shown at 110 with
// 10 percent. The crypto row takes the price 2100 but keeps its change of 3, where the live
// previous value of 1000 would have made it 110.
TEST(QuoteRows, ATakenReplyShowsLivePricesAtOnce) {
    data::MoversRows rows;
    rows.rows.push_back({core::Symbol{.id = "NYSE:IBM"}, 100, 1, 10});
    rows.rows.push_back({core::Symbol{.id = "BINANCE:ETHUSDT"}, 2000, 3, 10});
    data::ev::Movers reply{std::make_shared<const data::MoversRows>(rows), std::nullopt, 1};
    std::unordered_map<std::string, LiveQuote> live{{"NYSE:IBM", {110, 100}}, {"BINANCE:ETHUSDT", {2100, 1000}}};
    HotlistsState s;
    take_movers_reply(s, reply, live);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(s.rows[0].last, 110);
    EXPECT_NEAR(s.rows[0].change, 10, 1e-9);
    EXPECT_DOUBLE_EQ(s.rows[1].last, 2100);
    EXPECT_DOUBLE_EQ(s.rows[1].change, 3);
    // A failed reply has no rows, only a text; the state turns to Error and keeps that text for
    // the widget.
    take_movers_reply(s, data::ev::Movers{nullptr, "Too many requests.", 2}, live);
    EXPECT_EQ(s.tag, ResultTag::Error);
    EXPECT_EQ(s.error, "Too many requests.");
}

TEST(QuoteRows, AQuoteEventKeepsTheMoversRowsCurrent) {
    HubEventsState state;
    HotlistsState rows = rows_of({{"NYSE:IBM", 1}});
    // The last member points at the hotlist rows, which is how a quote event reaches them without
    // the whole App.
    HubTargets t{{}, &state, true, 0, std::chrono::steady_clock::now(), &rows};
    route_hub_event(t, data::ev::Quote{"NYSE:IBM", 110, 100, std::nullopt});
    EXPECT_DOUBLE_EQ(rows.rows[0].last, 110);
    EXPECT_NEAR(rows.rows[0].change, 10, 1e-9);
}

// Prices of 1 and more get two decimals, smaller ones five, and NaN a dash. The size is judged
// without regard to the case being a valid price: zero and -0.4 are written out with five
// decimals.
TEST(Hotlists, TextsOfChangeAndPrice) {
    struct Case {
        double v;
        std::string last;
    } cases[] = {
        {1.25, "1.25"}, {-0.4, "-0.40000"}, {0, "0.00000"}, {0.5, "0.50000"}, {12, "12.00"}, {kSideNaN, "—"},
    };
    for (const Case& c : cases) {
        // The change reads as every other change in percent.
        EXPECT_EQ(quote_change_text(c.v), format_signed_percent(c.v)) << c.v;
        EXPECT_EQ(quote_last_text(c.v), c.last) << c.v;
    }
}

TEST(Hotlists, RequestsOnANewTabAndAfterTheInterval) {
    using namespace std::chrono_literals;
    const SideInstant t0{};
    HotlistsState s;
    // A list that was never requested is due at once, even at time zero.
    EXPECT_TRUE(hotlists_due(s, t0));
    hotlists_mark_requested(s, t0);
    s.tag = ResultTag::Rows;
    s.rows.push_back({});
    // The interval has to be exceeded: at exactly 60 s nothing is due, one millisecond later it
    // is.
    EXPECT_FALSE(hotlists_due(s, t0 + 60s));
    EXPECT_TRUE(hotlists_due(s, t0 + 60s + 1ms));
    // A refresh of the same tab keeps the rows.
    hotlists_mark_requested(s, t0 + 61s);
    EXPECT_EQ(s.rows.size(), 1u);
    // Another tab shows loading at once.
    s.market = 1;
    // Only one second has passed since the last request, so it is the changed market that makes
    // the list due, not the interval.
    EXPECT_TRUE(hotlists_due(s, t0 + 62s));
    // Marking the request is what clears the rows of the old tab; until then they are still in the
    // state. The state remembers which tab it last asked for, and that tells this call from the
    // refresh above, which kept its row.
    hotlists_mark_requested(s, t0 + 62s);
    EXPECT_EQ(s.tag, ResultTag::Loading);
    EXPECT_TRUE(s.rows.empty());
    // After a failure, 15 s.
    s.tag = ResultTag::Error;
    EXPECT_TRUE(hotlists_due(s, t0 + 62s + 15s + 1ms));
    // India has no volume leaders.
    s.list = 2;
    // The chosen list is an index shared by all markets, so moving to a market without that list
    // has to fall back to the first one, or the index would name a list that isn't there.
    hotlists_choose_market(s, 2);
    EXPECT_EQ(s.list, 0);
}

// Ages are cut down, not rounded: 3,599 s is 59m and 86,340 s, one minute short of a day, is 23h.
// The smallest age is one minute, which also covers an item dated a minute ahead of the clock.
TEST(News, AgeTexts) {
    struct Case {
        std::int64_t age_ms;
        std::string text;
    } cases[] = {
        {30'000, "1m ago"},     {3'599'000, "59m ago"}, {86'340'000, "23h ago"},
        {86'400'000, "1d ago"}, {-60'000, "1m ago"},
    };
    for (const Case& c : cases) EXPECT_EQ(news_age_text(1'000'000'000'000, 1'000'000'000'000 - c.age_ms), c.text);
    // An item without a date has no age, not one counted from 1970 ("20254d ago").
    EXPECT_EQ(news_age_text(1'750'000'000'000, 0), "");
}

// News is kept for one symbol at a time: still fresh at 300 s, due at 301 s, and due at once for
// another symbol whatever the time.
TEST(News, AnotherSymbolShowsLoadingAndRefreshAfterAnErrorToo) {
    using namespace std::chrono_literals;
    const SideInstant t0{};
    NewsState s;
    news_mark_requested(s, "NASDAQ:AAPL", t0);
    s.tag = ResultTag::Rows;
    s.items.push_back({"t", "s", "https://x", 0});
    EXPECT_FALSE(news_due(s, "NASDAQ:AAPL", t0 + 300s));
    EXPECT_TRUE(news_due(s, "NASDAQ:AAPL", t0 + 301s));
    EXPECT_TRUE(news_due(s, "NASDAQ:MSFT", t0 + 1s));
    news_mark_requested(s, "NASDAQ:MSFT", t0 + 1s);
    EXPECT_EQ(s.tag, ResultTag::Loading);
    s.tag = ResultTag::Error;
    // A refresh by hand does two things: it replaces the error with the loading state, and it
    // makes the same symbol due only one second after its last request.
    news_refresh(s);
    EXPECT_EQ(s.tag, ResultTag::Loading);
    EXPECT_TRUE(news_due(s, "NASDAQ:MSFT", t0 + 2s));
}

TEST(DepthOfMarket, DecimalsRowsAndOrderKinds) {
    struct Decimals {
        double tick;
        int want;
    } decimals[] = {{0.25, 2}, {0.001, 3}, {1, 0}, {0, 0}, {0.01, 2}};
    // The decimals are as many as the tick needs: 0.25 takes two, 0.001 three. A tick of zero,
    // meaning none is known, gives none.
    for (const auto& c : decimals) EXPECT_EQ(dom_decimals(c.tick), c.want) << c.tick;
    // The number of levels follows the height, with two as the result for a low or NaN height, so
    // the ladder has rows even before its size is known.
    EXPECT_EQ(dom_levels_per_side(352.0f), 7);
    EXPECT_EQ(dom_levels_per_side(100.0f), 2);
    EXPECT_EQ(dom_levels_per_side(std::nanf("")), 2);
    // The arguments are buy, level and last price. A buy at or below the last price is a limit
    // order and one above it a stop; for a sell it is the other way round. A level equal to the
    // last price is a limit on both sides.
    EXPECT_TRUE(dom_is_limit(true, 100, 100));
    EXPECT_FALSE(dom_is_limit(true, 100.01, 100));
    EXPECT_TRUE(dom_is_limit(false, 100, 100));
    EXPECT_FALSE(dom_is_limit(false, 99.99, 100));
    EXPECT_EQ(dom_order_text(true, true, 1, 101.25, 2), "Buy Limit 1 at 101.25");
    EXPECT_EQ(dom_order_text(false, false, 0.5, kSideNaN, 2), "Sell Stop 0.5 at —");
}

TEST(MarketCalendar, RelativeDaysAndAmounts) {
    const std::pair<std::int64_t, std::string> days[] = {{0, "Today"},       {1, "Tomorrow"},    {13, "in 13 days"},
                                                         {14, "in 2 weeks"}, {17, "in 2 weeks"}, {18, "in 3 weeks"}};
    // From 14 days on the text counts weeks, rounded to the nearest: 17 days are 2.4 weeks and
    // give 2, 18 days are 2.6 and give 3.
    for (const auto& [d, t] : days) EXPECT_EQ(calendar_relative_day(d), t);
    const std::pair<double, std::string> amounts[] = {{1.5, "1.50"},      {2, "2.00"},         {0.125, "0.125"},
                                                      {0.1234, "0.1234"}, {0.12345, "0.1235"}, {100, "100.00"}};
    // At least two decimals and at most four: 2 becomes "2.00", 0.125 keeps its three, and 0.12345
    // is rounded to "0.1235".
    for (const auto& [a, t] : amounts) EXPECT_EQ(format_trim_zeros(a), t) << a;
    EXPECT_EQ(format_trim_zeros(kSideNaN), "nan");
}

TEST(MarketCalendar, FoldKeysReadFromTheirSetting) {
    struct Case {
        std::string text;
        std::set<std::string> want;
    } cases[] = {
        {"  [\"US Markets\"]", {"US Markets"}},
        {"{\"US Markets\":1}", {}},
        {"US Markets", {}},
        {"[\"+London\",\"Dividends and splits\"]", {"+London", "Dividends and splits"}},
        {"[1]", {}},
        {"[", {}},
    };
    // The setting is a JSON array of strings. Text that is cut short, is no JSON, or holds another
    // type gives an empty set, so a damaged setting falls back to the default folds.
    for (const Case& c : cases) EXPECT_EQ(parse_calendar_folded(c.text), c.want) << c.text;
    EXPECT_EQ(calendar_folded_text({"+London", "US Markets"}), "[\"+London\",\"US Markets\"]");
}

TEST(MarketCalendar, SectionsAndDefaultFolds) {
    // The chart's own world market comes first and leaves its region.
    const auto sections = calendar_sections(core::Symbol{.id = "TVC:UKX", .kind = core::AssetClass::Index});
    ASSERT_GE(sections.size(), 3u);
    std::vector<std::string> titles;
    for (const auto& s : sections) titles.emplace_back(s.title);
    EXPECT_EQ(titles[0], "London");
    EXPECT_EQ(titles[1], "US Markets");
    EXPECT_EQ(titles[2], "Indian Markets");
    // London has moved to the front, not been copied there; a second one under Europe would share
    // its fold key.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "London"), 1);
    EXPECT_EQ(sections[3].region, "Europe");
    EXPECT_EQ(titles[3], "Frankfurt");
    const auto us = calendar_sections(core::Symbol{.id = "NASDAQ:AAPL"});
    EXPECT_EQ(us[0].title, "US Markets");
    const std::set<std::string> none;
    // The set holds only departures from the default. US Markets is open by default, so its plain
    // title in the set would close it; the last section is closed by default, and its key, the
    // title with a "+" before it, opens it.
    EXPECT_TRUE(calendar_section_open(sections[1], none));
    EXPECT_FALSE(calendar_section_open(sections.back(), none));
    EXPECT_TRUE(calendar_section_open(sections.back(), {calendar_fold_key(sections.back())}));
    EXPECT_EQ(calendar_fold_key(sections.back()), "+" + std::string(sections.back().title));
}

TEST(MarketCalendar, TheUsRowsOfLateDecember) {
    // The list starts at the given day and runs over the end of the year: after the early close at
    // 13:00 on the 24th and the holiday on the 25th comes January 1st of 2027.
    const auto entries = calendar_entries(core::Market::UnitedStates, {2026, 12, 17});
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].date, (core::CivilDate{2026, 12, 24}));
    EXPECT_EQ(entries[0].kind, CalendarEntry::Kind::EarlyClose);
    EXPECT_EQ(entries[0].close, (core::LocalTime{13, 0}));
    EXPECT_EQ(entries[1].date, (core::CivilDate{2026, 12, 25}));
    EXPECT_EQ(entries[1].kind, CalendarEntry::Kind::Holiday);
    EXPECT_EQ(entries[2].date, (core::CivilDate{2027, 1, 1}));
}

TEST(SidebarContainer, DraggingTheEdgeKeepsTheWidthInRange) {
    const struct Case {
        float width, dx, want;
    } cases[] = {{300, -100, 400}, {300, -1000, 560}, {300, 1000, 220}, {700, 10, 560}, {100, -10, 220}};
    // The new width is width - dx held between 220 and 560, since moving the edge left widens the
    // column: 300 - (-100) = 400. A width already out of range is brought back too: 700 - 10 = 690
    // gives 560.
    for (const Case& c : cases) EXPECT_EQ(sidebar_dragged_width(c.width, c.dx), c.want) << c.width << " " << c.dx;
}

struct Sidebar : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    // Draws one frame of the given widget through sidebar_host, which calls back into
    // sidebar_widget_body for the content, in a column 360 points wide.
    void draw(Widget kind) {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            const std::function<void(Widget, Rect)> body = [&](Widget k, Rect r) {
                sidebar_widget_body(store_write_for_tests(), *h.app, env, k, r);
            };
            sidebar_host(h.app->notes, body, env, {{1000, 50}, {1360, 850}}, kind);
        });
    }
};

TEST_F(Sidebar, NotificationsClearTheUnreadCountAndOfferClearAllOnlyWithNotices) {
    h.app->notes.list.clear();
    // The unread count is set apart from the list, which is empty here: drawing the widget is
    // enough to bring it to zero.
    h.app->notes.unread = 3;
    draw(Widget::Notifications);
    EXPECT_EQ(h.app->notes.unread, 0u);
    EXPECT_TRUE(text_rect(painter, "All caught up"));
    EXPECT_FALSE(text_rect(painter, "Clear all"));
    h.app->notes.list.push_back(Notice{"", "Export finished", "Saved to the folder", "/tmp", 0});
    draw(Widget::Notifications);
    EXPECT_TRUE(text_rect(painter, "Clear all"));
    EXPECT_TRUE(text_rect(painter, "Export finished"));
}

TEST_F(Sidebar, EveryWidgetHasItsTitleAndTheDemoHotlistsAskTheHub) {
    const std::pair<Widget, std::string_view> titled[] = {
        {Widget::Hotlists, "Hotlists"}, {Widget::Dom, "Depth of market"},         {Widget::Calendar, "Calendar"},
        {Widget::News, "News"},         {Widget::Notifications, "Notifications"}, {Widget::Alerts, "Alerts"},
    };
    std::optional<Rect> first;
    for (const auto& [kind, title] : titled) {
        draw(kind);
        const auto r = text_rect(painter, title);
        ASSERT_TRUE(r) << title;
        // Switching widgets leaves the title where it was.
        if (!first) first = r;
        EXPECT_EQ(r->min.x, first->min.x) << title;
        EXPECT_EQ(r->center().y, first->center().y) << title;
    }
    // Drawing the widgets is what sends their requests; a request id above zero shows that one
    // went out.
    EXPECT_GE(h.app->hub_state.movers_request_id, 1u);
    EXPECT_GE(h.app->hub_state.news_request_id, 1u);
    EXPECT_GE(h.app->hub_state.dom_request_id, 1u);
    EXPECT_TRUE(text_rect(painter, "No alerts yet") || !h.app->alerts.runtime.alerts.empty());
}

// A hotlist row of a symbol no list holds joins the quote watch: its price is
// the live one the symbol's chart and search show, not the list's of up to a
// minute ago.
TEST_F(Sidebar, AHotlistRowNobodyWatchesTakesTheLivePrice) {
    App& app = *h.app;
    // One turn of the window's loop as far as quotes need it: rebuild the watch if it was asked
    // for, take in the hub's events, then draw.
    auto frame = [&] {
        if (app.symbols.rebuild_quote_watch) {
            app.symbols.rebuild_quote_watch = false;
            refresh_watchlist_quotes(app);
        }
        dispatch_hub_events(app);
        draw(Widget::Hotlists);
    };
    ASSERT_TRUE(test::wait_until([&] {
        frame();
        return app.side.hotlists.tag == ResultTag::Rows && !app.side.hotlists.rows.empty();
    }));
    // Looked up right after the frame in which the rows arrived. Another call of frame() first
    // could already have put their ids on the watch, and no unwatched row would be left to find.
    std::string unwatched;
    for (const QuoteRow& row : app.side.hotlists.rows)
        if (std::ranges::find(app.watchlists.quote_ids, row.symbol.id) == app.watchlists.quote_ids.end())
            unwatched = row.symbol.id;
    ASSERT_FALSE(unwatched.empty()) << "every hotlist row was watched already";
    ASSERT_TRUE(test::wait_until([&] {
        frame();
        const auto it = app.hub_state.live_quotes.find(unwatched);
        if (it == app.hub_state.live_quotes.end()) return false;
        // The row has to equal the live quote exactly, since the price is taken over and not
        // worked out.
        for (const QuoteRow& row : app.side.hotlists.rows)
            if (row.symbol.id == unwatched) return row.last == it->second.last;
        return false;
    })) << unwatched
        << " kept the list's price";
    EXPECT_NE(std::ranges::find(app.watchlists.quote_ids, unwatched), app.watchlists.quote_ids.end());
}

// The book is asked for again every second and comes back centred on the new
// last price; a plain click must place at the level the pointer rested on.
TEST_F(Sidebar, APlainLadderClickPlacesAtTheLevelUnderThePointerThoughANewBookArrived) {
    App& app = *h.app;
    const std::string id = "BINANCE:BTCUSDT";
    app.active_slot.chart.symbol = core::Symbol{.id = id, .currency = "USD"};
    app.paper.active.currency = "USD";
    // The single bar closes at 175.60, the last price the order is judged against: a buy at 175.59
    // lies below it and is a limit order.
    app.active_slot.chart.bars = {series::Bar{1700000000000, 175.60, 175.60, 175.60, 175.60, 1}};
    app.paper.active.orders.clear();
    app.paper.status.clear();
    // Ten levels on each side, 0.01 apart. book(175.60) has its best bid at 175.59 and its best
    // ask at 175.61.
    const auto book = [](double mid) {
        auto b = std::make_shared<data::OrderBookData>();
        for (int i = 1; i <= 10; ++i) {
            b->bids.push_back({.price = mid - 0.01 * i, .size = 1.0});
            b->asks.push_back({.price = mid + 0.01 * i, .size = 1.0});
        }
        return data::ev::OrderBook{.book = b, .error = std::nullopt, .request_id = 0};
    };
    test::UiDriver ui(h.frames, [&] { draw(Widget::Dom); });
    app.hub_state.order_book = book(175.60);
    ui.step(3);
    const auto buy_cells = [&] {
        std::vector<LoggedItem> cells;
        for (const LoggedItem& item : ui.items())
            if (item.key.starts_with("dom-buy")) cells.push_back(item);
        return cells;
    };
    // One buy cell for each level, ten asks above ten bids, so index 10 is the best bid.
    ASSERT_EQ(buy_cells().size(), 20u);
    const std::string best_bid = buy_cells()[10].key;  // the first row below the middle: 175.59
    ASSERT_TRUE(ui.hover(best_bid));
    // With this book the best bid is 175.66, and that is what the same row would stand for if it
    // were shown. The pointer rests on the rows, so the book has to wait, and the click below must
    // still give 175.59.
    app.hub_state.order_book = book(175.67);
    ui.step(3);
    ASSERT_TRUE(ui.click(best_bid));
    ASSERT_EQ(app.paper.active.orders.size(), 1u);
    const engine::PaperOrder& placed = app.paper.active.orders.front();
    EXPECT_TRUE(placed.buy);
    EXPECT_EQ(placed.kind.tag, engine::KindTag::Limit);
    EXPECT_NEAR(engine::order_level(placed).value_or(0.0), 175.59, 1e-9);
    EXPECT_EQ(app.paper.status, "Buy Limit 1 at 175.59 placed.");
    // Once the pointer leaves the rows the waiting book is shown.
    ASSERT_TRUE(ui.hover("dom-qty"));
    ASSERT_FALSE(app.side.dom.bids.empty());
    EXPECT_NEAR(app.side.dom.bids.front().price, 175.66, 1e-9);
}

TEST(MarketCalendar, CorporateActionsNewestFirstWithTheirSignsAndLabels) {
    data::ChartEventsData events;
    events.dividends = {{100, 0.5}, {300, 0.1234}};
    events.splits = {{300, 2.0}, {200, 1.5}};
    const std::vector<EventRow> want = {{300, true, 0.1234}, {300, false, 2.0}, {200, false, 1.5}, {100, true, 0.5}};
    // Dividends and splits are merged into one list, newest first; on the same date, 300 here, the
    // dividend comes before the split.
    EXPECT_EQ(corporate_event_rows(events), want);

    // The listing exchange decides before the symbol's currency does: BSE with USD still gets the
    // rupee sign, and NYSE with EUR the dollar. For other exchanges the currency counts, and one
    // without a known sign, such as JPY here, or an empty one gives no sign at all.
    struct Case {
        core::Symbol symbol;
        std::string_view sign, split;
    } cases[] = {
        {{.id = "NSE:RELIANCE", .currency = "INR"}, "₹", "Split or bonus"},
        {{.id = "BSE:TCS", .currency = "USD"}, "₹", "Split or bonus"},
        {{.id = "NASDAQ:AAPL", .currency = "USD"}, "$", "Split"},
        {{.id = "NYSE:KO", .currency = "EUR"}, "$", "Split"},
        {{.id = "AMEX:GLD", .currency = ""}, "$", "Split"},
        {{.id = "ARCA:SPY", .currency = "EUR"}, "$", "Split"},
        {{.id = "BATS:SPY", .currency = ""}, "", "Split"},
        {{.id = "XETRA:SAP", .currency = "EUR"}, "€", "Split"},
        {{.id = "LSE:VOD", .currency = "GBP"}, "£", "Split"},
        {{.id = "TSE:7203", .currency = "JPY"}, "", "Split"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corporate_currency_sign(c.symbol), c.sign) << c.symbol.id;
        EXPECT_EQ(split_label(c.symbol), c.split) << c.symbol.id;
    }
    EXPECT_EQ(corporate_event_value({0, true, 0.5}, "$"), "$0.50");
    EXPECT_EQ(corporate_event_value({0, true, 0.1234}, "$"), "$0.1234");
    // A split is a ratio, so the currency sign passed in is not used.
    EXPECT_EQ(corporate_event_value({0, false, 2.0}, "$"), "2.00:1");
    EXPECT_EQ(corporate_event_value({0, false, 1.5}, ""), "1.50:1");
}

// The widget alone in a tall column, so every row of it is on screen.
struct CalendarColumn : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    std::vector<std::string> clicked;
    // Returns the height the widget reports. Today is fixed at 2026-12-17, so the dates the tests
    // expect don't move with the clock; clicked ends up holding only the headers clicked in the
    // last frame drawn.
    float draw(const core::Symbol& symbol, const data::ChartEventsData* events, const std::set<std::string>& folded) {
        painter.clear();
        clicked.clear();
        float height = 0.0f;
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            height = market_calendar_widget(env, {{0, 0}, {340, 5000}}, 0.0f, symbol, nullptr, events, folded,
                                            {2026, 12, 17}, clicked);
        });
        return height;
    }
    // Counts whole texts, so "Split" does not also find the heading "Dividends and splits".
    std::size_t count(std::string_view text) const {
        const auto all = testing_util::texts(painter);
        return std::size_t(std::count(all.begin(), all.end(), text));
    }
};

constexpr std::int64_t kDayMs = 86'400'000;
// 2026-12-17 00:00 UTC as a day count since 1970.
constexpr std::int64_t kDec17 = 20'804;

TEST_F(CalendarColumn, DividendsAndSplitsListTheTwelveNewestByYear) {
    const std::set<std::string> markets_folded = {"US Markets", "Indian Markets"};
    const core::Symbol aapl{.id = "NASDAQ:AAPL", .currency = "USD"};
    // No events loaded (null) and events loaded but empty look the same: the section is left out,
    // heading included.
    draw(aapl, nullptr, markets_folded);
    EXPECT_EQ(count("Dividends and splits"), 0u);
    data::ChartEventsData none;
    draw(aapl, &none, markets_folded);
    EXPECT_EQ(count("Dividends and splits"), 0u);

    // Fifteen actions: a dividend every 91 days up to one announced for next
    // month, and a split; only the twelve newest are listed.
    data::ChartEventsData events;
    // The last dividend (k = 13) falls 20 days after December 17th, on 2027-01-06, and each
    // earlier k lies 91 days further back.
    for (int k = 0; k < 14; ++k) events.dividends.push_back({(kDec17 + 20 - 91 * (13 - k)) * kDayMs, 0.25});
    // At 400 days back the split lies between the dividends of k = 9 (344 days) and k = 8 (435
    // days). The twelve newest are therefore the split and the eleven dividends from k = 13 to k =
    // 3; the oldest three drop out.
    events.splits.push_back({(kDec17 - 400) * kDayMs, 4.0});
    draw(aapl, &events, markets_folded);
    EXPECT_EQ(count("Dividends and splits"), 1u);
    EXPECT_EQ(count("AAPL"), 1u);
    EXPECT_EQ(count("Dividend") + count("Split"), 12u);
    EXPECT_EQ(count("Split"), 1u);
    EXPECT_EQ(count("$0.25"), 11u);
    EXPECT_EQ(count("4.00:1"), 1u);
    // Year headings newest first: the coming dividend falls in 2027.
    const auto y2027 = text_rect(painter, "2027"), y2026 = text_rect(painter, "2026"),
               y2024 = text_rect(painter, "2024");
    ASSERT_TRUE(y2027 && y2026 && y2024);
    EXPECT_LT(y2027->min.y, y2026->min.y);
    EXPECT_LT(y2026->min.y, y2024->min.y);
    // The coming date is in the accent, a past one in the weak text.
    const ThemePalette& p = h.app->theme.theme;
    for (const auto& s : painter.shapes()) {
        if (s.text == "06 Jan") {
            EXPECT_EQ(s.colour, p[kAccent]);
        }
        if (s.text == "08 Oct") {
            EXPECT_EQ(s.colour, p[kWeakText]);
        }
    }
    // The loop above checks colours only where it finds the text, so this makes sure the coming
    // date was painted.
    EXPECT_EQ(count("06 Jan"), 1u);

    // Its header folds it like any section.
    testing_util::click_at(h.frames, text_rect(painter, "Dividends and splits")->center(),
                           [&] { draw(aapl, &events, markets_folded); });
    EXPECT_EQ(clicked, std::vector<std::string>{"Dividends and splits"});
    std::set<std::string> folded = markets_folded;
    folded.insert("Dividends and splits");
    draw(aapl, &events, folded);
    // A folded section keeps its heading, which is needed to open it again, and loses its rows.
    EXPECT_EQ(count("Dividends and splits"), 1u);
    EXPECT_EQ(count("Dividend"), 0u);
}

TEST_F(Sidebar, TheCalendarsPillsEndBeforeTheScrollHandle) {
    draw(Widget::Calendar);
    // The card's inner right edge is 1348; the handle takes the 8 points before it.
    constexpr float kHandleLeft = 1348.0f - 8.0f;
    std::size_t pills = 0;
    for (const auto& text : painter.shapes()) {
        if (text.kind != RecordingPainter::Kind::Text || text.text != "Closed") continue;
        ++pills;
        // A pill is found as a filled rectangle that encloses the word "Closed". The width limit
        // of 120 leaves out larger fills, such as a background, which enclose the word as well.
        for (const auto& fill : painter.shapes())
            if (fill.kind == RecordingPainter::Kind::RectFilled && fill.rect.min.x <= text.rect.min.x &&
                fill.rect.max.x >= text.rect.max.x && fill.rect.min.y <= text.rect.min.y &&
                fill.rect.max.y >= text.rect.max.y && fill.rect.width() < 120.0f) {
                EXPECT_LE(fill.rect.max.x, kHandleLeft) << "a pill runs under the scroll handle";
            }
    }
    // Without a pill on screen the loop would have checked nothing.
    EXPECT_GT(pills, 0u);
}

TEST_F(Sidebar, TheDemoCalendarListsTheChartsDividends) {
    h.app->side.calendar_folded = std::set<std::string>{"US Markets", "Indian Markets"};
    h.app->active_slot.chart.symbol =
        core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock, .currency = "USD"};
    h.app->active_slot.chart.corporate_events = data::demo_corporate_actions("NASDAQ:AAPL", kDec17 * kDayMs);
    draw(Widget::Calendar);
    EXPECT_TRUE(text_rect(painter, "Dividends and splits"));
}

TEST(ChatIcon, HeadAndEyes) {
    const ThemePalette p = theme_palettes()[0];
    struct Case {
        float brightness, blink, eye_height;
    } cases[] = {
        {1.0f, 0.0f, 12.54f},
        {1.0f, 1.0f, 1.9f},
        {1.0f, 1.5f, 1.9f},
        {-0.2f, 0.0f, 12.54f},
    };
    // All sizes scale with the radius of 19: the head is 2 × 19 = 38 wide, an open eye 0.66 × 19 =
    // 12.54 high and a shut one 0.1 × 19 = 1.9. A blink above 1 is held at 1, so the eye never
    // gets lower than that.
    for (const Case& c : cases) {
        RecordingPainter painter;
        paint_chat_icon(painter, {100, 100}, 19.0f, p, c.brightness, c.blink);
        const auto head = painter.of_kind(RecordingPainter::Kind::CircleFilled);
        const auto eyes = painter.of_kind(RecordingPainter::Kind::RectFilled);
        ASSERT_EQ(head.size(), 1u);
        ASSERT_EQ(eyes.size(), 2u);
        EXPECT_EQ(head[0]->rect.width(), 38.0f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(eyes[i]->rect.width(), 5.7f, 1e-4f);
            EXPECT_NEAR(eyes[i]->rect.height(), c.eye_height, 1e-4f) << c.blink;
            EXPECT_NEAR(eyes[i]->rect.center().y, 100.0f - 0.38f, 1e-4f);
            EXPECT_EQ(eyes[i]->rounding, 3.0f);
        }
        EXPECT_NEAR(eyes[0]->rect.center().x, 100.0f - 6.46f, 1e-4f);  // the left eye first
        EXPECT_NEAR(eyes[1]->rect.center().x, 100.0f + 6.46f, 1e-4f);
        // At a brightness of zero or below the shapes are still painted, but fully transparent.
        if (c.brightness <= 0.0f) {
            EXPECT_EQ(head[0]->colour.a, 0);
            EXPECT_EQ(eyes[0]->colour.a, 0);
        } else {
            EXPECT_GT(head[0]->colour.a, 0);
        }
    }
}

struct Rail : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    const Rect area{{1394, 40}, {1440, 900}};
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            icon_rail(store_write_for_tests(), *h.app, env, area);
        });
    }
};

TEST_F(Rail, TheAgentButtonIsItsPaintedFaceAndOpensAndClosesTheAgent) {
    // Starts with no widget open, so that the first click has to open one and the second, on the
    // same button, has to close it.
    h.app->arrangement.widget.reset();
    draw();
    // The ninth button: a head with two eyes, no glyph.
    const auto heads = painter.of_kind(RecordingPainter::Kind::CircleFilled);
    ASSERT_FALSE(heads.empty());
    // The centre of the head serves as the place to click, so the test doesn't depend on the
    // spacing of the rail's buttons.
    const Vec2 agent = heads.back()->rect.center();
    EXPECT_NEAR(heads.back()->rect.width(), 2 * 9.86f * 1.0f, 0.01f);
    EXPECT_FALSE(text_rect(painter, icon::text(icon::kRobot)));
    testing_util::click_at(h.frames, agent, [&] { draw(); });
    EXPECT_EQ(h.app->arrangement.widget, Widget::Claude);
    testing_util::click_at(h.frames, agent, [&] { draw(); });
    EXPECT_FALSE(h.app->arrangement.widget.has_value());
}

}  // namespace
}  // namespace orv::app
