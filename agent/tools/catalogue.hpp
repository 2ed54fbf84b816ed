// The tools the agents are shown: names, descriptions written for the agent
// and argument schemas that carry types only (limits are in the texts and
// checked by the tools themselves).
#pragma once

#include "data/json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

nlohmann::json make_tool(std::string name, std::string description, nlohmann::json properties,
                         const std::vector<std::string>& required);

// The whole catalogue, built anew on each call.
nlohmann::json tool_catalogue();
// The catalogue as Codex's dynamic tools.
nlohmann::json codex_dynamic_tools(const nlohmann::json& catalogue);
// True for the names of the catalogue (exact bytes).
bool is_catalogue_tool(std::string_view name);

}  // namespace orv::agent
