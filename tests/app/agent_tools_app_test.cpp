// The agents' tools inside the application: calls go through the same
// dispatch an agent's call takes and change the real chart, and one turn of a
// fake agent program drives them end to end.
#include "agent/session_pump.hpp"
#include "agent/tool_result.hpp"
#include "agent/tools/catalogue.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/turns.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/panels.hpp"
#include "app/agent/chat_store.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/script_tools.hpp"
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/app/agent_tool_call.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

using nlohmann::json;

// Each test gets its own harness. `dir` and `app` are references into it, so they must stay
// declared after `harness`, which has to exist before they bind.
struct AgentToolsApp : ::testing::Test {
    testing_util::AppHarness harness;
    test::TempDir& dir = harness.dir;
    std::unique_ptr<App>& app = harness.app;

    // Loads fifty daily bars, 86,400,000 ms apart. Open climbs by one per bar while high, low,
    // close and volume stay fixed, so the open in an answer tells which bar a row came from: 58.00
    // is index 48.
    void SetUp() override {
        std::filesystem::create_directories(dir / "scripts");
        std::vector<series::Bar> bars;
        for (std::int64_t i = 0; i < 50; ++i)
            bars.push_back({1'700'000'000'000LL + i * 86'400'000LL, 10.0 + double(i), 12, 9, 11, 100});
        set_chart_bars(app->active_slot.chart, std::move(bars), true);
    }

    // The answer is the tool's whole JSON result, error flag included. Comparing it with
    // `tool_text_result` or `tool_error_result` therefore checks success or failure as well as the
    // wording.
    json call(const std::string& name, const json& args) { return testing_util::call_agent_tool(*app, name, args); }
    static std::string text_of(const json& result) { return testing_util::tool_answer_text(result); }
    void write_script(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so a tool called next reads the complete text.
        std::ofstream(dir / "scripts" / name) << text;
    }
};

// open_in_editor tells the agent the script is open in the Script Editor:
// the user sees it there, whether the bottom panel was closed or on another tab.
TEST_F(AgentToolsApp, OpenInEditorBringsTheScriptEditorForward) {
    write_script("good.pine", "//@version=5\nindicator(\"Good\")\nplot(close)\n");
    // The three starting states are panel closed, panel open on another tab, and panel already on
    // the editor.
    const std::optional<BottomTab> before[] = {std::nullopt, BottomTab::Screener, BottomTab::Editor};
    for (const auto& tab : before) {
        app->arrangement.tab = tab;
        // A closed panel has no tab to show, so `shown_tab` is left as it was in that round.
        if (tab) app->bottom.shown_tab = *tab;
        EXPECT_EQ(call("open_in_editor", {{"file", "good.pine"}}),
                  agent::tool_text_result("good.pine is open in the Script Editor."));
        EXPECT_EQ(app->arrangement.tab, std::optional(BottomTab::Editor)) << "the bottom panel is open on the editor";
        EXPECT_EQ(app->bottom.shown_tab, BottomTab::Editor);
        // This has to be an assertion that stops the test, because the next line indexes `docs`
        // with the same number.
        ASSERT_LT(app->editor.active_doc, app->editor.docs.size());
        EXPECT_EQ(app->editor.docs[app->editor.active_doc].path, "good.pine");
    }
    // The same file was opened three times, yet there is one document: opening a script again goes
    // back to the one already open.
    EXPECT_EQ(app->editor.docs.size(), 1u);
    // A refusal leaves the panel as it was.
    app->arrangement.tab.reset();
    // The panel is closed just before this call, so a tool that brought the editor forward before
    // looking for the file would be caught by the check below.
    EXPECT_EQ(call("open_in_editor", {{"file", "missing.pine"}}),
              agent::tool_error_result("There's no missing.pine in the scripts folder."));
    EXPECT_FALSE(app->arrangement.tab);
}

