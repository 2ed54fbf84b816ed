#include "app/ui/imgui_painter.hpp"

#include "app/ui/font_atlas.hpp"
#include "app/ui/item_log.hpp"

#include <GL/gl.h>
#include <imgui.h>

#include <cmath>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::app {

namespace {
ImVec2 iv(Vec2 v) { return {v.x, v.y}; }
}  // namespace

std::uint32_t to_imgui_colour(Rgba c) {
    if (c.a == 0) return 0;
    // Opaque colours are the same either way (the division below gives each channel back).
    if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);
    auto un = [&](std::uint8_t ch) {
        return static_cast<std::uint32_t>(std::min(255, (int(ch) * 255 + c.a / 2) / int(c.a)));
    };
    return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

namespace {
ImDrawList* list_for(Layer layer) {
    switch (layer) {
        case Layer::Background: return ImGui::GetBackgroundDrawList();
        case Layer::Window: return ImGui::GetWindowDrawList();
        case Layer::Foreground: return ImGui::GetForegroundDrawList();
    }
    return ImGui::GetWindowDrawList();
}
}  // namespace

ImGuiPainter::ImGuiPainter(Layer layer, FontAtlas& fonts) : list_(list_for(layer)), fonts_(fonts) {}

void ImGuiPainter::rect_filled(Rect r, Rgba c, float rounding) {
    list_->AddRectFilled(iv(r.min), iv(r.max), to_imgui_colour(c), rounding);
    // What hides the texts painted before it, for the item log (rounded corners aside).
    if (c.a >= 230 && item_log_on()) {
        const ImVec4 clip = list_->_CmdHeader.ClipRect;
        const Rect shown{{std::max(r.min.x, clip.x), std::max(r.min.y, clip.y)},
                         {std::min(r.max.x, clip.z), std::min(r.max.y, clip.w)}};
        if (shown.width() > 0.0f && shown.height() > 0.0f) note_painted_fill(list_, shown, c);
    }
}

void ImGuiPainter::rect_stroke(Rect r, Rgba c, float rounding, float width) {
    // Dear ImGui centres strokes on the path; move it inside by half the width.
    float h = width * 0.5f;
    list_->AddRect({r.min.x + h, r.min.y + h}, {r.max.x - h, r.max.y - h}, to_imgui_colour(c),
                   std::max(0.0f, rounding - h), 0, width);
}

void ImGuiPainter::line(Vec2 a, Vec2 b, Rgba c, float width) {
    list_->AddLine(iv(a), iv(b), to_imgui_colour(c), width);
}

namespace {

// The unit normal of the segment a -> b, as Dear ImGui takes it.
ImVec2 segment_normal(Vec2 a, Vec2 b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > 0.0f) {
        const float inv_len = ImRsqrt(d2);
        dx *= inv_len;
        dy *= inv_len;
    }
    return {dy, -dx};
}

// The per-point offsets of a stroke: the segments' normals by coordinate,
// then each point's offset from its centre line as x, y pairs (laid out as
// the points are). Kept across strokes so a frame's thousands of points need
// no allocation.
struct PolylineOffsets {
    std::vector<float> nx, ny, oxy;
};

PolylineOffsets& polyline_offsets_scratch() {
    thread_local PolylineOffsets scratch;
    return scratch;
}

// The offsets, from each point's centre, of the two edges of a stroke of
// half-width `half`, as Dear ImGui works them out: the first point takes its
// segment's normal; every later one the mean of the normals either side (the
// last its own segment's twice), pushed out where the path bends. Four
// segments at a time where the machine has the instructions: lane by lane the
// same operations in the same order as one at a time, so the same floats
// (the approximate reciprocal square root too, done by the same unit).
void polyline_offsets(std::span<const Vec2> points, float half, PolylineOffsets& o) {
    const std::size_t count = points.size();
    o.nx.resize(count);
    o.ny.resize(count);
    o.oxy.resize(2 * count);
    float* nx = o.nx.data();
    float* ny = o.ny.data();
    std::size_t s = 0;
#if defined(__SSE2__)
    const float* p = &points[0].x;
    const __m128 zero = _mm_setzero_ps();
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; s + 5 <= count; s += 4) {
        const __m128 a0 = _mm_loadu_ps(p + 2 * s), a1 = _mm_loadu_ps(p + 2 * s + 4);
        const __m128 b0 = _mm_loadu_ps(p + 2 * s + 2), b1 = _mm_loadu_ps(p + 2 * s + 6);
        const __m128 ax = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ay = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 bx = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 by = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const __m128 some = _mm_cmpgt_ps(d2, zero);
        const __m128 inv = _mm_rsqrt_ps(d2);
        dx = _mm_or_ps(_mm_and_ps(some, _mm_mul_ps(dx, inv)), _mm_andnot_ps(some, dx));
        dy = _mm_or_ps(_mm_and_ps(some, _mm_mul_ps(dy, inv)), _mm_andnot_ps(some, dy));
        _mm_storeu_ps(nx + s, dy);
        _mm_storeu_ps(ny + s, _mm_xor_ps(dx, sign));
    }
