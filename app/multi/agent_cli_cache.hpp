// Where the agent programs (Claude Code, Codex) are installed, searched for
// once per program and remembered, a failed search included, until the
// install help's "Check again" forgets the program's entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv::app {

struct AgentCliLocation {
    std::string path;
    std::uint8_t flags = 0;  // passed through from the search
    friend bool operator==(const AgentCliLocation&, const AgentCliLocation&) = default;
};

// The search for one program: Codex when true, Claude Code when false.
using AgentCliFinder = std::function<std::optional<AgentCliLocation>(bool codex)>;

struct AgentCliCache {
    // Per program (Claude Code, Codex): absent = not looked up; holding none = not found.
    std::array<std::optional<std::optional<AgentCliLocation>>, 2> entries;
};

std::optional<AgentCliLocation> agent_cli_location(AgentCliCache& cache, bool codex, const AgentCliFinder& find);
void forget_agent_cli(AgentCliCache& cache, bool codex);

}  // namespace orv::app
