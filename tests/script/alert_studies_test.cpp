// Plot and script alerts without a window: the study made from the alert's
// stored study, stepped over its own series, and the script's alert calls
// turned into firings once each.
#include "script/alert_studies.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace orv::script {
namespace {

using engine::Alert;
using engine::AlertCall;
using engine::AlertFreq;
using engine::ScriptCalls;
namespace condition = engine::condition;

// Checks which of a script's alert calls become firings, first with hand-written call lists given
// to script_call_firings, then with whole alert passes over stored studies and a series built
// here. The AlertRuntime carries what was seen from one evaluation to the next, so the order of
// calls matters: an alert's first evaluation only primes, and later ones are compared with it. In
// the fixture tests the bars live in rt.series under the alert's key, and whoever changes them
// must also raise the series' revision.
constexpr std::int64_t kHour = 3'600'000;

// The bar's time is its index in hours, counted in milliseconds, so bar 2 sits at 7,200,000. Open
// equals close, with high and low one away on either side.
series::Bar bar_at(std::int64_t i, double close) {
    return series::Bar{i * kHour, close, close + 1, close - 1, close, 10.0};
}

// The study spec is left unset, which is enough for script_call_firings. Tests that need a study
// set one themselves, and replace the fixed id 7 where an alert is stored or several share a
// runtime.
Alert script_alert(std::optional<std::string> title, AlertFreq freq) {
    Alert a;
    a.id = 7;
    a.symbol = "DEMO:X";
    a.tf = "1h";
    a.freq = freq;
    a.condition = condition::Script{1, "S", std::move(title)};
    return a;
}

TEST(ScriptCallFirings, SeenPairsTitlesAndTheFormingBar) {
    struct Case {
        std::string_view what;
        std::optional<std::string> title;
        AlertFreq freq;
        // Each call reads message, time, title. The times are small plain numbers, set against the
        // newest bar's time that ScriptCalls carries beside the list.
        std::vector<AlertCall> first, second;
        std::vector<std::string> fired;  // by the second evaluation
    };
    // In the first case "a" at 1 is taken in by the priming evaluation, so the second one, given
    // "a" and "b", fires only "b". In the last case the newest bar is 5: the call at 4 is on a
    // closed bar and fires, the one at 5 is still forming and waits.
    const std::vector<Case> cases = {
        {"the first evaluation only primes",
         std::nullopt,
         AlertFreq::OncePerBar,
         {{"a", 1, ""}},
         {{"a", 1, ""}, {"b", 2, ""}},
         {"b"}},
        {"the same time and message count once",
         std::nullopt,
         AlertFreq::OncePerBar,
         {},
         {{"a", 3, ""}, {"a", 3, ""}},
         {"a"}},
        {"a new message on the same bar fires",
         std::nullopt,
         AlertFreq::EveryTime,
         {{"a", 3, ""}},
         {{"a", 3, ""}, {"b", 3, ""}},
         {"b"}},
        {"a titled condition takes only its title",
         std::string("Breakout"),
         AlertFreq::OncePerBar,
         {},
         {{"x", 3, "Breakout"}, {"y", 3, ""}, {"z", 3, "Other"}},
         {"x"}},
        {"an untitled condition takes only untitled calls",
         std::nullopt,
         AlertFreq::OncePerBar,
         {},
         {{"x", 3, "Breakout"}, {"y", 3, ""}},
         {"y"}},
        {"once per bar close waits for a newer bar",
         std::nullopt,
         AlertFreq::OncePerBarClose,
         {},
         {{"old", 4, ""}, {"forming", 5, ""}},
         {"old"}},
    };
    // A fresh runtime for each case, because every alert made here has id 7 and the calls seen in
    // one case must not count in the next.
    for (const Case& c : cases) {
        engine::AlertRuntime rt;
        const Alert a = script_alert(c.title, c.freq);
        // Made when bar 1 was the newest: the calls since are no history.
        (void)engine::script_call_firings(rt, a, ScriptCalls{c.first, 1});
        EXPECT_EQ(engine::script_call_firings(rt, a, ScriptCalls{c.second, 5}), c.fired) << c.what;
    }
    // The forming bar's call fires once a newer bar exists.
    engine::AlertRuntime rt;
    // The three evaluations that follow share one runtime, the first of them being the priming one
    // with no calls at all.
    const Alert a = script_alert(std::nullopt, AlertFreq::OncePerBarClose);
    (void)engine::script_call_firings(rt, a, ScriptCalls{{}, 5});
    // Holding the call back must not mark it as seen, or the next evaluation, where bar 6 makes
    // bar 5 a closed one, would have nothing to fire.
    EXPECT_TRUE(engine::script_call_firings(rt, a, ScriptCalls{{{"m", 5, ""}}, 5}).empty());
    EXPECT_EQ(engine::script_call_firings(rt, a, ScriptCalls{{{"m", 5, ""}}, 6}), std::vector<std::string>{"m"});
}

// The calls a study gives again once it is computed anew (its history sent
// again, the chart's study handing the alert over to one of its own, which
// may have other bars behind it) are history: a call made on a bar older
// than the newest bar of the evaluation before never fires, and a call on
// that bar or a later one fires as ever, unless it was seen.
TEST(ScriptCallFirings, CallsOnBarsOlderThanTheLastEvaluationsAreHistory) {
    struct Case {
        std::string_view what;
        AlertFreq freq;
        std::int64_t before;  // the newest bar of the evaluation before
        ScriptCalls now;
        std::vector<std::string> fired;
    };
    // With 5 as the newest bar before, the calls at 2 and 3 stay silent though their words were
    // never seen, while the one at 5 fires. In the last case the history now ends at 3, so both
    // calls lie before 5 and nothing fires.
    const std::vector<Case> cases = {
        {"a recomputed history with other words",
         AlertFreq::OncePerBar,
         5,
         {{{"bar 0 of 40", 2, ""}, {"bar 1 of 40", 3, ""}, {"bar 3 of 40", 5, ""}}, 5},
         {"bar 3 of 40"}},
        {"the bar that was forming and the ones after",
         AlertFreq::EveryTime,
         5,
         {{{"old", 4, ""}, {"closing", 5, ""}, {"new", 6, ""}}, 6},
         {"closing", "new"}},
        {"a bar close the evaluation before saw forming",
         AlertFreq::OncePerBarClose,
         5,
         {{{"old", 4, ""}, {"closed", 5, ""}, {"forming", 6, ""}}, 6},
         {"closed"}},
        {"a history that went back", AlertFreq::OncePerBar, 5, {{{"a", 2, ""}, {"b", 3, ""}}, 3}, {}},
    };
    // The first evaluation sets the boundary through c.before. Without it the second would itself
    // be the priming one and fire nothing.
    for (const Case& c : cases) {
        engine::AlertRuntime rt;
        const Alert a = script_alert(std::nullopt, c.freq);
        (void)engine::script_call_firings(rt, a, ScriptCalls{{{"seen", 1, ""}}, c.before});
        EXPECT_EQ(engine::script_call_firings(rt, a, c.now), c.fired) << c.what;
    }
}

// Members are built in the order they are declared and destroyed in reverse, so the directory has
// to stay first: the workspace is loaded from it and must not outlive it.
struct AlertStudies : ::testing::Test {
    ::orv::test::TempDir dir;
    core::Workspace ws = *core::load_workspace(dir.path());
    engine::AlertRuntime rt;
    // With background off the study is made and stepped inside the call itself, so a single pass
    // shows its result. The thread test turns it on.
    script::AlertStudyEnv env{.libraries = {}, .background = false, .wake = {}};

