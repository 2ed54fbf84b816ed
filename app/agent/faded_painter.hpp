// A painter that draws through another with every colour's opacity scaled:
// the agent panel fades its chat view in after an agent switch this way.
#pragma once

#include "app/ui/painter.hpp"

namespace orv::app {

// Every drawing call goes to the wrapped painter with its colour put through fade, while measuring
// and clipping pass unchanged. A layout measured with this painter therefore matches one measured
// with the inner one.
class FadedPainter final : public Painter {
public:
    // Keeps a reference to `inner`, so that painter must outlive this one. The opacity is set once
    // here: a running fade needs a new FadedPainter for each value.
    FadedPainter(Painter& inner, float opacity) : inner_(inner), k_(opacity) {}

    void rect_filled(Rect r, Rgba c, float rounding) override { inner_.rect_filled(r, fade(c, k_), rounding); }
    void rect_stroke(Rect r, Rgba c, float rounding, float width) override {
        inner_.rect_stroke(r, fade(c, k_), rounding, width);
    }
    void line(Vec2 a, Vec2 b, Rgba c, float width) override { inner_.line(a, b, fade(c, k_), width); }
    void polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) override {
        inner_.polyline(points, fade(c, k_), width, closed);
    }
    void convex_filled(std::span<const Vec2> points, Rgba c) override { inner_.convex_filled(points, fade(c, k_)); }
    void circle_filled(Vec2 centre, float radius, Rgba c) override {
        inner_.circle_filled(centre, radius, fade(c, k_));
    }
    void circle_stroke(Vec2 centre, float radius, Rgba c, float width) override {
        inner_.circle_stroke(centre, radius, fade(c, k_), width);
    }
    void mesh(const Mesh& m) override;
    void shadow(Rect r, float rounding, float blur, Rgba c) override { inner_.shadow(r, rounding, blur, fade(c, k_)); }
    void text(Vec2 pos, FontSpec font, Rgba c, std::string_view t) override { inner_.text(pos, font, fade(c, k_), t); }
    Vec2 text_size(FontSpec font, std::string_view t) const override { return inner_.text_size(font, t); }
    void text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view t, float angle) override {
        inner_.text_turned(pos, font, fade(c, k_), t, angle);
    }
    // The tint is the only colour in the call, so it is what carries the fade.
    void image(Rect r, std::uint64_t texture, Rgba tint) override { inner_.image(r, texture, fade(tint, k_)); }
    // Clip changes land on the inner painter itself, so a push made here needs its pop before
    // others draw on it.
    void push_clip(Rect r) override { inner_.push_clip(r); }
    void pop_clip() override { inner_.pop_clip(); }

private:
    Painter& inner_;
    float k_;
};

}  // namespace orv::app
