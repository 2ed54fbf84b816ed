// Storing a script's strategy property overrides and running its charts'
// copies again under them.
#pragma once

#include "base/json_value.hpp"

#include <string>
#include <string_view>

namespace orv::app {

class App;

// The stored text of the overrides: the compact JSON of a non-empty object, else empty.
std::string strategy_props_text(const base::json::Value& json);
// Stores the overrides under "strategy_props:" + id and reloads every
// non-Python script with that id on every chart of the layout.
void apply_strategy_props(App& app, std::string_view script_id, const base::json::Value& json);

}  // namespace orv::app
