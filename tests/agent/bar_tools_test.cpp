/*
 * Checks the text an agent gets when it asks for price bars or for the list of indicators. For
 * bars, JSON arguments go through bars_request and the result through bars_csv, which picks rows
 * from a series sorted by time and writes them as CSV under a fixed header. The indicator tests
 * compare the filtered JSON list with the built-in catalogue. The functions are called directly,
 * with series built in memory, so no chart or agent is needed.
 */
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/indicator_listing.hpp"

#include "series/builtins/catalog.hpp"
#include "tests/support/json_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::agent {
namespace {

using nlohmann::json;

// Milliseconds in a day; bar times here are milliseconds since the Unix epoch.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t k2024 = 1'704'067'200'000;  // 2024-01-01

// Bar i opens at midnight UTC i days after 1 January 2024, so 300 bars end on 26 October (2024 is
// a leap year) and a row's date tells which index was picked.
std::vector<series::Bar> daily_bars(int n) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < n; ++i) bars.push_back({k2024 + i * kDay, 100.0 + i, 101.25, 99, 100.5, 1000});
    return bars;
}

// Counts line ends less the header's. The text must hold at least the header, as the subtraction
// is unsigned, and a note line after the rows would count as a row.
std::size_t rows(const std::string& csv) { return std::size_t(std::count(csv.begin(), csv.end(), '\n')) - 1; }

// The time is inclusive: 25 covers the bars at 10 and 20, and 30 covers the third as well. No time
// means the whole series, and the extreme 64-bit values must not overflow on the way.
TEST(GetBars, BarsThroughATimeAreTheLeadingBarsAtOrBeforeIt) {
    std::vector<series::Bar> bars(3);
    bars[0].time = 10;
    bars[1].time = 20;
    bars[2].time = 30;
    struct Case {
        std::optional<std::int64_t> time;
        std::size_t count;
    } cases[] = {
        {5, 0},
        {10, 1},
        {25, 2},
        {30, 3},
        {99, 3},
        {std::nullopt, 3},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::max(), 3},
    };
    // The -1 stands for an absent time in the failure message and plays no part in the comparison.
    for (const auto& c : cases) EXPECT_EQ(count_bars_through(bars, c.time), c.count) << c.time.value_or(-1);
    EXPECT_EQ(count_bars_through({}, 10), 0u);
    EXPECT_EQ(count_bars_through({}, std::nullopt), 0u);
}

// Without a usable count the last 100 of the 300 bars come, starting at index 200, 19 July. Zero
// is raised to 1 and 5000 is cut to the 300 there are, while a negative, fractional or text count
// falls back to 100. With from, the count runs forward from that date; with to alone it runs back,
// so three bars up to 10 January start on the 8th. A numeric from may be in seconds or
// milliseconds. A reversed range gives the header alone.
TEST(GetBars, CountAndRangePickTheRowsByBisection) {
    const auto bars = daily_bars(300);
    struct Case {
        json args;
        std::size_t rows;
        std::string first_row_time;
    } cases[] = {
        {json::object(), 100, "2024-07-19T00:00:00Z"},
        {test::json_text(R"({"count": 0})"), 1, "2024-10-26T00:00:00Z"},
        {test::json_text(R"({"count": 5000})"), 300, "2024-01-01T00:00:00Z"},
        {test::json_text(R"({"count": -5})"), 100, "2024-07-19T00:00:00Z"},
        {test::json_text(R"({"count": 2.5})"), 100, "2024-07-19T00:00:00Z"},
        {test::json_text(R"({"count": "50"})"), 100, "2024-07-19T00:00:00Z"},
        {test::json_text(R"({"from": "2024-02-01", "count": 10})"), 10, "2024-02-01T00:00:00Z"},
        {{{"from", (k2024 + 31 * kDay) / 1000}, {"count", 10}}, 10, "2024-02-01T00:00:00Z"},
        {{{"from", k2024 + 31 * kDay}, {"count", 10}}, 10, "2024-02-01T00:00:00Z"},
        {test::json_text(R"({"to": "2024-01-10", "count": 3})"), 3, "2024-01-08T00:00:00Z"},
        {test::json_text(R"({"from": "2024-02-01", "to": "2024-01-01"})"), 0, ""},
    };
    for (const auto& c : cases) {
        const auto csv = bars_csv(bars, bars_request(c.args), 2);
        ASSERT_TRUE(csv.starts_with("time,open,high,low,close,volume\n")) << csv;
        EXPECT_EQ(rows(csv), c.rows) << c.args.dump();
        if (c.rows) {
            // The header with its line end is 32 characters long, and a whole-second UTC time
            // takes the next 20.
            EXPECT_EQ(csv.substr(32, 20), c.first_row_time) << c.args.dump();
        }
    }
}

TEST(GetBars, RowsWritePricesAtTheChartsDecimalsAndNoteWhereHistoryStarts) {
    // Odd values in one bar: a time with half a second, a price too large for the usual short
    // form, NaN and minus infinity. The large one must come out in full digits, not with an
    // exponent.
    std::vector<series::Bar> bars = {{k2024 + 1500, 0.0001, 1e16, std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::infinity(), 100}};
    // The range asked for begins before the first bar, which is what brings the closing note about
    // where history starts.
    const auto csv = bars_csv(bars, bars_request(test::json_text(R"({"from": "2023-12-01"})")), 4);
    EXPECT_EQ(csv,
              "time,open,high,low,close,volume\n2024-01-01T00:00:01.5Z,0.0001,10000000000000000.0000,NaN,-inf,100\n"
              "# history starts at 2024-01-01T00:00:01.5Z\n");
    // With no bars there is no first time to name, so neither rows nor a note follow the header.
    EXPECT_EQ(bars_csv({}, {}, 2), "time,open,high,low,close,volume\n");
    // A price with float residue reads as the decimal on its tick.
    const std::vector<series::Bar> residue = {
        {k2024, 64863.270000000004, 64863.3, 64863.200000000004, 64863.270000000004, 1.5}};
    // Prices are rounded and padded to two decimals, so 64863.3 becomes 64863.30, while the volume
    // 1.5 keeps its own digits.
    EXPECT_EQ(bars_csv(residue, {}, 2),
              "time,open,high,low,close,volume\n2024-01-01T00:00:00Z,64863.27,64863.30,64863.20,64863.27,1.5\n");
}

TEST(ListIndicators, FiltersByNameInAnyCaseOrById) {
    const auto all = json::parse(list_indicators_text(""));
    EXPECT_EQ(all.size(), series::builtin_catalog().size());
    // A filter of blanks counts as no filter.
    EXPECT_EQ(json::parse(list_indicators_text("   ")), all);
    // Comparing the texts also requires the same items in the same order for both spellings.
    EXPECT_EQ(list_indicators_text("RSI"), list_indicators_text("rsi"));
    EXPECT_EQ(list_indicators_text("no such indicator at all"), "[]");
    for (const auto& item : json::parse(list_indicators_text("rsi"))) {
        const std::string name = item["name"], id = item["id"];
        std::string lower = name;
        // The cast matters because tolower is undefined for a negative char, which a non-ASCII
        // byte in a name can be.
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // A match in either field is enough. The id is searched as it stands, so it has to hold
        // the lower-case form.
        EXPECT_TRUE(lower.find("rsi") != std::string::npos || id.find("rsi") != std::string::npos) << name;
    }
}

}  // namespace
}  // namespace orv::agent
