// The open modal dialog: taken out of the application for the frame, drawn
// over a dimmed window, and put back unless it finished, was dismissed, or
// replaced itself.
#include "app/app.hpp"
#include "app/dialogs/dialog_host.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

namespace orv::app {

namespace {

Rgba modal_stroke(const ThemePalette& p) {
    const Rgba first = mix(p[kFloating], p[kStrongText], p.dark ? 0.06f : 0.03f);
    return mix(first, p[kStrongText], p.dark ? 0.10f : 0.06f);
}

}  // namespace

void modal_step(App& app, WindowFrame& frame) {
    if (!app.modal) return;
    ModalDialog dialog = std::move(*app.modal);
    app.modal.reset();
    const ThemePalette& p = app.theme.theme;
    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // The backdrop: a window over everything that takes the clicks outside the dialog.
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(Rgba{0, 0, 0, std::uint8_t(p.dark ? 150 : 70)}));
    ImGui::Begin("##modal-backdrop", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    const bool backdrop_clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImGui::End();
    ImGui::PopStyleColor();

    ImGui::SetNextWindowPos({vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.3f},
                            ImGuiCond_Always, {0.5f, 0.3f});
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {22.0f, 22.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(p.dark ? p[kBackground] : rgb(0xFFFFFF)));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui_colour(modal_stroke(p)));
    ImGui::Begin("##modal", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize);
    const bool finished = show_modal_dialogs(app, dialog, frame.ui, frame.fonts);
    const bool escape = ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);

    if (finished || backdrop_clicked || escape) return;
    if (!app.modal) app.modal = std::move(dialog);
}

}  // namespace orv::app
