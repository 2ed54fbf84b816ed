// Every text a script hands out is cut where it enters to what can be shown
// or sent, whatever its length, and the window copies only what a pane keeps.
// The class: log lines (log.* in Pine, log and print in the script kit),
// alert and alertcondition messages, strategy order ids and comments (entry,
// exit, close, close-all), the script's own error words, plot titles; in the
// study every host runs (the chart, the screener, the lab, the alerts in the
// window and the background process), in the chart's Pine logs pane and the
// legend's error, and in the alert calls that become the alert log's rows,
// notifications and deliveries. Each script hands out a text of 1.3 MB (or of
// 40,000 four-byte characters) on every bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/chart/mod/studies.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/workspace.hpp"
#include "engine/strategy_study.hpp"
#include "pine/run.hpp"
#include "tests/support/temp_dir.hpp"
#include "script/alert_studies.hpp"
#include "script/engine.hpp"
#include "script/study.hpp"
#include "series/display_text.hpp"
#include "tests/app/script_chart.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using script::alert_script_calls;
using script::alert_study_error;
using script::AlertStudyEnv;

constexpr std::size_t kTextBars = 150;
// A kept text's most: the shown code points at four bytes, the ellipsis, and
// the words a line or an error puts before it ("[time] level: ", "Line n: ").
constexpr std::size_t kMostKept = 4 * series::kDisplayTextChars + series::kDisplayTextEllipsis.size() + 64;

const std::string kPineBig =
    "var big = str.repeat(\"abcdefghij\", 100000) + str.repeat(\"abcdefghij\", 30000)\n"
    "var wide = str.repeat(\"\U0001F600\", 40000)\n";
const std::string kLuauBig =
    "local big = string.rep('abcdefghij', 130000)\nlocal wide = string.rep('\U0001F600', 40000)\n";
const std::string kJsBig = "const big = 'abcdefghij'.repeat(130000)\nconst wide = '\U0001F600'.repeat(40000)\n";

struct TextCase {
    const char* what;
    const char* file;
    std::string source;
    bool fails = false;  // the text is the script's error
};

std::vector<TextCase> text_cases() {
    const std::string pine_i = "//@version=6\nindicator(\"Texts\")\n" + kPineBig;
    const std::string pine_s = "//@version=6\nstrategy(\"Texts\")\n" + kPineBig;
    const std::string luau_i = "indicator('Texts')\n" + kLuauBig;
    const std::string luau_s = "strategy('Texts')\n" + kLuauBig;
    const std::string js_i = "indicator('Texts')\n" + kJsBig;
    const std::string js_s = "strategy('Texts')\n" + kJsBig;
    auto luau_bar = [](const std::string& head, const std::string& body) {
        return head + "function on_bar(bar)\n" + body + "  plot(bar.close)\nend\n";
    };
    auto js_bar = [](const std::string& head, const std::string& body) {
        return head + "function onBar(bar) {\n" + body + "  plot(bar.close)\n}\n";
    };
    return {
        {"log.info of one text", "a.pine", pine_i + "log.info(big)\nplot(close)\n"},
        {"log.warning of a format", "b.pine", pine_i + "log.warning(\"{0} and {1}\", wide, bar_index)\nplot(close)\n"},
        {"log.error of wide characters", "c.pine", pine_i + "log.error(wide)\nplot(close)\n"},
        {"alert", "d.pine", pine_i + "alert(big)\nplot(close)\n"},
        {"alertcondition", "e.pine",
         pine_i + "alertcondition(true, \"" + std::string(20000, 't') + "\", \"" + std::string(20000, 'm') +
             " {{close}}\")\nplot(close)\n"},
        {"runtime.error", "f.pine", pine_i + "if bar_index == 5\n    runtime.error(big)\nplot(close)\n", true},
        {"entry and close comments", "g.pine",
         pine_s + "if bar_index % 2 == 0\n    strategy.entry(\"L\", strategy.long, comment = big)\n"
                  "else\n    strategy.close(\"L\", comment = wide)\nplot(close)\n"},
        {"order ids that never fill", "h.pine",
         pine_s + "strategy.entry(str.tostring(bar_index) + big, strategy.long, limit = 1)\nplot(close)\n"},
        {"exit and close-all comments", "i.pine",
         pine_s + "if bar_index % 3 == 0\n    strategy.entry(\"L\", strategy.long)\n"
                  "strategy.exit(\"X\" + big, \"L\", profit = 1, loss = 1, comment_profit = big, comment_loss = wide)\n"
                  "if bar_index % 3 == 2\n    strategy.close_all(comment = big)\nplot(close)\n"},
        {"Luau print and log", "j.luau", luau_bar(luau_i, "  print(big)\n  log(wide, big)\n")},
        {"Luau alert", "k.luau", luau_bar(luau_i, "  alert(big)\n")},
        {"Luau error", "l.luau", luau_bar(luau_i, "  if bar.index == 70 then error(big) end\n"), true},
        {"Luau comments and ids", "m.luau",
         luau_bar(luau_s,
                  "  strategy.entry(tostring(bar.index) .. big, strategy.long, {limit = 1, comment = wide})\n"
                  "  strategy.close_all({comment = big})\n")},
        {"Luau plot title", "n.luau", luau_i + "function on_bar(bar)\n  plot(bar.close, big)\nend\n"},
        {"JavaScript log", "o.js", js_bar(js_i, "  log(big)\n  log(wide, bar.index)\n")},
        {"JavaScript alert", "p.js", js_bar(js_i, "  alert(wide)\n")},
        {"JavaScript thrown error", "q.js", js_bar(js_i, "  if (bar.index === 70) throw new Error(big)\n"), true},
        {"JavaScript comments and ids", "r.js",
         js_bar(js_s,
                "  strategy.entry(bar.index + big, strategy.long, {limit: 1, comment: wide})\n"
                "  strategy.exit('X', '', {stop: 1, comment: big})\n")},
    };
}