// The chart's prices reach the agent at the chart's decimals, never with
// the residue of the arithmetic that made them.
TEST_F(AgentToolsApp, PricesReachTheAgentAtTheTicksDecimals) {
    Chart& chart = app->active_slot.chart;
    // The tick size sets the decimals: 0.01 means two, which both the JSON and the CSV
    // expectations below rest on.
    chart.symbol.tick_size = 0.01;
    // Works on a copy and hands it back through `set_chart_bars`, the same way the fixture loads
    // its bars, rather than editing the chart's own in place.
    std::vector<series::Bar> bars = chart.bars;
    bars.back().close = 64863.270000000004;
    bars.back().high = 64863.3;
    set_chart_bars(chart, std::move(bars), true);
    const std::string view = text_of(call("get_chart", json::object()));
    // Compares the dumped text, not the number. 64863.27 and 64863.270000000004 are neighbouring
    // doubles, so a comparison with any tolerance would let the residue through.
    EXPECT_EQ(json::parse(view)["last_bars"].back()["close"].dump(), "64863.27") << view;
    EXPECT_EQ(view.find("64863.270000000004"), std::string::npos) << view;
    const std::string csv = text_of(call("get_bars", {{"count", 1}}));
    // CSV prices are padded to the tick's decimals, so 64863.3 becomes 64863.30 and 9 becomes
    // 9.00, while the volume stays a bare 100.
    EXPECT_NE(csv.find(",64863.30,9.00,64863.27,100\n"), std::string::npos) << csv;
}

