// A painter that takes shapes without keeping them, so the figures are the
// painted thing's own cost.
#pragma once

#include "app/ui/painter.hpp"

#include <cstddef>

namespace orv::bench {

class CountingPainter final : public app::Painter {
public:
    std::size_t shapes = 0;
    void rect_filled(app::Rect, app::Rgba, float) override { ++shapes; }
    void rect_stroke(app::Rect, app::Rgba, float, float) override { ++shapes; }
    void line(app::Vec2, app::Vec2, app::Rgba, float) override { ++shapes; }
    void polyline(std::span<const app::Vec2>, app::Rgba, float, bool) override { ++shapes; }
    void convex_filled(std::span<const app::Vec2>, app::Rgba) override { ++shapes; }
    void circle_filled(app::Vec2, float, app::Rgba) override { ++shapes; }
    void circle_stroke(app::Vec2, float, app::Rgba, float) override { ++shapes; }
    void mesh(const app::Mesh&) override { ++shapes; }
    void shadow(app::Rect, float, float, app::Rgba) override { ++shapes; }
    void text(app::Vec2, app::FontSpec, app::Rgba, std::string_view) override { ++shapes; }
    app::Vec2 text_size(app::FontSpec font, std::string_view text) const override {
        return {0.55f * font.size * float(text.size()), font.size};
    }
    void image(app::Rect, std::uint64_t, app::Rgba) override { ++shapes; }
    void push_clip(app::Rect) override {}
    void pop_clip() override {}
};

}  // namespace orv::bench
