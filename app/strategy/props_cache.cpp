// The in-memory copy of the saved strategy-property overrides.
#include "app/strategy/props_cache.hpp"

#include "app/strategy/tester.hpp"

namespace orv::app {

// The reference points into the map's entry and survives later inserts, since unordered_map does
// not move its elements. Overrides saved later stay unseen while the entry remains.
const base::json::Value& cached_strategy_props(StrategyPropsCache& cache, core::Workspace& workspace,
                                               std::string_view script_id) {
    auto it = cache.by_script.find(std::string(script_id));
    if (it == cache.by_script.end())
        it = cache.by_script.emplace(std::string(script_id), load_strategy_props(workspace, script_id)).first;
    return it->second;
}

}  // namespace orv::app