#endif
    for (; s + 1 < count; ++s) {
        const ImVec2 n = segment_normal(points[s], points[s + 1]);
        nx[s] = n.x;
        ny[s] = n.y;
    }
    // The last point takes its own segment's normal twice.
    nx[count - 1] = nx[count - 2];
    ny[count - 1] = ny[count - 2];
    float* oxy = o.oxy.data();
    oxy[0] = nx[0] * half;
    oxy[1] = ny[0] * half;
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128 halves = _mm_set1_ps(0.5f), tiny = _mm_set1_ps(0.000001f), one = _mm_set1_ps(1.0f);
    const __m128 most = _mm_set1_ps(100.0f), width = _mm_set1_ps(half);
    for (; i + 4 <= count; i += 4) {
        __m128 dm_x = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(nx + i - 1), _mm_loadu_ps(nx + i)), halves);
        __m128 dm_y = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(ny + i - 1), _mm_loadu_ps(ny + i)), halves);
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dm_x, dm_x), _mm_mul_ps(dm_y, dm_y));
        const __m128 bent = _mm_cmpgt_ps(d2, tiny);
        __m128 inv = _mm_div_ps(one, d2);
        const __m128 over = _mm_cmpgt_ps(inv, most);
        inv = _mm_or_ps(_mm_and_ps(over, most), _mm_andnot_ps(over, inv));
        dm_x = _mm_or_ps(_mm_and_ps(bent, _mm_mul_ps(dm_x, inv)), _mm_andnot_ps(bent, dm_x));
        dm_y = _mm_or_ps(_mm_and_ps(bent, _mm_mul_ps(dm_y, inv)), _mm_andnot_ps(bent, dm_y));
        const __m128 ox = _mm_mul_ps(dm_x, width), oy = _mm_mul_ps(dm_y, width);
        _mm_storeu_ps(oxy + 2 * i, _mm_unpacklo_ps(ox, oy));
        _mm_storeu_ps(oxy + 2 * i + 4, _mm_unpackhi_ps(ox, oy));
    }
#endif
    for (; i < count; ++i) {
        float dm_x = (nx[i - 1] + nx[i]) * 0.5f;
        float dm_y = (ny[i - 1] + ny[i]) * 0.5f;
        const float d2 = dm_x * dm_x + dm_y * dm_y;
        if (d2 > 0.000001f) {
            float inv_len2 = 1.0f / d2;
            if (inv_len2 > 100.0f) inv_len2 = 100.0f;
            dm_x *= inv_len2;
            dm_y *= inv_len2;
        }
        oxy[2 * i] = dm_x * half;
        oxy[2 * i + 1] = dm_y * half;
    }
}

