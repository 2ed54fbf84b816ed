// The screener: its saved setup, presets, runs over a universe, the worker's
// columns and an end-to-end scan over the demo source.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "app/hub_events.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/request_ids.hpp"
#include "app/screener/screen_run.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/screener/screen_table.hpp"
#include "app/scripting/security_cache.hpp"
#include "data/hub.hpp"
#include "pine/natives/security.hpp"
#include "base/fault.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "tests/support/doc_tables.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::app {
namespace {

// These tests drive the screener without a window, in layers. The setup tests turn stored text
// into a ScreenSetup and back again. The run tests follow one path: screener_start hands out
// requests, screener_take_reply turns each reply into a job, screener_spawn puts the job on the
// pool, screener_settle waits for it, and poll_screener_results moves the finished results into
// the rows and the status of ScreenerState. The worker tests call measure_columns and
// screen_job_result directly, and the table tests build their rows by hand, so neither needs a
// run.
struct SetupCase {
    const char* text;
    const char* error;    // empty: reads
    const char* written;  // the setup written again, when it reads
};

// The reader takes an object or a positional array at both levels: [{"Watchlist":2}] fills the
// universe alone, and ["Sma50","Above",100] is a whole filter. Absent members take their defaults
// and unknown ones are passed over, but the writer always puts out the full object form. A filter
// whose value is null reads and is dropped, while one with no value member at all is an error.
TEST(ScreenSetupDoc, ReadsAndWritesTheStoredForms) {
    const SetupCase cases[] = {
        {"{}", "", R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":"None"})"},
        {"[]", "", R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":"None"})"},
        {R"({"tf":"4h"})", "", R"({"universe":{"Preset":"Crypto majors"},"tf":"4h","filters":[],"script":"None"})"},
        {R"([{"Watchlist":2}])", "", R"({"universe":{"Watchlist":2},"tf":"1D","filters":[],"script":"None"})"},
        {R"({"universe":{"Watchlist":5},"filters":[{"field":"Rsi","op":"Below","value":30}]})", "",
         R"({"universe":{"Watchlist":5},"tf":"1D","filters":[{"field":"Rsi","op":"Below","value":30.0}],"script":"None"})"},
        {R"({"filters":[["Sma50","Above",100]]})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[{"field":"Sma50","op":"Above","value":100.0}],"script":"None"})"},
        {R"({"filters":[{"field":"Rsi","op":"Below","value":30,"x":1}],"other":[1,2]})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[{"field":"Rsi","op":"Below","value":30.0}],"script":"None"})"},
        {R"({"script":{"Builtin":["rsi",0]}})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":{"Builtin":["rsi",0]}})"},
        {R"({"script":{"Pine":["a/b.pine",3]}})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":{"Pine":["a/b.pine",3]}})"},
        {R"({"script":{"None":null}})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":"None"})"},
        {R"({"tf":"1D","tf":"4h"})", "duplicate field `tf` at line 1 column 15", ""},
        {R"({"filters":[{"field":"Rsi","op":"Below"}]})", "missing field `value` at line 1 column 40", ""},
        {R"({"filters":[{"field":"Rsi","op":"Below","value":null}]})", "",
         R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[],"script":"None"})"},
        {R"({"filters":[{"field":"Rsi","op":"Below","value":"30"}]})",
         "invalid type: string \"30\", expected f64 at line 1 column 52", ""},
        {R"({"script":{"Builtin":["rsi"]}})",
         "invalid length 1, expected tuple variant ScreenScript::Builtin with 2 elements at line 1 column 28", ""},
        {R"({"script":"Builtin"})", "invalid type: unit variant, expected tuple variant at line 1 column 19", ""},
        {R"({"universe":"Preset"})", "invalid type: unit variant, expected newtype variant at line 1 column 20", ""},
        {R"({"filters":[{"field":"Price","op":"Below","value":1}]})",
         "unknown variant `Price`, expected one of `Last`, `Change`, `PerfWeek`, `PerfMonth`, `PerfHalf`, `PerfYear`, "
         "`Volume`, `RelVolume`, `Rsi`, `Sma50`, `Sma200`, `Atr`, `Script` at line 1 column 28",
         ""},
        {R"(["x"])", "unknown variant `x`, expected `Watchlist` or `Preset` at line 1 column 4", ""},
        {R"([{"Preset":"A"},"1D",[],"None",5])", "trailing", ""},
        {R"({} x)", "trailing characters at line 1 column 4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_screen_setup(c.text);
        if (*c.error == 0) {
            ASSERT_TRUE(read.has_value()) << read.error().message;
            EXPECT_EQ(screen_setup_text(*read), c.written);
            // What was written must read back to an equal setup, so saving and loading again
            // changes nothing. value() throws if the reader refuses the writer's own text, which
            // also fails the test.
            EXPECT_EQ(read_screen_setup(screen_setup_text(*read)).value(), *read);
        } else {
            ASSERT_FALSE(read.has_value());
            // A search for part of the message, so a row may pin the whole text with its column
            // or, like the five-element array with "trailing", just the word that matters.
            EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
        }
    }
}

