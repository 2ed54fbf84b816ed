// The on-screen painter: paints into one Dear ImGui draw list.
#pragma once

#include "app/ui/painter.hpp"

struct ImDrawList;

namespace orv::app {

class FontAtlas;

// Our colours are premultiplied; Dear ImGui takes straight alpha.
std::uint32_t to_imgui_colour(Rgba c);

// Where a painter paints: under every window, into the current window, or over everything.
enum class Layer : std::uint8_t { Background, Window, Foreground };

class ImGuiPainter final : public Painter, private MeshWriter {
public:
    ImGuiPainter(ImDrawList* list, FontAtlas& fonts) : list_(list), fonts_(fonts) {}
    ImGuiPainter(Layer layer, FontAtlas& fonts);

    void rect_filled(Rect r, Rgba c, float rounding) override;
    void rect_stroke(Rect r, Rgba c, float rounding, float width) override;
    void line(Vec2 a, Vec2 b, Rgba c, float width) override;
    void polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) override;
    void convex_filled(std::span<const Vec2> points, Rgba c) override;
    void circle_filled(Vec2 centre, float radius, Rgba c) override;
    void circle_stroke(Vec2 centre, float radius, Rgba c, float width) override;
    void mesh(const Mesh& mesh) override;
    MeshWriter* open_mesh() override;
    void shadow(Rect r, float rounding, float blur, Rgba c) override;
    void text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) override;
    void text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) override;
    Vec2 text_size(FontSpec font, std::string_view text) const override;
    void image(Rect r, std::uint64_t texture, Rgba tint) override;
    void push_clip(Rect r) override;
    void pop_clip() override;

private:
    void rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) override;
    void triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) override;
    void close() override;
    // Shapes of `count` fresh vertices and `tris` triangles over them.
    void put_shape(const void* vertices, std::uint32_t count, const std::uint8_t (*tris)[3], int tri_count);
    void* room_for_vertices(int n);
    void* room_for_indices(int n);
    void commit_run();

    ImDrawList* list_;
    FontAtlas& fonts_;
    // The window's own clip (what widgets respond to) at each open clip of
    // this painter, put back when the clip ends: the toolkit's pop inside it
    // would otherwise leave the window clipped to this painter's rectangle.
    struct WindowClip {
        void* window = nullptr;
        Rect clip{};
    };
    std::vector<WindowClip> window_clips_;
    // The open mesh: its vertices and indices are written past the ends of
    // the list's buffers, a run at a time (as mesh() would split them), and
    // taken into the list when the run ends.
    std::uint32_t next_vertex_ = 0;  // the mesh's index of its next new vertex
    std::uint32_t run_first_ = 0;    // the mesh's index of the run's first vertex
    int run_vertices_ = 0, run_indices_ = 0;
    Rgba last_colour_{};
    std::uint32_t last_converted_ = 0;
};

}  // namespace orv::app
