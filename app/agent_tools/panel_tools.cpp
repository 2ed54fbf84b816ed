// The agent's tools that act on the window: a tab of the bottom panel, and a
// picture of the chart grid as the user sees it, taken from a drawn frame.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/bottom_state.hpp"
#include "app/window/window.hpp"

#include <cstdlib>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// How long a call waits for its picture before the poll is told that time is up.
constexpr auto kSnapshotLimit = std::chrono::seconds(5);

// Opens the tab that the text names or closes the panel. A missing tab gives an empty key, which
// closes it just as "close" and "none" do.
ToolOutcome tool_open_panel(AgentToolContext& cx, const json& args) {
    const std::string text = agent::arg_string(args, "tab");
    const std::string k = agent::loose_key(text);
    if (k.empty() || k == "close" || k == "none") {
        cx.arrangement.tab.reset();
        return agent::tool_text_result("The bottom panel is closed.");
    }
    const auto names = variant_names(BottomTab{});
    // The index is cast to a BottomTab, so the labels must stand in the enum's order. A tab
    // matches by its label, by the start of its label or by its full enum name, and the first
    // match in label order wins. The size test covers a name list shorter than the labels.
    for (std::size_t i = 0; i < kBottomTabLabels.size(); ++i) {
        const std::string label = agent::loose_key(kBottomTabLabels[i]);
        if (k == label || label.starts_with(k) || (i < names.size() && k == agent::loose_key(names[i]))) {
            cx.open_bottom_tab(BottomTab(i));
            return agent::tool_text_result(std::string(kBottomTabLabels[i]) + " is open.");
        }
    }
    return agent::tool_error_result(
        "No tab \"" + text +
        "\". Tabs: " + comma_list(std::vector<std::string>(kBottomTabLabels.begin(), kBottomTabLabels.end())) + ".");
}

json snapshot_result(const std::string& png_base64) {
    return {{"content", json::array({{{"type", "image"}, {"data", png_base64}, {"mimeType", "image/png"}},
                                     {{"type", "text"}, {"text", "The charts as the user sees them now."}}})}};
}

// Every call waiting when a picture comes gets that picture, so two calls
// made before it arrives both have it.
ToolOutcome tool_snapshot(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to) {
    // Refused at once, as a wait here could only run into its time limit.
    if (std::getenv("ORVANTIS_HEADLESS") && !std::getenv("ORVANTIS_CLAUDE"))
        return agent::tool_error_result("There's no window to take a picture of.");
    // The count is read before the request, so the picture that follows shows up as a change. A
    // picture already held from an earlier call doesn't count as this one's.
    const std::uint64_t seen = cx.snapshot.agent_pictures;
    cx.request_screenshot(SnapshotTarget::Agent);
    wake_window();
    auto poll = [&cx, seen](core::StoreWrite, bool timed_out) -> std::optional<json> {
        // Tested before the timeout, so a picture that arrives by the last poll is still returned.
        if (cx.snapshot.agent_pictures != seen) return snapshot_result(cx.snapshot.for_agent);
        if (!timed_out) return std::nullopt;
        // Withdraws the request that got no picture, but only if it is still the agent's; a
        // request for another target has to stay.
        if (cx.snapshot.request == SnapshotTarget::Agent) cx.snapshot.request.reset();
        return agent::tool_error_result("Couldn't take a picture of the chart (is the window minimised?).");
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kSnapshotLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

void add_panel_tools(AgentToolContext& cx, agent::ToolTable& t) {
    t["open_panel"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& a) {
        return tool_open_panel(cx, a);
    };
    // The table's entries hold cx by reference, and so does the poll, so cx must outlive both the
    // table and the waiting calls.
    t["snapshot"] = [&cx](core::StoreWrite, agent::AgentState& s, const agent::ReplyAddress& to, const json&) {
        return tool_snapshot(cx, s, to);
    };
}

}  // namespace orv::app
