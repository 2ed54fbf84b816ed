// Meshes reach Dear ImGui's draw list whole, also past its 16-bit index range,
// and strokes as Dear ImGui itself writes them.
#include "app/chart/view/primitives.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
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
        for (Vec2 p : {Vec2{x, 0}, Vec2{x + 1, 0}, Vec2{x, 10}, Vec2{x + 1, 10}})
            mesh.vertices.push_back({p, Rgba{8, 153, 129, 255}});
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
    int lead_triangles;  // triangles before the rectangles (shifts where runs split)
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
    EXPECT_TRUE(same_bytes(built->VtxBuffer.Data, written->VtxBuffer.Data,
                           std::size_t(built->VtxBuffer.Size) * sizeof(ImDrawVert)));
    EXPECT_TRUE(same_bytes(built->IdxBuffer.Data, written->IdxBuffer.Data,
                           std::size_t(built->IdxBuffer.Size) * sizeof(ImDrawIdx)));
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
                      WriterCase{"Mixed", 3, 40'000, 0, true}, WriterCase{"RunEndsAtATriangle", 1, 40'000, 0, true},
                      WriterCase{"NewVertexOffset", 2, 3'000, 64'000, true},
                      WriterCase{"IndicesWrapWithoutOffsets", 3, 40'000, 64'000, false},
                      WriterCase{"LongListManyRuns", 3, 40'000, 30'000, true}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// The painter's own stroke of a plot line writes the very bytes Dear ImGui's
// AddPolyline writes for it: with every tail length past the groups of four,
// zero-length segments, reversals, huge and tiny steps.
struct StrokeCase {
    const char* name;
    int points;
    float width;
    int shape;              // 0 a walk, 1 repeated points, 2 zigzag reversals, 3 far and near steps
    int list_vertices = 0;  // vertices already in the list
    bool vertex_offsets = true;
};

class ImGuiStroke : public ::testing::TestWithParam<StrokeCase> {};

std::vector<Vec2> stroke_points(const StrokeCase& c) {
    std::vector<Vec2> pts;
    float y = 300.0f;
    for (int i = 0; i < c.points; ++i) {
        const float x = 10.0f + 0.4f * float(i);
        switch (c.shape) {
            case 0: y += std::sin(float(i) * 0.7f) * 3.0f; break;
            case 1:
                if (i % 3 != 0) y += 1.5f;
                break;
            case 2: y = i % 2 ? 100.0f : 500.0f; break;
            default: y = i % 4 == 0 ? 1e5f : 300.0f + 1e-4f * float(i); break;
        }
        pts.push_back({c.shape == 1 && i % 3 == 1 ? pts.back().x : x, c.shape == 1 && i % 3 == 1 ? pts.back().y : y});
    }
    return pts;
}

TEST_P(ImGuiStroke, WritesWhatDearImGuiWrites) {
    const StrokeCase& c = GetParam();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {800, 600};
    io.IniFilename = nullptr;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    if (c.vertex_offsets) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::NewFrame();
    ImDrawList* theirs = ImGui::GetBackgroundDrawList();
    ImDrawList* ours = ImGui::GetForegroundDrawList();
    ASSERT_TRUE(ours->Flags & ImDrawListFlags_AntiAliasedLinesUseTex);
    for (ImDrawList* list : {theirs, ours})
        for (int i = 0; i < c.list_vertices / 4; ++i) list->AddRectFilled({0, 0}, {5, 5}, IM_COL32(1, 2, 3, 255));
    const std::vector<Vec2> pts = stroke_points(c);
    const Rgba colour{242, 54, 69, 255};
    theirs->AddPolyline(reinterpret_cast<const ImVec2*>(pts.data()), int(pts.size()), to_imgui_colour(colour),
                        ImDrawFlags_None, c.width);
    FontAtlas fonts;
    ImGuiPainter painter(ours, fonts);
    painter.polyline(pts, colour, c.width, false);
    ASSERT_EQ(theirs->VtxBuffer.Size, ours->VtxBuffer.Size);
    ASSERT_EQ(theirs->IdxBuffer.Size, ours->IdxBuffer.Size);
    EXPECT_TRUE(same_bytes(theirs->VtxBuffer.Data, ours->VtxBuffer.Data,
                           std::size_t(ours->VtxBuffer.Size) * sizeof(ImDrawVert)));
    EXPECT_TRUE(same_bytes(theirs->IdxBuffer.Data, ours->IdxBuffer.Data,
                           std::size_t(ours->IdxBuffer.Size) * sizeof(ImDrawIdx)));
    EXPECT_EQ(theirs->_VtxCurrentIdx, ours->_VtxCurrentIdx);
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImGuiStroke,
    ::testing::Values(StrokeCase{"TwoPoints", 2, 1.0f, 0}, StrokeCase{"Three", 3, 2.0f, 0},
                      StrokeCase{"Four", 4, 1.0f, 0}, StrokeCase{"Five", 5, 1.0f, 0}, StrokeCase{"Six", 6, 2.0f, 2},
                      StrokeCase{"Seven", 7, 1.0f, 1}, StrokeCase{"Nine", 9, 3.0f, 3},
                      StrokeCase{"LongWalk", 2503, 1.0f, 0}, StrokeCase{"RepeatedPoints", 1000, 2.0f, 1},
                      StrokeCase{"Reversals", 1001, 1.0f, 2}, StrokeCase{"FarAndNearSteps", 1002, 2.0f, 3},
                      StrokeCase{"HalfWidth", 100, 1.5f, 0}, StrokeCase{"PastANewVertexOffset", 2503, 1.0f, 0, 64'000},
                      StrokeCase{"IndicesWrapWithoutOffsets", 2503, 2.0f, 2, 64'002, false}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::app