// JSON has no number for infinity. The filter still keeps its place, field and op in the text,
// which is what lets a later read name the filter it leaves out.
TEST(ScreenSetupDoc, WritesNonFiniteLevelsAsNull) {
    ScreenSetup s;
    s.filters.push_back({ScreenField::Rsi, ScreenOp::Below, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(
        screen_setup_text(s),
        R"({"universe":{"Preset":"Crypto majors"},"tf":"1D","filters":[{"field":"Rsi","op":"Below","value":null}],"script":"None"})");
}

// A level that is not finite is written as null and read back as a filter
// left out, named, beside the rest of the setup as it was written.
TEST(ScreenSetupDoc, AFilterWithoutANumberIsLeftOutOfTheRestAsWritten) {
    // NaN and the two infinities are the kinds of double that are not finite, and each must take
    // the same path through null.
    for (const double level : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        SCOPED_TRACE(level);
        ScreenSetup s;
        s.universe = PresetUniverse{"US large caps"};
        s.tf = "1W";
        // The good filter sits between two bad ones, so dropping the first must not shift or end
        // the reading of those behind it.
        s.filters = {{ScreenField::Atr, ScreenOp::Above, level},
                     {ScreenField::Rsi, ScreenOp::Below, 30},
                     {ScreenField::Last, ScreenOp::Below, level}};
        s.script = ScreenScriptPine{"a/b.pine", 2};
        const auto read = read_stored_screen_setup(screen_setup_text(s));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        // The comparison is made with a copy that holds just the finite filter. NaN is unequal
        // even to itself, so the saved setup could not serve as the expected value as it stands.
        ScreenSetup kept = s;
        kept.filters = {s.filters[1]};
        EXPECT_EQ(read->setup, kept);
        // The filters left out are listed in the order they were written, Atr before Last, so a
        // message can name each of them.
        ASSERT_EQ(read->left_out.size(), 2u);
        EXPECT_EQ(read->left_out[0].field, ScreenField::Atr);
        EXPECT_EQ(read->left_out[1].field, ScreenField::Last);
        // read_screen_setup drops the same filters but returns the setup alone; a caller that has
        // to tell the user what was lost needs read_stored_screen_setup.
        EXPECT_EQ(read_screen_setup(screen_setup_text(s)).value(), kept);
    }
}

// Generated, written, and damaged in its bytes and its members, a stored
// setup is refused in words or read as the format reads it.
RC_GTEST_PROP(ScreenSetupDoc, AStoredSetupReadsAsTheFormatReadsIt, ()) {
    namespace doc = ::orv::test::doc;
    // The checker knows nothing of ScreenSetup: it gives text and takes back either the text
    // written again or the error's words. Reading and writing are therefore tested as one step.
    const doc::ProgramReadWrite program = [](std::string_view text) -> std::expected<std::string, std::string> {
        auto read = read_screen_setup(text);
        if (!read) return std::unexpected(read.error().message);
        return screen_setup_text(*read);
    };
    doc::check_stored_document(doc::screen_setup_model(), program);
    // Each filter's level in turn written as null, as a level that is not
    // finite is.
    doc::Json setup = doc::generate(doc::screen_setup_model());
    // Exactly one level is null at a time. The reference points into the document, so json_text
    // sees the change, and putting the old value back keeps the next pass from starting with two
    // nulls. A generated setup without filters skips the loop.
    for (doc::Json& filter : doc::member_of(setup, "filters")->items) {
        doc::Json& value = *doc::member_of(filter, "value");
        const doc::Json was = value;
        value = doc::null_value();
        doc::check_damaged_text(doc::screen_setup_model(), program, doc::json_text(setup));
        value = was;
    }
}

// The sizes matter to other tests: the demo scan in the tab expects 24 rows from the first preset,
// and the end-to-end scan below expects BINANCE:BTCUSDT as its first row.
TEST(ScreenPresets, ListsAndLooksUpByName) {
    const auto presets = lab_symbol_presets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].symbols.size(), 24u);
    EXPECT_EQ(presets[1].symbols.size(), 20u);
    EXPECT_EQ(presets[2].symbols.size(), 20u);
    const auto& btc = presets[0].symbols[0];
    EXPECT_EQ(btc.id, "BINANCE:BTCUSDT");
    EXPECT_EQ(btc.currency, "USDT");
    EXPECT_EQ(btc.kind, core::AssetClass::Crypto);
    // Both spellings lead to the same list, so a setup stored under either name still finds its
    // symbols. Equality alone would also hold for two empty lists; the lines below, which read the
    // first element, need a filled one.
    EXPECT_EQ(lab_preset_by_name("India large caps"), lab_preset_by_name("Indian large caps"));
    EXPECT_EQ(lab_preset_by_name("Indian large caps")[0].tick_size, 0.05);
    EXPECT_EQ(lab_preset_by_name("Indian large caps")[0].timezone, "Asia/Kolkata");
    // Lookup minds the case of the letters, and an unknown name gives an empty list instead of an
    // error.
    EXPECT_TRUE(lab_preset_by_name("crypto majors").empty());
    // The exchange prefix in the id decides the currency and the tick here; an id without a
    // prefix, as in the two lines that follow, gets UTC whatever its asset class.
    const auto bse = lab_preset_meta("BSE:X", core::AssetClass::Stock);
    EXPECT_EQ(bse.currency, "INR");
    EXPECT_EQ(bse.tick_size, 0.01);
    EXPECT_EQ(lab_preset_meta("EURUSD", core::AssetClass::Forex).timezone, "UTC");
    EXPECT_EQ(lab_preset_meta("EURUSD", core::AssetClass::Stock).timezone, "UTC");
    // A value that can't be worked out comes back as NaN, so a caller has to test it with isnan;
    // comparing it with a number tells nothing.
    EXPECT_TRUE(std::isnan(screener_indicator_value("vwma", std::nullopt, {}, {}, {1, core::TimeUnit::Day})));
}