// Dear ImGui's anti-aliased stroke of an open polyline of a whole width
// drawn from its baked line texture: the same vertices, texture places and
// indices as AddPolyline writes, with the same arithmetic, but without its
// scratch copies of the edges. Chart plots are thousands of such points a
// frame. False, having written nothing, for any other kind of stroke.
bool write_textured_polyline(ImDrawList& list, std::span<const Vec2> points, ImU32 col, float width) {
    const int count = int(points.size());
    if (count < 2 || (col & IM_COL32_A_MASK) == 0) return false;
    if (!(list.Flags & ImDrawListFlags_AntiAliasedLines) || !(list.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) ||
        list._FringeScale != 1.0f)
        return false;
    const float thickness = std::max(width, 1.0f);
    const int whole = int(thickness);
    if (whole >= IM_DRAWLIST_TEX_LINES_WIDTH_MAX || !(thickness - float(whole) <= 0.00001f)) return false;

    PolylineOffsets& o = polyline_offsets_scratch();
    polyline_offsets(points, thickness * 0.5f + 1.0f, o);
    list.PrimReserve((count - 1) * 6, count * 2);
    const ImVec4 uvs = list._Data->TexUvLines[whole];
    const ImVec2 uv0(uvs.x, uvs.y);
    const ImVec2 uv1(uvs.z, uvs.w);
    ImDrawVert* vtx = list._VtxWritePtr;
    ImDrawIdx* idx = list._IdxWritePtr;
    const float* oxy = o.oxy.data();
    int i = 0;
#if defined(__SSE2__)
    // Two points at a time: both edges' positions in one add and one subtract.
    const float* p = &points[0].x;
    for (; i + 2 <= count; i += 2) {
        const __m128 at = _mm_loadu_ps(p + 2 * i), off = _mm_loadu_ps(oxy + 2 * i);
        const __m128 plus = _mm_add_ps(at, off), minus = _mm_sub_ps(at, off);
        ImDrawVert* v = vtx + 2 * i;
        _mm_storel_pi(reinterpret_cast<__m64*>(&v[0].pos), plus);
        v[0].uv = uv0;
        v[0].col = col;
        _mm_storel_pi(reinterpret_cast<__m64*>(&v[1].pos), minus);
        v[1].uv = uv1;
        v[1].col = col;
        _mm_storeh_pi(reinterpret_cast<__m64*>(&v[2].pos), plus);
        v[2].uv = uv0;
        v[2].col = col;
        _mm_storeh_pi(reinterpret_cast<__m64*>(&v[3].pos), minus);
        v[3].uv = uv1;
        v[3].col = col;
    }
#endif
    for (; i < count; ++i) {
        const Vec2 pt = points[std::size_t(i)];
        ImDrawVert* v = vtx + 2 * i;
        v[0].pos = ImVec2(pt.x + oxy[2 * i], pt.y + oxy[2 * i + 1]);
        v[0].uv = uv0;
        v[0].col = col;
        v[1].pos = ImVec2(pt.x - oxy[2 * i], pt.y - oxy[2 * i + 1]);
        v[1].uv = uv1;
        v[1].col = col;
    }
    unsigned int idx1 = list._VtxCurrentIdx;
    int i2 = 1;
#if defined(__SSE2__)
    if constexpr (sizeof(ImDrawIdx) == 2) {
        // Four points' 24 indices in three stores: from each point's first
        // vertex, {2, 0, 1, 3, 1, 2} and two more for each next point, in
        // 16 bits as the casts below wrap them.
        const __m128i a = _mm_setr_epi16(2, 0, 1, 3, 1, 2, 4, 2);
        const __m128i b = _mm_setr_epi16(3, 5, 3, 4, 6, 4, 5, 7);
        const __m128i c = _mm_setr_epi16(5, 6, 8, 6, 7, 9, 7, 8);
        for (; i2 + 4 <= count; i2 += 4) {
            const __m128i base = _mm_set1_epi16(static_cast<short>(ImDrawIdx(idx1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(idx), _mm_add_epi16(base, a));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(idx + 8), _mm_add_epi16(base, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(idx + 16), _mm_add_epi16(base, c));
            idx += 24;
            idx1 += 8;
        }
    }
#endif
    for (; i2 < count; ++i2) {
        const unsigned int idx2 = idx1 + 2;
        idx[0] = ImDrawIdx(idx2);
        idx[1] = ImDrawIdx(idx1);
        idx[2] = ImDrawIdx(idx1 + 1);
        idx[3] = ImDrawIdx(idx2 + 1);
        idx[4] = ImDrawIdx(idx1 + 1);
        idx[5] = ImDrawIdx(idx2);
        idx += 6;
        idx1 = idx2;
    }
    list._VtxWritePtr = vtx + 2 * count;
    list._IdxWritePtr = idx;
    list._VtxCurrentIdx += ImDrawIdx(count * 2);
    return true;
}

}  // namespace

void ImGuiPainter::polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) {
    static_assert(sizeof(Vec2) == sizeof(ImVec2));
    const ImU32 col = to_imgui_colour(c);
    if (!closed && write_textured_polyline(*list_, points, col, width)) return;
    list_->AddPolyline(reinterpret_cast<const ImVec2*>(points.data()), int(points.size()), col,
                       closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

void ImGuiPainter::convex_filled(std::span<const Vec2> points, Rgba c) {
    list_->AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(points.data()), int(points.size()), to_imgui_colour(c));
}

void ImGuiPainter::circle_filled(Vec2 centre, float radius, Rgba c) {
    list_->AddCircleFilled(iv(centre), radius, to_imgui_colour(c));
}

void ImGuiPainter::circle_stroke(Vec2 centre, float radius, Rgba c, float width) {
    list_->AddCircle(iv(centre), radius, to_imgui_colour(c), 0, width);
}

namespace {

// The mesh's vertices lo..hi into the list, after a PrimReserve for them. A
// mesh repeats few colours, so the last conversion is kept. The write goes
// through a local pointer: the list's own counters would otherwise be stored
// and reloaded around every vertex.
void write_mesh_vertices(ImDrawList& list, const Mesh& m, std::uint32_t lo, std::uint32_t hi) {
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    Rgba last_colour = m.vertices[lo].colour;
    std::uint32_t last_converted = to_imgui_colour(last_colour);
    ImDrawVert* out = list._VtxWritePtr;
    for (std::uint32_t v = lo; v <= hi; ++v, ++out) {
        const MeshVertex& mv = m.vertices[v];
        if (!(mv.colour == last_colour)) {
            last_colour = mv.colour;
            last_converted = to_imgui_colour(last_colour);
        }
        out->pos = ImVec2(mv.pos.x, mv.pos.y);
        out->uv = uv;
        out->col = last_converted;
    }
    list._VtxWritePtr = out;
    list._VtxCurrentIdx += hi - lo + 1;
}

// Indices first..end of the mesh, each shifted from lo to base, likewise.
void write_mesh_indices(ImDrawList& list, const Mesh& m, std::size_t first, std::size_t end, std::uint32_t lo,
                        ImDrawIdx base) {
    ImDrawIdx* out = list._IdxWritePtr;
    for (std::size_t i = first; i < end; ++i) *out++ = ImDrawIdx(base + (m.indices[i] - lo));
    list._IdxWritePtr = out;
}

}  // namespace

void ImGuiPainter::mesh(const Mesh& m) {
    // Dear ImGui's indices are 16-bit: the triangles go out in runs whose
    // vertices span fewer than 65,536 entries (each run gets its own offset).
    constexpr std::uint32_t kSpan = 60000;
    const std::size_t tris = m.indices.size() / 3;
    if (tris == 0) return;
    // Most meshes are one run: every index in range and the span small. That
    // is found in one pass and written without the run search below.
    {
        // Four lanes, so the comparisons do not wait on each other.
        std::uint32_t los[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}, his[4] = {0, 0, 0, 0};
        const std::size_t count = tris * 3;
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (std::size_t k = 0; k < 4; ++k) {
                los[k] = std::min(los[k], m.indices[i + k]);
                his[k] = std::max(his[k], m.indices[i + k]);
            }
        for (; i < count; ++i) {
            los[0] = std::min(los[0], m.indices[i]);
            his[0] = std::max(his[0], m.indices[i]);
        }
        const std::uint32_t lo = std::min({los[0], los[1], los[2], los[3]});
        const std::uint32_t hi = std::max({his[0], his[1], his[2], his[3]});
        if (hi < m.vertices.size() && hi - lo < kSpan) {
            list_->PrimReserve(int(tris * 3), int(hi - lo + 1));
            const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
            write_mesh_vertices(*list_, m, lo, hi);
            write_mesh_indices(*list_, m, 0, tris * 3, lo, base);
            return;
        }
    }
    std::size_t t = 0;
    while (t < tris) {
        std::uint32_t lo = UINT32_MAX, hi = 0;
        std::size_t end = t;
        for (; end < tris; ++end) {
            const std::uint32_t* tri = &m.indices[end * 3];
            std::uint32_t a = std::min({tri[0], tri[1], tri[2]}), b = std::max({tri[0], tri[1], tri[2]});
            if (b >= m.vertices.size()) break;
            std::uint32_t nlo = std::min(lo, a), nhi = std::max(hi, b);
            if (nhi - nlo >= kSpan) break;
            lo = nlo;
            hi = nhi;
        }
        if (end == t) {  // a triangle that cannot be drawn (bad index or too wide)
            ++t;
            continue;
        }
        const int vtx = int(hi - lo + 1), idx = int((end - t) * 3);
        list_->PrimReserve(idx, vtx);
        const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
        write_mesh_vertices(*list_, m, lo, hi);
        write_mesh_indices(*list_, m, t * 3, end * 3, lo, base);
        t = end;
    }
}

namespace {
// A mesh's triangles go out in runs whose vertices span fewer than this many
// entries: Dear ImGui's indices are 16-bit (each run gets its own offset).
constexpr std::uint32_t kMeshSpan = 60000;

// Room for n entries past the written ones beyond the vector's end; the
// written ones survive a move to more memory.
template <class T>
[[gnu::noinline]] void grow_past_end(ImVector<T>& v, int written, int need) {
    const int size = v.Size;
    v.Size = size + written;
    v.reserve(v._grow_capacity(need));
    v.Size = size;
}

template <class T>
T* room_past_end(ImVector<T>& v, int written, int n) {
    const int need = v.Size + written + n;
    if (need > v.Capacity) grow_past_end(v, written, need);
    return v.Data + v.Size + written;
}
}  // namespace

MeshWriter* ImGuiPainter::open_mesh() {
    next_vertex_ = 0;
    run_first_ = 0;
    run_vertices_ = 0;
    run_indices_ = 0;
    last_colour_ = Rgba{};
    last_converted_ = 0;
    return this;
}

void* ImGuiPainter::room_for_vertices(int n) { return room_past_end(list_->VtxBuffer, run_vertices_, n); }
void* ImGuiPainter::room_for_indices(int n) { return room_past_end(list_->IdxBuffer, run_indices_, n); }

// The run written past the buffers' ends joins the list, as mesh() reserves
// and writes it. The indices were written against the list's vertex count; a
// reservation that starts a new vertex offset moves them onto it.
void ImGuiPainter::commit_run() {
    if (run_indices_ > 0) {
        const unsigned int before = list_->_VtxCurrentIdx;
        list_->PrimReserve(run_indices_, run_vertices_);
        const unsigned int after = list_->_VtxCurrentIdx;
        if (after != before)
            for (int i = 0; i < run_indices_; ++i)
                list_->_IdxWritePtr[i] = ImDrawIdx(list_->_IdxWritePtr[i] - before + after);
        list_->_VtxWritePtr += run_vertices_;
        list_->_IdxWritePtr += run_indices_;
        list_->_VtxCurrentIdx += unsigned(run_vertices_);
    }
    run_vertices_ = 0;
    run_indices_ = 0;
}

void ImGuiPainter::put_shape(const void* vertices, std::uint32_t count, const std::uint8_t (*tris)[3], int tri_count) {
    const auto* fresh = static_cast<const ImDrawVert*>(vertices);
    const std::uint32_t first = next_vertex_;
    next_vertex_ += count;
    const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
    if (run_indices_ == 0 || first + count - 1 - run_first_ < kMeshSpan) {
        // The whole shape joins the run (an empty run starts at it).
        if (run_indices_ == 0) {
            run_first_ = first;
            run_vertices_ = 0;
        }
        auto* v = static_cast<ImDrawVert*>(room_for_vertices(int(count)));
        for (std::uint32_t k = 0; k < count; ++k) v[k] = fresh[k];
        auto* idx = static_cast<ImDrawIdx*>(room_for_indices(tri_count * 3));
        const std::uint32_t at = first - run_first_;
        for (int t = 0; t < tri_count; ++t)
            for (int k = 0; k < 3; ++k) *idx++ = ImDrawIdx(base + (at + tris[t][k]));
        run_vertices_ += int(count);
        run_indices_ += tri_count * 3;
        return;
    }
    // The run ends within this shape: triangle by triangle, as mesh() splits.
    for (int t = 0; t < tri_count; ++t) {
        const std::uint32_t a = first + tris[t][0], b = first + tris[t][1], c = first + tris[t][2];
        const std::uint32_t lo = std::min({a, b, c}), hi = std::max({a, b, c});
        if (run_indices_ == 0 || hi - run_first_ >= kMeshSpan) {
            // A new run starts at this triangle's lowest vertex (a vertex of
            // this shape, so it is written again from the shape below).
            commit_run();
            run_first_ = lo;
        }
        // Vertices up to the triangle's highest, those not yet written.
        const std::uint32_t written_to = run_first_ + std::uint32_t(run_vertices_);
        if (hi >= written_to) {
            const int n = int(hi - written_to + 1);
            auto* v = static_cast<ImDrawVert*>(room_for_vertices(n));
            for (int k = 0; k < n; ++k) v[k] = fresh[written_to - first + std::uint32_t(k)];
            run_vertices_ += n;
        }
        const ImDrawIdx run_base = ImDrawIdx(list_->_VtxCurrentIdx);
        auto* idx = static_cast<ImDrawIdx*>(room_for_indices(3));
        idx[0] = ImDrawIdx(run_base + (a - run_first_));
        idx[1] = ImDrawIdx(run_base + (b - run_first_));
        idx[2] = ImDrawIdx(run_base + (c - run_first_));
        run_indices_ += 3;
    }
}

void ImGuiPainter::rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) {
    if (!(colour == last_colour_) || next_vertex_ == 0) {
        last_colour_ = colour;
        last_converted_ = to_imgui_colour(colour);
    }
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    const std::uint32_t first = next_vertex_;
    if (run_indices_ > 0 && first + 3 - run_first_ < kMeshSpan) {
        // The common case, put_shape's first branch written out for a rectangle.
        ImDrawVert* out = room_past_end(list_->VtxBuffer, run_vertices_, 4);
        ImDrawIdx* idx = room_past_end(list_->IdxBuffer, run_indices_, 6);
        const ImU32 col = last_converted_;
        out[0] = {ImVec2(min_x, min_y), uv, col};
        out[1] = {ImVec2(max_x, min_y), uv, col};
        out[2] = {ImVec2(min_x, max_y), uv, col};
        out[3] = {ImVec2(max_x, max_y), uv, col};
        const ImDrawIdx b = ImDrawIdx(list_->_VtxCurrentIdx + (first - run_first_));
        idx[0] = b;
        idx[1] = ImDrawIdx(b + 1);
        idx[2] = ImDrawIdx(b + 2);
        idx[3] = ImDrawIdx(b + 2);
        idx[4] = ImDrawIdx(b + 1);
        idx[5] = ImDrawIdx(b + 3);
        next_vertex_ = first + 4;
        run_vertices_ += 4;
        run_indices_ += 6;
        return;
    }
    const ImDrawVert v[4] = {{ImVec2(min_x, min_y), uv, last_converted_},
                             {ImVec2(max_x, min_y), uv, last_converted_},
                             {ImVec2(min_x, max_y), uv, last_converted_},
                             {ImVec2(max_x, max_y), uv, last_converted_}};
    static constexpr std::uint8_t tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
    put_shape(v, 4, tris, 2);
}

