/*
 * Pins down the rules behind the dialogs by calling their functions directly: how a symbol query
 * is split and ranked, how dates, colours and intervals are parsed, and which rows a settings page
 * lists. The earlier tests work on plain values, often as tables whose input is streamed into the
 * failure message so that a broken row names itself. The template and strategy tests near the end
 * build an AppHarness, write through store_write_for_tests() and read the workspace back. Their
 * calls depend on order, since each step starts from what the step before it stored.
 */
#include "app/dialogs/chart_settings.hpp"
#include "app/chart_slots.hpp"
#include "app/widgets/exact_entry.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/dialogs/indicator_picker.hpp"
#include "app/dialogs/replay_date/go_to_date.hpp"
#include "app/dialogs/strategy_props/strategy_props.hpp"
#include "app/dialogs/study/study_tabs.hpp"
#include "app/chart/mod/chart_lookups.hpp"
#include "app/dialogs/symbol/symbol_results.hpp"
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "app/format.hpp"
#include "engine/props.hpp"
#include "series/builtins/catalog.hpp"

#include "tests/app/dialog_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::test_symbol;

// The cursor chooses the term and the prefix is the text before that term. In "(BTC+ETH)*2" cursor
// 5 sits just before the E, so the term is "ETH" and the prefix "(BTC+".
TEST(SymbolQuery, TheTermUnderTheCursorAndFormulaContext) {
    struct Case {
        const char* query;
        std::size_t cursor;
        bool formula;
        const char* term;
        const char* prefix;
        // Set when a slash belongs to a symbol such as "/ES" instead of dividing two terms; such a
        // query is not a formula.
        bool plain_slash;
    };
    // Cursor 3 lies inside BTCUSDT, yet the whole word is the term. A minus divides terms when it
    // has spaces around it, and a cursor past the end, as 99 in "BTC/", counts as the end.
    const Case cases[] = {
        {"BTCUSDT/ETH", 11, true, "ETH", "BTCUSDT/", false},
        {"BTCUSDT/ETH", 3, true, "BTCUSDT", "", false},
        {"AAPL", 4, false, "", "", false},
        {"AAPL - MSFT", 11, true, "MSFT", "AAPL - ", false},
        {"AAPL-MSFT", 9, false, "", "", false},  // the minus sign is no delimiter
        {"/ES", 3, false, "", "", true},
        {"tastytrade: /ES", 15, false, "", "", true},
        {"(BTC+ETH)*2", 5, true, "ETH", "(BTC+", false},
        {"BTC/", 99, true, "", "BTC/", false},
    };
    for (const Case& c : cases) {
        const QueryTerm t = query_term(c.query, c.cursor);
        EXPECT_EQ(t.formula, c.formula) << c.query;
        EXPECT_EQ(t.term, c.term) << c.query;
        EXPECT_EQ(t.prefix, c.prefix) << c.query;
        EXPECT_EQ(t.plain_slash, c.plain_slash) << c.query;
    }
    // Inside a formula just the term is searched; a plain query has an empty term, so the whole
    // text is searched instead.
    EXPECT_EQ(search_text("BTCUSDT/ETH", query_term("BTCUSDT/ETH", 11)), "ETH");
    EXPECT_EQ(search_text("AAPL", query_term("AAPL", 4)), "AAPL");
    // A trailing space must give a different key, so the two queries are not taken for the same
    // search.
    EXPECT_NE(search_key("A", query_term("A", 1)), search_key("A ", query_term("A ", 2)));
}