TEST_F(AgentToolsApp, BarsStudiesAndScriptsChangeTheRealChartAndRefusedCallsChangeNothing) {
    // A count of 2 takes the newest two bars, indices 48 and 49, and lists them oldest first.
    EXPECT_EQ(text_of(call("get_bars", {{"count", 2}})),
              "time,open,high,low,close,volume\n2024-01-01T22:13:20Z,58.00,12.00,9.00,11.00,100\n"
              "2024-01-02T22:13:20Z,59.00,12.00,9.00,11.00,100\n");
    // Counts are compared with this starting value, so the test doesn't depend on how many studies
    // the app begins with.
    const auto studies_before = app->active_slot.chart.studies.size();
    EXPECT_EQ(call("add_indicator", {{"id", "nothing like it"}}),
              agent::tool_error_result("There's no built-in called \"nothing like it\". Try list_indicators."));
    EXPECT_EQ(app->active_slot.chart.studies.size(), studies_before);
    EXPECT_EQ(call("add_indicator", {{"id", "RSI"}}),
              agent::tool_text_result("Added Relative Strength Index to the chart."));
    ASSERT_EQ(app->active_slot.chart.studies.size(), studies_before + 1);
    // `get_chart` answers with JSON carried as text inside the tool result, hence the second
    // parse.
    const auto chart = json::parse(text_of(call("get_chart", json::object())));
    EXPECT_EQ(chart["bars_loaded"], 50);
    // Compares the first three letters, since the title may go on after the name.
    EXPECT_EQ(chart["studies"].back()["title"].get<std::string>().substr(0, 3), "RSI");
    // A plot's value at the last bar is text with at least two decimals.
    for (const auto& [title, value] : chart["studies"].back()["latest_values"].items()) {
        ASSERT_TRUE(value.is_string()) << title << " " << value.dump();
        const auto text = value.get<std::string>();
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        // Digits after the point are the length minus the point's position minus one: "54.25"
        // gives 5 - 2 - 1 = 2.
        EXPECT_GE(text.size() - text.find('.') - 1, 2u) << text;
    }
    // Without this check an empty `latest_values` would skip the loop above and pass unnoticed.
    EXPECT_FALSE(chart["studies"].back()["latest_values"].empty());
    EXPECT_EQ(call("set_timeframe", {{"timeframe", "4x"}}),
              agent::tool_error_result("\"4x\" isn't a timeframe. Try 1m, 15m, 1h, 4h, 1D or 1W."));

    write_script(
        "good.pine",
        "//@version=5\nindicator(\"Good\")\nlen = input.int(14, \"Length\")\nplot(ta.sma(close, len), \"Avg\")\n");
    write_script("bad.pine", "//@version=5\nindicator(\"B\")\nplot(close +)\n");
    write_script("notes.txt", "hi");
    write_script("run.py", "print(1)\n");
    // The rows cover how the file is named (spaces around it, a non-string `file` with `name`
    // beside it, an absolute path under `path`) and the order of the checks: missing.txt is
    // answered as unreadable, not as the wrong kind, so reading comes before the look at the
    // extension.
    struct Case {
        json args;
        // A null result means the row expects the same answer as the first one, which saves
        // repeating the long text for each other way to name good.pine.
        json result;
    } checks[] = {
        {{{"file", " good.pine "}},
         agent::tool_text_result(
             "{\n  \"inputs\": [\n    \"Length\"\n  ],\n  \"kind\": \"indicator\",\n  \"ok\": true,\n  \"plots\": [\n"
             "    \"Avg\"\n  ],\n  \"title\": \"Good\"\n}")},
        {{{"file", 3}, {"name", "good.pine"}}, json()},
        {{{"path", (dir / "scripts" / "good.pine").string()}}, json()},
        {json::object(), agent::tool_error_result(
                             "Say which script: check_script needs \"file\", a path relative to the scripts folder.")},
        {{{"file", "../log"}}, agent::tool_error_result("Couldn't read ../log from the scripts folder.")},
        {{{"file", "notes.txt"}},
         agent::tool_error_result("That isn't a script Orvantis runs (.pine, .luau, .js, .ts or .py).")},
        {{{"file", "missing.txt"}}, agent::tool_error_result("Couldn't read missing.txt from the scripts folder.")},
        {{{"file", "run.py"}},
         agent::tool_text_result(
             "Python scripts are checked when they run: add it to the chart and call get_chart for errors.")},
    };
    for (const auto& c : checks) {
        const auto got = call("check_script", c.args);
        EXPECT_EQ(got, c.result.is_null() ? checks[0].result : c.result) << c.args.dump();
    }
    const auto bad = call("check_script", {{"file", "bad.pine"}});
    EXPECT_TRUE(text_of(bad).starts_with("bad.pine doesn't compile. Line 3")) << bad.dump();

    // A link out of the folder is refused like a climb out of it.
    std::ofstream(dir / "outside.pine") << "//@version=5\nindicator(\"O\")\nplot(close)\n";
    // The link's target exists and is a well-formed script, so the refusals below come from where
    // it lies, not from what it holds.
    std::filesystem::create_symlink(dir / "outside.pine", dir / "scripts" / "link.pine");
    const auto scripts_before = app->active_slot.scripts.size();
    EXPECT_EQ(call("check_script", {{"file", "link.pine"}}),
              agent::tool_error_result("Couldn't read link.pine from the scripts folder."));
    EXPECT_EQ(call("add_script_to_chart", {{"file", "link.pine"}}),
              agent::tool_error_result("There's no link.pine in the scripts folder."));
    EXPECT_EQ(call("add_script_to_chart", {{"file", "../outside.pine"}}),
              agent::tool_error_result("There's no ../outside.pine in the scripts folder."));
    // One count after both refused adds shows that neither left an entry behind, not even one
    // carrying an error.
    EXPECT_EQ(app->active_slot.scripts.size(), scripts_before);

    EXPECT_EQ(call("add_script_to_chart", {{"file", "good.pine"}}),
              agent::tool_text_result("good.pine is on the chart."));
    EXPECT_EQ(app->active_slot.scripts.back().path, "good.pine");
    // Python the agent adds waits for the user's Run, and the answer says so.
    EXPECT_EQ(call("add_script_to_chart", {{"file", "run.py"}}),
              agent::tool_text_result(
                  "run.py is on the chart, waiting for the user: Python scripts start only when the user presses "
                  "Run in the Script Editor."));
    ASSERT_EQ(app->active_slot.scripts.back().path, "run.py");
    // The waiting notice is kept in the script's `error` field, though nothing has failed.
    EXPECT_EQ(app->active_slot.scripts.back().error,
              "Written by the agent. Press Run in the Script Editor to start it.");
    // An empty `worker` shows that adding the file did not start it.
    EXPECT_FALSE(app->active_slot.scripts.back().worker);
    EXPECT_EQ(call("remove_from_chart", {{"name", "no such study"}}),
              agent::tool_error_result("Nothing called \"no such study\" is on the chart."));
}