    // The scripts folder is one level below the temporary directory, which leaves room for a file
    // that exists but lies outside the folder.
    void SetUp() override {
        rt.scripts_dir = dir.path() / "scripts";
        std::filesystem::create_directories(rt.scripts_dir);
    }
    // Parent folders are made first, so a path such as .hidden/x.pine works. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before a study
    // reads it.
    void write(const std::string& rel, std::string_view text) {
        std::filesystem::create_directories((rt.scripts_dir / rel).parent_path());
        std::ofstream(rt.scripts_dir / rel) << text;
    }
    // Returns a reference into rt.series, which ends when that map is cleared. Bars are appended
    // to whatever the key already holds, so a second call for the same key would repeat the times
    // from 0.
    engine::AlertSeries& series_for(const Alert& a, std::size_t bars) {
        engine::AlertSeries& s = rt.series[engine::alert_series_key(a)];
        s.key = engine::alert_series_key(a);
        s.symbol.id = a.symbol;
        s.timeframe = core::Timeframe{1, core::TimeUnit::Hour};
        // Closes run from 100 to 106 and start over, so bar 8 closes at 101.
        for (std::size_t i = 0; i < bars; ++i) s.bars.push_back(bar_at(std::int64_t(i), 100.0 + double(i % 7)));
        s.revision = 1;
        s.generation = 1;
        return s;
    }
    // The index comes from the current size, so the times go on without a gap. The higher revision
    // marks the series as changed.
    void add_bar(engine::AlertSeries& s, double close) {
        s.bars.push_back(bar_at(std::int64_t(s.bars.size()), close));
        ++s.revision;
    }
    // One whole alert pass, with both lookups bound to this fixture's runtime and env. Their
    // results are made on demand for the alerts the pass asks about.
    std::vector<engine::Fired> pass(std::int64_t now) {
        auto values = [&](const engine::AlertEntry& e) { return script::alert_plot_values(rt, e.alert, env); };
        auto calls = [&](const Alert& a) { return script::alert_script_calls(rt, a, env); };
        return engine::alert_pass(
            store_write_for_tests(), rt, ws, now, values, [](const Alert&) { return 1.0; }, calls);
    }
};

TEST_F(AlertStudies, APineScriptCallingAlertFiresOncePerNewBar) {
    write("calls.pine", "//@version=6\nindicator(\"Calls\")\nalert(\"bar \" + str.tostring(bar_index))\nplot(close)\n");
    Alert a = script_alert(std::nullopt, AlertFreq::OncePerBar);
    a.id = 0;
    a.study_spec = engine::StudySpec{"pine:calls.pine", base::json::Value()};
    // Besides its answer, this call puts the alert into rt.alerts, and the lines below work with
    // that stored copy.
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, ws, a));
    // Fifty bars have the indexes 0 to 49, so the next one added makes the call "bar 50".
    engine::AlertSeries& s = series_for(rt.alerts[0].alert, 50);

    EXPECT_TRUE(pass(1'000).empty()) << "the calls already made only prime";
    EXPECT_TRUE(pass(2'000).empty()) << "nothing changed";
    add_bar(s, 120.0);
    auto fired = pass(3'000);
    // The bar that closed made its call while forming; the new bar makes one now.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].message, "bar 50");
    // The forming bar gets another close and the series a new revision, so the study steps again,
    // but the call comes out with the same time and message and counts as seen.
    s.bars.back().close = 121.0;
    ++s.revision;
    EXPECT_TRUE(pass(4'000).empty()) << "an update of the same bar repeats its call";
    add_bar(s, 119.0);
    fired = pass(5'000);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].message, "bar 51");
    // Two firings in five passes: neither priming nor a repeated call adds to the count.
    EXPECT_EQ(rt.alerts[0].alert.fired, 2u);
    EXPECT_TRUE(script::alert_study_error(rt, rt.alerts[0].alert.id).empty());
}

TEST_F(AlertStudies, TheWindowMakesAndStepsAScriptOnAThreadOfItsOwn) {
    write("calls.pine", "//@version=6\nindicator(\"Calls\")\nalert(\"bar \" + str.tostring(bar_index))\nplot(close)\n");
    env.background = true;
    Alert a = script_alert(std::nullopt, AlertFreq::OncePerBar);
    a.id = 0;
    a.study_spec = engine::StudySpec{"pine:calls.pine", base::json::Value()};
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, ws, a));
    const std::int64_t id = rt.alerts[0].alert.id;
    engine::AlertSeries& s = series_for(rt.alerts[0].alert, 50);
    // Passes until the study is in place and nothing is under way, or a minute went by.
    std::vector<engine::Fired> fired;
    // Firings are gathered on the way, because the pass that brings one can be any of them. Every
    // round passes first and looks at the session afterwards.
    auto settle = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            for (auto& f : pass(1'000)) fired.push_back(std::move(f));
            const auto it = rt.script_sessions.find(id);
            // After add_bar the earlier study is still there, so its presence alone proves nothing
            // about the new bar. The revision it has seen does.
            if (it != rt.script_sessions.end() && it->second.study && !it->second.pending &&
                it->second.revision_seen == s.revision)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    ASSERT_TRUE(settle()) << "the study was never made";
    (void)pass(1'500);
    EXPECT_TRUE(fired.empty()) << "the first calls only prime";
    add_bar(s, 120.0);
    ASSERT_TRUE(settle()) << "the study never took the new bar";
    // settle can return right after the pass that took the bar in, so one more pass collects a
    // firing that is still due. The size check then also shows that it came only once.
    for (auto& f : pass(2'000)) fired.push_back(std::move(f));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].message, "bar 50");
}

TEST_F(AlertStudies, StudiesThatCannotBeMadeSayWhyOnceAndNeverFire) {
    write("lib.pine", "//@version=6\nlibrary(\"L\")\nexport f() => 1\n");
    write("broken.pine", "//@version=6\nindicator(\"B\")\nplot(nosuchthing)\n");
    write(".hidden/x.pine", "//@version=6\nindicator(\"H\")\nplot(close)\n");
    // A folder with a script's ending gets through the checks on the name and fails only at
    // reading.
    std::filesystem::create_directories(rt.scripts_dir / "folder.pine");
    std::ofstream(dir.path() / "outside.pine") << "//@version=6\nindicator(\"O\")\nplot(close)\n";
    // The link's own path looks like any script in the folder. Only following it shows that the
    // file lies outside.
    std::filesystem::create_symlink(dir.path() / "outside.pine", rt.scripts_dir / "linked.pine");
    struct Case {
        std::string id;
        std::string starts;
    };
    // The rows go from the id's prefix and ending to the path, then to reading the file, and last
    // to what the text declares or fails to compile. Only the start of each message is compared,
    // since the rest may carry the system's or the compiler's words.
    const Case cases[] = {
        {"py:watch.py", "Python scripts' alerts need Orvantis open."},
        // No language's prefix, or one its path's ending does not give: the
        // chart's reading, not a study of some other language.
        {"python:watch.py", "python:watch.py isn't a script"},
        {"pine:x.luau", "pine:x.luau isn't a script"},
        {"notes.txt", "notes.txt isn't a script"},
        {"pine:strategies/../x.pine", "strategies/../x.pine isn't in the scripts folder"},
        {"pine:.hidden/x.pine", ".hidden/x.pine isn't in the scripts folder"},
        {"pine:/etc/x.pine", "/etc/x.pine isn't in the scripts folder"},
        {"pine:linked.pine", "linked.pine isn't in the scripts folder"},
        {"pine:sub\\x.pine", "sub\\x.pine isn't in the scripts folder"},
        {"pine:sub//x.pine", "sub//x.pine isn't in the scripts folder"},
        {"pine:missing.pine", "Couldn't read missing.pine: "},
        {"pine:folder.pine", "Couldn't read folder.pine: "},
        {"pine:lib.pine", "lib.pine is a library."},
        {"pine:broken.pine", "Line 3: "},
    };
    std::int64_t id = 100;
    for (const Case& c : cases) {
        Alert a = script_alert(std::nullopt, AlertFreq::OncePerBar);
        // A new id for each case keeps one case's study and error from being taken for another's.
        a.id = ++id;
        a.study_spec = engine::StudySpec{c.id, base::json::Value()};
        series_for(a, 5);
        // No value at all, as opposed to an empty list of calls: there is no study that could be
        // asked.
        EXPECT_FALSE(script::alert_script_calls(rt, a, env)) << c.id;
        EXPECT_TRUE(script::alert_study_error(rt, a.id).starts_with(c.starts))
            << c.id << ": " << script::alert_study_error(rt, a.id);
        // series_for appends to a series it finds, so clearing keeps each case at its five bars.
        rt.series.clear();
    }
    // Stored with no study at all: no study is guessed for it, and it says so.
    Alert bare = script_alert(std::nullopt, AlertFreq::OncePerBar);
    bare.id = ++id;
    bare.study_spec.reset();
    series_for(bare, 5);
    EXPECT_FALSE(script::alert_script_calls(rt, bare, env));
    EXPECT_EQ(script::alert_study_error(rt, bare.id), script::kAlertStudyMissing);
    rt.series.clear();
}

TEST_F(AlertStudies, APlotAlertStepsItsBuiltInStudyAsBarsArrive) {
    Alert a;
    a.id = 3;
    a.symbol = "DEMO:X";
    a.tf = "1h";
    a.condition =
        condition::Plot{9, "SMA", 0, "SMA MA", engine::AlertOp::GreaterThan, 1000.0};  // as the dialog titles it
    // The stored inputs take the shape {"values": {"length": {"Int": 3}}}, with the number wrapped
    // in the name of its type.
    base::json::Value three = base::json::Value::object();
    three.set("Int", std::int64_t(3));
    base::json::Value values = base::json::Value::object();
    values.set("length", three);
    base::json::Value inputs = base::json::Value::object();
    inputs.set("values", values);
    a.study_spec = engine::StudySpec{"sma", inputs};
    engine::AlertSeries& s = series_for(a, 40);
    // The first round makes the study over 40 bars and the later ones follow the added bars. After
    // three additions the last closes are 90, 91 and 92, so the average must be 91.
    for (int i = 0; i < 5; ++i) {
        const auto pair = script::alert_plot_values(rt, a, env);
        ASSERT_TRUE(pair);
        const std::size_t n = s.bars.size();
        const double expected = (s.bars[n - 1].close + s.bars[n - 2].close + s.bars[n - 3].close) / 3.0;
        EXPECT_NEAR(pair->a, expected, 1e-9) << "length 3 from the stored inputs, after " << i << " new bars";
        // The second value of the pair is the condition's fixed level, handed through unchanged.
        EXPECT_EQ(pair->b, 1000.0);
        add_bar(s, 90.0 + i);
    }
    // Changed inputs make a new study.
    a.study_spec->inputs = base::json::Value();
    const auto pair = script::alert_plot_values(rt, a, env);
    ASSERT_TRUE(pair);
    const std::size_t n = s.bars.size();
    // With no inputs stored, the catalog's default length applies. It is read from there, so the
    // check holds whatever that default is, as long as the 45 bars cover it.
    const std::int64_t length =
        series::study_input_int(series::default_inputs(series::find_builtin("sma")->inputs), "length");
    double sum = 0;
    for (std::int64_t k = 1; k <= length; ++k) sum += s.bars[n - std::size_t(k)].close;
    EXPECT_NEAR(pair->a, sum / double(length), 1e-9);
}

}  // namespace
}  // namespace orv::script
