// Each script's saved strategy-property overrides, read from the workspace
// once and then served from memory, so frames don't query the database.
#pragma once

#include "base/json_value.hpp"

#include <string>
#include <string_view>
#include <unordered_map>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct StrategyPropsCache {
    std::unordered_map<std::string, base::json::Value> by_script;
};

// The overrides of a script (an empty object when none are saved), read on first use.
const base::json::Value& cached_strategy_props(StrategyPropsCache& cache, core::Workspace& workspace,
                                               std::string_view script_id);

}  // namespace orv::app