// A name that two studies answer to names neither: the call acts on no study
// rather than on the first, and says which there are.
TEST_F(AgentToolsApp, ANameTwoStudiesAnswerToNamesNeither) {
    auto& chart = app->active_slot.chart;
    call("add_indicator", {{"id", "rsi"}});
    call("add_indicator", {{"id", "rsi"}});
    // The two studies are identical until this line. A length of 21 on the second gives them
    // different full titles while both still answer to "RSI".
    chart.studies.back().instance.inputs.values["length"] = std::int64_t(21);
    // Builds the list in chart order, older study first, as the refusal is expected to name them.
    const std::string both =
        study_title(chart.studies[chart.studies.size() - 2], true) + ", " + study_title(chart.studies.back(), true);
    EXPECT_EQ(call("indicator", {{"action", "hide"}, {"name", "RSI"}}),
              agent::tool_error_result("More than one study on the chart is called \"RSI\" (" + both +
                                       "): name one as get_chart lists it."));
    EXPECT_TRUE(chart.studies.back().visible);
    EXPECT_TRUE(chart.studies[chart.studies.size() - 2].visible);
    // Here it is enough that some answer came; the visibility checks below show which study the
    // full title reached.
    EXPECT_EQ(call("indicator", {{"action", "hide"}, {"name", study_title(chart.studies.back(), true)}}).is_object(),
              true);
    EXPECT_FALSE(chart.studies.back().visible) << "its full title names the one";
    EXPECT_TRUE(chart.studies[chart.studies.size() - 2].visible);
}

TEST_F(AgentToolsApp, ReplayStepsTheRealChartAndStudiesShowAndHide) {
    // A const reference: the test reads the chart through it, and the changes come from the tool
    // calls.
    const auto& chart = app->active_slot.chart;
    EXPECT_EQ(text_of(call("replay", {{"action", "status"}})), "{\n  \"replaying\": false\n}");
    EXPECT_EQ(call("replay", {{"action", "step"}}), agent::tool_error_result("Start a replay first."));
    EXPECT_EQ(call("replay", {{"action", "start"}}),
              agent::tool_error_result("start needs \"time\": the last bar to show before stepping."));
    // Starting at the newest bar would leave nothing to step to, so it is refused.
    EXPECT_EQ(call("replay", {{"action", "start"}, {"time", chart.bars.back().time}}),
              agent::tool_error_result("That's the latest bar; start earlier."));
    // One millisecond past bar 10 falls between two bars. Bars up to that moment stay, indices 0
    // to 10, so 11 are shown and 39 of the 50 are left.
    const auto started = json::parse(text_of(call("replay", {{"action", "start"}, {"time", chart.bars[10].time + 1}})));
    EXPECT_EQ(started["bars_left"], 39);
    EXPECT_EQ(chart.bars.size(), 11u);
    const auto stepped = json::parse(text_of(call("replay", {{"action", "step"}, {"bars", 3}})));
    EXPECT_EQ(stepped["stepped"], 3);
    // Three steps on from 11 bars make 14.
    EXPECT_EQ(chart.bars.size(), 14u);
    // The speed is picked out of a longer phrase, and the answer gives it back in its short form.
    EXPECT_EQ(json::parse(text_of(call("replay", {{"action", "play"}, {"speed", "0.3s per bar"}})))["speed"], "0.3s");
    EXPECT_EQ(call("replay", {{"action", "stop"}}), agent::tool_text_result("Replay over; the chart is live again."));
    // Stopping brings back all fifty bars, including those the replay had not reached.
    EXPECT_EQ(chart.bars.size(), 50u);

    call("add_indicator", {{"id", "rsi"}});
    EXPECT_EQ(call("indicator", {{"action", "hide"}, {"name", "RSI"}}), agent::tool_text_result("RSI hidden."));
    EXPECT_FALSE(chart.studies.back().visible);
    // The upper-case action is accepted, since the answer complains about the name and not about
    // the action.
    EXPECT_EQ(call("indicator", {{"action", "SHOW"}, {"name", "nothing"}}),
              agent::tool_error_result("Nothing called \"nothing\" is on the chart. get_chart lists what is."));
    EXPECT_EQ(json::parse(text_of(call("indicator", {{"action", "get"}, {"name", "rsi"}})))["plots"][0], "RSI");
    // Kept to show further down that `set` changes the study in place and does not replace it with
    // a new one.
    const auto id = chart.studies.back().id;
    // Looks the value up afresh on each call, so it sees what the latest `set` stored. `at` throws
    // if the study has no such input.
    auto input_of = [&](const char* key) {
        return app->active_slot.chart.studies.back().instance.inputs.values.at(key);
    };
    EXPECT_EQ(call("indicator", {{"action", "set"}, {"name", "rsi"}, {"inputs", 3}}),
              agent::tool_error_result("set needs \"inputs\": an object of input id or title → value."));
    // Inputs are found by title without regard to case, and values are converted to the input's
    // kind: "21" becomes the integer 21, and "ema" becomes the listed option "EMA" of the input
    // whose id is `ma`.
    const auto set =
        call("indicator", {{"action", "set"},
                           {"name", "rsi"},
                           {"inputs", {{"rsi length", "21"}, {"Type", "ema"}, {"nothing", 1}, {"source", 5}}}});
    EXPECT_TRUE(text_of(set).starts_with("Now RSI")) << set.dump();
    // The unknown input is reported while the others still take effect. `source` isn't among the
    // skipped, because its value was taken at this stage.
    EXPECT_TRUE(text_of(set).ends_with(". Skipped: no input \"nothing\".")) << set.dump();
    EXPECT_EQ(chart.studies.back().id, id);
    EXPECT_EQ(input_of("length"), series::InputValue(std::int64_t(21)));
    EXPECT_EQ(input_of("ma"), series::InputValue(std::string("EMA")));
    // The study keeps only sources it knows: the number's text is taken, then refused there.
    EXPECT_EQ(input_of("source"), series::InputValue(std::string("close")));
    // One bad value doesn't hold back the rest: "wavy" is not an option and is reported, while 2.6
    // is rounded to 3 and stored. Here `length` is found by its id, not its title.
    const auto wavy =
        call("indicator", {{"action", "set"}, {"name", "rsi"}, {"inputs", {{"Type", "wavy"}, {"length", 2.6}}}});
    EXPECT_TRUE(text_of(wavy).ends_with(". Skipped: Type: can't use \"wavy\".")) << wavy.dump();
    EXPECT_EQ(input_of("length"), series::InputValue(std::int64_t(3)));
}

