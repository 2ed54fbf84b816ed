// TypeScript to JavaScript by erasing type syntax in place: every erased byte
// becomes a blank (line feeds stay), so every remaining character keeps its
// line and column and engine errors name the lines of the TypeScript text.
// Types are erased, never checked.
#pragma once

#include <string>
#include <string_view>

#include "script/engine.hpp"

namespace orv::script::js {

// The stripped text, or the first diagnostic with the line where it starts.
ScriptResult<std::string> strip_typescript(std::string_view source, std::string_view name);

}  // namespace orv::script::js
