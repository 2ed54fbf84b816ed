// Meshes reach Dear ImGui's draw list whole, also past its 16-bit index range.
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace orv::app {
namespace {

TEST(ImGuiMesh, LargeMeshesAreSplitIntoRunsWithTheirOwnOffsets) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {800, 600};
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    FontAtlas fonts;
    ImGuiPainter painter(list, fonts);
    Mesh mesh;
    constexpr int kRects = 20'000;  // 80,000 vertices
    for (int i = 0; i < kRects; ++i) {
        const auto base = std::uint32_t(mesh.vertices.size());
        const float x = float(i % 800);
        for (Vec2 p : {Vec2{x, 0}, Vec2{x + 1, 0}, Vec2{x, 10}, Vec2{x + 1, 10}}) mesh.vertices.push_back({p, Rgba{8, 153, 129, 255}});
        for (std::uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + k);
    }
    const int idx_before = list->IdxBuffer.Size, vtx_before = list->VtxBuffer.Size;
    painter.mesh(mesh);
    EXPECT_EQ(list->IdxBuffer.Size - idx_before, kRects * 6);
    EXPECT_EQ(list->VtxBuffer.Size - vtx_before, kRects * 4);
    // Every index of every draw command points at a vertex of that command's range.
    for (const ImDrawCmd& cmd : list->CmdBuffer)
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i)
            EXPECT_LT(cmd.VtxOffset + list->IdxBuffer[int(i)], unsigned(list->VtxBuffer.Size));
    EXPECT_EQ(list->VtxBuffer[vtx_before].col, IM_COL32(8, 153, 129, 255));
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace orv::app
