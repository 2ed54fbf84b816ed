// The dispatcher reads the tool's row: the agent's own answer where the row
// has one, else the handler the application registered under the name.
#include "agent/tools/dispatch.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/catalogue.hpp"

namespace orv::agent {

using nlohmann::json;

ToolOutcome agent_tool_dispatch(core::StoreWrite can_write, AgentState& state, AgentHost& host, const ReplyAddress& to,
                                const std::string& name, const json& args) {
    // Only an object is looked into; anything else reads as no arguments.
    static const json kNoArgs = json::object();
    const json& a = args.is_object() ? args : kNoArgs;
    if (name == "_say") return tool_text_result(arg_string(a, "text"));
    const ToolRow* tool = find_tool(name);
    if (!tool) return tool_error_result("Orvantis has no tool called " + name + ".");
    if (tool->answer) return tool->answer(a);
    const auto& table = host.tools();
    auto it = table.find(name);
    if (it == table.end()) return tool_error_result("Orvantis can't do " + name + " in this version yet.");
    return it->second(can_write, state, to, a);
}

}  // namespace orv::agent
