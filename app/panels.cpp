#include "app/panels.hpp"

#include "app/app.hpp"
#include "app/shell/top_bar.hpp"
#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

namespace orv::app {

void layout_panels(App& app, WindowFrame& frame) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGuiPainter painter(Layer::Background, frame.fonts);
    const Rect top{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + kTopBarHeight}};
    paint_top_bar(painter, app.theme.theme, top, app.demo_mode);
    ImGui::End();
}

}  // namespace orv::app
