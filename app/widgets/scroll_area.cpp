#include "app/widgets/scroll_area.hpp"

#include "app/theme.hpp"
#include "app/ui/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orv::app {

namespace {

struct ScrollAreaMemory {
    float offset = 0.0f;
};

constexpr float kScrollHandleThickness = 6.0f;
constexpr float kScrollHandleMinLength = 12.0f;

}  // namespace

Rect scroll_handle_rect(Rect view, float content, float offset, ScrollAxis axis) {
    const bool vertical = axis == ScrollAxis::Vertical;
    const float length = vertical ? view.height() : view.width();
    if (!(content > length) || length <= 0.0f) return {};
    const float handle = std::max(length * length / content, kScrollHandleMinLength);
    const float travel = length - handle;
    const float at = travel * std::clamp(offset / (content - length), 0.0f, 1.0f);
    if (vertical)
        return {{view.max.x - kScrollHandleThickness - 2.0f, view.min.y + at},
                {view.max.x - 2.0f, view.min.y + at + handle}};
    return {{view.min.x + at, view.max.y - kScrollHandleThickness - 2.0f},
            {view.min.x + at + handle, view.max.y - 2.0f}};
}

ScrollView scroll_area(UiContext& ui, WidgetId id, Rect view, float content, ScrollAxis axis) {
    const bool vertical = axis == ScrollAxis::Vertical;
    const float length = vertical ? view.height() : view.width();
    ScrollView out{view, 0.0f, std::max(0.0f, content - length), {}, false};
    ScrollAreaMemory* memory = ui.memory().find<ScrollAreaMemory>(id);
    float offset = memory ? memory->offset : 0.0f;
    // The wheel over the area scrolls it even while a field keeps the keyboard
    // (a list's search field is focused as the list opens); only a widget
    // drawn earlier this frame under the pointer, or another window, keeps it.
    // Nothing is claimed, so the rows inside still get their own hover.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.HoveredWindow == g.CurrentWindow && g.HoveredId == 0 &&
        ImGui::IsMouseHoveringRect({view.min.x, view.min.y}, {view.max.x, view.max.y})) {
        const Vec2 wheel = scroll_delta();
        offset -= vertical ? wheel.y : wheel.x;
    }
    const Rect handle = scroll_handle_rect(view, content, std::clamp(offset, 0.0f, out.max_offset), axis);
    if (handle.width() > 0.0f) {
        const Response drag = interact(handle.expanded(2.0f), id, Sense::Drag);
        if (drag.dragged) {
            const float travel = length - (vertical ? handle.height() : handle.width());
            if (travel > 0.0f) offset += (vertical ? drag.drag_delta.y : drag.drag_delta.x) * out.max_offset / travel;
        }
        out.handle_active = drag.dragged || drag.hovered;
    }
    out.offset = std::clamp(offset, 0.0f, out.max_offset);
    out.handle = scroll_handle_rect(view, content, out.offset, axis);
    ui.memory().put(id, ScrollAreaMemory{out.offset});
    return out;
}

}  // namespace orv::app

namespace orv::app {

void paint_scroll_handle(Painter& painter, const ThemePalette& palette, const ScrollView& scroll, float opacity) {
    if (!(scroll.handle.width() > 0.0f) || !(opacity > 0.0f)) return;
    painter.rect_filled(scroll.handle,
                        fade(palette[kStrongText], (scroll.handle_active ? 0.55f : 0.3f) * std::min(opacity, 1.0f)),
                        kScrollHandleThickness * 0.5f);
}

}  // namespace orv::app
