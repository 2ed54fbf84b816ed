/*
 * Checks the text of an exported trade list from single cells up to the file on disk. Cell
 * guarding, number formats and file names are tested on their own first, then whole CSV texts
 * built from hand-made trades. The export tests write into a temporary folder and compare the file
 * with the text the formatter gives for the same trades.
 */
#include "engine/csv_cell.hpp"
#include "engine/strategy_run.hpp"
#include "engine/trade_csv.hpp"

#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace orv::engine {
namespace {

struct GuardCase {
    const char* text;
    const char* guarded;
};

// A cell gets a leading apostrophe when its first character after white space is =, @, + or -,
// unless the whole cell reads as a number: -5 stays, while -2+3 and the incomplete -1e are
// guarded. A leading tab or carriage return is guarded even before a number. Quoting comes after
// guarding, so the apostrophe ends up inside the quotes, as in the =1,2 case.
TEST(CsvCellGuard, FormulasAreDefusedAndNumbersKept) {
    const GuardCase cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"@cmd", "'@cmd"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "'\rCR"},
        {"\t5", "'\t5"},
        {"\r-5", "'\r-5"},
        {" =SUM(A1)", "' =SUM(A1)"},
        {"  +cmd", "'  +cmd"},
        {" \n-2+3", "\"' \n-2+3\""},
        {"\v@cmd", "'\v@cmd"},
        {"   -5", "   -5"},
        {"-5", "-5"},
        {"+1.5e3", "+1.5e3"},
        {"-.5", "-.5"},
        {"-5.", "-5."},
        {"-5 ", "-5 "},  // white space around a number is trimmed for the test
        {"-inf", "-inf"},
        {"+Infinity", "+Infinity"},
        {"-NaN", "-NaN"},
        {"-", "'-"},
        {"-1e", "'-1e"},
        {"Long", "Long"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=1,2", "\"'=1,2\""},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_cell_guard(c.text), c.guarded);
    }
}

// Profit is passed in and not worked out from the prices, so a test can choose a value that they
// wouldn't give.
ClosedTrade trade(bool is_long, std::string entry_id, std::string entry_comment, std::string exit_id, double size,
                  double entry_price, std::int64_t entry_time, double exit_price, std::int64_t exit_time, double profit,
                  double runup, double drawdown) {
    ClosedTrade t;
    t.long_ = is_long;
    t.entry_id = std::move(entry_id);
    t.entry_comment = std::move(entry_comment);
    t.exit_id = std::move(exit_id);
    t.size = size;
    t.entry_price = entry_price;
    t.entry_time = entry_time;
    t.exit_price = exit_price;
    t.exit_time = exit_time;
    t.profit = profit;
    t.max_runup = runup;
    t.max_drawdown = drawdown;
    return t;
}

const char* const kHeader =
    "Trade #,Type,Signal,Date/Time,Price,Contracts,Profit,Profit %,Cum. Profit,Run-up,Drawdown\n";

// One winning long and one losing short, the short with a formula as its entry comment and a
// drawdown of negative zero.
std::vector<ClosedTrade> short_list() {
    return {
        trade(true, "Long", "", "TP", 2, 101.25, 1'704'187'800'000, 105, 1'704'290'400'000, 7.5, 8, -1.5),
        trade(false, "Short", "=HYPERLINK(\"x\")", "Close entry(s) order all", 0.5, 110, 1'704'362'400'000, 112.5,
              1'704'473'100'000, -1.3, 0, -0.0),
    };
}

TEST(TradeCsv, ShortTradeList) {
    const std::string expected =
        std::string(kHeader) +
        "1,Entry long,\"Long\",2024-01-02 09:30,101.25,2,7.50,3.70,7.50,8.00,-1.50\n"
        "1,Exit long,\"TP\",2024-01-03 14:00,105,2,7.50,3.70,7.50,8.00,-1.50\n"
        "2,Entry short,\"'=HYPERLINK(\"\"x\"\")\",2024-01-04 10:00,110,0.5,-1.30,-2.36,6.20,0.00,-0.00\n"
        "2,Exit short,\"Close entry(s) order all\",2024-01-05 16:45,112.5,0.5,-1.30,-2.36,6.20,0.00,-0.00\n";
    EXPECT_EQ(trades_to_csv(short_list(), "UTC"), expected);
}

