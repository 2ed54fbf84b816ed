#include "pine/natives/color.hpp"

#include <algorithm>
#include <cmath>

#include "pine/natives/args.hpp"

namespace orv::pine {

std::uint8_t alpha_of_transparency(double t) {
    const double c = std::clamp(t, 0.0, 100.0);
    return std::uint8_t(std::round((100.0 - c) * 255.0 / 100.0));
}

double transparency_of_alpha(std::uint8_t alpha) { return std::round(100.0 - double(alpha) * 100.0 / 255.0); }

Value color_from_gradient(const Value& value, const Value& bottom_value, const Value& top_value,
                          const Value& bottom_color, const Value& top_color) {
    const double v = arg_float(value), lo = arg_float(bottom_value), hi = arg_float(top_value);
    auto c0 = arg_color(bottom_color), c1 = arg_color(top_color);
    if (!c0 || !c1 || std::isnan(v) || std::isnan(lo) || std::isnan(hi)) return Value::na();
    const double f = lo == hi ? 0.0 : std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    std::uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double a = double((*c0 >> shift) & 0xFF), b = double((*c1 >> shift) & 0xFF);
        out |= std::uint32_t(std::round(a + (b - a) * f)) << shift;
    }
    return Value::color(out);
}

}  // namespace orv::pine
