// Overlays that lie over the chart's plot but must take their own clicks
// (legend rows, replay bar) run twice a frame: once before the plot senses
// the pointer, measuring only and acting on clicks, and once after the panes
// are painted, painting with what the first pass saw hovered.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orv::app {

// Draws nothing; measures text as the real painter does.
class MeasuringPainter final : public Painter {
public:
    explicit MeasuringPainter(const Painter& real) : real_(real) {}
    void rect_filled(Rect, Rgba, float) override {}
    void rect_stroke(Rect, Rgba, float, float) override {}
    void line(Vec2, Vec2, Rgba, float) override {}
    void polyline(std::span<const Vec2>, Rgba, float, bool) override {}
    void convex_filled(std::span<const Vec2>, Rgba) override {}
    void circle_filled(Vec2, float, Rgba) override {}
    void circle_stroke(Vec2, float, Rgba, float) override {}
    void mesh(const Mesh&) override {}
    void shadow(Rect, float, float, Rgba) override {}
    void text(Vec2, FontSpec, Rgba, std::string_view) override {}
    Vec2 text_size(FontSpec font, std::string_view text) const override { return real_.text_size(font, text); }
    void image(Rect, std::uint64_t, Rgba) override {}
    void push_clip(Rect) override {}
    void pop_clip() override {}

private:
    const Painter& real_;
};

// The widgets the sensing pass saw, by id, and whether each was hovered.
struct SensedHovers {
    std::vector<std::pair<std::uint64_t, bool>> items;
    // What the overlay will cover, so that labels painted beneath keep clear of it.
    std::vector<Rect> covered;
    // An open list of folded rows: it lies over the panes like a menu, so
    // what it covers takes no pointer while it is open.
    std::optional<Rect> open_list;

    void note(std::uint64_t id, bool hovered) { items.emplace_back(id, hovered); }
    bool hovered(std::uint64_t id) const {
        for (const auto& [i, h] : items)
            if (i == id) return h;
        return false;
    }
};

}  // namespace orv::app
