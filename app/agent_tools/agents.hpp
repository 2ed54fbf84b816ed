// The agents inside the application: their chats, running sessions and the
// tools they call, run by one frame step.
#pragma once

#include "agent/agent_state.hpp"
#include "core/store_write.hpp"
#include "core/symbol.hpp"
#include "series/bar.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <expected>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace orv::app {

class App;
struct AgentToolContext;
struct Chart;
struct ChartSlot;
struct WindowFrame;
enum class CompareMode : std::uint8_t;

struct AppAgents {
    agent::AgentState state;
    std::shared_ptr<AgentToolContext> tool_context;  // what the tools of `tools` work on
    agent::ToolTable tools;
    std::uint64_t search_counter = 0;  // the agent's symbol searches, numbered from 2^43 up
};

// The agents of `app`, made on first use.
AppAgents& app_agents(App& app);
// A still picture's text in the agent's message box.
void stage_agent_prompt(App& app, std::string prompt);
// A still picture's file attached to the next message.
void stage_agent_attachment(App& app, std::string path);
// Shutting down: the running agents stop.
void stop_agents(App& app);
// Hands the chats to the agent panel's store writer (defined with the
// window's panels, where the panel's state is made).
void save_agent_chats(App& app, const agent::ChatBook& book);

// The application's side of the agents for one frame.
std::unique_ptr<agent::AgentHost> make_agent_host(App& app, WindowFrame* frame);

// The tools the application answers, by name; they keep `cx` and take the
// right to write from each call (the frame's step that pumps the sessions).
agent::ToolTable app_agent_tools(AgentToolContext& cx);

// What get_chart answers: the active chart, its studies and their latest values.
nlohmann::json get_chart_json(const AgentToolContext& cx);

// A number as JSON, null when it is not finite.
nlohmann::json finite_or_null(double v);
// The refusal of a name or text the agent gave as `what` that is longer than
// a panel's text field takes; nothing when it fits.
std::optional<nlohmann::json> text_over_limit(std::string_view what, std::string_view text);
// A bar as the tools show it: its UTC time and values.
nlohmann::json bar_json(const series::Bar& bar, int decimals);
// "crypto", "stock", "fund", "index", "forex", "futures" or "commodity".
std::string asset_kind_name(core::AssetClass kind);
// The study of the active chart a name means: a script's file, then a title
// with its inputs, then one without, then a title that contains the name.
// A name that more than one study answers to at the first of these that any
// does names none of them: the error then says which (an empty error: no
// study answers), so a call never acts on the first of two RSIs.
std::expected<std::uint64_t, std::string> find_chart_study(const ChartSlot& active, std::string_view name);

// How long a parked call waits for its symbol searches before it answers
// with what was found.
inline constexpr auto kAgentSearchLimit = std::chrono::seconds(30);

// One symbol search of the agent's, sent to the data hub; its number.
std::uint64_t send_agent_search(AgentToolContext& cx, const std::string& query);
struct AgentSearch {
    std::vector<core::Symbol> symbols;
    bool complete = false;
};
// The search's answer once complete, or what came so far when `timed_out`;
// either way it is forgotten. Nothing while it is still running.
std::optional<AgentSearch> take_agent_search(AgentToolContext& cx, std::uint64_t number, bool timed_out);
// The result a symbol text means: the one whose id is the text (ignoring
// case), then the one whose ticker is, then the first.
std::optional<core::Symbol> choose_search_result(std::string_view query, const std::vector<core::Symbol>& found);

// Looks the symbol up and compares it on the active chart in that placement;
// the call waits for the search.
agent::ToolOutcome tool_compare_symbol(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                       std::string query, CompareMode mode);

// The active chart's plot width as last laid out; 900 before it was.
float chart_plot_width(const ChartSlot& active);
// One bar of the chart in ms; a month chart's bars by their mean spacing.
double chart_bar_ms(const Chart& chart);
// What the chart shows, in one sentence for the agent: the bars in view,
// their range, the price scale and whether older history is still to load.
std::string chart_view_text(const Chart& chart, float plot_width);
std::string chart_view_text(const ChartSlot& active);

// "a, b, c": the texts joined by a comma and a blank.
std::string comma_list(const std::vector<std::string>& texts);

// The active chart as the context block of a turn describes it.
agent::ChartContext app_chart_context(App& app);

// The frame step: the agents' sessions pumped, their tool calls answered.
// The calls write what the user's own actions write, with the step's right.
void agent_tools_step(core::StoreWrite can_write, App& app, WindowFrame& frame);

}  // namespace orv::app
