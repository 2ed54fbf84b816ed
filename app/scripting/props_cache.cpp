// The saved strategy-property overrides and their in-memory copy.
#include "app/scripting/props_cache.hpp"

#include "core/settings.hpp"

namespace orv::app {

base::json::Value load_strategy_props(core::Workspace& workspace, std::string_view script_id) {
    std::string key = "strategy_props:";
    key += script_id;
    auto text = core::get_setting(workspace, key);
    if (!text || !*text) return base::json::Value::object();
    auto value = base::json::parse_value(**text);
    return value ? std::move(*value) : base::json::Value::object();
}

const base::json::Value& cached_strategy_props(StrategyPropsCache& cache, core::Workspace& workspace,
                                               std::string_view script_id) {
    auto it = cache.by_script.find(std::string(script_id));
    if (it == cache.by_script.end())
        it = cache.by_script.emplace(std::string(script_id), load_strategy_props(workspace, script_id)).first;
    return it->second;
}

}  // namespace orv::app
