/*
 * Runs a floating colour picker whose whole state lives in the caller's ColourPopup. Opening fills
 * that record; the show function, called each frame, draws the picker from it, stores the edited
 * colour and clears the target on closing.
 */
#include "app/shell/colour_popup.hpp"

#include "app/widgets/dialog_ui.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/colour_picker.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orv::app {

namespace {
constexpr float kColourPopupWidth = 264.0f;
}  // namespace

void open_colour_popup(ColourPopup& popup, std::uint8_t target, std::uint32_t colour, float x, float y) {
    // Replaces the whole record, so reopening while open also resets the drawn flag.
    popup = ColourPopup{target, colour, x, y, false};
}

void show_colour_popup(ColourPopup& popup, DialogEnv& env) {
    if (popup.target == kNoColourTarget) return;
    ImGui::SetNextWindowPos({popup.x, popup.y});
    ImGui::SetNextWindowSize({kColourPopupWidth, 0.0f});
    ImGui::Begin("##colour-popup", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    // Raised every frame, because the modal dialog can take focus again each frame and would cover
    // it.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    mark_popup_window();
    std::uint32_t colour = popup.colour;
    place_widget(env, "colour-popup-picker", [&](WidgetUi& w) {
        const Vec2 at = w.cursor();
        color_gradient_picker(w, env.palette, colour);
        return Rect{at, {at.x + w.available_width(), w.cursor().y}};
    });
    // Asked before End, while this window is current; a drag begun in the picker still counts as
    // hovering.
    const bool hovered =
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
    // In its first frame the press that opened the picker may still be reported, and would close
    // it at once without the drawn check.
    const bool outside_press = popup.drawn && !hovered && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1));
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    ImGui::End();
    popup.colour = colour;
    popup.drawn = true;
    if (outside_press || escape) popup.target = kNoColourTarget;
    else env.ui.note_popup_open();
}

}  // namespace orv::app