// A reply carries no sender, just its request id, and the range that id lies in decides who gets
// it. The base belongs to its own range, so the ids tested include bare bases as well as offsets
// from them. Moving a base so that two ranges overlap would hand one requester's bars to another.
TEST(HistoryRouting, RangesBelongToTheirRequesters) {
    EXPECT_EQ(history_requester(kScreenIdBase + 5), HistoryRequester::Screener);
    EXPECT_EQ(history_requester(kLabHistoryIdBase), HistoryRequester::LabPortfolio);
    EXPECT_EQ(history_requester(kScriptHistoryIdBase + 1), HistoryRequester::ChartScripts);
    EXPECT_EQ(history_requester(kOnboardingHistoryIdBase), HistoryRequester::Onboarding);
    EXPECT_EQ(history_requester(kSeasonalityHistoryIdBase), HistoryRequester::Seasonality);
    EXPECT_EQ(history_requester(kIndexHistoryIdBase + 9), HistoryRequester::IndexMembers);
}

// A chart script's pair that already holds bars keeps them when a later load
// fails: the failure is recorded, and no other pair's bars are touched.
TEST(HistoryRouting, AnErrorForAScriptPairThatHeldBarsKeepsThem) {
    SecurityCache cache;
    SecurityClock t0{};
    std::vector<SecurityWanted> want{{1, {{"X:A", 1, core::TimeUnit::Day}, {"X:B", 1, core::TimeUnit::Day}}}};
    auto r = cache.step(want, true, t0, 300);
    ASSERT_EQ(r.fetches.size(), 2u);
    std::vector<series::Bar> bars{{0, 1, 2, 0.5, 1.5, 10}};
    // Both pairs must hold a bar before the failure arrives, since the case under test is a failed
    // reload and not a failed first load.
    for (const auto& f : r.fetches) ASSERT_TRUE(cache.on_reply(f.request_id, &bars));
    // At 61 seconds past the first step the same two pairs are asked for again, which gives the
    // test a second request that can fail.
    r = cache.step(want, true, t0 + std::chrono::seconds(61), 300);
    ASSERT_EQ(r.fetches.size(), 2u);
    EXPECT_EQ(history_requester(r.fetches[0].request_id), HistoryRequester::ChartScripts);
    // No bars and a message stand for a failed load. The reply still counts as the cache's own,
    // hence true.
    EXPECT_TRUE(cache.on_reply(r.fetches[0].request_id, nullptr, "Too many requests"));
    // The series map is read under the store's mutex, held shared until the test ends.
    std::shared_lock lock(cache.store()->mutex);
    for (const char* id : {"X:A", "X:B"}) {
        auto it = cache.store()->series.find(pine::series_key(id, {1, core::TimeUnit::Day}));
        ASSERT_NE(it, cache.store()->series.end()) << id;
        EXPECT_EQ(it->second->size(), 1u) << id;
    }
    EXPECT_EQ(cache.find(r.fetches[0].key)->error, "Too many requests");
}

// Closes climb in a sawtooth of 17 bars on a slow rise: bar 0 closes at 92, bar 9 at 101.9 and bar
// 17 at 93.7, so there are both gains and losses to measure. Bars open exactly 86,400,000 ms
// apart, which the week test counts on, and each volume differs from the last by one, so an
// average over the wrong bars shows.
std::vector<series::Bar> daily_bars(std::size_t n, double start = 100) {
    std::vector<series::Bar> bars;
    const std::int64_t t0 = 1'600'000'000'000;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = start + double(i % 17) - 8 + double(i) * 0.1;
        bars.push_back({t0 + std::int64_t(i) * 86'400'000, c - 0.5, c + 1, c - 1, c, 1000.0 + double(i)});
    }
    return bars;
}

core::Symbol screened_sym(std::string id) {
    core::Symbol s;
    s.id = std::move(id);
    return s;
}

// The id, symbol and interval are copied from the request because a reply is matched to its run by
// them. The error stays unset, so a test of a failed load sets it afterwards.
data::ev::History reply_for(const data::req::LoadHistory& r, std::vector<series::Bar> bars) {
    data::ev::History h;
    h.bars = std::move(bars);
    h.symbol_id = r.symbol.id;
    h.timeframe = r.timeframe;
    h.request_id = r.request_id;
    return h;
}