void ImGuiPainter::triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) {
    if (!(colour == last_colour_) || next_vertex_ == 0) {
        last_colour_ = colour;
        last_converted_ = to_imgui_colour(colour);
    }
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    const std::uint32_t first = next_vertex_;
    if (run_indices_ > 0 && first + 2 - run_first_ < kMeshSpan) {
        // The common case, put_shape's first branch written out for a
        // triangle: the fills between plots are two of them per bar.
        ImDrawVert* out = room_past_end(list_->VtxBuffer, run_vertices_, 3);
        ImDrawIdx* idx = room_past_end(list_->IdxBuffer, run_indices_, 3);
        const ImU32 col = last_converted_;
        out[0] = {iv(a), uv, col};
        out[1] = {iv(b), uv, col};
        out[2] = {iv(c), uv, col};
        const ImDrawIdx i0 = ImDrawIdx(list_->_VtxCurrentIdx + (first - run_first_));
        idx[0] = i0;
        idx[1] = ImDrawIdx(i0 + 1);
        idx[2] = ImDrawIdx(i0 + 2);
        next_vertex_ = first + 3;
        run_vertices_ += 3;
        run_indices_ += 3;
        return;
    }
    const ImDrawVert v[3] = {{iv(a), uv, last_converted_}, {iv(b), uv, last_converted_}, {iv(c), uv, last_converted_}};
    static constexpr std::uint8_t tris[1][3] = {{0, 1, 2}};
    put_shape(v, 3, tris, 1);
}

