// Each script's saved strategy-property overrides, read from the workspace
// once and then served from memory, so frames don't query the database. The
// chart scripts compile with them and the tester runs with them.
#pragma once

#include "base/json_value.hpp"

#include <string>
#include <string_view>
#include <unordered_map>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

// The user's saved overrides of a script's strategy properties; an empty
// object when none are saved or the saved text is not one JSON value.
base::json::Value load_strategy_props(core::Workspace& workspace, std::string_view script_id);

struct StrategyPropsCache {
    std::unordered_map<std::string, base::json::Value> by_script;
};

// The overrides of a script (an empty object when none are saved), read on first use.
const base::json::Value& cached_strategy_props(StrategyPropsCache& cache, core::Workspace& workspace,
                                               std::string_view script_id);

}  // namespace orv::app