TEST(TradeCsv, EdgeCells) {
    EXPECT_EQ(trades_to_csv({}, "UTC"), kHeader);
    // Pins the header's exact length, line break included.
    EXPECT_EQ(std::string(kHeader).size(), 90u);

    // Zero basis, empty id and comment, a comment that is a negative number,
    // a time outside the supported years, non-finite numbers.
    std::vector<ClosedTrade> trades = {
        trade(true, "", "-5", "", 0, 0, -400'000'000'000'000'000, 1e-7, 0, -0.001, 0, 0)};
    trades[0].max_runup = std::numeric_limits<double>::infinity();
    trades[0].max_drawdown = std::numeric_limits<double>::quiet_NaN();
    const std::string text = trades_to_csv(trades, "UTC");
    // The entry time can't be shown and leaves its cell empty. The basis is 0 × 0, so the
    // percentage is written as 0.00 and not as the result of a division by zero. The comment -5 is
    // a number and gets no apostrophe.
    EXPECT_EQ(text, std::string(kHeader) +
                        "1,Entry long,\"-5\",,0,0,-0.00,0.00,-0.00,inf,NaN\n"
                        "1,Exit long,\"\",1970-01-01 00:00,0.0000001,0,-0.00,0.00,-0.00,inf,NaN\n");
}

TEST(TradeCsv, NumberTexts) {
    const std::pair<double, const char*> shortest[] = {{100, "100"},
                                                       {101.25, "101.25"},
                                                       {0.1, "0.1"},
                                                       {1e-7, "0.0000001"},
                                                       {-2.5, "-2.5"},
                                                       {1e21, "1000000000000000000000"},
                                                       {-std::numeric_limits<double>::infinity(), "-inf"}};
    // Prices and sizes are written without an exponent, however small or large the value.
    for (const auto& [v, text] : shortest) EXPECT_EQ(shortest_round_trip(v), text);
    const std::pair<double, const char*> two[] = {{-12.3, "-12.30"}, {1234.5, "1234.50"}, {-0.001, "-0.00"},
                                                  {-0.0, "-0.00"},   {0.005, "0.01"},     {0.125, "0.12"}};
    // Rounding works on the stored binary value: 0.005 is held slightly above itself and goes up
    // to 0.01, while 0.125 is an exact tie and goes to the even digit, 0.12. A negative value that
    // rounds to zero keeps its sign.
    for (const auto& [v, text] : two) EXPECT_EQ(csv_two_decimals(v), text);
}

// Letters and digits of any script shown here, spaces and hyphens stay, and other characters
// become underscores. Dots are among those replaced, so ../up can't name a parent folder. An
// invalid UTF-8 byte becomes one underscore.
TEST(TradeCsv, FileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"RSI/MA cross", "RSI_MA cross trades.csv"},
        {"***", "___ trades.csv"},
        {"", " trades.csv"},
        {"../up", "___up trades.csv"},
        {"Caf\u00e9-2 \u0968", "Caf\u00e9-2 \u0968 trades.csv"},
        {"bad\xff", "bad_ trades.csv"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(trade_list_file_name(name), file);
}

// Binary mode keeps line ends as written, so the comparison is byte for byte.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TradeCsv, ExportWritesIntoTheExportsFolderAndReplaces) {
    ::orv::test::TempDir dir;
    StrategyRun run;
    run.name = "RSI/MA cross";
    run.broker.closed_trades = short_list();
    const auto path = dir.path() / "exports" / "RSI_MA cross trades.csv";

    EXPECT_EQ(export_trade_list(run, "UTC", dir.path()), "Saved to " + path.string());
    EXPECT_EQ(read_file(path), trades_to_csv(run.broker.closed_trades, "UTC"));

    // The second export is shorter than the first, so any rows left over from the old file would
    // show up after the header.
    run.broker.closed_trades.clear();
    EXPECT_EQ(export_trade_list(run, "UTC", dir.path()), "Saved to " + path.string());
    EXPECT_EQ(read_file(path), kHeader);
    // A single entry in the folder means the second export took the same name and left no
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "exports"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(TradeCsv, ExportFailureIsReported) {
    ::orv::test::TempDir dir;
    // A regular file already holds the folder's name, so the folder can't be created. The unnamed
    // stream closes at the end of this statement, before the export starts.
    std::ofstream(dir.path() / "exports") << "a file where the folder should be";
    StrategyRun run;
    run.name = "x";
    const std::string status = export_trade_list(run, "UTC", dir.path());
    // Only the start of the message is fixed; the text after it is left open.
    EXPECT_EQ(status.rfind("Couldn't save: ", 0), 0u) << status;
}

}  // namespace
}  // namespace orv::engine