// The fault this guards: a streaming turn saves at most every few seconds,
// and closing the window dropped what had come since the last save.
TEST_F(AgentToolsApp, ClosingTheWindowDuringATurnKeepsTheLatestChatChanges) {
    // Staging may not succeed at first, so it is tried again until it reports success; the test
    // stops here if it never does.
    ASSERT_TRUE(test::wait_until([&] { return stage_agent_sample_chat(agent_context(*app)); }));
    auto& state = app_agents(*app).state;
    auto host = make_agent_host(*app, nullptr);
    agent::agent_session_pump(store_write_for_tests(), state, *host);  // the first save of the busy chat
    // The chat must still be busy, because the spacing between saves that this test relies on
    // applies to a streaming turn.
    ASSERT_TRUE(state.book.chats.back().busy);
    state.book.chats.back().items.push_back(agent::item::Assistant{"streamed just before closing"});
    // The item was pushed straight into the book, so the change has to be flagged by hand for a
    // save to be due.
    state.book.changed = true;
    agent::agent_session_pump(store_write_for_tests(), state, *host);  // too soon for the next save
    // The second pump left the new item in memory, so its text can reach the file read below
    // through the exit path.
    app->on_exit();
    EXPECT_NE(test::read_all(chat_store_file(app->workspace.dir)).find("streamed just before closing"),
              std::string::npos);
}

