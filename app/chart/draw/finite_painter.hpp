// A painter that hands on only the shapes a screen can show: a drawing whose
// stored price is not a number still paints every part placed by its other
// anchors, and the parts that would lie at NaN are left out.
#pragma once

#include "app/ui/painter.hpp"

namespace orv::app {

class FinitePainter final : public Painter {
public:
    explicit FinitePainter(Painter& to) : to_(to) {}

    void rect_filled(Rect r, Rgba colour, float rounding) override;
    void rect_stroke(Rect r, Rgba colour, float rounding, float width) override;
    void line(Vec2 a, Vec2 b, Rgba colour, float width) override;
    void polyline(std::span<const Vec2> points, Rgba colour, float width, bool closed) override;
    void convex_filled(std::span<const Vec2> points, Rgba colour) override;
    void circle_filled(Vec2 centre, float radius, Rgba colour) override;
    void circle_stroke(Vec2 centre, float radius, Rgba colour, float width) override;
    void mesh(const Mesh& mesh) override;
    void shadow(Rect r, float rounding, float blur, Rgba colour) override;
    void text(Vec2 pos, FontSpec font, Rgba colour, std::string_view text) override;
    Vec2 text_size(FontSpec font, std::string_view text) const override { return to_.text_size(font, text); }
    void text_turned(Vec2 pos, FontSpec font, Rgba colour, std::string_view text, float angle) override;
    void image(Rect r, std::uint64_t texture, Rgba tint) override;
    // A clip that is not a number clips everything away, so that pushes and
    // pops still pair.
    void push_clip(Rect r) override;
    void pop_clip() override { to_.pop_clip(); }

private:
    Painter& to_;
};

}  // namespace orv::app