// Feeds every request's reply through the run and waits for the pool.
void complete_run(ScreenerState& s, const std::vector<data::req::LoadHistory>& requests, std::size_t bars) {
    // ASSERT_TRUE returns from this helper, not from the test that called it, so after a failure
    // here the caller's own checks still run.
    for (const auto& r : requests) {
        auto job = screener_take_reply(s, reply_for(r, daily_bars(bars)), {}, nullptr);
        ASSERT_TRUE(job.has_value()) << r.request_id;
        screener_spawn(s, std::move(*job));
    }
    // Waiting comes before polling: a poll made while jobs are still on the pool would miss their
    // results and leave rows unfinished.
    screener_settle(s);
    poll_screener_results(s);
}

// The script column is headed by the study (and the plot shown, when there are
// several) or the file it reads, never by a bare "Script".
TEST(ScreenTable, RowsSortByAColumnWithNonFiniteValuesBelowEveryNumber) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto row = [](std::optional<double> v) {
        ScreenRow r;
        if (v) r.values[ScreenField::Change] = *v;
        return r;
    };
    // The third member is the answer when sorting upwards, the fourth when sorting downwards. NaN,
    // either infinity and a missing value share one rank below all finite numbers, so infinity
    // against -5 is "less". Pairs of equal rank give false both ways, as a sort's ordering
    // requires; a bare < on NaN would break that ordering.
    struct Case {
        std::optional<double> a, b;
        bool less, less_reversed;
    } cases[] = {
        {1.0, 2.0, true, false},           {2.0, 1.0, false, true},   {1.0, 1.0, false, false},
        {nan, 1.0, true, false},           {1.0, nan, false, true},   {nan, nan, false, false},
        {inf, -5.0, true, false},          {-inf, inf, false, false}, {std::nullopt, -1e300, true, false},
        {std::nullopt, nan, false, false},
    };
    for (const auto& c : cases) {
        const ScreenRow a = row(c.a), b = row(c.b);
        EXPECT_EQ(cmp_screener_rows(a, b, ScreenField::Change, false), c.less)
            << c.a.value_or(-7) << " " << c.b.value_or(-7);
        EXPECT_EQ(cmp_screener_rows(a, b, ScreenField::Change, true), c.less_reversed)
            << c.a.value_or(-7) << " " << c.b.value_or(-7);
    }
}

TEST(ScreenTable, TheScriptColumnIsNamedAfterItsStudy) {
    const auto* macd = series::find_builtin("macd");
    // One case below reads the second plot's title, so the test stops here if the study has fewer
    // than two.
    ASSERT_TRUE(macd && macd->plots.size() >= 2);
    struct Case {
        ScreenScript script;
        ScreenField field;
        std::string label;
    };
    // The fallbacks are the point: plot 9 is past the study's last one, so the short name stands
    // alone; an id the catalog doesn't know is shown as it is; a Pine path loses its folder and
    // its extension. Other columns keep their own label whatever the script is.
    const Case cases[] = {
        {ScreenScriptBuiltin{"sma", 0}, ScreenField::Script, "SMA"},
        {ScreenScriptBuiltin{"macd", 1}, ScreenField::Script, macd->short_name + " " + macd->plots[1].title},
        {ScreenScriptBuiltin{"macd", 9}, ScreenField::Script, macd->short_name},
        {ScreenScriptBuiltin{"no-such", 0}, ScreenField::Script, "no-such"},
        {ScreenScriptPine{"momentum/rsi_div.pine", 0}, ScreenField::Script, "rsi_div"},
        {ScreenScriptPine{"trend.pine", 2}, ScreenField::Script, "trend"},
        {ScreenScriptNone{}, ScreenField::Script, "Script"},
        {ScreenScriptBuiltin{"sma", 0}, ScreenField::Rsi, "RSI (14)"},
    };
    for (const Case& c : cases) {
        ScreenSetup setup = screen_setup_default();
        setup.script = c.script;
        EXPECT_EQ(screen_column_label(setup, c.field), c.label);
    }
}

