/*
 * Builds, takes apart and blends colours held as one 32-bit word, with red in the top byte, then
 * green, blue and alpha. The handlers read their arguments by place and answer na when a needed
 * colour or channel is unusable. Scripts see transparency, while the word stores alpha, so the two
 * are converted on the way in and out. No handler touches the context or the state slot, which is
 * what lets the table mark the rows kPure.
 */
#include "pine/natives/color.hpp"

#include <algorithm>
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"

namespace orv::pine {

Value color_from_gradient(const Value& value, const Value& bottom_value, const Value& top_value,
                          const Value& bottom_color, const Value& top_color) {
    const double v = arg_float(value), lo = arg_float(bottom_value), hi = arg_float(top_value);
    auto c0 = arg_color(bottom_color), c1 = arg_color(top_color);
    if (!c0 || !c1 || std::isnan(v) || std::isnan(lo) || std::isnan(hi)) return Value::na();
    // Equal bounds would divide by zero, so they give the bottom colour. Reversed bounds work:
    // from 100 down to 0, the value 75 gives 0.25.
    const double f = lo == hi ? 0.0 : std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    std::uint32_t out = 0;
    // Alpha, at shift 0, is blended like the colour channels.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double a = double((*c0 >> shift) & 0xFF), b = double((*c1 >> shift) & 0xFF);
        out |= std::uint32_t(std::round(a + (b - a) * f)) << shift;
    }
    return Value::color(out);
}

namespace {

using namespace handler_support;

Out h_color_new(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    double t = arg_float(arg(a, 1));
    // Without a readable transparency the colour keeps its own alpha, whereas color.rgb takes 0.
    if (std::isnan(t)) return c;
    return Value::color((c.small & 0xFFFFFF00u) | alpha_of_transparency(t));
}

Out h_color_rgb(SymbolContext&, const Args& a, Value&) {
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& v = arg(a, i);
        if (!(v.tag == ValueTag::Bool || v.tag == ValueTag::Int || v.tag == ValueTag::Float) || is_na(v))
            return Value::na();
        // Clamped before packing, since 300 would spill into the neighbouring channel's byte.
        double x = std::min(255.0, std::max(0.0, numeric_view(v)));
        // Channels 255, 128, 0 build up 0xFF8000, leaving the low byte for alpha after the last
        // shift.
        rgb = (rgb << 8) | std::uint32_t(std::round(x));
    }
    double t = arg_float(arg(a, 3));
    return Value::color((rgb << 8) | alpha_of_transparency(std::isnan(t) ? 0.0 : t));
}

template <int Shift>
Out h_color_byte(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    return Value::floating(double((c.small >> Shift) & 0xFF));
}

Out h_color_t(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    return Value::floating(transparency_of_alpha(std::uint8_t(c.small & 0xFF)));
}

Out h_color_from_gradient(SymbolContext&, const Args& a, Value&) {
    return color_from_gradient(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
}

}  // namespace

BuiltinRows color_builtins() {
    static const BuiltinRow rows[] = {
        {"color.new", "color,transp", kPure, h_color_new},
        {"color.rgb", "red,green,blue,transp", kPure, h_color_rgb},
        {"color.r", "color", kPure, h_color_byte<24>},
        {"color.g", "color", kPure, h_color_byte<16>},
        {"color.b", "color", kPure, h_color_byte<8>},
        {"color.t", "color", kPure, h_color_t},
        {"color.from_gradient", "value,bottom_value,top_value,bottom_color,top_color", kPure, h_color_from_gradient},
    };
    return rows;
}

}  // namespace orv::pine
