// Small readers of members of Codex's messages; none fails, a missing or
// ill-typed member gives a neutral value.
#pragma once

#include "agent/events.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// A token-usage object: input is the uncached part of the input.
Usage codex_usage(const nlohmann::json& value);

// The "primary" then "secondary" windows of a "rateLimits" object, named
// "w" and their length in minutes.
std::vector<Window> codex_rate_limits(const nlohmann::json& value);

// The "text" of each part that has a text one, joined by line feeds;
// empty for anything but an array.
std::string join_text_parts(const nlohmann::json& parts);

// A command as the user reads it: a shell started with -c or -lc around a
// quoted script shows as the script.
std::string shell_command_display(std::string_view command);
// The same for a command given as its words (the older approval request):
// a shell's script alone, else the words joined by spaces, a word with
// spaces or quotes in single quotes.
std::string argv_command_display(const nlohmann::json& words);

}  // namespace orv::agent