// Lower ranks are better matches. The known set holds full ids, exchange included, so XETRA:AAPL
// is unknown even though NASDAQ:AAPL is in it.
TEST(SymbolQuery, ResultRanks) {
    const std::unordered_set<std::string> known = {"NASDAQ:AAPL", "BATS:AAPLX", "OTC:XYZ"};
    struct Case {
        core::Symbol s;
        int rank;
    };
    const Case cases[] = {
        {test_symbol("NASDAQ:AAPL", "Apple"), 0},
        {test_symbol("XETRA:AAPL", "Apple (Xetra)"), 0},  // exact ticker even when unknown
        {test_symbol("BATS:AAPLX", "Apple shares"), 1},
        {test_symbol("OTC:XYZ", "AAPL tracker"), 1},       // description starts with the query
        {test_symbol("NYSE:AAPLW", "Apple warrants"), 2},  // unknown: 2 even when the ticker starts with it
    };
    for (const Case& c : cases) EXPECT_EQ(result_rank("AAPL", known, c.s), c.rank) << c.s.id;
}

// Recent symbols stand in for the results only while the query is empty and at least one of them
// passes the asset filter. Otherwise the rows come from d.results, filtered the same way.
TEST(SymbolQuery, RowsComeFromRecentSymbolsWhileTheQueryIsEmpty) {
    SymbolDialog d;
    d.results = {test_symbol("A:ONE", "one", core::AssetClass::Crypto),
                 test_symbol("A:TWO", "two", core::AssetClass::Stock)};
    const std::vector<core::Symbol> recent = {test_symbol("R:BTC", "btc"),
                                              test_symbol("R:SPY", "spy", core::AssetClass::Fund)};
    auto rows = build_result_rows(d, {}, std::nullopt, recent, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].symbol.id, "R:BTC");
    d.filter = 1;  // Stocks: no recent stock, so the results show
    rows = build_result_rows(d, {}, std::nullopt, recent, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].symbol.id, "A:TWO");

    // In formula context formulas are left out and every row inserts.
    d.filter = kFilterAll;
    d.query = "BTC/E";
    d.results = {test_symbol("X:ETH", "eth"), test_symbol("BTC/ETH", "formula")};
    // Cursor 5 is the end of "BTC/E", so the term is "E" and the formula flag is set.
    const QueryTerm t = query_term(d.query, 5);
    // The typed formula becomes the first row. Of the two results BTC/ETH is dropped as a formula
    // and X:ETH stays, which makes two rows.
    rows = build_result_rows(d, t, test_symbol("BTC/E", "BTC / E"), recent, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, ResultRow::Kind::Formula);
    EXPECT_TRUE(rows[1].insert);
}

