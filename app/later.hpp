// Operations of features that join the application later: construction steps
// that keep their place in the order and leave their member at its default,
// and chart and layout operations the shell's controls already call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::app {

class App;
struct LayoutState;
struct MenuBody;

void load_custom_indices(App& app);
void load_market_overview(App& app);
void start_python_notice_watch(App& app);
// Chart and layout operations behind the top bar's controls.
void stop_replay(App& app);
// Staged still content: the agent's composer and replay from a bar.
void stage_agent_prompt(App& app, std::string prompt);
void start_replay_at(App& app, std::size_t bar);
void layout_replay_start_ui(App& app, MenuBody& menu);
// Shutting down: the running agents stop.
void stop_agents(App& app);

// The second half of construction: the still-picture staging among others.
void continue_construction(App& app, const char* still);

}  // namespace orv::app