// A chart of bars whose prices repeat every seven.
test::ScriptChart text_chart() {
    std::vector<series::Bar> bars;
    for (std::size_t i = 0; i < kTextBars; ++i) {
        const double c = 100 + double(i % 7);
        bars.push_back({std::int64_t(1'700'000'000'000LL + std::int64_t(i) * 3'600'000), c, c + 1, c - 1, c, 1000});
    }
    return test::ScriptChart(core::Symbol{"TEST:TEXT", "text", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"},
                             std::move(bars));
}

// Every text the study's state keeps, with where it is kept.
std::vector<std::pair<std::string, std::string_view>> kept_texts(const series::Study* state) {
    std::vector<std::pair<std::string, std::string_view>> out;
    auto broker = [&](const engine::Broker& b) {
        for (const auto& o : b.pending)
            for (const std::string* t : {&o.id, &o.from_entry, &o.comment, &o.comment_profit, &o.comment_loss,
                                         &o.comment_trailing, &o.oca_name})
                out.emplace_back("an order", *t);
        for (const auto& e : b.entries) {
            out.emplace_back("an entry's id", e.entry_id);
            out.emplace_back("an entry's comment", e.entry_comment);
        }
        for (const auto& t : b.closed_trades)
            for (const std::string* s : {&t.entry_id, &t.exit_id, &t.entry_comment, &t.exit_comment})
                out.emplace_back("a trade", *s);
        for (const auto& f : b.fills) {
            out.emplace_back("a fill's id", f.id);
            out.emplace_back("a fill's comment", f.comment);
        }
    };
    if (const auto* rt = dynamic_cast<const pine::PineRuntime*>(state)) {
        for (const auto& l : rt->ctx.logs) out.emplace_back("a log line", l);
        for (const auto& a : rt->ctx.alerts) {
            out.emplace_back("an alert's message", a.message);
            out.emplace_back("an alert's title", a.title);
        }
        if (rt->error) out.emplace_back("the error", rt->error->message);
    } else if (const auto* box = dynamic_cast<const script::InprocStudyBox*>(state)) {
        const script::HostState& s = box->study.state;
        for (const auto& l : s.log_lines) out.emplace_back("a log line", l);
        for (const auto& a : s.alerts) out.emplace_back("an alert's message", a.message);
        for (const auto& p : s.plots) out.emplace_back("a plot title", p.title);
        if (box->study.error) out.emplace_back("the error", box->study.error->message);
    }
    if (const auto* with_broker = dynamic_cast<const engine::StrategyStudy*>(state))
        if (const engine::Broker* b = with_broker->strategy_broker()) broker(*b);
    return out;
}

TEST(ScriptTexts, EveryTextAScriptHandsOutIsCutWhereItEnters) {
    // Bars of the in-process engines long enough that no loaded machine ends one.
    const script::test::MinuteBudgets budgets;
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(c.what);
        auto f = text_chart();
        std::ofstream(f.dir.path() / c.file) << c.source;
        const auto pos = start_chart_script(f.st, f.chart, f.scripts, c.file);
        ASSERT_TRUE(pos);
        const ChartScript& script = f.scripts[*pos];
        // Cut where they enter, texts of 1.3 MB a bar keep nothing near the budget.
        if (c.fails) {
            ASSERT_TRUE(script.error);
            EXPECT_LE(script.error->size(), kMostKept) << "the legend's error";
            EXPECT_TRUE(script.error->ends_with(series::kDisplayTextEllipsis)) << "cut, and shown to be";
        } else {
            EXPECT_FALSE(script.error) << *script.error;
        }
        EXPECT_LE(script.log.size(), series::kScriptLogBytes) << "the logs pane keeps its tail only";
        ASSERT_TRUE(script.study_id);
        const StudyEntry* study = find_study(f.chart, *script.study_id);
        ASSERT_NE(study, nullptr);
        std::size_t texts = 0;
        for (const series::Study* state : {study->instance.state.get(), study->instance.forming_state.get()}) {
            if (!state) continue;
            for (const auto& [where, text] : kept_texts(state)) {
                ++texts;
                EXPECT_LE(text.size(), kMostKept) << where;
            }
        }
        EXPECT_GT(texts, 0u) << "the script handed out its texts";
        if (c.fails) continue;

        // The alerts' calls, which become the alert log's rows, notifications
        // and deliveries, come from the same study and are as cut.
        orv::test::TempDir dir;
        core::Workspace ws = *core::load_workspace(dir.path());
        engine::AlertRuntime rt;
        rt.scripts_dir = f.dir.path();
        engine::Alert a;
        a.symbol = f.chart.symbol.id;
        a.tf = "1h";
        a.condition = engine::condition::Script{1, "Texts", std::nullopt};
        const std::string_view file = c.file;
        a.study_spec =
            engine::StudySpec{std::string(file.substr(file.rfind('.') + 1)) + ":" + c.file, base::json::Value()};
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, ws, a));
        engine::AlertSeries& s = rt.series[engine::alert_series_key(rt.alerts[0].alert)];
        s.key = engine::alert_series_key(rt.alerts[0].alert);
        s.symbol = f.chart.symbol;
        s.timeframe = core::Timeframe{1, core::TimeUnit::Hour};
        s.bars = f.chart.bars;
        s.revision = s.generation = 1;
        const AlertStudyEnv env{.libraries = {}, .background = false, .wake = {}};
        const auto calls = alert_script_calls(rt, rt.alerts[0].alert, env);
        EXPECT_EQ(alert_study_error(rt, rt.alerts[0].alert.id), "");
        ASSERT_TRUE(calls);
        // The rows that call alert or alertcondition make calls to hold to the cut.
        if (std::string_view(c.what).find("alert") != std::string_view::npos) {
            EXPECT_FALSE(calls->calls.empty()) << "the script's alert calls";
        }
        for (const auto& call : calls->calls) {
            EXPECT_LE(call.message.size(), kMostKept) << "an alert call's message";
            EXPECT_LE(call.title.size(), kMostKept) << "an alert call's title";
        }
    }
}