// Ranges are half-open offsets into the text: "cash" in "Bitcoin Cash" covers 8 up to, but not
// including, 12. Case is ignored, each search word is looked up by itself, and the ranges come
// back in text order even when the words were typed in another order.
TEST(SymbolQuery, Highlighting) {
    struct Case {
        const char* text;
        const char* search;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
    };
    const Case cases[] = {
        {"Bitcoin Cash", "cash", {{8, 12}}},
        {"Rebitcoin Bit", "bit", {{10, 13}}},  // the occurrence starting a word wins
        {"Rebitcoin", "bit", {{2, 5}}},        // else the first one
        {"Apple Inc", "inc apple", {{0, 5}, {6, 9}}},
        {"None", "x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(highlight_ranges(c.text, c.search), c.ranges) << c.text;
}

TEST(SymbolQuery, PriceDecimalsKindLabelsAndChange) {
    // The tick size sets the number of decimals: 0.00001 gives five, 0.01 gives two and 1.0 gives
    // none, with trailing zeros kept.
    EXPECT_EQ(format_price(1.1, 0.00001), "1.10000");
    EXPECT_EQ(format_price(0.5, 0.01), "0.50");
    EXPECT_EQ(format_price(250.0, 1.0), "250");
    EXPECT_EQ(symbol_kind_label(test_symbol("BINANCE:BTCUSDT.P", "")), "perpetual");
    // Both symbols are commodities, so the asset class alone can't decide the label; the ids must
    // tell spot from futures.
    EXPECT_EQ(symbol_kind_label(test_symbol("OANDA:XAUUSD", "", core::AssetClass::Commodity)), "spot");
    EXPECT_EQ(symbol_kind_label(test_symbol("COMEX:GC1!", "", core::AssetClass::Commodity)), "futures");
    EXPECT_EQ(change_text(101.0, 100.0), "+1.00%");
    // An unchanged price carries no sign, unlike a rise, which shows a plus.
    EXPECT_EQ(change_text(100.0, 100.0), "0.00%");
    EXPECT_EQ(change_text(99.0, 100.0), "-1.00%");
}

TEST(SymbolQuery, FilterCyclingAndRecentSymbols) {
    // The cycle runs from kFilterAll through 0 to 6 and wraps back to kFilterAll in both
    // directions.
    EXPECT_EQ(cycle_asset_filter(kFilterAll, 1), 0);
    EXPECT_EQ(cycle_asset_filter(kFilterAll, -1), 6);
    EXPECT_EQ(cycle_asset_filter(6, 1), kFilterAll);
    std::vector<core::Symbol> list;
    // One push more than the list holds: with 41 symbols the newest, X:40, is in front and the
    // oldest, X:0, has fallen off the end.
    for (int i = 0; i < 41; ++i) list = push_recent_symbol(std::move(list), test_symbol("X:" + std::to_string(i), ""));
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list.front().id, "X:40");
    EXPECT_EQ(list.back().id, "X:1");
    // Pushing a symbol already in the list moves it to the front rather than adding a second copy,
    // so the size stays 40.
    list = push_recent_symbol(std::move(list), test_symbol("X:20", ""));
    EXPECT_EQ(list.front().id, "X:20");
    EXPECT_EQ(list.size(), 40u);
    EXPECT_EQ(read_recent_symbols(recent_symbols_json(list)), list);
    // Stored text of the wrong shape gives an empty list instead of an error, be it a numeric id
    // or extra characters after valid JSON.
    EXPECT_TRUE(read_recent_symbols("[{\"id\":1}]").empty());
    EXPECT_TRUE(read_recent_symbols("[] x").empty());
}

TEST(ColourEntry, HexDigitsAndChannels) {
    struct Case {
        const char* text;
        std::optional<RgbBytes> rgb;
    };
    // Three digits are shorthand with each digit doubled, so "f80" equals "ff8800". Leading hash
    // signs are skipped, and four or five digits are refused rather than padded.
    const Case cases[] = {
        {"ff8800", RgbBytes{0xFF, 0x88, 0x00}},
        {"##FF8800", RgbBytes{0xFF, 0x88, 0x00}},
        {"f80", RgbBytes{0xFF, 0x88, 0x00}},
        {"#abc", RgbBytes{0xAA, 0xBB, 0xCC}},
        {"ff88", std::nullopt},
        {"ff880", std::nullopt},
        {"gg8800", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_exact_hex(c.text), c.rgb) << c.text;
    EXPECT_EQ(apply_rgb_edit(0x11223380, {0xAA, 0xBB, 0xCC}), 0xAABBCC80u);  // transparency kept
    // Entering the colour's present channels yields no value, which lets a caller tell an edit
    // from a repeat.
    EXPECT_FALSE(apply_rgb_edit(0x11223380, {0x11, 0x22, 0x33}));
}

TEST(GoToDate, DatesAndDayBounds) {
    const CivilDate today{2024, 6, 15};
    // CivilDate needs its own parentheses here because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(parse_iso_date(" 2024-02-29 "), (CivilDate{2024, 2, 29}));
    EXPECT_FALSE(parse_iso_date("2023-02-29"));
    // Month and day need both digits; surrounding blanks are the only slack allowed.
    EXPECT_FALSE(parse_iso_date("2024-2-29"));
    EXPECT_TRUE(replay_day_bounds({2024, 6, 15}, today, "UTC"));
    // Today is the last day that can be chosen; the day after it has no bounds.
    EXPECT_FALSE(replay_day_bounds({2024, 6, 16}, today, "UTC"));
    const auto dec31 = replay_day_bounds({2023, 12, 31}, today, "UTC");
    ASSERT_TRUE(dec31);
    // Bounds are milliseconds since the Unix epoch, and the second one is the start of the
    // following day, here across a year's end.
    EXPECT_EQ(dec31->first, 1703980800000);
    EXPECT_EQ(dec31->second, 1704067200000);  // 2024-01-01 00:00
    const auto kolkata = replay_day_bounds({2024, 2, 28}, today, "Asia/Kolkata");
    ASSERT_TRUE(kolkata);
    // Midnight is taken in the named zone. Kolkata is 5:30 ahead of UTC, so its 28 February begins
    // on the 27th in UTC and still lasts 24 hours.
    EXPECT_EQ(kolkata->second - kolkata->first, 86'400'000);
    EXPECT_EQ(kolkata->first, 1709058600000);    // 2024-02-27 18:30 UTC
    EXPECT_EQ(weekday_offset({2024, 6, 1}), 5);  // a Saturday
    EXPECT_EQ(zone_caption("Asia/Kolkata"), "All charts \u00b7 Asia/Kolkata");
    EXPECT_EQ(zone_caption(""), "All charts \u00b7 chart time");
}

// The cells form one flat list: seven headings, blanks up to the first weekday, then the days with
// no padding after them. February 2024 gives 7 + 3 + 29 = 39 cells.
TEST(SmallDialogs, TheReplayCalendarHeadsItsColumnsWithWeekdaysFromMonday) {
    const std::vector<std::string> heads = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    struct Case {
        CivilDate month;
        std::size_t blanks;
        std::string last_day;
    } cases[] = {
        {{2024, 2, 1}, 3, "29"},  // a leap February starting on a Thursday
        {{2026, 12, 1}, 1, "31"},
        {{2024, 4, 1}, 0, "30"},   // starts on a Monday
        {{2023, 10, 1}, 6, "31"},  // starts on a Sunday
    };
    for (const auto& c : cases) {
        const auto cells = replay_day_cells(c.month);
        // A wrong size must end the test here, as the lines below index into the list by these
        // counts.
        ASSERT_EQ(cells.size(), 7 + c.blanks + std::stoul(c.last_day));
        EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.begin() + 7), heads);
        for (std::size_t i = 7; i < 7 + c.blanks; ++i) EXPECT_EQ(cells[i], "");
        EXPECT_EQ(cells[7 + c.blanks], "1");
        EXPECT_EQ(cells.back(), c.last_day);
    }
}

