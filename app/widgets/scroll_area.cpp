#include "app/widgets/scroll_area.hpp"

#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "app/ui/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orv::app {

namespace {

struct ScrollAreaMemory {
    float offset = 0.0f;
};

// Where the span kept in place began and ended in the content last frame.
struct ScrollKeptSpan {
    float from = 0.0f;
    float to = 0.0f;
};

constexpr float kScrollHandleThickness = 6.0f;
constexpr float kScrollHandleMinLength = 12.0f;

// Where the handle is grabbed: a little longer than painted, out to the
// region's edge, but never inwards over what the region shows beside it nor
// past the region's ends.
Rect handle_grip(const ScrollView& s) {
    const Rect& h = s.handle;
    const Rect& v = s.view;
    if (s.axis == ScrollAxis::Vertical)
        return {{h.min.x, std::max(h.min.y - 2.0f, v.min.y)}, {v.max.x, std::min(h.max.y + 2.0f, v.max.y)}};
    return {{std::max(h.min.x - 2.0f, v.min.x), h.min.y}, {std::min(h.max.x + 2.0f, v.max.x), v.max.y}};
}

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
    ScrollView out{view, 0.0f, std::max(0.0f, content - length), {}, false, id, axis};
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
    out.offset = std::clamp(offset, 0.0f, out.max_offset);
    out.handle = scroll_handle_rect(view, content, out.offset, axis);
    ui.memory().put(id, ScrollAreaMemory{out.offset});
    if (out.max_offset > 0.0f) {
        note_scroll_view(view, vertical);
        // The rows under the handle let it take the pointer there.
        yield_to_later_widget(handle_grip(out));
    }
    return out;
}

void scroll_keep_in_place(UiContext& ui, WidgetId id, float from, float to, float length) {
    const WidgetId kept = id ^ 0x6b707370u;
    const ScrollKeptSpan* was = ui.memory().find<ScrollKeptSpan>(kept);
    if (was && (was->from != from || was->to != to)) {
        const ScrollAreaMemory* memory = ui.memory().find<ScrollAreaMemory>(id);
        float offset = (memory ? memory->offset : 0.0f) + (from - was->from);
        offset = std::min(std::max(offset, to - length), from);  // all of it in view, its start first
        ui.memory().put(id, ScrollAreaMemory{std::max(0.0f, offset)});
    }
    ui.memory().put(kept, ScrollKeptSpan{from, to});
}

void scroll_area_set(UiContext& ui, const ScrollView& scroll, float offset) {
    ui.memory().put(scroll.id, ScrollAreaMemory{std::clamp(offset, 0.0f, scroll.max_offset)});
}

void scroll_handle_drag(UiContext& ui, ScrollView& scroll) {
    if (!(scroll.handle.width() > 0.0f)) return;
    const bool vertical = scroll.axis == ScrollAxis::Vertical;
    const Response drag = interact(handle_grip(scroll), scroll.id, Sense::Drag);
    scroll.handle_active = drag.dragged || drag.hovered;
    if (!drag.dragged) return;
    const float travel =
        vertical ? scroll.view.height() - scroll.handle.height() : scroll.view.width() - scroll.handle.width();
    if (!(travel > 0.0f)) return;
    const float moved = (vertical ? drag.drag_delta.y : drag.drag_delta.x) * scroll.max_offset / travel;
    ui.memory().put(scroll.id, ScrollAreaMemory{std::clamp(scroll.offset + moved, 0.0f, scroll.max_offset)});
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
