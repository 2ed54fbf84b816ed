#include "app/dialogs/color/colour_window.hpp"

#include "app/theme.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/widget_ui.hpp"

#include <imgui.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr float kPickerWidth = 236.0f;

}  // namespace

bool colour_window(ColourWindow& window, UiContext& ui, FontAtlas& fonts, const ThemePalette& palette) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({view->WorkPos.x + view->WorkSize.x * 0.5f, view->WorkPos.y + view->WorkSize.y * 0.5f},
                            ImGuiCond_Appearing, {0.5f, 0.5f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {14.0f, 12.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(palette[kFloating]));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui_colour(palette[kBorder]));
    ImGui::Begin(kColourWindowTitle.data(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGuiPainter painter(ImGui::GetWindowDrawList(), fonts);
    WidgetUi body(ui, painter, Rect{{at.x, at.y}, {at.x + kPickerWidth, at.y + 4000.0f}}, widget_id("colour-window"));
    // The window's face goes to the picker and comes back with the user's switch.
    set_color_picker_mode(body, window.custom_open ? 1 : 0);
    color_gradient_picker(body, palette, window.colour);
    window.custom_open = color_picker_mode(body) == 1;
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({kPickerWidth, std::max(1.0f, body.cursor().y - at.y)});
    // A press elsewhere closes it, as it closes a pop-up.
    const bool outside =
        ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    return !outside;
}

}  // namespace orv::app
