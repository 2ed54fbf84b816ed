// Colours as scripts pass them: texts ("#RRGGBB", "#RRGGBBAA" or one of the
// kit's 17 names, series::ColourPalette::script_kit), words RGBA with red in
// the top byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "script/value.hpp"

namespace orv::script {

std::optional<std::uint32_t> parse_script_color(std::string_view text);
// "#RRGGBBAA" in upper case.
std::string color_text(std::uint32_t rgba);
// color.new and color.rgb; `name` is the part after "color.".
std::expected<ScriptValue, std::string> color_function(std::string_view name, const ScriptList& args);

}  // namespace orv::script