// The fault this guards: the chart compiles off the frame, so a script that
// does not compile was answered as on the chart.
TEST_F(AgentToolsApp, AScriptThatDoesNotCompileIsAddedWithItsError) {
    struct Case {
        std::string file, text;
    };
    // One syntax error for each of three languages, so each compiler has to report its failure in
    // the answer itself.
    const Case cases[] = {
        {"bad.pine", "//@version=5\nindicator(\"B\")\nplot(close +)\n"},
        {"bad.luau", "indicator(\"B\")\nlocal x = = 1\n"},
        {"bad.js", "indicator(\"B\");\nlet = ;\n"},
    };
    for (const auto& c : cases) {
        write_script(c.file, c.text);
        const json answer = call("add_script_to_chart", {{"file", c.file}});
        // `value` falls back to false when the key is absent, so an answer given as a success
        // fails the comparison instead of throwing.
        EXPECT_EQ(answer.value("isError", false), true) << c.file << " " << answer.dump();
        EXPECT_TRUE(text_of(answer).starts_with("Added, but it doesn't compile: ")) << c.file << " " << answer.dump();
        // Longer than the bare prefix means that some compiler message follows it.
        EXPECT_GT(text_of(answer).size(), std::string("Added, but it doesn't compile: ").size()) << c.file;
        ASSERT_FALSE(app->active_slot.scripts.empty());
        EXPECT_EQ(app->active_slot.scripts.back().path, c.file);  // it stays on the chart
    }
    // A script whose error kept it off the chart is listed by its file.
    ChartScript gone;
    // This entry is built by hand, with an error and no study of its own, to stand for a script
    // that never reached the chart.
    gone.language = ScriptLang::Pine;
    gone.path = "gone.pine";
    gone.error = "Line 1: oops";
    app->active_slot.scripts.push_back(std::move(gone));
    const auto chart = json::parse(text_of(call("get_chart", json::object())));
    // The array is compared whole: the hand-made entry is expected alone, without the three
    // scripts added above.
    EXPECT_EQ(chart["scripts_not_on_chart_because_of_errors"],
              json::array({{{"error", "Line 1: oops"}, {"script_file", "gone.pine"}}}));
}

TEST_F(AgentToolsApp, EveryToolOfTheCatalogueHasAHandler) {
    const auto& tools = app_agents(*app).tools;
    // The check runs one way: a catalogue entry without a handler fails, while a handler missing
    // from the catalogue would not be noticed here.
    for (const auto& entry : agent::tool_catalogue()) {
        const std::string name = entry["name"];
        if (name == "scripting_guide") continue;  // the dispatcher answers it itself
        EXPECT_TRUE(tools.contains(name)) << name;
    }
}

TEST_F(AgentToolsApp, SymbolSearchesWaitForTheHubAndAnswerWithWhatWasFoundAtTheLimit) {
    auto& state = app_agents(*app).state;
    EXPECT_EQ(call("search_symbols", {{"query", "  "}}), agent::tool_error_result("Give a symbol or search text."));
    // A blank query is refused on the spot and leaves no wait behind, so the two searches below
    // are the first entries in `pending`.
    EXPECT_TRUE(state.pending.empty());
    auto host = make_agent_host(*app, nullptr);
    // Goes to the dispatcher directly, because an empty optional is the point here: the answer
    // comes later, through an entry in `pending`.
    EXPECT_EQ(agent::agent_tool_dispatch(store_write_for_tests(), state, *host, {1, "k", 1}, "search_symbols",
                                         {{"query", "btc"}}),
              std::nullopt);
    EXPECT_EQ(agent::agent_tool_dispatch(store_write_for_tests(), state, *host, {1, "k", 2}, "search_symbols",
                                         {{"query", "eth"}}),
              std::nullopt);
    ASSERT_EQ(state.pending.size(), 2u);
    // `std::get` throws if the entry is another kind of wait, so these lines also check that a
    // search waits on data.
    auto& first = std::get<agent::DataWait>(state.pending[0].kind);
    auto& second = std::get<agent::DataWait>(state.pending[1].kind);
    // The flag tells the wait whether its time limit has been reached. With false and no results
    // yet, it goes on waiting.
    EXPECT_EQ(first.poll(store_write_for_tests(), false), std::nullopt);
    // Results are filed under the base id plus the search's number, so +1 belongs to the first
    // search and +2 to the second.
    app->hub_state.agent_search_results[kAgentSearchIdBase + 1] =
        std::vector<core::Symbol>(40, core::Symbol{"X:BTC", "Bitcoin", core::AssetClass::Crypto});
    const auto answer = first.poll(store_write_for_tests(), false);
    ASSERT_TRUE(answer);
    const auto rows = json::parse(text_of(*answer));
    // Forty symbols were found but the answer stops at 25 rows.
    EXPECT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].dump(), R"({"description":"Bitcoin","id":"X:BTC","kind":"crypto"})");
    // A search the hub has not finished answers at its limit with what it found.
    app->hub_state.agent_search_partial[kAgentSearchIdBase + 2] = {
        core::Symbol{"X:ETH", "Ether", core::AssetClass::Crypto}};
    // Partial results alone don't end the wait; the same data is answered once the flag below says
    // the limit has come.
    EXPECT_EQ(second.poll(store_write_for_tests(), false), std::nullopt);
    const auto late = second.poll(store_write_for_tests(), true);
    ASSERT_TRUE(late);
    EXPECT_EQ(json::parse(text_of(*late)).size(), 1u);
}

