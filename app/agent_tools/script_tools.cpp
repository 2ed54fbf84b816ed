/*
 * Answers the agent's calls that list scripts, check one, add one to the chart or report on a
 * strategy. A file argument first goes through resolve_script_arg, which cuts it down to a path
 * relative to the scripts folder, and the tools then look that path up in the folder or among the
 * chart's scripts. Checking and adding share compile_script_file, so both give the same compile
 * errors. The report compiles nothing and reads runs the chart already holds. State lives in the
 * AgentToolContext, which the registered functions hold by reference, so it must outlive the tool
 * table.
 */
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "script/compile_env.hpp"
#include "pine/folder_libraries.hpp"
#include "app/scripting/python_held.hpp"
#include "core/scripts_tree.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/strategy/tester.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "engine/report.hpp"
#include "engine/trade_csv.hpp"
#include "pine/compile.hpp"
#include "script/runner.hpp"

namespace orv::app {

using nlohmann::json;
namespace fs = std::filesystem;

// Takes the first of four keys that holds a string and strips the scripts folder from its front.
// With the folder /data/scripts, "/data/scripts/a/b.pine" gives "a/b.pine", while "a/b.pine" comes
// back as it is. The result may be empty or name no file, so callers have to check it.
std::string resolve_script_arg(const fs::path& scripts, const json& args) {
    std::string text;
    if (args.is_object())
        for (const char* key : {"file", "path", "file_path", "name"})
            if (auto it = args.find(key); it != args.end() && it->is_string()) {
                text = std::string(base::trim(it->get_ref<const std::string&>()));
                break;
            }
    // Backslashes become slashes first, so both path styles split alike. Empty components, such as
    // the one a trailing slash leaves, are dropped so they can't upset the comparison.
    auto parts = [](std::string t) {
        for (char& ch : t)
            if (ch == '\\') ch = '/';
        std::vector<fs::path> out;
        for (const auto& c : fs::path(t))
            if (!c.empty()) out.push_back(c);
        return out;
    };
    const auto folder = parts(scripts.string());
    const auto path = parts(text);
    // Compares whole components, so /data/scripts2/x.pine isn't taken as lying in /data/scripts.
    // The path must be longer than the folder, or nothing would be left to return.
    if (!folder.empty() && path.size() > folder.size() && std::equal(folder.begin(), folder.end(), path.begin())) {
        std::string rest;
        for (auto it = path.begin() + std::ptrdiff_t(folder.size()); it != path.end(); ++it)
            rest += (rest.empty() ? "" : "/") + it->string();
        return rest;
    }
    return text;
}

// The path test comes first and avoids walking the folder for a path outside it. After that the
// file must equal a listed entry exactly, so another spelling of the same path is not found.
bool script_in_folder(const fs::path& folder, const std::string& file) {
    if (file.empty() || !core::script_path_inside(folder, file)) return false;
    const auto tree = core::list_scripts_tree(folder);
    return std::ranges::find(tree.files, file) != tree.files.end();
}

namespace {

// An unknown language gives empty text, which list_scripts passes on as it is.
std::string_view language_name(std::optional<ScriptLang> lang) {
    if (!lang) return "";
    switch (*lang) {
        case ScriptLang::Python: return "Python";
        case ScriptLang::Pine: return "Pine";
        case ScriptLang::Luau: return "Luau";
        case ScriptLang::JavaScript: return "Js";
        case ScriptLang::TypeScript: return "Ts";
    }
    return "";
}

// The common answer for a script that compiled, whichever engine produced the entry. Inputs and
// plots are reduced to their titles.
json declared(std::string_view kind, const series::BuiltinEntry& entry) {
    json inputs = json::array(), plots = json::array();
    for (const auto& i : entry.inputs) inputs.push_back(i.title);
    for (const auto& p : entry.plots) plots.push_back(p.title);
    return {{"inputs", std::move(inputs)},
            {"kind", kind},
            {"ok", true},
            {"plots", std::move(plots)},
            {"title", entry.name}};
}

agent::ToolOutcome list_scripts(AgentToolContext& cx) {
    const auto folder = cx.scripts_folder();
    json scripts = json::array();
    for (const auto& file : core::list_scripts_tree(folder).files) {
        // Compares path texts, which works because the listing and the chart's scripts both use
        // paths relative to the folder.
        const bool on_chart =
            std::ranges::any_of(cx.active.scripts, [&](const ChartScript& s) { return s.path == file; });
        scripts.push_back(
            {{"file", file}, {"language", language_name(core::script_lang_from_path(file))}, {"on_chart", on_chart}});
    }
    return agent::tool_text_result(agent::json_pretty({{"folder", folder.string()}, {"scripts", std::move(scripts)}}));
}

// Compiles a Pine, Luau, JavaScript or TypeScript file as the chart would:
// what it declares, or the compile error.
std::expected<json, std::string> compile_script_file(AgentToolContext& cx, const std::string& file, ScriptLang lang,
                                                     const std::string& text) {
    const auto folder = cx.scripts_folder();
    const auto& symbol = cx.active.chart.symbol;
    // Pine has its own compiler, which also gets the folder's libraries and the chart's symbol.
    // The result therefore depends on the chart and the folder as well as on the text.
    if (lang == ScriptLang::Pine) {
        pine::PineLibraries libraries;
        for (auto& lib : pine::list_pine_libraries(folder))
            libraries.emplace_back(std::move(lib.title), std::move(lib.source));
        auto out = pine::compile_script(text, file, script::pine_compile_env(symbol, libraries));
        if (!out) return std::unexpected(pine::pine_error_fmt(out.error()));
        // Whatever is neither a strategy nor a library is reported as an indicator.
        const auto kind = out->script->decl_kind;
        const std::string_view kind_text = kind == pine::kDeclStrategy  ? "strategy"
                                           : kind == pine::kDeclLibrary ? "library"
                                                                        : "indicator";
        return declared(kind_text, *out->study);
    }
    // The other languages are checked by starting a session in this process and reading what it
    // declared. The session is local and ends on return, apart from any the chart runs.
    auto session = script::inproc_session_start(script::script_engine_maker(int(lang)), text, file,
                                                script::script_symbol_info(symbol));
    if (!session) return std::unexpected(session.error().text());
    return declared("script", *session->study_entry);
}

// The script is added first and its state read afterwards, so the errors past that point describe
// a script that has already been handed to the chart; that is why their texts begin with "Added".
agent::ToolOutcome add_script_to_chart(AgentToolContext& cx, const json& args) {
    const auto folder = cx.scripts_folder();
    const auto file = resolve_script_arg(folder, args);
    // Only what the folder walk lists, and nothing reached through a link.
    if (!script_in_folder(folder, file))
        return agent::tool_error_result("There's no " + file + " in the scripts folder.");
    const auto lang = core::script_lang_from_path(file);
    // The hold is placed before the add, so that the chart already finds the file held when it
    // takes the script.
    if (lang == ScriptLang::Python && cx.script_runs) hold_agent_python_script(*cx.script_runs, file);
    cx.add_chart_script(file);
    const auto& scripts = cx.active.scripts;
    // Looks for the new script at the end of the list. If the last entry has another path this is
    // null, and the state checks below are passed over.
    const ChartScript* added = !scripts.empty() && scripts.back().path == file ? &scripts.back() : nullptr;
    // Being held is stored as an error on the script but is the expected state here, so it gets a
    // normal answer rather than a failure.
    if (added && (added->error == kAgentHeldScriptError || added->error == kHeldScriptError))
        return agent::tool_text_result(
            file +
            " is on the chart, waiting for the user: Python scripts start only when the user "
            "presses Run in the Script Editor.");
    // A script that compiled and then stopped on its own error is on the chart with that error.
    if (const std::string* stopped = added ? script_stopped_error(*added) : nullptr; stopped && !added->compile_error)
        return agent::tool_error_result("Added, but it stops with an error: " + *stopped);
    // A compile error the chart already knows is used directly, without compiling again.
    std::optional<std::string> error = added ? added->compile_error : std::nullopt;
    // The chart compiles off the frame; the answer cannot wait for it, so it
    // compiles the file itself.
    if (!error && added && (added->compiling || added->starting) && lang) {
        // Reads the file under the size limit for scripts and requires valid UTF-8 before the text
        // reaches a compiler.
        auto text = base::read_regular_file(folder / file, core::kScriptFileMaxBytes);
        if (!text || !base::is_valid_utf8(*text)) error = "Couldn't read " + file + " from the scripts folder.";
        else if (auto compiled = compile_script_file(cx, file, *lang, *text); !compiled)
            error = std::move(compiled.error());
    }
    if (error) return agent::tool_error_result("Added, but it doesn't compile: " + *error);
    return agent::tool_text_result(file + " is on the chart.");
}

}  // namespace

// Checks a script without adding it to the chart. The steps go from cheap to costly: the name, the
// path, the read, the language, and only then the compile.
json tool_check_script(AgentToolContext& cx, const std::string& file) {
    if (file.empty())
        return agent::tool_error_result(
            "Say which script: check_script needs \"file\", a path relative to the scripts folder.");
    const auto folder = cx.scripts_folder();
    // Shared by the path test and the read, so both failures give the same answer.
    const std::string cant_read = "Couldn't read " + file + " from the scripts folder.";
    if (!core::script_path_inside(folder, file)) return agent::tool_error_result(cant_read);
    auto text = base::read_regular_file(folder / file, core::kScriptFileMaxBytes);
    if (!text || !base::is_valid_utf8(*text)) return agent::tool_error_result(cant_read);
    const auto lang = core::script_lang_from_path(file);
    // The language comes from the file's name alone, not from its content.
    if (!lang) return agent::tool_error_result("That isn't a script Orvantis runs (.pine, .luau, .js, .ts or .py).");
    // Python returns before the compile step, with a normal answer since nothing has failed.
    if (*lang == ScriptLang::Python)
        return agent::tool_text_result(
            "Python scripts are checked when they run: add it to the chart and call get_chart for errors.");
    auto compiled = compile_script_file(cx, file, *lang, *text);
    if (!compiled) return agent::tool_error_result(file + " doesn't compile. " + compiled.error());
    return agent::tool_text_result(agent::json_pretty(*compiled));
}

// The functions keep a reference to the context, and the scripts folder is asked for on each call,
// so a changed folder takes effect without registering again.
void add_script_tools(AgentToolContext& cx, agent::ToolTable& t) {
    t["list_scripts"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json&) {
        return list_scripts(cx);
    };
    t["add_script_to_chart"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& a) {
        return add_script_to_chart(cx, a);
    };
    t["check_script"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&,
                              const json& a) -> agent::ToolOutcome {
        return tool_check_script(cx, resolve_script_arg(cx.scripts_folder(), a));
    };
}

}  // namespace orv::app

