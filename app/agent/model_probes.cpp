/*
 * Fetches each agent's model list in the background while the composer's menu is in use.
 * model_menu_probes starts a probe and leaves its receiver in AgentPanelState; take_model_probes
 * polls the receivers without blocking and stores what arrived. A flag per agent, models_probed,
 * keeps repeated calls from starting the same probe again.
 */
#include "app/agent/model_probes.hpp"

#include "agent/agent_folders.hpp"
#include "agent/probes.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/panel_parts.hpp"
#include "base/diag.hpp"

namespace orv::app {

namespace {

std::optional<base::Receiver<std::vector<agent::ModelChoice>>>& probe_rx(AgentPanelState& ps, agent::AgentKind agent) {
    return agent == agent::AgentKind::Codex ? ps.codex_models_rx : ps.claude_models_rx;
}

void start_probe(const AgentContext& cx, AgentPanelState& ps, agent::AgentKind agent,
                 const std::filesystem::path& program) {
    // Set before the probe has answered, so the next call with the menu still open returns early.
    ps.models_probed[agent] = true;
    probe_rx(ps, agent) = agent::start_model_probe(agent, program, agent::agent_config_dir(agent).string(),
                                                   cx.scripts_folder(), std::string(base::kVersion));
}

}  // namespace

void model_menu_probes(const AgentContext& cx, agent::AgentKind agent, bool menu_open) {
    auto& ps = cx.panel;
    if (!menu_open) {
        // A Codex probe that found nothing is tried again at the next opening.
        if (agent == agent::AgentKind::Codex) ps.models_probed[agent] = false;
        return;
    }
    if (ps.models_probed[agent]) return;
    // Closing the menu clears the Codex flag, so the list and the receiver are checked too;
    // otherwise reopening would replace the receiver of a probe still running.
    if (agent == agent::AgentKind::Codex && (!cx.agents.book.codex_models.empty() || ps.codex_models_rx)) return;
    const auto& program = agent_cli_location(cx.panel, agent);
    if (program) start_probe(cx, ps, agent, *program);
}

bool take_model_probes(const AgentContext& cx) {
    auto& ps = cx.panel;
    bool waiting = false;
    for (const auto agent : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        auto& rx = probe_rx(ps, agent);
        if (!rx) continue;
        auto models = rx->try_recv();
        if (!models && !rx->disconnected()) {
            waiting = true;
            continue;
        }
        rx.reset();
        // A probe that ended without a list, or with an empty one, leaves the stored list as it
        // was.
        if (!models || models->empty()) continue;
        if (agent == agent::AgentKind::Codex) cx.agents.book.codex_models = std::move(*models);
        else ps.choices.claude_models = std::move(*models);
        cx.agents.book.changed = true;
    }
    return waiting;
}

void forget_model_probe(AgentPanelState& ps, agent::AgentKind agent) {
    ps.models_probed[agent] = false;
    // Dropping the receiver keeps a late answer from being taken; a list already stored stays.
    probe_rx(ps, agent).reset();
}

}  // namespace orv::app
