#include "app/widgets/colour_swatch.hpp"

#include "app/shell/menu_popup.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

namespace {

constexpr float kSwatchPickerWidth = 236.0f;

}  // namespace

bool color_swatch_button(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect rect,
                         WidgetId id, std::uint32_t& colour) {
    const Response r = interact(rect, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    color_preview(painter, palette, rect, colour, 6);
    painter.rect_stroke(rect, r.hovered ? palette[kWeakText] : palette[kBorder], 6.0f, 1.0f);
    if (r.clicked) toggle_menu(ui, id, rect);
    bool changed = false;
    menu_popup(ui, fonts, palette, id, kSwatchPickerWidth, false, [&](MenuBody& m) {
        WidgetUi w(m.env.ui, m.env.painter, {{m.area.min.x, m.y}, {m.area.max.x, m.y + 2000.0f}}, derived_id(id, "picker"));
        changed = color_gradient_picker(w, palette, colour);
        m.space(w.cursor().y - m.y);
    });
    return changed;
}

}  // namespace orv::app
