// The agent's tools over the scripts folder: list, check, and put a script
// on the chart. Every path comes from the agent and stays inside the folder.
#pragma once

#include "agent/agent_state.hpp"

#include <string>

namespace orv::app {

class App;

// The file a tool's arguments name: the first text of "file", "path",
// "file_path" or "name", trimmed, made relative when it starts with the
// scripts folder.
std::string resolve_script_arg(const std::filesystem::path& scripts, const nlohmann::json& args);

// True when `file` is a script the folder walk lists, reached through no link.
bool script_in_folder(const std::filesystem::path& folder, const std::string& file);

// Compiles the script the way the chart would and says what it declares, or
// why it does not compile.
nlohmann::json tool_check_script(App& app, const std::string& file);

void add_script_tools(App& app, agent::ToolTable& table);
void add_symbol_tools(App& app, agent::ToolTable& table);
void add_view_tools(App& app, agent::ToolTable& table);
void add_report_tools(App& app, agent::ToolTable& table);

}  // namespace orv::app
