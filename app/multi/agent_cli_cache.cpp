#include "app/multi/agent_cli_cache.hpp"

namespace orv::app {

std::optional<AgentCliLocation> agent_cli_location(AgentCliCache& cache, bool codex, const AgentCliFinder& find) {
    auto& entry = cache.entries[codex ? 1 : 0];
    if (!entry) entry = find ? find(codex) : std::nullopt;
    return *entry;
}

void forget_agent_cli(AgentCliCache& cache, bool codex) { cache.entries[codex ? 1 : 0].reset(); }

}  // namespace orv::app
