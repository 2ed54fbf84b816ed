#include "app/ui/input.hpp"

#include "app/ui/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {

WidgetId widget_id(std::string_view text) {
    const WidgetId id = ImGui::GetID(text.data(), text.data() + text.size());
    if (GImGui->TestEngineHookItems) note_item_key(id, text);
    return id;
}

WidgetId widget_id(std::string_view text, int index) {
    ImGui::PushID(index);
    const WidgetId id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    if (GImGui->TestEngineHookItems) note_item_key(id, std::string(text) + "#" + std::to_string(index));
    return id;
}

namespace {

// Whether `r` lies partly under a zone that a later widget of this window takes.
bool under_later_zone(const ImRect& r) {
    const auto* ui = static_cast<const UiContext*>(ImGui::GetIO().UserData);
    if (!ui || ui->later_zones().empty()) return false;
    const void* window = ImGui::GetCurrentContext()->CurrentWindow;
    for (const UiContext::LaterZone& z : ui->later_zones())
        if (z.window == window && r.Min.x < z.max_x && r.Max.x > z.min_x && r.Min.y < z.max_y && r.Max.y > z.min_y)
            return true;
    return false;
}

}  // namespace

void let_next_widget_be_overlapped() { ImGui::SetNextItemAllowOverlap(); }

void yield_to_later_widget(Rect zone) {
    if (auto* ui = static_cast<UiContext*>(ImGui::GetIO().UserData))
        ui->add_later_zone({ImGui::GetCurrentContext()->CurrentWindow, zone.min.x, zone.min.y, zone.max.x, zone.max.y});
}

Response interact(Rect rect, WidgetId id, Sense sense, bool enabled) {
    Response r;
    r.id = id;
    r.rect = rect;
    ImRect bb({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y});
    ImGuiItemFlags item_flags = enabled ? ImGuiItemFlags_None : ImGuiItemFlags_Disabled;
    if (under_later_zone(bb)) item_flags |= ImGuiItemFlags_AllowOverlap;
    // What only shows a hover text is no stop of the keyboard's walk.
    if (sense == Sense::Hover) item_flags |= ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop;
    if (!ImGui::ItemAdd(bb, id, nullptr, item_flags)) return r;
    if (sense == Sense::Hover || !enabled) {
        // Letting later widgets overlap, when the caller or a zone asked for it.
        r.hovered = ImGui::ItemHoverable(
            bb, id, ImGui::GetCurrentContext()->LastItemData.InFlags & ImGuiItemFlags_AllowOverlap);
        return r;
    }
    bool hovered = false, held = false;
    ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // A release clears the active widget and its button, so note the button first.
    const int button_before = g.ActiveId == id ? g.ActiveIdMouseButton : -1;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
    // The ring that shows where Tab has taken the keyboard.
    ImGui::RenderNavHighlight(bb, id);
    const int button = g.ActiveId == id ? g.ActiveIdMouseButton : button_before;
    r.hovered = hovered;
    r.held = held && button == 0;
    r.clicked = pressed && button != 1;  // the primary button, or the keyboard's activation
    r.by_enter = pressed && g.NavActivateId == id &&
                 (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false));
    r.secondary_clicked = pressed && button == 1;
    r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (sense == Sense::Drag || sense == Sense::ClickAndDrag) {
        // Whether a drag was under way last frame lives in the window's own
        // per-widget storage, under a key derived from the widget id.
        bool* dragging = ImGui::GetStateStorage()->GetBoolRef(ImHashStr("drag", 0, id), false);
        bool was = *dragging;
        bool now = r.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 3.0f);
        *dragging = now;
        r.drag_started = now && !was;
        r.dragged = now;
        r.drag_stopped = was && !now;
        if (now) r.drag_delta = {g.IO.MouseDelta.x, g.IO.MouseDelta.y};
        if (r.dragged || r.drag_stopped) r.clicked = false;  // a drag is not a click
    }
    return r;
}

void set_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::Default: ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow); break;
        case Cursor::PointingHand: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
        case Cursor::ResizeHorizontal: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
        case Cursor::ResizeVertical: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
        case Cursor::Text: ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); break;
        case Cursor::Grab: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
    }
}

