/*
 * Reads colour texts into RGBA words, writes them back as text, and runs the colour functions
 * scripts call by name. Both functions build red, green and blue in the upper three bytes and take
 * the low byte from alpha_from, which turns a transparency in percent into opacity.
 */
#include "script/color.hpp"
#include "base/text.hpp"
#include "series/color.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <expected>

#include <fmt/format.h>

namespace orv::script {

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
    return series::named_colour(series::ColourPalette::script_kit, t);
}

std::string color_text(std::uint32_t rgba) { return fmt::format("#{:08X}", rgba); }

namespace {
std::uint32_t alpha_from(const ScriptValue* t) {
    double tr = 0;
    // A missing, NaN or non-numeric argument leaves 0, which is fully opaque.
    if (t && (t->is_bool() || (t->is_number() && !std::isnan(t->as_number())))) tr = script_number(t);
    tr = std::clamp(tr, 0.0, 100.0);
    // Transparency 0 gives 255, 100 gives 0, and 50 gives 127.5, rounded to 128 (hex 80).
    return std::uint32_t(std::round((100.0 - tr) / 100.0 * 255.0));
}
}  // namespace

std::expected<ScriptValue, std::string> color_function(std::string_view name, const ScriptList& args) {
    if (name == "new") {
        const ScriptValue* c = arg(args, 0);
        std::optional<std::uint32_t> parsed;
        if (c && c->is_string()) parsed = parse_script_color(c->as_string());
        if (!parsed) return std::unexpected(std::string("color.new needs a colour like \"#2962FF\" or color.blue."));
        // The colour's own alpha is replaced: 0x2962FF80 without a second argument becomes
        // #2962FFFF.
        return ScriptValue(color_text((*parsed & 0xFFFFFF00u) | alpha_from(arg(args, 1))));
    }
    if (name == "rgb") {
        std::uint32_t rgb = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            double v = script_number(arg(args, i));
            // clamp lets NaN through, and converting NaN to an integer is undefined, so it becomes
            // 0 first.
            if (std::isnan(v)) v = 0;
            v = std::trunc(std::clamp(v, 0.0, 255.0));
            rgb = (rgb << 8) | std::uint32_t(v);
        }
        return ScriptValue(color_text((rgb << 8) | alpha_from(arg(args, 3))));
    }
    return std::unexpected(fmt::format("color.{} doesn't exist.", name));
}

}  // namespace orv::script
