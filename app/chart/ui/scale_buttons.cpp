/*
 * Lays out, senses and paints three small toggle buttons for a price scale: automatic fit, log and
 * percent. Input and painting both derive their rectangles from scale_button_rects, so what is
 * clicked is what is drawn. The input pass reports which button is hovered or pressed and changes
 * no mode itself; the caller acts on that and hands the modes and the hovered button to the paint
 * pass.
 */
#include "app/chart/ui/scale_buttons.hpp"

#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/ui/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace orv::app {

namespace {
struct ButtonText {
    std::string_view label;
    std::string_view tooltip;
};
// The order here must match the values of ScaleButton and the `selected` array below, because one
// index serves all three.
constexpr std::array<ButtonText, 3> kButtons{{
    {"A", "Auto (fits data to screen)"},
    {"L", "Log scale"},
    {"%", "Percent scale"},
}};
}  // namespace

std::array<Rect, 3> scale_button_rects(Rect cell) {
    // A cell 62 wide gives slots of 18 and buttons of 15; from 74 up the slot stays at 22 and the
    // button at 19.
    const float d = std::min((cell.width() - 8.0f) / 3.0f, 22.0f);
    const Vec2 c = cell.center();
    std::array<Rect, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const float l = c.x - 1.5f * d + float(i) * d;
        out[std::size_t(i)] = Rect{{l + 1.5f, c.y - 9.0f}, {l + d - 1.5f, c.y + 9.0f}};
    }
    return out;
}

ScaleButtonsInput scale_mode_buttons_input(Rect cell, WidgetId salt, bool interactive) {
    ScaleButtonsInput in;
    const auto rects = scale_button_rects(cell);
    for (std::size_t i = 0; i < 3; ++i) {
        // Ids run from salt + 1 to salt + 3, so the salts of two cells must differ by at least 3.
        const Response r =
            interact(rects[i], salt + WidgetId(i + 1), interactive ? Sense::Click : Sense::Hover, interactive);
        if (!interactive) continue;
        if (r.hovered) {
            in.hovered = ScaleButton(i);
            hover_text(r, kButtons[i].tooltip);
        }
        if (r.clicked) in.pressed = ScaleButton(i);
    }
    return in;
}

void paint_scale_mode_buttons(Painter& painter, const ThemePalette& palette, const ChartColors& colors, Rect cell,
                              ScaleModes modes, std::optional<ScaleButton> hovered) {
    const std::array<bool, 3> selected{modes.automatic, modes.log, modes.percent};
    const auto rects = scale_button_rects(cell);
    const Rgba hover_fill = hover_button_fill(palette);
    const FontSpec font{FontFamily::Medium, 11.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        const bool is_hovered = hovered == ScaleButton(i);
        // Selected wins over hovered, for the fill and for the text alike.
        if (selected[i]) painter.rect_filled(rects[i], selected_button_fill(palette), 4.0f);
        else if (is_hovered) painter.rect_filled(rects[i], hover_fill, 4.0f);
        const Rgba text = selected[i] ? palette[kAccent] : is_hovered ? colors.text_strong : colors.scale_text;
        paint_text_at(painter, rects[i].center(), 0.5f, 0.5f, font, text, kButtons[i].label);
    }
}

}  // namespace orv::app
