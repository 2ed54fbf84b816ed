// The guide the agent reads before writing a script in a language other
// than Pine; the system prompt tells it to.
#pragma once

#include "data/json.hpp"

namespace orv::agent {

// The guide as the scripting_guide tool's text result; it takes no arguments.
nlohmann::json scripting_guide_answer(const nlohmann::json& args);

}  // namespace orv::agent