void ImGuiPainter::close() { commit_run(); }

void ImGuiPainter::shadow(Rect r, float rounding, float blur, Rgba c) {
    // Dear ImGui 1.90 has no blurred shapes: approximate with a few widening,
    // fading rounded rectangles.
    constexpr int kSteps = 6;
    for (int i = kSteps; i >= 1; --i) {
        float grow = blur * 0.5f * float(i) / kSteps;
        Rgba layer = fade(c, 1.0f / kSteps);
        Rect g = r.expanded(grow);
        list_->AddRectFilled(iv(g.min), iv(g.max), to_imgui_colour(layer), rounding + grow);
    }
}

void ImGuiPainter::text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) {
    ImFont* f = fonts_.get(font);
    list_->AddText(f, font.size, iv(pos), to_imgui_colour(c), text.data(), text.data() + text.size());
    if (c.a > 0 && !text.empty() && item_log_on()) {
        const Vec2 s = text_size(font, text);
        const ImVec4 clip = list_->_CmdHeader.ClipRect;
        note_painted_text(list_, list_->_OwnerName, {pos, {pos.x + s.x, pos.y + s.y}},
                          {{clip.x, clip.y}, {clip.z, clip.w}}, text, c);
    }
}

void ImGuiPainter::text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) {
    if (angle == 0.0f) return this->text(pos, font, c, text);
    // A turned text has no upright box for the item log: painted, not logged.
    const int first = list_->VtxBuffer.Size;
    list_->AddText(fonts_.get(font), font.size, iv(pos), to_imgui_colour(c), text.data(), text.data() + text.size());
    // The glyph quads are turned in place about the centre of the text's box.
    const Vec2 size = text_size(font, text);
    const float cx = pos.x + size.x * 0.5f, cy = pos.y + size.y * 0.5f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int i = first; i < list_->VtxBuffer.Size; ++i) {
        ImVec2& v = list_->VtxBuffer[i].pos;
        const float dx = v.x - cx, dy = v.y - cy;
        v = ImVec2(cx + dx * cs - dy * sn, cy + dx * sn + dy * cs);
    }
}

