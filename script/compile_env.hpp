// What a compile needs besides the source: the chart symbol as scripts see it
// (the same fields for every language, so a chart's scripts agree on the
// symbol), the Pine libraries of the scripts folder and the key that tells a
// driver check whether any of it changed.
#pragma once

#include <string>
#include <string_view>

#include "core/symbol.hpp"
#include "pine/folder_libraries.hpp"
#include "pine/program.hpp"
#include "script/engine.hpp"

namespace orv::script {

using pine::PineLibraries;

// "crypto", "stock", "fund", "index", "forex", "futures" (commodities too).
std::string_view script_type_text(core::AssetClass kind);
// The symbol as an in-process script receives it.
ScriptSymbol script_symbol_info(const core::Symbol& symbol);

// The symbol as `script_symbol_info` gives it, with no libraries yet.
pine::CompileEnv base_compile_env(const core::Symbol& symbol);
// `base_compile_env` with the folder's libraries.
pine::CompileEnv pine_compile_env(const core::Symbol& symbol, const PineLibraries& libraries);
std::string compile_env_key(const pine::CompileEnv& env);

}  // namespace orv::script
