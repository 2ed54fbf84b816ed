// The list, display and sort helpers panels share, on the examples their
// callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

#include "app/theme.hpp"
#include "app/agent/agent_lists.hpp"
#include "app/widgets/drag_field.hpp"
#include "tests/app/widgets_fixture.hpp"
#include "app/widgets/held_order.hpp"
#include "app/widgets/list_helpers.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/steps/first_run.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/widgets/panel_display.hpp"
#include "app/seasonality/seasonality_lists.hpp"
#include "app/widgets/sort_orders.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::app {
namespace {

// The two non-finite inputs for the text and sort checks below; missing numbers have to show as a
// dash or take a fixed rank instead of spreading.
constexpr double kHelperNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHelperInf = std::numeric_limits<double>::infinity();

// Matching ignores case and looks at titles and at user and assistant messages. Tool calls, notes
// and attachments also hold rsi here, yet they must not bring their chats up.
TEST(AgentLists, ChatSearchReadsTitlesAndMessagesOnly) {
    const std::vector<ChatView> chats = {
        {"Empty chat", {}},
        {"RSI ideas", {{ChatItemKind::User, "hello"}}},
        {"Other", {{ChatItemKind::Tool, "rsi inside a tool call"}, {ChatItemKind::Assistant, "Try the MACD"}}},
        {"Notes", {{ChatItemKind::Note, "rsi"}, {ChatItemKind::Attached, "rsi.pine"}}},
    };
    // Gives the indices of the chats that match, so one comparison checks both the hits and the
    // misses.
    const auto shown = [&](std::string_view query) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < chats.size(); ++i)
            if (chat_matches(chats[i], query)) out.push_back(i);
        return out;
    };
    // An empty query matches each chat that has at least one item, which leaves out chat 0.
    EXPECT_EQ(shown(""), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(shown("rsi"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(shown("macd"), (std::vector<std::size_t>{2}));
}

// The last two arguments are the first and last step, both included, so 0 to 12 gives 13 points
// and 3 to 2 gives none. Step 12 lies at the full angle. At angle 0 all points fall together at x
// = 10 + 5, right of the centre.
TEST(PanelDisplay, ArcPointsRunCounterClockwiseOnScreen) {
    const auto flat = trend_angle_arc_points(0.0f, {10, 20}, 5, 0, 12);
    ASSERT_EQ(flat.size(), 13u);
    for (auto p : flat) {
        EXPECT_EQ(p.x, 15.0f);
        EXPECT_EQ(p.y, 20.0f);
    }
    // Screen y grows downwards, so a positive angle has to subtract from y: a quarter turn ends at
    // 20 - 5 = 15. The result is compared with a tolerance because the float sine and cosine are
    // not exact.
    const auto quarter = trend_angle_arc_points(std::numbers::pi_v<float> / 2, {10, 20}, 5, 0, 12);
    EXPECT_NEAR(quarter.back().x, 10.0f, 1e-5);
    EXPECT_NEAR(quarter.back().y, 15.0f, 1e-5);  // above the centre
    // A negative angle bends the arc below the centre, where y is larger.
    EXPECT_GT(trend_angle_arc_points(-1.0f, {10, 20}, 5, 12, 12)[0].y, 20.0f);
    EXPECT_TRUE(trend_angle_arc_points(1.0f, {0, 0}, 1, 3, 2).empty());
}

TEST(PanelDisplay, ReportCellsAndQuotePeeks) {
    const ThemePalette& p = theme_by_name("Orvantis Dark");
    // The callback is asked once for each of three sides, and its number becomes that side's cell.
    // Infinity and NaN both turn into a dash without the currency.
    const auto money = report_number_cells(
        [](int side) { return side == 0   ? 1234.5
                              : side == 1 ? kHelperInf
                                          : kHelperNaN; }, true, "USD", p);
    EXPECT_EQ(money[0].text, "1,234.50 USD");
    EXPECT_EQ(money[1].text, "\u2014");
    EXPECT_EQ(money[2].text, "\u2014");
    EXPECT_EQ(money[0].colour, p[kStrongText]);
    const auto ratio = report_number_cells([](int side) { return side == 0 ? -1234.567 : kHelperNaN; }, false, "", p);
    // Negative report numbers carry the true minus sign U+2212, not a hyphen, and are rounded to
    // two decimals.
    EXPECT_EQ(ratio[0].text, "\u22121,234.57");
    EXPECT_EQ(ratio[1].text, "\u2014");
    // Text cells pass an empty string through; the dash is for numbers alone.
    EXPECT_EQ(report_text_cells([](int) { return std::string(); }, p)[2].text, "");

    std::vector<core::Symbol> symbols(20);
    for (int i = 0; i < 20; ++i) symbols[i].id = "X:S" + std::to_string(i);
    std::vector<const core::Symbol*> rows;
    rows.push_back(nullptr);  // a row without a symbol does not count
    // The rows hold pointers into symbols, so that vector must not grow after this.
    for (const auto& s : symbols) rows.push_back(&s);
    const std::unordered_set<std::string> asked = {"X:S5"};
    auto has_quote = [](std::string_view id) { return id == "X:S0" || id == "X:S1" || id == "X:S2"; };
    // The limit counts the symbols looked at, not those returned. S0 to S13 are the 14 looked at;
    // S0, S1 and S2 have quotes and S5 was asked for already, which leaves S3, S4 and S6 to S13.
    const auto peek = quote_peek_candidates(rows, asked, has_quote);
    ASSERT_EQ(peek.size(), 10u);  // 14 looked at, 3 quoted, 1 asked
    EXPECT_EQ(peek.front().id, "X:S3");
    EXPECT_EQ(peek.back().id, "X:S13");
}

// Lines are counted from the one with the marker, which is number 0. A line break may be \r\n or
// \n, and the \r is removed together with the \n after it. A break at the very end of the text
// does not open another, empty line.
TEST(PanelDisplay, LinesAfterMarker) {
    const std::string_view text = "first\r\nError: bad\r\n  at line 3\nlast\r";
    EXPECT_EQ(lines_after_marker(text, "Error: bad", 0), "Error: bad");
    EXPECT_EQ(lines_after_marker(text, "Error: bad", 1), "  at line 3");
    EXPECT_EQ(lines_after_marker(text, "Error: bad", 2), "last\r");  // the last line keeps its "\r"
    EXPECT_EQ(lines_after_marker(text, "Error: bad", 3), std::nullopt);
    EXPECT_EQ(lines_after_marker(text, "missing", 0), std::nullopt);
    EXPECT_EQ(lines_after_marker("a\nb\n", "b", 1), std::nullopt);
}

TEST(SeasonalityLists, LabelsColoursAndTheFlatRange) {
    std::vector<SeasonalYear> years(11);
    // Each year gets one point with value i - 5, so the values run from -5 for 2014 to 5 for 2024
    // and fill the range passed below exactly.
    for (int i = 0; i < 11; ++i) years[i] = {std::int16_t(2014 + i), {{0.5, double(i) - 5.0}}};
    years[3].points.clear();
    const auto labels = seasonal_year_labels(years, -5.0, 5.0, 0.0f, 100.0f);
    ASSERT_EQ(labels.size(), 10u);                           // the year without points gets none
    EXPECT_EQ(labels.front().colour, labels.back().colour);  // eleven years: first and last share
    EXPECT_EQ(labels.back().colour, rgb(0x2962FF));
    EXPECT_EQ(labels.back().value, "+5.00%");
    // The highest value is placed at the top coordinate 0 and the lowest at 100, as y grows
    // downwards.
    EXPECT_EQ(labels.back().y, 0.0f);
    // These labels use a plain hyphen for minus, unlike the report cells, and put a plus before
    // gains.
    EXPECT_EQ(labels.front().value, "-5.00%");
    EXPECT_EQ(labels.front().y, 100.0f);
    // Year 3 has no label, so label 4 belongs to year 5, whose value is 0. Zero is written without
    // a sign.
    EXPECT_EQ(labels[4].value, "0.00%");

    // A flat range: every label in the middle, never at infinity.
    const auto flat = seasonal_year_labels({{2020, {{0.1, 2.0}}}, {2021, {{0.1, 2.0}}}}, 2.0, 2.0, 0.0f, 100.0f);
    // With equal ends the range has no height to divide by, so the labels go halfway between 0 and
    // 100.
    for (const auto& l : flat) EXPECT_EQ(l.y, 50.0f);
    EXPECT_EQ(seasonal_year_labels({{2020, {{0.1, kHelperNaN}}}}, 0, 1, 0, 1)[0].value, "\u2014");
}

// The years come back in list order with repeats kept, so 2020 to 2021 finds places 1, 2 and 4. A
// year that is absent or a range that runs backwards gives an empty result, and the full range of
// the 16-bit type works too.
TEST(SeasonalityLists, TheYearsInARangeIncludeBothEnds) {
    std::vector<SeasonalYear> years;
    for (std::int16_t y : {2019, 2020, 2021, 2023, 2020}) years.push_back({y, {}});
    struct Case {
        std::int16_t first, last;
        std::vector<std::size_t> shown;
    } cases[] = {
        {2020, 2021, {1, 2, 4}}, {2019, 2023, {0, 1, 2, 3, 4}},    {2022, 2022, {}}, {2023, 2023, {3}},
        {2021, 2020, {}},        {-32768, 32767, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> got;
        // The result points into the caller's list, so subtracting its start gives the place back.
        // The pointers are good only as long as the list is not changed.
        for (const SeasonalYear* y : seasonal_years_in_range(std::span<const SeasonalYear>(years), c.first, c.last))
            got.push_back(std::size_t(y - years.data()));
        EXPECT_EQ(got, c.shown) << c.first << ".." << c.last;
    }
}

// A day counts only when it lies between the first and last point of both filled years: 10 to 20
// and 15 to 30 share 15 to 20. The empty years neither rule days out nor pull the mean down.
// Between points the earlier value holds and nothing is interpolated: on day 15 the year 2020
// still counts as 1, where a straight line would give 2.
TEST(SeasonalityLists, AverageOfTheYearsThatCoverADay) {
    const std::vector<SeasonalYear> years = {{2019, {}},
                                             {2020, {{10 / 365.0, 1.0}, {20 / 365.0, 3.0}}},
                                             {2021, {{15 / 365.0, 5.0}, {30 / 365.0, 7.0}}},
                                             {2022, {}}};
    const auto avg = seasonal_average(years, 0, 40);
    ASSERT_FALSE(avg.empty());
    EXPECT_NEAR(avg.front().x, 15 / 365.0, 1e-12);  // days 15..20 are covered by both years
    EXPECT_EQ(avg.front().y, 3.0);                  // (1 + 5) / 2
    EXPECT_NEAR(avg.back().x, 20 / 365.0, 1e-12);
    EXPECT_EQ(avg.back().y, 4.0);  // (3 + 5) / 2
}

TEST(ListHelpers, FiltersSplitsAndWords) {
    // The comparator std::less<> lets the set be searched with a string view, without building a
    // string for each lookup.
    const std::set<std::string, std::less<>> favourites = {"rsi"};
    const IndicatorEntryView rsi{"rsi", "Relative Strength Index", "RSI", 2}, sma{"sma", "Moving Average", "SMA", 0};
    // The entry's own category is 2, so the filter 0 would hide it; a search text makes the
    // category irrelevant.
    EXPECT_TRUE(indicator_shown(rsi, "rsi", 0, favourites));  // search wins over the category
    EXPECT_FALSE(indicator_shown(sma, "rsi", 0, favourites));
    // Being a favourite is decided by the id in the set, not by a number stored in the entry.
    EXPECT_TRUE(indicator_shown(rsi, "", kFavouritesCategory, favourites));
    EXPECT_FALSE(indicator_shown(sma, "", kFavouritesCategory, favourites));
    EXPECT_TRUE(indicator_shown(sma, "", 0, favourites));
    EXPECT_FALSE(indicator_shown(rsi, "", 0, favourites));
    EXPECT_TRUE(indicator_shown(rsi, "", 7, favourites));
    EXPECT_TRUE(indicator_shown(rsi, "", 9, favourites));

    // Entries are trimmed first and dropped if nothing is left, so both the blank and the empty
    // one between commas vanish.
    EXPECT_EQ(comma_list(" a, ,b ,,c "), (std::vector<std::string>{"a", "b", "c"}));
}

// A note is due when its version is above the seen one and not above the running one. An
// unreadable note or seen version means not due, while an unreadable running version just lifts
// the upper bound.
TEST(ListHelpers, ReleaseNotesDue) {
    struct Case {
        const char *version, *seen, *running;
        bool due;
    } cases[] = {
        {"0.3.3", "0.3.2", "0.3.4", true},  {"0.3.4", "0.3.2", "0.3.4", true},  // the running release itself
        {"0.3.5", "0.3.2", "0.3.4", false},                                     // newer than the running release
        {"0.3.3", "0.3.3", "0.3.4", false},                                     // already seen
        {"bad", "0.3.2", "0.3.4", false},   {"0.3.3", "x.y", "0.3.4", false},
        {"0.3.5", "0.3.2", "dev", true},  // no running bound when it does not parse
    };
    for (const Case& c : cases)
        EXPECT_EQ(release_note_due(c.version, c.seen, c.running), c.due)
            << c.version << " " << c.seen << " " << c.running;
}

// At least a major and a minor number are required; a third part that is absent, not a number or
// too large for 32 bits becomes 0, and later parts are ignored. Spaces and any leading lower-case
// v are dropped, and what follows - or + after the numbers is cut. The same overflow in the first
// part refuses the whole text.
TEST(ListHelpers, VersionTexts) {
    using V = std::array<std::uint32_t, 3>;
    struct Case {
        const char* text;
        std::optional<V> version;
    } cases[] = {
        {"  v0.3.4 ", V{0, 3, 4}},      {"0.3.4-beta.1", V{0, 3, 4}}, {"0.3", V{0, 3, 0}},
        {"1.2.x", V{1, 2, 0}},          {"1.2.3.4", V{1, 2, 3}},      {"vv2.0+build", V{2, 0, 0}},
        {"1.2.4294967296", V{1, 2, 0}}, {"1", std::nullopt},          {"1.", std::nullopt},
        {"1..2", std::nullopt},         {"V1.2.3", std::nullopt},     {"", std::nullopt},
        {"4294967296.1", std::nullopt}, {"-1.2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << '"' << c.text << '"';
}

TEST(ListHelpers, StarterAndWatchlistSymbols) {
    const MarketChoice markets[] = {MarketChoice::Crypto, MarketChoice::UsMarkets};
    const auto crypto = starter_symbols(MarketChoice::Crypto);
    const auto both = market_starter_symbols(markets);
    // The chosen markets are joined in the order given, and the size is the plain sum of the two
    // lists.
    ASSERT_EQ(both.size(), crypto.size() + starter_symbols(MarketChoice::UsMarkets).size());
    EXPECT_EQ(both.front(), crypto.front());
    EXPECT_TRUE(market_starter_symbols({}).empty());

    core::Symbol a, b;
    a.id = "X:A";
    b.id = "X:B";
    // A list mixes section headings and symbols. Only the symbols are gathered, list after list in
    // their own order, whether a heading stands before or after them.
    const Watchlist lists[] = {{1, "One", {WatchlistSection{"Tech"}, a}}, {2, "Two", {b, WatchlistSection{"End"}}}};
    const auto all = all_watchlist_symbols(lists);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "X:A");
    EXPECT_EQ(all[1].id, "X:B");
}

// Each call gives one symbol: first an index's stored records, then the ids of its period that
// have no record. The first index gives its Apple record, skips the same id in the period and
// builds symbols for the other two. The second index gives Apple again, so repeats are removed
// within an index but not between them.
TEST(ListHelpers, IndexMemberSymbolsAddTheNewestPeriodsUnknownIds) {
    core::Symbol apple;
    apple.id = "NASDAQ:AAPL";
    apple.description = "Apple Inc.";
    apple.currency = "USD";
    const std::vector<core::Symbol> members{apple};
    const std::vector<std::string> period{"NASDAQ:AAPL", "NSE:TCS", "BINANCE:ETHUSDT"};
    const std::vector<std::string> no_period;
    const IndexMemberLists indices[] = {{members, period}, {members, no_period}};
    struct Row {
        const char* id;
        core::AssetClass kind;
        const char* zone;
        const char* description;
    } expected[] = {
        {"NASDAQ:AAPL", core::AssetClass::Stock, "UTC", "Apple Inc."},  // the record as it is
        {"NSE:TCS", core::AssetClass::Stock, "Asia/Kolkata", ""},
        {"BINANCE:ETHUSDT", core::AssetClass::Crypto, "UTC", ""},
        {"NASDAQ:AAPL", core::AssetClass::Stock, "UTC", "Apple Inc."},  // no period: its records only
    };
    // The cursor is the only memory between calls, so the same one has to be passed until the
    // result is empty.
    NestedCursor at;
    for (const Row& row : expected) {
        const auto s = index_member_symbols_step(indices, at);
        ASSERT_TRUE(s) << row.id;
        EXPECT_EQ(s->id, row.id);
        EXPECT_EQ(s->kind, row.kind) << row.id;
        EXPECT_EQ(s->timezone, row.zone) << row.id;
        EXPECT_EQ(s->description, row.description) << row.id;
        // In these rows an empty description marks a symbol built from its id. The exchange before
        // the colon decides its kind and time zone, and the remaining values are fixed defaults.
        if (s->description.empty()) {
            EXPECT_EQ(s->currency, "");
            EXPECT_EQ(s->tick_size, 0.01);
            EXPECT_EQ(s->min_qty, 0.0);
        }
    }
    EXPECT_FALSE(index_member_symbols_step(indices, at));
    EXPECT_FALSE(index_member_symbols_step({}, at));
}

TEST(ListHelpers, AgentConfigFolder) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / ".claude");  // exactly the prefix: ignored
    // With a settings file inside, this folder is left out for its name alone.
    std::ofstream(root / ".claude" / "settings.json") << "{}";
    fs::create_directories(root / ".claude-work");
    std::ofstream(root / ".claude-work" / "notes.txt") << "";  // no configuration file
    fs::create_directories(root / "real" / ".claude-b");
    // The target has a configuration file, so being a link is what keeps .claude-a out. The real
    // folder sits one level deeper and is not found from the root either.
    std::ofstream(root / "real" / ".claude-b" / ".claude.json") << "{}";
    fs::create_directory_symlink(root / "real" / ".claude-b", root / ".claude-a");  // a link: ignored
    // Checked before a proper folder exists, so any of the decoys being accepted would show up
    // here.
    EXPECT_TRUE(agent_config_dirs(root, ".claude", AgentKind::ClaudeCode).empty());
    fs::create_directories(root / ".claude-c");
    std::ofstream(root / ".claude-c" / ".credentials.json") << "{}";
    EXPECT_EQ(agent_config_dirs(root, ".claude", AgentKind::ClaudeCode), std::vector<fs::path>{root / ".claude-c"});
    // Which files count as configuration depends on the agent kind, so the same folder is no match
    // for this one.
    EXPECT_TRUE(agent_config_dirs(root, ".claude", AgentKind::Codex).empty());
    // A root that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(agent_config_dirs(root / "none", ".claude", AgentKind::ClaudeCode).empty());
}

// Column 0 orders by id, column 1 by the first number of the quote and column 2 by the second. For
// the numbers the unreversed order is highest first.
TEST(SortOrders, WatchlistColumnsKeepSectionsAndMissingPrices) {
    auto quotes = [](std::string_view id) -> std::optional<QuotePair> {
        if (id == "X:A") return QuotePair{10, 5};
        if (id == "X:B") return QuotePair{20, 0};  // no change: counts as missing
        return std::nullopt;
    };
    const WatchRowView a{false, "X:A"}, b{false, "X:B"}, c{false, "X:C"}, header{true, ""};
    EXPECT_TRUE(cmp_watchlist_rows(a, b, 0, quotes, false));
    EXPECT_TRUE(cmp_watchlist_rows(b, a, 0, quotes, true));
    EXPECT_TRUE(cmp_watchlist_rows(b, a, 1, quotes, false));  // highest first
    EXPECT_TRUE(cmp_watchlist_rows(a, c, 1, quotes, false));  // no price after every priced one
    // Reversing swaps the missing prices to the front as well; they are not pinned to the end.
    EXPECT_TRUE(cmp_watchlist_rows(c, a, 1, quotes, true));
    // Row b has change 0, which ranks as missing, so a comes first.
    EXPECT_TRUE(cmp_watchlist_rows(a, b, 2, quotes, false));
    // A heading compares as not less in both directions, so the comparison itself never asks for a
    // row to move across it.
    EXPECT_FALSE(cmp_watchlist_rows(header, a, 0, quotes, false));
    EXPECT_FALSE(cmp_watchlist_rows(a, header, 0, quotes, false));
}

// NaN and infinity share one rank below all numbers, so they come first ascending and last
// descending, and neither is less than the other. A plain < on NaN is false against everything,
// which would break the strict weak ordering that std::sort needs. Equal numbers must give false
// in both directions for the same reason.
TEST(SortOrders, ColumnNumbersRankNonFiniteLowestBothWays) {
    struct Case {
        double a, b;
        bool descending, less;
    };
    const Case cases[] = {
        {1, 2, false, true},
        {2, 1, false, false},
        {1, 2, true, false},
        {2, 1, true, true},
        {kHelperNaN, 1, false, true},
        {1, kHelperNaN, true, true},
        {kHelperInf, 1, false, true},
        {kHelperNaN, kHelperInf, false, false},
        {kHelperInf, kHelperNaN, true, false},
        {3, 3, false, false},
        {3, 3, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(cmp_column_numbers(c.a, c.b, c.descending), c.less) << c.a << " " << c.b;
}

// What a typed drag field keeps: a number of its kind held within its
// bounds; anything else (a fraction in a whole field, a number followed by
// more) is refused.
TEST(DragField, TypedTextIsHeldWithinTheBounds) {
    // A whole-number rule held between 100 and 100'000; the other rule takes fractions and
    // negative numbers.
    const DragRule runs{10, 100, 100'000, true};
    const DragRule free{0.01};
    const struct {
        const char* text;
        const DragRule* rule;
        // Empty means the text is refused, which differs from a number out of bounds: 0 is
        // accepted and raised to 100.
        std::optional<double> value;
    } cases[] = {{" 2500 ", &runs, 2500},
                 {"2500.6", &runs, std::nullopt},
                 {"4.1.5", &free, std::nullopt},
                 {"0", &runs, 100},
                 {"1000000", &runs, 100'000},
                 {"1e9", &runs, std::nullopt},
                 {"1e9", &free, 1e9},
                 {"abc", &runs, std::nullopt},
                 {"", &runs, std::nullopt},
                 {"nan", &free, std::nullopt},
                 {"inf", &free, std::nullopt},
                 {"-0.125", &free, -0.125},
                 {"12x", &free, std::nullopt}};
    // The text 1e9 depends on the rule: a whole field refuses the exponent form instead of holding
    // it at 100'000, while the other field reads it as a number.
    for (const auto& c : cases) EXPECT_EQ(drag_typed_value(c.text, *c.rule), c.value) << c.text;
    // The edit text keeps at most six decimals, rounded, and cuts trailing zeros, so 1.23456789
    // becomes 1.234568 and 1000 has no point. Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } edits[] = {{1000, "1000"}, {0.1, "0.1"}, {-0.0, "0"}, {1.23456789, "1.234568"}, {-2.5, "-2.5"}};
    for (const auto& e : edits) EXPECT_EQ(drag_edit_text(e.value), e.text) << e.value;
}

// A value wider than its field (13 digits in a lab range field 56 points
// wide) is shortened inside the box instead of running over its neighbours,
// and the pointer over it reads it whole.
struct DragFieldFrames : testing_widgets::WidgetFrames {};

TEST_F(DragFieldFrames, AWideValueStaysInsideItsBox) {
    const Rect box{{100, 100}, {156, 128}};
    double value = 1234567890123.0;
    // The bounds are wider than the value, so the number itself is not held back and just its text
    // has to give way.
    const DragRule rule{0.2, -1e15, 1e15, true};
    const std::string wide = "1234567890123";
    // The field is drawn straight into the given box, so the laid-out surface that frame passes in
    // goes unused.
    auto draw = [&](WidgetUi&) {
        drag_number_field(ui, frames.fonts(), painter, testing_widgets::dark_palette(), box, "wide", value, rule,
                          {wide, {FontFamily::Proportional, 12.5f}, {}});
    };
    frame(draw);
    // These shapes belong to the current recording and have to be checked before the second frame
    // clears it.
    const auto shown = painter.of_kind(RecordingPainter::Kind::Text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0]->text, wide);
    EXPECT_GE(shown[0]->rect.min.x, box.min.x);
    EXPECT_LE(shown[0]->rect.max.x, box.max.x);
    // A value that fits is shown as it is.
    const std::string narrow = "12";
    // The second field has another name, which keeps its state apart from the first one's, and the
    // fresh recording holds its text alone.
    frame([&](WidgetUi&) {
        drag_number_field(ui, frames.fonts(), painter, testing_widgets::dark_palette(), box, "narrow", value, rule,
                          {narrow, {FontFamily::Proportional, 12.5f}, {}});
    });
    ASSERT_EQ(painter.of_kind(RecordingPainter::Kind::Text).size(), 1u);
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::Text)[0]->text, narrow);
}

// A list held under the pointer: the rows it showed keep their places, rows
// that went away drop out, new ones follow in their fresh order.
TEST(HeldOrder, ShownRowsKeepTheirPlaces) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* what;
        Keys shown, sorted;
        // Places in the sorted list, in the order they are to be drawn. For shown a, b, c and
        // sorted b, c, a this is 2, 0, 1, which draws a, b, c again.
        std::vector<std::size_t> order;
    };
    // Each shown key takes the first equal entry not yet taken, and entries left over follow in
    // sorted order. With a, b, a shown and a, a, b sorted, the first a takes 0, b takes 2 and the
    // second a takes 1. If a was shown once but now appears twice, the second one counts as new.
    const Case cases[] = {
        {"nothing shown yet", {}, {"a", "b", "c"}, {0, 1, 2}},
        {"a row sorted away", {"a", "b", "c"}, {"b", "c", "a"}, {2, 0, 1}},
        {"a row gone", {"a", "b", "c"}, {"c", "a"}, {1, 0}},
        {"a new row", {"b", "a"}, {"c", "a", "b"}, {2, 1, 0}},
        {"all new", {"x", "y"}, {"b", "a"}, {0, 1}},
        {"equal keys pair up in order", {"a", "b", "a"}, {"a", "a", "b"}, {0, 2, 1}},
        {"more of a key than shown", {"a"}, {"a", "b", "a"}, {0, 1, 2}},
        {"empty list", {"a"}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(held_row_order(c.shown, c.sorted), c.order) << c.what;
}

}  // namespace
}  // namespace orv::app
