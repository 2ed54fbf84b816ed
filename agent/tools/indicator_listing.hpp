// The built-in indicators whose name or id matches the agent's filter.
#pragma once

#include "data/json.hpp"

#include <string_view>

namespace orv::agent {

// The matching entries as an indented JSON array of {"id", "name"}.
std::string list_indicators_text(std::string_view query);

}  // namespace orv::agent
