#include "app/chart/media/image_transparency.hpp"

#include "app/theme.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/widget_input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {

constexpr float kTransparencyWidth = 52.0f;
constexpr float kPointsPerPercent = 2.0f;

// The value at the start of a drag, so the pointer's whole travel counts.
struct TransparencyDrag {
    std::int32_t start = 0;
};

}  // namespace

std::int32_t image_transparency_percent(Color fill) {
    const std::int32_t a = std::int32_t(fill & 0xFF);
    return 100 - (a * 100 + 127) / 255;
}

Color image_fill_for_transparency(std::int32_t percent) {
    const std::int32_t t = std::clamp(percent, 0, 100);
    return 0xFFFFFF00u | Color((100 - t) * 255 + 50) / 100;
}

bool image_transparency_control(WidgetUi& ui, const ThemePalette& palette, Color& fill) {
    const Rect box = ui.allocate({kTransparencyWidth, ui.interaction_height});
    const WidgetId id = ui.id("image-transparency");
    const Response r = interact_at(ui, box, id, Sense::Drag);
    const std::int32_t shown = image_transparency_percent(fill);
    std::int32_t value = shown;
    UiMemory& memory = ui.ctx().memory();
    if (r.drag_started) memory.put(id, TransparencyDrag{shown});
    if (r.dragged) {
        const TransparencyDrag* drag = memory.find<TransparencyDrag>(id);
        const std::int32_t start = drag ? drag->start : shown;
        const float travel = pointer_position().x - press_position().x;
        value = std::clamp(start + std::int32_t(travel / kPointsPerPercent), 0, 100);
    }
    if (r.hovered || r.dragged) set_cursor(Cursor::ResizeHorizontal);
    hover_text(r, kImageTransparencyTip);

    if (ui.visible(box)) {
        Painter& p = ui.painter();
        p.rect_filled(box, palette[r.hovered || r.dragged ? kSubtle : kRaised], 4.0f);
        p.rect_stroke(box, palette[kBorder], 4.0f, 1.0f);
        const FontSpec font{FontFamily::Medium, 13.0f};
        const std::string text = std::to_string(value) + "%";
        const Vec2 size = p.text_size(font, text);
        const Vec2 c = box.center();
        p.text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, font, palette[kStrongText], text);
    }
    if (value == shown) return false;
    fill = image_fill_for_transparency(value);
    return true;
}

}  // namespace orv::app
