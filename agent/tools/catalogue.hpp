// The tools the agents are shown: names, descriptions written for the agent
// and argument schemas that carry types only (limits are in the texts and
// checked by the tools themselves).
#pragma once

#include "data/json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// One argument. `shape` is the schema's type; `items` makes it an array of
// that type; an empty description gives the bare shape.
struct ToolArg {
    std::string_view name, shape, description, items = {};
};

// A tool the agent itself answers, from its arguments alone.
using ToolAnswer = nlohmann::json (*)(const nlohmann::json& args);

// One tool: what the agents are shown of it, and who carries it out.
struct ToolRow {
    std::string_view name, description;
    std::vector<std::string> required;
    std::vector<ToolArg> args;
    ToolAnswer answer = nullptr;  // null: the handler the application registered under the name
};

nlohmann::json make_tool(std::string name, std::string description, nlohmann::json properties,
                         const std::vector<std::string>& required);

// The whole catalogue, built anew on each call.
nlohmann::json tool_catalogue();
// The catalogue as Codex's dynamic tools.
nlohmann::json codex_dynamic_tools(const nlohmann::json& catalogue);
// The row of the tool named `name` (exact bytes), or null.
const ToolRow* find_tool(std::string_view name);
// True for the names of the catalogue (exact bytes).
bool is_catalogue_tool(std::string_view name);

}  // namespace orv::agent