TEST(SmallDialogs, IntervalHintsAndAccountNames) {
    struct Case {
        const char* text;
        const char* hint;
    };
    // A bare number means minutes, and case matters for M alone among these inputs: "3M" is months
    // and "3m" minutes, while "d" works as D.
    const Case cases[] = {
        {"15", "Press Enter for 15m"},
        {"d", "Press Enter for 1D"},
        {"3M", "Press Enter for 3M"},
        {"3m", "Press Enter for 3m"},
        {"0", "Like 15, 4h, D, W or 3M"},
        {"15x", "Like 15, 4h, D, W or 3M"},
        {"4h", "Press Enter for 4h"},
        // An empty field is no interval, nor is a count past ten years.
        {"", "Like 15, 4h, D, W or 3M"},
        {"4294967295M", "Like 15, 4h, D, W or 3M"},
        {"120M", "Press Enter for 120M"},
    };
    for (const Case& c : cases) EXPECT_EQ(interval_hint(c.text), c.hint) << c.text;
    const std::vector<std::string> others = {"Swing", "Long term"};
    // The flag decides whether the account's own name, "Main", counts as taken. Blanks around the
    // name are ignored but case is not, so "swing" is free beside "Swing".
    EXPECT_TRUE(paper_account_name_taken(" Main ", true, "Main", others));
    EXPECT_FALSE(paper_account_name_taken("Main", false, "Main", others));
    EXPECT_TRUE(paper_account_name_taken("Swing", false, "Main", others));
    EXPECT_FALSE(paper_account_name_taken("swing", false, "Main", others));
}

