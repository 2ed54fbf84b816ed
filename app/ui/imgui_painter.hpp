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

class ImGuiPainter final : public Painter {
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
    void shadow(Rect r, float rounding, float blur, Rgba c) override;
    void text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) override;
    void text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) override;
    Vec2 text_size(FontSpec font, std::string_view text) const override;
    void image(Rect r, std::uint64_t texture, Rgba tint) override;
    void push_clip(Rect r) override;
    void pop_clip() override;

private:
    ImDrawList* list_;
    FontAtlas& fonts_;
};

}  // namespace orv::app