namespace orv::app {

// The strategy report, for the strategy a file names or the one the tester shows.
namespace {

// Counts trades, not lines: the CSV header is added on top.
constexpr std::size_t kLatestTrades = 20;

// Looks for the named file's run, then the selected one, then the first. The pointer leads into
// the context's list of runs, so it holds only until that list changes.
const engine::StrategyRun* find_strategy_result(AgentToolContext& cx, const json& args) {
    const auto& runs = cx.active.strategy_state.runs;
    const auto file = resolve_script_arg(cx.scripts_folder(), args);
    if (!file.empty()) {
        auto script = std::ranges::find_if(cx.active.scripts, [&](const ChartScript& s) { return s.path == file; });
        if (script != cx.active.scripts.end() && script->study_id) {
            auto run =
                std::ranges::find_if(runs, [&](const engine::StrategyRun& r) { return r.id == *script->study_id; });
            // A script with a study but no run gives null here instead of going on to the selected
            // run, so the caller doesn't get another strategy's report under this name.
            return run == runs.end() ? nullptr : &*run;
        }
    }
    if (const auto selected = cx.active.strategy_state.selected_run) {
        auto run = std::ranges::find_if(runs, [&](const engine::StrategyRun& r) { return r.id == *selected; });
        if (run != runs.end()) return &*run;
    }
    return runs.empty() ? nullptr : &runs.front();
}

agent::ToolOutcome strategy_report(AgentToolContext& cx, const json& args) {
    // The run is looked up first; the text of a failed script is only asked for when there is
    // none.
    const auto* run = find_strategy_result(cx, args);
    // A strategy whose script failed has no report: the agent reads the script's words.
    if (!run)
        if (auto failed = failed_strategy_text(cx.active.scripts, resolve_script_arg(cx.scripts_folder(), args)))
            return agent::tool_error_result(*failed);
    if (!run) return agent::tool_error_result("There's no strategy on the chart. Add a strategy script first.");
    const Chart& chart = cx.active.chart;
    const std::string csv = engine::trades_to_csv(run->broker.closed_trades, chart_zone_name(chart));
    // The views point into `csv`, which must stay alive and unchanged until `latest` is built.
    std::vector<std::string_view> lines;
    // Splits at newlines, and a final newline adds no empty line: "a\nb\n" gives two lines.
    // Without a newline, find gives npos, and substr then takes the whole rest.
    for (std::string_view rest = csv; !rest.empty();) {
        const auto nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    std::string latest;
    if (!lines.empty()) latest = std::string(lines.front()) + "\n";
    for (std::size_t i = lines.size() > kLatestTrades + 1 ? lines.size() - kLatestTrades : 1; i < lines.size(); ++i)
        latest += std::string(lines[i]) + "\n";
    // Parses without exceptions: bad text gives a discarded value, which the answer below turns
    // into null, so the rest of the report still goes out.
    json report = json::parse(engine::strategy_report_to_json(run->report), nullptr, false);
    return agent::tool_text_result(agent::json_pretty(
        {{"strategy", run->name},
         {"symbol", chart.symbol.id},
         {"timeframe", core::format_timeframe(chart.tf)},
         {"bars", chart.bars.size()},
         {"units",
          "Money is in the account currency. Fields ending in _pct are already percentages (12.5 means 12.5%); "
          "drawdown and run-up _pct are relative to the initial capital, as in TradingView."},
         {"report", report.is_discarded() ? json() : std::move(report)},
         {"latest_trades_csv", std::move(latest)}}));
}

}  // namespace

// Separate from add_script_tools, so a table has the report only if this is called as well.
void add_report_tools(AgentToolContext& cx, agent::ToolTable& t) {
    t["strategy_report"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& a) {
        return strategy_report(cx, a);
    };
}

}  // namespace orv::app