Vec2 ImGuiPainter::text_size(FontSpec font, std::string_view text) const {
    ImFont* f = fonts_.get(font);
    ImVec2 s = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

namespace {
// Textures hold premultiplied pixels: blend them as such, then let the
// renderer restore its own state for the commands that follow.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }
}  // namespace

void ImGuiPainter::image(Rect r, std::uint64_t texture, Rgba tint) {
    if (texture == 0 || tint.a == 0) return;
    list_->AddCallback(blend_premultiplied, nullptr);
    list_->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), iv(r.min), iv(r.max),
                    ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), IM_COL32(tint.r, tint.g, tint.b, tint.a));
    list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void ImGuiPainter::push_clip(Rect r) {
    list_->PushClipRect(iv(r.min), iv(r.max), true);
    const ImGuiContext* g = ImGui::GetCurrentContext();
    ImGuiWindow* window = g ? g->CurrentWindow : nullptr;
    if (window && window->DrawList == list_)
        window_clips_.push_back(
            {window,
             {{window->ClipRect.Min.x, window->ClipRect.Min.y}, {window->ClipRect.Max.x, window->ClipRect.Max.y}}});
    else window_clips_.push_back({});
}

void ImGuiPainter::pop_clip() {
    list_->PopClipRect();
    if (window_clips_.empty()) return;
    const WindowClip saved = window_clips_.back();
    window_clips_.pop_back();
    if (saved.window)
        static_cast<ImGuiWindow*>(saved.window)->ClipRect =
            ImRect(saved.clip.min.x, saved.clip.min.y, saved.clip.max.x, saved.clip.max.y);
}

}  // namespace orv::app