namespace {

// Where and since when the pointer rests on the widget whose hover text waits.
struct HoverRest {
    WidgetId id = 0;
    Vec2 at{};
    double since = 0.0;
    std::uint64_t frame = 0;
};
constexpr WidgetId kHoverRestId = 0x484F'5652;  // "HOVR"
constexpr float kStillPoints = 2.0f;

constexpr ImGuiID kPopupWindowKey = 0x504F'5055;  // "POPU"

UiContext* frame_ui() { return static_cast<UiContext*>(ImGui::GetIO().UserData); }

// Whether the pointer has rested on `id` long enough; asks for the frame
// that ends the wait.
bool rested_on(UiContext& ui, WidgetId id) {
    UiMemory& memory = ui.memory();
    HoverRest* rest = memory.find<HoverRest>(kHoverRestId);
    if (!rest) rest = &memory.put(kHoverRestId, HoverRest{});
    const Vec2 at = pointer_position();
    const bool moved = std::abs(at.x - rest->at.x) > kStillPoints || std::abs(at.y - rest->at.y) > kStillPoints;
    // A pause in drawing it, another widget, a move or a press starts the wait again.
    if (rest->id != id || rest->frame + 1 < memory.frame() || moved || any_button_pressed_now())
        *rest = HoverRest{id, at, ui.now(), memory.frame()};
    rest->frame = memory.frame();
    const double waited = ui.now() - rest->since;
    if (waited >= kHoverTextDelay) return true;
    ui.request_repaint_after(kHoverTextDelay - waited);
    return false;
}

// The colour the toolkit paints a tooltip's text in.
Rgba tooltip_ink() {
    const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)};
}

}  // namespace

void mark_popup_window() { ImGui::GetStateStorage()->SetBool(kPopupWindowKey, true); }

void use_ui_context(UiContext& ui) { ImGui::GetIO().UserData = &ui; }

void hover_text(const Response& response, std::string_view text) {
    if (!response.hovered || text.empty()) return;
    if (UiContext* ui = frame_ui()) {
        const bool in_popup = ImGui::GetStateStorage()->GetBool(kPopupWindowKey, false);
        if (ui->popup_was_open() && !in_popup) return;
        if (!rested_on(*ui, response.id)) return;
    }
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // The toolkit paints it: told to the item log as our painter's texts are.
    if (item_log_on()) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec4 clip = list->_CmdHeader.ClipRect;
        note_painted_text(list, list->_OwnerName, {{a.x, a.y}, {b.x, b.y}}, {{clip.x, clip.y}, {clip.z, clip.w}}, text,
                          tooltip_ink());
    }
    ImGui::EndTooltip();
}

Vec2 pointer_position() {
    ImVec2 p = ImGui::GetIO().MousePos;
    return {p.x, p.y};
}

Vec2 press_position() {
    const ImVec2 p = ImGui::GetIO().MouseClickedPos[0];
    return {p.x, p.y};
}

bool primary_pressed_now() { return ImGui::IsMouseClicked(ImGuiMouseButton_Left); }

bool any_button_pressed_now() {
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b)
        if (ImGui::IsMouseClicked(b)) return true;
    return false;
}

bool toolkit_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

bool pointer_known() { return ImGui::IsMousePosValid(); }

ClipScope::ClipScope(Painter& painter, Rect r) : painter_(&painter) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    // Without a window (a painter test) there is nothing to click.
    if (ImGuiWindow* window = g ? g->CurrentWindow : nullptr) {
        window_ = window;
        window_clip_ = {{window->ClipRect.Min.x, window->ClipRect.Min.y},
                        {window->ClipRect.Max.x, window->ClipRect.Max.y}};
        // The toolkit's push clips the window's draw list and the widgets' test alike.
        ImGui::PushClipRect({r.min.x, r.min.y}, {r.max.x, r.max.y}, true);
    }
    painter.push_clip(r);
}

void ClipScope::end() {
    if (!painter_) return;
    painter_->pop_clip();
    painter_ = nullptr;
    if (!window_) return;
    ImGui::PopClipRect();
    // The toolkit's pop takes the window's clip from the top of the draw list's
    // stack, which may be a clip the painter alone pushed around this scope.
    static_cast<ImGuiWindow*>(window_)->ClipRect =
        ImRect(window_clip_.min.x, window_clip_.min.y, window_clip_.max.x, window_clip_.max.y);
}

Vec2 scroll_delta() {
    constexpr float kPointsPerNotch = 50.0f;
    const ImGuiIO& io = ImGui::GetIO();
    return {io.MouseWheelH * kPointsPerNotch, io.MouseWheel * kPointsPerNotch};
}

bool alt_only_held() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyAlt && !io.KeyCtrl && !io.KeyShift && !io.KeySuper;
}

bool shift_held() { return ImGui::GetIO().KeyShift; }

float pixels_per_point() {
    const float s = ImGui::GetIO().DisplayFramebufferScale.x;
    return s > 0.0f ? s : 1.0f;
}

double input_time() { return ImGui::GetTime(); }

}  // namespace orv::app
