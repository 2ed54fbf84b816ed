// Asking the agent programs which models they offer, for the composer's
// model menu: one probe per agent at a time, started while the menu is open
// and read by the panel without waiting.
#pragma once

#include "agent/programs.hpp"

namespace orv::app {

struct AgentContext;
struct AgentPanelState;

// Starts the probes the open (or closed) model menu of `agent` calls for:
// Claude Code's once until its folder changes, Codex's while it has no list,
// again at each opening after a probe that found none.
void model_menu_probes(const AgentContext& cx, agent::AgentKind agent, bool menu_open);

// Takes the lists the probes found into the store; true while one is still
// awaited (the panel looks again shortly).
bool take_model_probes(const AgentContext& cx);

// Forgets that Claude Code's models were asked for (another folder).
void forget_model_probe(AgentPanelState& ps, agent::AgentKind agent);

}  // namespace orv::app
