// Storing a script's strategy property overrides and running its charts'
// copies again under them.
#pragma once

#include "app/dialogs/strategy_props/strategy_props_state.hpp"
#include "base/json_value.hpp"
#include "core/store_write.hpp"

#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct DialogEnv;
struct NotesState;
struct StrategyPropsCache;

// Where the overrides are kept: the workspace, and the cache the scripts read them from.
struct StrategyPropsStore {
    core::Workspace& workspace;
    NotesState& notes;
    StrategyPropsCache& cache;
};

// The stored text of the overrides: the compact JSON of a non-empty object, else empty.
std::string strategy_props_text(const base::json::Value& json);
// Stores the overrides under "strategy_props:" + id and in the cache; the
// caller then runs the script's copies again.
void store_strategy_props(core::StoreWrite can_write, const StrategyPropsStore& cx, std::string_view script_id,
                          const base::json::Value& json);
// Ok stores the overrides and sets `rerun`: the form's script is to run again under them.
bool strategy_props_body(core::StoreWrite can_write, StrategyPropsForm& f, const StrategyPropsStore& cx, DialogEnv& env,
                         bool& rerun);

}  // namespace orv::app
