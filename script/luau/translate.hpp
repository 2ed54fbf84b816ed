// Luau source to Lua 5.1 source. The Lua 5.1 virtual machine runs Luau
// scripts; this layer turns Luau's syntax additions into plain Lua 5.1:
// type annotations and type declarations are dropped, compound assignment
// (`+=` and the rest) is expanded, `continue` becomes a break out of an inner
// repeat block, if-expressions become immediately called functions, string
// interpolation becomes concatenation with `tostring`, `//` becomes a floor,
// generalised iteration (`for k, v in t do`) goes through an iterator helper,
// the length operator sees through frozen tables, Luau's number and string
// escapes become Lua 5.1's, and each ta call is given its place.
//
// Every token of the output stands on the line of the source token it came
// from, so the engine's line numbers are the script's.
#pragma once

#include <string>
#include <string_view>

#include "script/engine.hpp"

namespace orv::script::luau {

// Names of the helpers the output calls; the session installs them.
inline constexpr std::string_view kIterHelper = "__orv_iter";
inline constexpr std::string_view kToStringHelper = "__orv_tostring";
inline constexpr std::string_view kIdivHelper = "__orv_idiv";
inline constexpr std::string_view kThawHelper = "__orv_thaw";
// Every `ta.name(` call gets a place of its own as a hidden first argument,
// taken from a list the chunk's first line makes: the engine's line numbers
// cannot tell two calls on one line apart.
inline constexpr std::string_view kTaSiteListHelper = "__orv_ta_site_list";
inline constexpr std::string_view kTaSitesLocal = "__orv_ta_sites";

// The translated chunk, or a syntax error with its line (the message has no
// location prefix).
ScriptResult<std::string> translate_luau(std::string_view source);

}  // namespace orv::script::luau
