/*
 * Checks small lookups by feeding them fixed inputs and comparing exact results: colours, link
 * captions, indicator names and the age of a chart's data. Most tests walk a table in which each
 * row pins one rule or edge. No test shares state with another, and the current time is passed in
 * as a value, so results don't depend on when the tests run.
 */
#include "app/chart/mod/chart_lookups.hpp"
#include "app/logos/logo_render.hpp"
#include "app/chart/mod/chart.hpp"
#include "series/study.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orv::app {
namespace {

// A colour comes back unchanged or not at all; it is never darkened. The last byte is alpha. The
// rows place the limit somewhere between a luma of 0.48 and 0.93 without fixing it more closely.
TEST(ShellLookups, OnlyDarkColoursAreKept) {
    struct Case {
        std::optional<std::uint32_t> colour, kept;
    } cases[] = {
        {std::nullopt, std::nullopt}, {0xFFFFFFFFu, std::nullopt}, {0x787B86FFu, 0x787B86FFu},  // luma about 0.48
        {0xFFFF00FFu, std::nullopt},                                                            // luma about 0.93
        {0x000000FFu, 0x000000FFu},
    };
    for (const Case& c : cases) EXPECT_EQ(keep_dark_color(c.colour), c.kept);
}

TEST(ShellLookups, LinkCaptions) {
    EXPECT_EQ(format_link_caption(std::string("orvantis"), "12"), "@orvantis");
    EXPECT_EQ(format_link_caption(std::nullopt, "1234567"), "Post 1234567");
}

TEST(ShellLookups, IndicatorsByNameThenByPart) {
    std::vector<series::BuiltinEntry> catalogue(3);
    catalogue[0].name = "Moving Average";
    catalogue[1].name = "Relative Strength Index (RSI)";
    catalogue[2].name = "Stochastic RSI";
    // Results are compared by address, so they must point into the catalogue itself and not at a
    // copy. The exact search ignores case but needs the whole name, which is why "rsi" finds
    // nothing here.
    EXPECT_EQ(find_named_entry(nullptr, catalogue, "moving average"), &catalogue[0]);
    EXPECT_EQ(find_named_entry(nullptr, catalogue, "rsi"), nullptr);
    // Two names contain "rsi" and the first in catalogue order wins. With a leading space only
    // "Stochastic RSI" matches, since the other has a bracket before the letters.
    EXPECT_EQ(find_named_entry_fuzzy(nullptr, catalogue, "rsi"), &catalogue[1]);
    EXPECT_EQ(find_named_entry_fuzzy(&catalogue[2], catalogue, "rsi"), &catalogue[2]);  // an earlier match stands
    EXPECT_EQ(find_named_entry_fuzzy(nullptr, catalogue, " rsi"), &catalogue[2]);       // the query is not trimmed
}

TEST(ShellLookups, AChartCountsAsAPriceSourceOnlyForItsOwnUnwatchedSymbol) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::time_point{} + 1h;
    struct Case {
        const char* asked;
        std::set<std::string> watched;
        std::optional<Clock::time_point> updated;
        std::optional<Clock::duration> age;
    } cases[] = {
        {"NASDAQ:AAPL", {}, now - 42s, 42s},
        {"NASDAQ:MSFT", {}, now - 42s, std::nullopt},               // another symbol
        {"nasdaq:aapl", {}, now - 42s, std::nullopt},               // ids compare exactly
        {"NASDAQ:AAPL", {"NASDAQ:AAPL"}, now - 42s, std::nullopt},  // the quote watch serves it
        {"NASDAQ:AAPL", {"NASDAQ:MSFT"}, now - 42s, 42s},
        {"NASDAQ:AAPL", {}, std::nullopt, std::nullopt},         // no data yet
        {"NASDAQ:AAPL", {}, now + 5s, Clock::duration::zero()},  // never negative
    };
    for (const Case& c : cases) {
        Chart chart;
        chart.symbol.id = "NASDAQ:AAPL";
        chart.last_update_at = c.updated;
        EXPECT_EQ(chart_update_age(c.asked, c.watched, chart, now), c.age) << c.asked;
    }
}

// Hex digits may have spaces around them and hashes in front; six digits get full alpha and eight
// bring their own. Names must match exactly, so " red", "Red" and "#red" fall back to 0x2962FFFF,
// as does any text that can't be read.
TEST(ShellLookups, ColourTextsAndNames) {
    struct Case {
        const char* text;
        std::uint32_t colour;
    } cases[] = {
        {"#ff9800", 0xFF9800FF}, {"FF9800", 0xFF9800FF}, {"##ff980080", 0xFF980080}, {"  #2962ff80 ", 0x2962FF80},
        {"orange", 0xFF9800FF},  {"red", 0xF23645FF},    {"grey", 0x787B86FF},       {"gray", 0x787B86FF},
        {"black", 0x363A45FF},   {" red", 0x2962FFFF},   {"Red", 0x2962FFFF},        {"#red", 0x2962FFFF},
        {"zzzzzz", 0x2962FFFF},  {"ff980", 0x2962FFFF},  {"", 0x2962FFFF},           {"fff", 0x2962FFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_color_name(c.text), c.colour) << '"' << c.text << '"';
}

}  // namespace
}  // namespace orv::app
