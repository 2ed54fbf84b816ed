// Meshes reach Dear ImGui's draw list whole, also past its 16-bit index range.
#include "app/chart/view/primitives.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <vector>

namespace orv::app {
namespace {

// An empty buffer may have no storage at all; memcmp must not see its null pointer.
bool same_bytes(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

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

// Shapes written one at a time through the painter's mesh writer land in the
// draw list exactly as the same shapes built into a Mesh and handed over:
// the same vertices, indices and draw commands, also where the mesh is split
// into runs and where a run starts a new vertex offset.
struct WriterCase {
    const char* name;
    int lead_triangles;   // triangles before the rectangles (shifts where runs split)
    int rects;
    int list_vertices;    // vertices already in the list
    bool vertex_offsets;  // the renderer takes vertex offsets
    bool mixed = true;    // hidden rectangles and triangles among them
};

class ImGuiMeshWriter : public ::testing::TestWithParam<WriterCase> {};

void paint_shapes(const WriterCase& c, MeshOut& out) {
    const Rgba colours[3] = {{8, 153, 129, 255}, {242, 54, 69, 128}, {0, 0, 0, 0}};
    for (int i = 0; i < c.lead_triangles; ++i)
        out.triangle({float(i), 0}, {float(i) + 2, 5}, {float(i), 9}, colours[i % 2]);
    for (int i = 0; i < c.rects; ++i) {
        const float x = float(i % 700) + 0.25f;
        out.rect(x, float(i % 13), x + 1.5f, 40.0f, colours[(i / 7) % (c.mixed ? 3 : 2)]);
        if (c.mixed && i % 97 == 0) out.triangle({x, 50}, {x + 3, 60}, {x - 3, 60}, colours[0]);
    }
}

TEST_P(ImGuiMeshWriter, WritesWhatTheBuiltMeshWouldPaint) {
    const WriterCase& c = GetParam();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {800, 600};
    io.IniFilename = nullptr;
    if (c.vertex_offsets) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImDrawList* built = ImGui::GetBackgroundDrawList();
    ImDrawList* written = ImGui::GetForegroundDrawList();
    for (ImDrawList* list : {built, written})
        for (int i = 0; i < c.list_vertices / 4; ++i) list->AddRectFilled({0, 0}, {5, 5}, IM_COL32(1, 2, 3, 255));
    ASSERT_EQ(built->VtxBuffer.Size, written->VtxBuffer.Size);

    // The reference: the same shapes built into a mesh, as a painter without a writer gets them.
    FontAtlas fonts;
    Mesh mesh, scratch;
    {
        RecordingPainter recorder;
        recorder.write_meshes(false);
        {
            MeshOut out(recorder, scratch);
            paint_shapes(c, out);
        }
        for (const RecordingPainter::Shape* shape : recorder.of_kind(RecordingPainter::Kind::Mesh)) {
            for (std::size_t i = 0; i < shape->points.size(); ++i)
                mesh.vertices.push_back({shape->points[i], shape->colours[i]});
            mesh.indices = shape->indices;
        }
    }
    ImGuiPainter built_painter(built, fonts);
    built_painter.mesh(mesh);
    ImGuiPainter written_painter(written, fonts);
    {
        MeshOut out(written_painter, scratch);
        paint_shapes(c, out);
    }

    ASSERT_EQ(built->VtxBuffer.Size, written->VtxBuffer.Size);
    ASSERT_EQ(built->IdxBuffer.Size, written->IdxBuffer.Size);
    EXPECT_TRUE(same_bytes(built->VtxBuffer.Data, written->VtxBuffer.Data, std::size_t(built->VtxBuffer.Size) * sizeof(ImDrawVert)));
    EXPECT_TRUE(same_bytes(built->IdxBuffer.Data, written->IdxBuffer.Data, std::size_t(built->IdxBuffer.Size) * sizeof(ImDrawIdx)));
    ASSERT_EQ(built->CmdBuffer.Size, written->CmdBuffer.Size);
    for (int i = 0; i < built->CmdBuffer.Size; ++i) {
        EXPECT_EQ(built->CmdBuffer[i].ElemCount, written->CmdBuffer[i].ElemCount) << i;
        EXPECT_EQ(built->CmdBuffer[i].IdxOffset, written->CmdBuffer[i].IdxOffset) << i;
        EXPECT_EQ(built->CmdBuffer[i].VtxOffset, written->CmdBuffer[i].VtxOffset) << i;
    }
    EXPECT_EQ(built->_VtxCurrentIdx, written->_VtxCurrentIdx);
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImGuiMeshWriter,
    ::testing::Values(WriterCase{"Nothing", 0, 0, 0, true}, WriterCase{"Few", 2, 5, 0, true},
                      WriterCase{"OnlyTriangles", 30'000, 0, 0, true},
                      // 9 leading vertices put a rectangle across the run's end, between its triangles
                      WriterCase{"RunEndsInsideARect", 3, 40'000, 0, true, false},
                      WriterCase{"RunEndsBetweenRects", 0, 40'000, 0, true, false},
                      WriterCase{"Mixed", 3, 40'000, 0, true},
                      WriterCase{"RunEndsAtATriangle", 1, 40'000, 0, true},
                      WriterCase{"NewVertexOffset", 2, 3'000, 64'000, true},
                      WriterCase{"IndicesWrapWithoutOffsets", 3, 40'000, 64'000, false},
                      WriterCase{"LongListManyRuns", 3, 40'000, 30'000, true}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::app
