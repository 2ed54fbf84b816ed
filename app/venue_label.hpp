// The words of the notice shown when a crypto symbol moved to another
// exchange: the exchange's display name and the symbol's description.
#pragma once

#include "core/symbol.hpp"

#include <string>
#include <utility>

namespace orv::app {

// (venue, description); the venue is the exchange code itself when it has no display name.
std::pair<std::string, std::string> venue_label(const core::Symbol& symbol);

}  // namespace orv::app
