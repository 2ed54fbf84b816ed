#include "app/widgets/menu_popup.hpp"

#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/widgets/scroll_area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

namespace {

struct MenuRecord {
    bool open = false;
    Rect button{};
    float height = 0.0f;
    bool beside = false;  // opens to the right of its button instead of below
};

constexpr float kPad = 6.0f;

// The height the rows of a scrolled region took last frame.
struct MenuScrollContent {
    float height = -1.0f;  // not laid out yet
};

}  // namespace

namespace {

struct StagedMenu {
    std::string name;
    std::optional<Rect> control{};  // where the control stood last frame, for a staged click
    std::uint64_t frame = 0;        // the frame a control last asked for it: the first one each frame has it
};
constexpr WidgetId kStagedMenu = 0x7B40'0001;

}  // namespace

void stage_menu(UiContext& ui, std::string name) { ui.memory().put_kept(kStagedMenu, StagedMenu{std::move(name)}); }

bool take_staged_menu(UiContext& ui, std::string_view name) {
    const StagedMenu* staged = ui.memory().find<StagedMenu>(kStagedMenu);
    if (!staged || staged->name != name) return false;
    ui.memory().forget<StagedMenu>(kStagedMenu);
    return true;
}

void click_staged_menu(UiContext& ui, std::string_view name, Rect control, int button) {
    StagedMenu* staged = ui.memory().find<StagedMenu>(kStagedMenu);
    if (!staged || staged->name != name) return;
    const std::uint64_t frame = ui.memory().frame() + 1;
    if (staged->frame == frame) return;  // an earlier control of this frame has it
    staged->frame = frame;
    const bool still = staged->control && std::abs(staged->control->min.x - control.min.x) < 0.5f &&
                       std::abs(staged->control->min.y - control.min.y) < 0.5f &&
                       std::abs(staged->control->max.x - control.max.x) < 0.5f &&
                       std::abs(staged->control->max.y - control.max.y) < 0.5f;
    if (!still) {
        staged->control = control;
        return;
    }
    ui.memory().forget<StagedMenu>(kStagedMenu);
    const Vec2 at = control.center();
    ImGuiIO& io = ImGui::GetIO();
    ImVector<ImGuiInputEvent>& queue = ImGui::GetCurrentContext()->InputEventsQueue;
    const int from = queue.Size;
    io.AddMousePosEvent(at.x, at.y);
    io.AddMouseButtonEvent(button, true);
    io.AddMouseButtonEvent(button, false);
    // The press is the program's own, not the user's: input frozen for a
    // still picture keeps it (freeze_raw_input).
    for (int i = from; i < queue.Size; ++i) queue[i].AddedByTestEngine = true;
}

Rect MenuBody::row(float height) {
    if (any_row) y += row_gap;
    any_row = true;
    Rect r{{area.min.x, y}, {area.max.x, y + height}};
    y += height;
    return r;
}

void menu_scroll_region(MenuBody& menu, WidgetId id, float max_height,
                        const std::function<void(MenuBody& inner)>& rows) {
    UiContext& ui = menu.env.ui;
    const MenuScrollContent* last = ui.memory().find<MenuScrollContent>(id);
    // Until the rows have been measured once, the view takes the whole height.
    const float content = last && last->height >= 0.0f ? last->height : max_height;
    const Rect view = menu.row(std::min(content, max_height));
    ScrollView scroll = scroll_area(ui, id, view, content, ScrollAxis::Vertical);
    const float top = view.min.y - scroll.offset;
    MenuBody inner{menu.env, {{view.min.x, top}, {view.max.x, top}}, top};
    inner.row_gap = menu.row_gap;
    ClipScope clip_view(menu.env.painter, view);
    rows(inner);
    clip_view.end();
    scroll_handle_drag(ui, scroll);
    paint_scroll_handle(menu.env.painter, menu.env.palette, scroll);
    menu.close = menu.close || inner.close;
    ui.memory().put(id, MenuScrollContent{inner.y - top});
}

bool menu_open(UiContext& ui, WidgetId button) {
    const MenuRecord* m = ui.memory().find<MenuRecord>(button);
    return m && m->open;
}