TEST(IndicatorPicker, SearchCategoriesAndHeights) {
    // Typed text searches past the chosen category: there are no favourites here, yet RSI is found
    // under Favorites.
    const auto rsi = picker_entries("  RSI ", PickerCategory::Favorites, {});
    ASSERT_FALSE(rsi.empty());
    for (const auto* e : rsi) {
        const bool match = e->name.find("RSI") != std::string::npos || e->short_name.find("RSI") != std::string::npos ||
                           e->name.find("rsi") != std::string::npos;
        EXPECT_TRUE(match) << e->name;
    }
    EXPECT_EQ(picker_entries("", PickerCategory::BuiltIns, {}).size(), series::builtin_catalog().size());
    EXPECT_TRUE(picker_entries("", PickerCategory::Favorites, {}).empty());
    // A blank query counts as no search, so the favourites show, and an id the catalogue does not
    // have is skipped.
    const auto fav = picker_entries(" ", PickerCategory::Favorites, {"rsi", "sma", "no-such-id"});
    ASSERT_EQ(fav.size(), 2u);
    // These are pointers, so the comparison is of addresses. It reflects the catalogue's order as
    // long as both point into one contiguous array.
    EXPECT_LT(fav[0], fav[1]);  // catalogue order
    for (const auto* e : picker_entries("", PickerCategory::Volume, {})) EXPECT_EQ(static_cast<int>(e->category), 5);
    EXPECT_TRUE(picker_entries("zzzz-none", PickerCategory::BuiltIns, {}).empty());
    EXPECT_EQ(picker_body_height(500), 290);
    EXPECT_EQ(picker_body_height(300), 220);
    EXPECT_EQ(picker_body_height(1000), 460);
}

TEST(StudyTabs, GroupHeadingsAndColourTexts) {
    series::BuiltinEntry e;
    for (const char* g : {"A", "A", "", "A", "B"}) {
        series::InputSpec spec;
        if (*g) spec.group = g;
        e.inputs.push_back(spec);
    }
    // A heading appears where an input has a group that differs from the one just before it. The
    // ungrouped third input breaks the run, so the fourth shows A again.
    EXPECT_EQ(input_group_headings(e), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_EQ(colour_input_text(0x2962FF80), "#2962FF80");
    EXPECT_EQ(parse_color_name(colour_input_text(0x2962FF80)), 0x2962FF80u);
    // Colours are packed as RRGGBBAA. Six digits get a full alpha of FF, and a text that can't be
    // read falls back to a fixed colour instead of failing.
    EXPECT_EQ(parse_color_name("#FF0000"), 0xFF0000FFu);
    EXPECT_EQ(parse_color_name("nonsense"), 0x2962FFFFu);
}

TEST(ChartSettings, SymbolPageRowsFollowTheChartType) {
    struct Case {
        ChartType kind;
        bool traditional;
        std::vector<std::string_view> rows;
    };
    const std::vector<std::string_view> tail = {"# Data modification", "Precision", "Timezone"};
    // Wraps the rows special to a chart type in those shared by every case, so the table lists
    // just what differs. It takes its list by value and edits that copy.
    auto with_tail = [&](std::vector<std::string_view> v) {
        v.insert(v.begin(), {"# Chart type", "Type"});
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const Case cases[] = {
        {ChartType::Candles, false, with_tail({"Color bars based on previous close", "Body", "Borders", "Wick"})},
        {ChartType::Line, false, with_tail({"Line"})},
        {ChartType::Area, false, with_tail({"Line", "Fill"})},
        {ChartType::HighLow, false, with_tail({"Bars"})},
        {ChartType::Baseline, false, with_tail({"Colours", "Base level"})},
        {ChartType::Kagi, false,
         with_tail({"Color bars based on previous close", "Body", "Borders", "Wick", "# Reversal amount", "Method",
                    "ATR length"})},
        {ChartType::PointFigure, true,
         with_tail({"Color bars based on previous close", "Body", "Borders", "Wick", "# Box size", "Method", "Size",
                    "Reversal"})},
        {ChartType::LineBreak, false,
         with_tail(
             {"Color bars based on previous close", "Body", "Borders", "Wick", "# Line break", "Number of lines"})},
    };
    for (const Case& c : cases) {
        ChartStyle s;
        s.kind = c.kind;
        // A set box size makes the page offer "Size"; the Kagi case leaves it unset and gets "ATR
        // length".
        if (c.traditional) s.box_size = 5.0;
        EXPECT_EQ(symbol_page_rows(s), c.rows) << int(c.kind);
    }
    EXPECT_EQ(chart_template_label("Dark", true), "Dark  (default)");
    EXPECT_EQ(chart_template_label("Dark", false), "Dark");
}

// An empty object and a null value both count as no overrides and store as empty text.
TEST(StrategyProps, StoredTextIsEmptyWithoutOverrides) {
    EXPECT_EQ(strategy_props_text(base::json::Value::object()), "");
    EXPECT_EQ(strategy_props_text(base::json::Value()), "");
}

}  // namespace
}  // namespace orv::app