// A run may be of any size, so the ids of the next one have to start after the last id really
// handed out and not after a fixed number of them.
TEST(ScreenRun, TenThousandSymbolsAndMoreAllComplete) {
    ScreenerState s;
    std::vector<core::Symbol> symbols;
    for (int i = 0; i < 10'050; ++i) symbols.push_back(screened_sym("DEMO:S" + std::to_string(i)));
    auto requests = screener_start(s, symbols);
    ASSERT_TRUE(requests.has_value());
    ASSERT_EQ(requests->size(), 10'050u);
    EXPECT_EQ(s.status, "Loading 10050 symbols\u2026");
    // One bar is enough for a row to count as done, which keeps a run of this size quick.
    complete_run(s, *requests, 1);
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.status, "Done.");
    // The next run's ids start past this run's last one.
    const std::uint64_t last = requests->back().request_id;
    auto next = screener_start(s, {screened_sym("DEMO:A")});
    EXPECT_GT(next->front().request_id, last);
    // The id belongs to the run before, so its reply yields no job. If ids were used twice, old
    // bars would land in the new run's row.
    EXPECT_FALSE(screener_take_reply(s, reply_for(requests->back(), daily_bars(1)), {}, nullptr).has_value());
}

// The ids are spelled out as numbers, so a change to the base they count from shows up here. They
// follow the order of the symbols, one apart. The 400 bars asked for are the count at which the
// column test below finds the yearly change and the 200-bar average.
TEST(ScreenRun, TheFirstRunUsesItsNumberedWindow) {
    ScreenerState s;
    auto requests = screener_start(s, {screened_sym("A:B"), screened_sym("A:C")});
    EXPECT_EQ(requests->front().request_id, 1'099'511'637'776u);
    EXPECT_EQ(requests->back().request_id, 1'099'511'637'777u);
    EXPECT_EQ(requests->front().count, 400u);
}

// A repeated symbol must not leave one of its rows loading: the status reads "Done." when nothing
// is pending, so a single forgotten row would hold up the whole run.
TEST(ScreenRun, TheSameSymbolTwiceFillsBothRows) {
    ScreenerState s;
    auto requests = screener_start(s, {screened_sym("A:X"), screened_sym("A:Y"), screened_sym("A:X")});
    complete_run(s, *requests, 30);
    ASSERT_EQ(s.rows.size(), 3u);
    for (const auto& row : s.rows) EXPECT_TRUE(row.done);
    EXPECT_EQ(s.status, "Done.");
}

TEST(ScreenRun, EmptyUniverseAndBadIntervals) {
    ScreenerState s;
    auto requests = screener_start(s, {});
    ASSERT_TRUE(requests.has_value());
    EXPECT_TRUE(requests->empty());
    EXPECT_EQ(s.status, "Loading 0 symbols\u2026");
    // An interval that can't be read is refused before the run number goes up. It stays at 1, from
    // the empty universe above, which was accepted as a run.
    s.setup.tf = "soon";
    EXPECT_FALSE(screener_start(s, {screened_sym("A:B")}).has_value());
    EXPECT_EQ(s.run, 1u);
}

TEST(ScreenRun, ErrorsAndLateResultsOfOlderRuns) {
    ScreenerState s;
    auto first = screener_start(s, {screened_sym("A:B")});
    // The job is taken while its run is still the current one; after the second start the same
    // reply would be turned away. That makes this the other way to be late: a job already under
    // way when a new run begins.
    auto old_job = screener_take_reply(s, reply_for(first->front(), daily_bars(5)), {}, nullptr);
    auto second = screener_start(s, {screened_sym("A:B"), screened_sym("A:C")});
    // Its result belongs to the first run and has to be dropped when polled, or its five bars
    // would fill row 0, where the load error is expected.
    screener_spawn(s, std::move(*old_job));
    data::ev::History err = reply_for((*second)[0], {});
    err.error = "Symbol not found";
    // A failed load becomes a job like any other, so it is counted off as pending and its message
    // reaches the row by the same path as a result.
    screener_spawn(s, *screener_take_reply(s, std::move(err), {}, nullptr));
    screener_spawn(s, *screener_take_reply(s, reply_for((*second)[1], {}), {}, nullptr));
    screener_settle(s);
    poll_screener_results(s);
    EXPECT_EQ(s.rows[0].error, "Symbol not found");
    EXPECT_EQ(s.rows[1].error, "No bars came back.");
    // Failures change the status text, so a plain "Done." also means that no row failed.
    EXPECT_EQ(s.status, "Done. 2 couldn't load (hover them to see why).");
}

// A column in neither list is not checked for that number of bars.
struct ColumnCase {
    std::size_t bars;
    std::vector<ScreenField> present;
    std::vector<ScreenField> absent;
};

TEST(ScreenWorker, ColumnsPresentByBarCount) {
    using F = ScreenField;
    // A column that lacks the bars it needs is left out of the map instead of being given a zero.
    // With one bar there is no earlier close, so Change is absent; RelVolume comes in at 22 bars,
    // not at 21. The check is for the key alone: Rsi is present after one bar, which says nothing
    // about its value. Script is absent throughout, since measure_columns runs no script.
    const ColumnCase cases[] = {
        {1, {F::Last, F::Volume, F::Rsi}, {F::Change, F::PerfWeek, F::RelVolume, F::Sma50, F::Sma200, F::Atr}},
        {21, {F::Change, F::PerfWeek}, {F::RelVolume, F::PerfMonth}},
        {22, {F::RelVolume}, {F::Sma50}},
        {400, {F::PerfWeek, F::PerfMonth, F::PerfHalf, F::PerfYear, F::Sma50, F::Sma200, F::Atr}, {F::Script}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bars);
        const auto bars = daily_bars(c.bars);
        const auto flags = series::new_day_flags(bars.data(), bars.size(), core::TimeUnit::Day, "UTC");
        const auto v = measure_columns(bars, flags, {1, core::TimeUnit::Day});
        for (F f : c.present) EXPECT_TRUE(v.contains(f)) << int(f);
        for (F f : c.absent) EXPECT_FALSE(v.contains(f)) << int(f);
    }
    auto bars = daily_bars(22);
    const auto flags = series::new_day_flags(bars.data(), bars.size(), core::TimeUnit::Day, "UTC");
    double mean = 0;
    // The average covers the 20 bars before the last and leaves the last one out: volumes 1001 to
    // 1020 have a mean of 1010.5, and 1021 / 1010.5 is about 1.01.
    for (std::size_t i = 1; i <= 20; ++i) mean += bars[i].volume;
    mean /= 20;
    EXPECT_DOUBLE_EQ(measure_columns(bars, flags, {1, core::TimeUnit::Day}).at(F::RelVolume), bars[21].volume / mean);
    // The bar before the last now closes at zero, so a percentage change from it would divide by
    // zero; the column is left out instead.
    bars[20].close = 0;
    EXPECT_FALSE(measure_columns(bars, flags, {1, core::TimeUnit::Day}).contains(F::Change));
}

TEST(ScreenWorker, WeekReferenceIsTheBarOpenedExactlySevenDaysBefore) {
    const auto bars = daily_bars(10);
    const auto flags = series::new_day_flags(bars.data(), bars.size(), core::TimeUnit::Day, "UTC");
    const auto v = measure_columns(bars, flags, {1, core::TimeUnit::Day});
    // Bar 9 closes at 101.9 and bar 2, seven days earlier to the millisecond, at 94.2, a gain of
    // about 8.17%. A strict "more than seven days" would take bar 1, at 93.1, and give about
    // 9.45%.
    EXPECT_DOUBLE_EQ(v.at(ScreenField::PerfWeek), (bars[9].close / bars[2].close - 1) * 100);
}

TEST(ScreenWorker, BuiltinScriptColumnAndMissingPlot) {
    ScreenJob job;
    job.bars = daily_bars(50);
    job.symbol_id = "A:B";
    // A time zone that doesn't exist must not fail the job; the columns are still measured.
    job.time_zone = "Nowhere/Invented";
    job.timeframe = {1, core::TimeUnit::Day};
    const auto* rsi = series::find_builtin("rsi");
    job.script.kind = ScreenScriptJob::Builtin{rsi, series::default_inputs(rsi->inputs), 0};
    auto r = screen_job_result(job);
    ASSERT_FALSE(r.error.has_value()) << *r.error;
    EXPECT_DOUBLE_EQ(r.values.at(ScreenField::Script), r.values.at(ScreenField::Rsi));
    // The study has no plot 7. The column then holds NaN, which is neither an error nor a missing
    // key, so the table ranks it with the rows that have no number.
    job.script.kind = ScreenScriptJob::Builtin{rsi, series::default_inputs(rsi->inputs), 7};
    r = screen_job_result(job);
    EXPECT_TRUE(std::isnan(r.values.at(ScreenField::Script)));
}

// A plain function, so that it can stand in for a catalog entry's factory; it panics before there
// is any study to return.
std::unique_ptr<series::Study> panicking_study(const series::Inputs&) { base::panic("study broke"); }

// A fault names where it happened: the column math is not the script.
TEST(ScreenWorker, AFaultIsReportedWhereItHappened) {
    ScreenJob job;
    job.bars = daily_bars(30);
    job.symbol_id = "A:B";
    job.timeframe = {1, core::TimeUnit::Day};
    // The column math is passed in as a function, which lets the test break that step alone while
    // the job has no script.
    auto broken = [](std::span<const series::Bar>, std::span<const std::uint8_t>,
                     core::Timeframe) -> std::map<ScreenField, double> { base::panic("column broke"); };
    auto r = screen_job_result(job, broken);
    EXPECT_EQ(r.error, "Measuring the columns crashed: column broke");
    EXPECT_TRUE(r.values.empty());
    // The entry is a copy, so the shared catalog keeps its working factory. The job holds a
    // pointer to it, so the copy has to outlive the job.
    series::BuiltinEntry entry = *series::find_builtin("rsi");
    entry.factory = &panicking_study;
    job.script.kind = ScreenScriptJob::Builtin{&entry, series::default_inputs(entry.inputs), 0};
    r = screen_job_result(job);
    EXPECT_EQ(r.error, "The script crashed.");
    // A crash in the script empties the whole row, including the columns that need no script.
    EXPECT_TRUE(r.values.empty());
}

// The source is set but nothing is compiled yet; the first job to use the column does that and
// leaves the result in it. Jobs share the column through the pointer, so they share the compiled
// script too.
std::shared_ptr<PineColumn> pine_column_of(std::string source) {
    auto c = std::make_shared<PineColumn>();
    c->source = std::move(source);
    c->name = "col.pine";
    return c;
}

TEST(ScreenWorker, PineColumnCompilesOnceAndReportsCompileErrors) {
    auto column = pine_column_of("//@version=5\nindicator(\"c\")\nplot(close * 2)\n");
    ScreenJob job;
    job.bars = daily_bars(30);
    job.symbol_id = "A:B";
    job.timeframe = {1, core::TimeUnit::Day};
    job.script.kind = ScreenScriptJob::Pine{column, {"A:B", "stock", "UTC", "USD", "", 0.01, 0}, 0};
    auto r = screen_job_result(job);
    ASSERT_FALSE(r.error.has_value()) << *r.error;
    EXPECT_DOUBLE_EQ(r.values.at(ScreenField::Script), r.values.at(ScreenField::Last) * 2);
    const auto* compiled = column->script.get();
    r = screen_job_result(job);
    EXPECT_EQ(column->script.get(), compiled);  // shared, not compiled again
    // A new column is needed here, because the one above already holds its compiled script.
    job.script.kind = ScreenScriptJob::Pine{pine_column_of("//@version=5\nindicator(\"c\")\nplot(nosuch)\n"), {}, 0};
    r = screen_job_result(job);
    ASSERT_TRUE(r.error.has_value());
    // The unknown name stands on the third line of the source, with the version and indicator
    // lines counted. rfind from position 0 checks that the message starts with this text.
    EXPECT_EQ(r.error->rfind("Line 3: ", 0), 0u) << *r.error;
    EXPECT_TRUE(r.values.empty());
}

// Without a change the key is absent, which is a different case from a NaN change. Last is filled
// for rows that finished without an error, so they look loaded.
ScreenRow row_of(std::string id, std::optional<double> change, bool done = true,
                 std::optional<std::string> error = {}) {
    ScreenRow r;
    r.symbol = screened_sym(std::move(id));
    r.done = done;
    r.error = std::move(error);
    if (change) r.values[ScreenField::Change] = *change;
    if (done && !r.error) r.values[ScreenField::Last] = 1;
    return r;
}

std::vector<std::string> ids(const std::vector<const ScreenRow*>& rows) {
    std::vector<std::string> out;
    for (const auto* r : rows) out.push_back(r->symbol.id);
    return out;
}

TEST(ScreenTable, FiltersKeepLoadingAndFailedRows) {
    std::vector<ScreenRow> rows{row_of("A:LOAD", std::nullopt, false), row_of("A:ERR", std::nullopt, true, "bad"),
                                row_of("A:OK", std::nullopt)};
    rows[2].values[ScreenField::Rsi] = 45;
    const std::vector<Filter> rsi_below{{ScreenField::Rsi, ScreenOp::Below, 30}};
    // The loading row and the failed one have no Rsi and are listed all the same, so neither
    // vanishes before its result or its error can be seen. The finished row at 45 is measured
    // against the filter and goes.
    EXPECT_EQ(ids(listed_screen_rows(rows, rsi_below, {})), (std::vector<std::string>{"A:LOAD", "A:ERR"}));
    const std::vector<Filter> script{{ScreenField::Script, ScreenOp::Above, -1e9}};
    // In a finished row a missing value fails the filter, even one as wide as "above -1e9".
    EXPECT_FALSE(row_passes_filters(rows[2], script));
    // Both comparisons are strict: 45 is neither above 45 nor below it.
    const std::pair<Filter, bool> cases[] = {
        {{ScreenField::Rsi, ScreenOp::Above, 45}, false},
        {{ScreenField::Rsi, ScreenOp::Below, 45}, false},
        {{ScreenField::Rsi, ScreenOp::Above, 44}, true},
        {{ScreenField::Rsi, ScreenOp::Below, 46}, true},
    };
    for (const auto& [f, pass] : cases) EXPECT_EQ(row_passes_filters(rows[2], std::span(&f, 1)), pass);
}

// Turning the direction round moves the rows without a number from the end to the start. The NaN
// row and the loading row rank the same, and in both lists they keep the order they were given in.
TEST(ScreenTable, SortsFiniteValuesFirstWhenDescending) {
    std::vector<ScreenRow> rows{row_of("A:UP", 2.5), row_of("A:NAN", std::numeric_limits<double>::quiet_NaN()),
                                row_of("A:DOWN", -1.0), row_of("A:LOAD", std::nullopt, false)};
    EXPECT_EQ(ids(listed_screen_rows(rows, {}, {ScreenField::Change, true})),
              (std::vector<std::string>{"A:UP", "A:DOWN", "A:NAN", "A:LOAD"}));
    EXPECT_EQ(ids(listed_screen_rows(rows, {}, {ScreenField::Change, false})),
              (std::vector<std::string>{"A:NAN", "A:LOAD", "A:DOWN", "A:UP"}));
}

TEST(ScreenTable, FormatsByColumn) {
    ScreenRow r = row_of("A:B", 0.0);
    // The tick sets the decimals of Last: 0.00001 gives five, so 1.23456789 shows as 1.23457.
    r.symbol.tick_size = 0.00001;
    r.values[ScreenField::Last] = 1.23456789;
    r.values[ScreenField::Atr] = 3.21;
    EXPECT_EQ(format_screen_value(r, ScreenField::Last).text, "1.23457");
    EXPECT_EQ(format_screen_value(r, ScreenField::Change).text, "0.00%");
    EXPECT_EQ(format_screen_value(r, ScreenField::Change).tone, ScreenTone::Up);
    EXPECT_EQ(format_screen_value(r, ScreenField::Atr).text, "+3.21%");
    EXPECT_EQ(format_screen_value(r, ScreenField::Atr).tone, ScreenTone::Strong);
    EXPECT_EQ(format_screen_value(r, ScreenField::Rsi).text, "\u2014");
    // The Last column's decimals by the tick, where the fewest digits that
    // show the tick would give none or ten.
    const struct {
        // Decimals stay between two and ten: a tick of 1 still shows two, 0.001 shows three, and a
        // third, which no number of digits shows exactly, stops at ten. Ticks of zero, NaN and
        // 1e-10 come out with two.
        double tick, value;
        const char* text;
    } lasts[] = {
        {1.0, 100.0, "100.00"},      {0.25, 100.0, "100.00"}, {0.0, 100.0, "100.00"},          {1e-10, 1.5, "1.50"},
        {std::nan(""), 7.0, "7.00"}, {0.001, 2.5, "2.500"},   {1.0 / 3.0, 1.0, "1.0000000000"}};
    for (const auto& l : lasts) {
        ScreenRow last = r;
        last.symbol.tick_size = l.tick;
        last.values[ScreenField::Last] = l.value;
        EXPECT_EQ(format_screen_value(last, ScreenField::Last).text, l.text) << l.tick;
    }
    // Shared out between 96 and 130; when they overflow, whole columns fill the room.
    const struct {
        // The numbers work out with 130 taken off the room first. 1402 leaves 1272, or 106 for
        // each of 12 columns; 2000 would give about 156 and is held at 130. 1000 leaves 870, just
        // 72.5 each, so the nine columns that fit at 96 share it. Room for less than one column,
        // or no columns at all, gives 96.
        double available;
        std::size_t columns;
        double width;
    } widths[] = {{2000, 12, 130}, {1402, 12, 106}, {1000, 12, 870.0 / 9}, {226, 12, 96}, {200, 12, 96}, {500, 0, 96}};
    for (const auto& c : widths) EXPECT_DOUBLE_EQ(screen_column_width(c.available, c.columns), c.width) << c.available;
    EXPECT_EQ(shown_screen_columns(ScreenSetup{}).size(), 12u);
}

// Start, route the demo hub's replies, run on the pool, poll: the whole path without a window.
TEST(ScreenRun, DemoScanEndToEnd) {
    // Declared before the hub, so it is destroyed after it and the folder is still there while the
    // hub shuts down.
    orv::test::TempDir dir;
    data::HubHandles hub = data::start_data_hub(dir.path(), true, {});
    ScreenerState s;
    auto requests = screener_start(s, lab_preset_by_name("Crypto majors"));
    ASSERT_TRUE(requests.has_value());
    for (auto& r : *requests) data::send_hub_request(hub.requests, r);
    HubEventsState state;
    std::vector<series::Bar> first_bars;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The wait ends on the exact text, so a scan with failed symbols runs to the deadline and
    // fails the check below instead of passing with gaps.
    while (s.status != "Done." && std::chrono::steady_clock::now() < deadline) {
        HubTargets t{{}, &state, true, 0, std::chrono::steady_clock::now()};
        for (auto& e : data::drain_hub_events(hub.events)) route_hub_event(t, std::move(e));
        auto& replies = state.history_results;
        // The replies are ordered by request id, so walking from the screener's base to the lab's
        // visits just the screener's range and leaves other requesters' replies alone.
        for (auto it = replies.lower_bound(kScreenIdBase); it != replies.end() && it->first < kLabHistoryIdBase;) {
            // The first symbol's bars are copied before the next statement moves the reply away;
            // the checks at the end work from them.
            if (it->first == requests->front().request_id) first_bars = it->second.bars;
            if (auto job = screener_take_reply(s, std::move(it->second), {}, nullptr))
                screener_spawn(s, std::move(*job));
            // erase returns the entry after the one removed, which is how the loop moves on; its
            // header has no step of its own.
            it = replies.erase(it);
        }
        // Finished jobs reach the rows and the status through this call, so without it the loop
        // would wait until its deadline.
        poll_screener_results(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(s.status, "Done.");
    ASSERT_FALSE(first_bars.empty());
    const ScreenRow& row = s.rows[0];
    EXPECT_EQ(row.symbol.id, "BINANCE:BTCUSDT");
    EXPECT_DOUBLE_EQ(row.values.at(ScreenField::Last), first_bars.back().close);
    const auto flags = series::new_day_flags(first_bars.data(), first_bars.size(), core::TimeUnit::Day, "UTC");
    const auto* rsi = series::find_builtin("rsi");
    // The RSI is worked out a second time, straight from the study over the same bars, so the row
    // is checked against a value that didn't pass through the run or the pool.
    auto inst = series::create_study(*rsi, series::default_inputs(rsi->inputs));
    series::rebuild_study(inst, first_bars.data(), first_bars.size(), flags.data(), flags.size(), 1,
                          core::TimeUnit::Day);
    EXPECT_DOUBLE_EQ(row.values.at(ScreenField::Rsi), inst.outputs.values[0].back());
}

}  // namespace
}  // namespace orv::app
