// What every place handling user scripts shares: a script's language from its
// file name, the scripts folder's tree, a free name for a new entry, and the
// symbol information an in-process script receives.
#pragma once

#include "app/chart/mod/chart_script.hpp"
#include "app/scripting/scripts_folder.hpp"
#include "core/symbol.hpp"
#include "script/engine.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

using core::kScriptFileMaxBytes;

// By the name's ending, case counting: .py, .pine, .luau or .lua, .js, .ts.
std::optional<ScriptLang> script_lang_from_path(std::string_view name);

// `walk_scripts_folder`, each list sorted ignoring case (entries that differ
// only in case keep the walk's order).
ScriptsTree list_scripts_tree(const std::filesystem::path& folder);

// The relative path of `name` inside `sub` when nothing is there yet.
std::optional<std::string> free_script_path(const std::filesystem::path& folder, std::string_view sub,
                                            std::string_view name);

// "crypto", "stock", "fund", "index", "forex", "futures" (commodities too).
std::string_view script_type_text(core::AssetClass kind);
script::ScriptSymbol script_symbol_info(const core::Symbol& symbol);

}  // namespace orv::app