#include "app/dialogs/strategy_props/strategy_props.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

TEST(ChartTemplates, OneDefaultAtATime) {
    testing_util::AppHarness h;
    core::Workspace& ws = h.app->workspace;
    ASSERT_TRUE(core::save_template(store_write_for_tests(), ws, "chart", "A", "{}"));
    ASSERT_TRUE(core::save_template(store_write_for_tests(), ws, "chart", "B", "{}"));
    // Reads the workspace afresh on each call, so it also shows that a change to the default
    // reaches the loaded rows and not just the store.
    auto defaults = [&] {
        std::vector<std::string> marked;
        for (const auto& row : ws.templates["chart"])
            if (row.is_default) marked.push_back(row.name);
        return marked;
    };
    ASSERT_TRUE(set_default_chart_template(store_write_for_tests(), ws, "A", false));
    EXPECT_EQ(defaults(), std::vector<std::string>{"A"});
    // Marking B must also clear A's mark; the list would otherwise hold both names.
    ASSERT_TRUE(set_default_chart_template(store_write_for_tests(), ws, "B", false));
    EXPECT_EQ(defaults(), std::vector<std::string>{"B"});
    // With the last argument true, the call takes the mark off B and leaves no default at all.
    ASSERT_TRUE(set_default_chart_template(store_write_for_tests(), ws, "B", true));
    EXPECT_TRUE(defaults().empty());
}

TEST(StrategyProps, ApplyStoresOnlyTheDifference) {
    testing_util::AppHarness h;
    engine::StrategyProps declared;
    declared.pyramiding = 1;
    engine::StrategyProps edited = declared;
    edited.default_qty_type = engine::QtyType::Cash;
    // The diff takes the edited properties first and the declared ones second. Pyramiding is 1 in
    // both, so only the quantity type is written.
    apply_strategy_props(store_write_for_tests(), *h.app, "s.pine", engine::save_strategy_props_diff(edited, declared));
    EXPECT_EQ(core::get_setting(h.app->workspace, "strategy_props:s.pine").value(),
              std::optional<std::string>("{\"default_qty_type\":\"cash\"}"));
    // Going back to the declared values overwrites the earlier override with empty text; the
    // setting itself remains and does not become nullopt.
    apply_strategy_props(store_write_for_tests(), *h.app, "s.pine",
                         engine::save_strategy_props_diff(declared, declared));
    EXPECT_EQ(core::get_setting(h.app->workspace, "strategy_props:s.pine").value(), std::optional<std::string>(""));
}

}  // namespace
}  // namespace orv::app