TEST_F(AgentToolsApp, AFakeAgentsTurnReadsBarsAddsAStudyAndPutsItsCheckedScriptOnTheChart) {
    // Hides the fixture's `call` on purpose of a different result: this one returns shell text for
    // the fake program to run later and touches nothing in the app yet.
    auto call = [&](int id, const std::string& name, const std::string& args) {
        return testing_util::fake_agent_tool_call(dir.path(), id, name, args);
    };
    std::string calls = call(1, "get_bars", "{\"count\":1}");
    calls += call(2, "add_indicator", "{\"id\":\"rsi\"}");
    // The agent writes its script between two calls, so this line must come before `check_script`.
    // C++ turns each `\\n` into `\n`, which the shell's `printf` turns into a line break.
    calls += "printf '//@version=5\\nindicator(\"Agent\")\\nplot(close)\\n' > agent.pine\n";
    calls += call(3, "check_script", "{\"file\":\"agent.pine\"}");
    calls += call(4, "add_script_to_chart", "{\"file\":\"agent.pine\"}");
    calls += call(5, "chart_view", "{\"action\":\"zoom\",\"bars\":10}");
    calls += call(6, "custom_index", "{\"action\":\"delete\",\"name\":\"majors\"}");
    const auto studies_before = app->active_slot.chart.studies.size();
    // The index the last call deletes has to exist before the turn. It is asked for as "majors"
    // and stored as "Majors", so the match ignores case.
    engine::indices::IndexDef majors;
    majors.ticker = "MAJORS";
    majors.name = "Majors";
    majors.members = {core::Symbol{"X:BTC", "Bitcoin", core::AssetClass::Crypto}};
    app->custom_indices.defs = {majors};
    // Gives the pane a width by hand, as the zoom works from it: 400 across 10 bars makes the
    // spacing of 40 checked below.
    app->active_slot.ui.main_pane_rect = {0.0f, 0.0f, 400.0f, 300.0f};
    const auto answers = testing_util::run_fake_agent_turn(*app, dir.path(), calls, 7, "Show me");
    // Six tool calls give six answers, in the order they were made. The `printf` line is plain
    // shell and gets none, and the checks below index up to 5.
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], agent::tool_text_result(
                              "time,open,high,low,close,volume\n2024-01-02T22:13:20Z,59.00,12.00,9.00,11.00,100\n"));
    EXPECT_EQ(answers[1], agent::tool_text_result("Added Relative Strength Index to the chart."));
    EXPECT_NE(answers[2]["content"][0]["text"].get<std::string>().find("\"title\": \"Agent\""), std::string::npos)
        << answers[2].dump();
    // A successful answer leaves the `isError` key out altogether, so its absence is what is
    // tested.
    EXPECT_FALSE(answers[2].contains("isError"));
    EXPECT_EQ(answers[3], agent::tool_text_result("agent.pine is on the chart."));
    // Two more studies: the built-in RSI and the one drawn by the agent's script, which also
    // counts as a study on the chart.
    EXPECT_EQ(app->active_slot.chart.studies.size(), studies_before + 2);
    EXPECT_EQ(app->active_slot.scripts.back().path, "agent.pine");
    EXPECT_TRUE(answers[4]["content"][0]["text"].get<std::string>().ends_with("50 bars loaded in all."))
        << answers[4].dump();
    EXPECT_FLOAT_EQ(app->active_slot.chart.bar_spacing, 40.0f);
    EXPECT_EQ(answers[5], agent::tool_text_result("Deleted Majors."));
    EXPECT_TRUE(app->custom_indices.defs.empty());
    // Drops the sessions the turn left behind while the app and its temporary folder still exist,
    // ahead of the fixture's own teardown.
    app_agents(*app).state.sessions.clear();
}

}  // namespace
}  // namespace orv::app