// The pane's tail is the one a line-by-line copy would keep, from a code
// point's start, however the lines fall.
TEST(ScriptTexts, TheLogsPaneKeepsTheSameTailWhateverTheLines) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"none", {}},
        {"one short line", {"a"}},
        {"lines within the tail", {"first", "second", "third"}},
        {"one line longer than the tail", {std::string(20000, 'x')}},
        {"many lines past the tail", std::vector<std::string>(500, std::string(100, 'y'))},
        {"a cut inside a character", {"\u00e9" + std::string(7998, 'z')}},
        {"wide characters", std::vector<std::string>(10, std::string(2000, 'q') + "\U0001F600")},
    };
    for (const Case& c : cases) {
        std::string whole;
        for (const auto& l : c.lines) whole += l + "\n";
        std::string appended;
        for (const auto& l : c.lines) append_script_log(appended, l + "\n");
        const std::string kept = series::script_log_text(c.lines);
        EXPECT_EQ(kept, series::script_log_tail(whole)) << c.what;
        EXPECT_EQ(appended, kept) << c.what;
        EXPECT_LE(kept.size(), series::kScriptLogBytes) << c.what;
        EXPECT_TRUE(kept.empty() || (static_cast<unsigned char>(kept[0]) & 0xC0) != 0x80) << c.what;
    }
}

}  // namespace
}  // namespace orv::app
