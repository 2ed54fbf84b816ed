// Colours as scripts pass them: texts ("#RRGGBB", "#RRGGBBAA" or one of 17
// names), words RGBA with red in the top byte.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "script/value.hpp"

namespace orv::script {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};
extern const std::array<NamedColor, 17> kNamedColors;

std::optional<std::uint32_t> parse_script_color(std::string_view text);
// "#RRGGBBAA" in upper case.
std::string color_text(std::uint32_t rgba);
// color.new and color.rgb; `name` is the part after "color.".
std::expected<ScriptValue, std::string> color_function(std::string_view name, const ScriptList& args);

}  // namespace orv::script
