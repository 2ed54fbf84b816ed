#include "script/color.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <expected>

#include <fmt/format.h>

namespace orv::script {

const std::array<NamedColor, 17> kNamedColors = {{
    {"aqua", 0x00BCD4},
    {"black", 0x363A45},
    {"blue", 0x2196F3},
    {"fuchsia", 0xE040FB},
    {"gray", 0x787B86},
    {"green", 0x4CAF50},
    {"lime", 0x00E676},
    {"maroon", 0x880E4F},
    {"navy", 0x311B92},
    {"olive", 0x808000},
    {"orange", 0xFF9800},
    {"purple", 0x9C27B0},
    {"red", 0xFF5252},
    {"silver", 0xB2B5BE},
    {"teal", 0x089981},
    {"white", 0xFFFFFF},
    {"yellow", 0xFFEB3B},
}};

namespace {
bool is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
}  // namespace

std::optional<std::uint32_t> parse_script_color(std::string_view t) {
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    if (t[0] == '#') {
        return base::hex_colour_digits(t.substr(1));
    }
    for (const auto& c : kNamedColors)
        if (c.name == t) return (c.rgb << 8) | 0xFF;
    return std::nullopt;
}

std::string color_text(std::uint32_t rgba) { return fmt::format("#{:08X}", rgba); }

namespace {
std::uint32_t alpha_from(const ScriptValue* t) {
    double tr = 0;
    if (t && (t->is_bool() || (t->is_number() && !std::isnan(t->as_number())))) tr = script_number(t);
    tr = std::clamp(tr, 0.0, 100.0);
    return std::uint32_t(std::round((100.0 - tr) / 100.0 * 255.0));
}
}  // namespace

std::expected<ScriptValue, std::string> color_function(std::string_view name, const ScriptList& args) {
    if (name == "new") {
        const ScriptValue* c = arg(args, 0);
        std::optional<std::uint32_t> parsed;
        if (c && c->is_string()) parsed = parse_script_color(c->as_string());
        if (!parsed) return std::unexpected(std::string("color.new needs a colour like \"#2962FF\" or color.blue."));
        return ScriptValue(color_text((*parsed & 0xFFFFFF00u) | alpha_from(arg(args, 1))));
    }
    if (name == "rgb") {
        std::uint32_t rgb = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            double v = script_number(arg(args, i));
            if (std::isnan(v)) v = 0;
            v = std::trunc(std::clamp(v, 0.0, 255.0));
            rgb = (rgb << 8) | std::uint32_t(v);
        }
        return ScriptValue(color_text((rgb << 8) | alpha_from(arg(args, 3))));
    }
    return std::unexpected(fmt::format("color.{} doesn't exist.", name));
}

}  // namespace orv::script