void open_menu(UiContext& ui, WidgetId button, Rect button_rect) {
    MenuRecord* m = ui.memory().find<MenuRecord>(button);
    const float height = m ? m->height : 0.0f;
    ui.memory().put(button, MenuRecord{true, button_rect, height});
}

void toggle_menu_beside(UiContext& ui, WidgetId button, Rect button_rect) {
    if (menu_open(ui, button)) {
        close_menu(ui, button);
        return;
    }
    open_menu(ui, button, button_rect);
    if (MenuRecord* m = ui.memory().find<MenuRecord>(button)) m->beside = true;
}

void close_menu(UiContext& ui, WidgetId button) {
    if (MenuRecord* m = ui.memory().find<MenuRecord>(button)) m->open = false;
}

void toggle_menu(UiContext& ui, WidgetId button, Rect button_rect) {
    if (menu_open(ui, button)) close_menu(ui, button);
    else open_menu(ui, button, button_rect);
}

void menu_popup(UiContext& ui, FontAtlas& fonts, const ThemePalette& palette, WidgetId button, float width,
                bool close_on_click, const std::function<void(MenuBody&)>& body) {
    MenuRecord* rec = ui.memory().find<MenuRecord>(button);
    if (!rec || !rec->open) return;
    const float outer_w = width + 2.0f * kPad;
    // A menu of a button near the right edge opens leftwards, inside the window.
    const float display_w = ImGui::GetIO().DisplaySize.x;
    const float left =
        display_w > 0.0f ? std::max(0.0f, std::min(rec->button.min.x, display_w - outer_w - 4.0f)) : rec->button.min.x;
    Vec2 at = rec->beside ? Vec2{rec->button.max.x + 6.0f, rec->button.min.y} : Vec2{left, rec->button.max.y + 4.0f};
    // A menu that would run past the bottom edge (a button of a bar at the
    // window's foot) opens upwards instead, as far as the window allows.
    const float display_h = ImGui::GetIO().DisplaySize.y;
    if (!rec->beside && display_h > 0.0f && at.y + rec->height > display_h)
        at.y = std::max(0.0f, std::min(rec->button.min.y - 4.0f - rec->height, display_h - rec->height));
    else if (rec->beside && display_h > 0.0f && at.y + rec->height > display_h)
        at.y = std::max(0.0f, display_h - rec->height);
    ImGui::SetNextWindowPos({at.x, at.y});
    ImGui::SetNextWindowSize({outer_w, std::max(rec->height, 8.0f)});
    const std::string name = "##menu" + std::to_string(button);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    mark_popup_window();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGuiPainter painter(list, fonts);
    WidgetEnv env{ui, painter, palette};
    MenuBody m{env, {{at.x + kPad, at.y + kPad}, {at.x + kPad + width, at.y + kPad}}, at.y + kPad};
    body(m);
    const float height = m.y - at.y + kPad;
    list->ChannelsSetCurrent(0);
    const Rect frame{at, {at.x + outer_w, at.y + height}};
    painter.shadow(frame, 10.0f, 18.0f, palette.dark ? Rgba{0, 0, 0, 150} : Rgba{16, 24, 32, 26});
    painter.rect_filled(frame, palette[kFloating], 10.0f);
    painter.rect_stroke(frame, palette[kBorder], 10.0f, 1.0f);
    list->ChannelsMerge();
    ImGui::End();
    ImGui::PopStyleVar(2);

    // The body may have changed the record's table; look it up again.
    rec = ui.memory().find<MenuRecord>(button);
    if (!rec) return;
    rec->height = height;
    const ImGuiIO& io = ImGui::GetIO();
    const Vec2 pointer{io.MousePos.x, io.MousePos.y};
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    const bool inside = frame.contains(pointer);
    if (m.close || ImGui::IsKeyPressed(ImGuiKey_Escape, false) ||
        (clicked && !inside && !rec->button.contains(pointer)) ||
        (close_on_click && inside && ImGui::IsMouseReleased(ImGuiMouseButton_Left)))
        rec->open = false;
    if (rec->open) ui.note_popup_open();
}

}  // namespace orv::app
