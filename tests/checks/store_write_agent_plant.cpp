// The agent's tools and the frame's step that runs them, compiled by
// tests/store_write.cmake as it stands (the control, which must compile) and
// with each plant below (each must not). The tools' context and table live
// with the agents in the App, so they keep no right to write: code that
// reaches them (a panel holding the App while it draws) can neither call a
// function of the context that writes, nor take a right the context kept, nor
// make one, nor run a tool, nor pump the sessions whose calls run tools.
#include "agent/session_pump.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/app.hpp"

namespace orv::app {

void planted_panel_draw(App& app);
void planted_agent_step(core::StoreWrite can_write, App& app);

namespace {
const nlohmann::json kNewList = {{"action", "create"}, {"name", "Planted"}};
}  // namespace

// While it draws, a panel that holds the App reads the agents' state only.
void planted_panel_draw(App& app) {
    AppAgents& agents = app_agents(app);
    [[maybe_unused]] AgentToolContext& cx = *agents.tool_context;
#if defined(ORV_PLANT_AGENT_CONTEXT_WRITES)
    (void)cx.create_watchlist("Planted");  // the context's own write
#elif defined(ORV_PLANT_AGENT_KEEPS_RIGHT)
    const core::StoreWrite kept = cx.can_write;  // a right the context kept
    (void)kept;
#elif defined(ORV_PLANT_AGENT_MAKES_RIGHT)
    (void)cx.create_watchlist(core::StoreWrite{}, "Planted");  // a right made up
#elif defined(ORV_PLANT_AGENT_CALLS_TOOL)
    (void)agents.tools.at("watchlist")(agents.state, {1, "k", 1}, kNewList);  // a tool run from the table
#elif defined(ORV_PLANT_AGENT_PUMPS)
    auto host = make_agent_host(app, nullptr);
    agent::agent_session_pump(agents.state, *host);  // the sessions pumped, their tool calls answered
#else
    (void)cx.watchlists.lists.size();
#endif
}

// The frame's step, handed the right, runs the same calls.
void planted_agent_step(core::StoreWrite can_write, App& app) {
    AppAgents& agents = app_agents(app);
    (void)agents.tool_context->create_watchlist(can_write, "Planted");
    (void)agents.tools.at("watchlist")(can_write, agents.state, {1, "k", 1}, kNewList);
    auto host = make_agent_host(app, nullptr);
    agent::agent_session_pump(can_write, agents.state, *host);
}

}  // namespace orv::app
