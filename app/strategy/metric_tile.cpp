/*
 * Draws one tile: a filled and outlined box, then caption, value and note clipped to that box. The
 * value is measured first, because its width decides how much room the caption or the note gets. A
 * note that is not drawn is offered on hover instead, after the clip has been popped.
 */
#include "app/strategy/metric_tile.hpp"

#include "app/format.hpp"
#include "app/theme.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr FontSpec kTileCaptionFont{FontFamily::Proportional, 11.5f};

// The value's font: `largest` points, smaller by one point (at most `steps`
// times) while it is wider than `limit`.
FontSpec tile_value_font(const Painter& painter, std::string_view value, float largest, int steps, float limit,
                         Vec2& size) {
    FontSpec font{FontFamily::Semibold, largest};
    size = painter.text_size(font, value);
    // With 13 points and two steps the sizes tried are 13, 12 and 11. The last one is returned
    // even if it is still too wide, and `size` matches the returned font.
    for (int i = 0; i < steps && size.x > limit; ++i) {
        font.size -= 1.0f;
        size = painter.text_size(font, value);
    }
    return font;
}

}  // namespace

void metric_tile(Painter& painter, const ThemePalette& palette, WidgetId id, Vec2 at, float width, bool one_line,
                 std::string_view caption, std::string_view value, std::string_view note, Rgba colour) {
    const Rect r{at, {at.x + width, at.y + metric_tile_height(one_line)}};
    painter.rect_filled(r, palette[kRaised], 8.0f);
    painter.rect_stroke(r, palette[kBorder], 8.0f, 1.0f);
    painter.push_clip(r);
    bool note_as_tooltip = false;
    if (one_line) {
        Vec2 vsize;
        // The value may take 70% of the inner width: a tile 220 wide has 200 inside, so shrinking
        // starts above 140.
        const FontSpec vfont = tile_value_font(painter, value, 13.0f, 2, 0.7f * (width - 20.0f), vsize);
        const float cy = r.center().y;
        painter.text({r.max.x - 10.0f - vsize.x, cy - vsize.y * 0.5f}, vfont, colour, value);
        // The caption is shortened to what the value leaves: 220 - 20 - 60 - 10 = 130 beside a
        // value 60 wide. The lower bound of zero covers a value wider than the tile.
        const std::string shown = ellipsize_to_width(PainterTextMeasure(painter, kTileCaptionFont),
                                                     std::max(0.0f, width - 20.0f - vsize.x - 10.0f), caption);
        const Vec2 csize = painter.text_size(kTileCaptionFont, shown);
        painter.text({r.min.x + 10.0f, cy - csize.y * 0.5f}, kTileCaptionFont, palette[kFaintText], shown);
        note_as_tooltip = !note.empty();
    } else {
        painter.text({r.min.x + 12.0f, r.min.y + 9.0f}, kTileCaptionFont, palette[kFaintText], caption);
        Vec2 vsize;
        const FontSpec vfont = tile_value_font(painter, value, 15.0f, 4, width - 24.0f, vsize);
        // A value less than 15 high is moved down by half the difference, so one 13 high starts at
        // 28 instead of 27.
        painter.text({r.min.x + 12.0f, r.min.y + 27.0f + (15.0f - std::min(vsize.y, 15.0f)) * 0.5f}, vfont, colour,
                     value);
        if (!note.empty()) {
            const float room = width - 24.0f;
            const float nw = painter.text_size(kTileCaptionFont, note).x;
            const float cw = painter.text_size(kTileCaptionFont, caption).x;
            // Beside the value is tried first: in a tile 180 wide, 8 + 90 + 50 = 148 fits the room
            // of 156. Failing that, the note goes to the right end of the caption's line.
            if (8.0f + vsize.x + nw <= room)
                painter.text({r.min.x + 12.0f + vsize.x + 8.0f, r.min.y + 30.0f}, kTileCaptionFont, palette[kWeakText],
                             note);
            else if (cw + 10.0f + nw <= room)
                painter.text({r.max.x - 12.0f - nw, r.min.y + 9.0f}, kTileCaptionFont, palette[kWeakText], note);
            else note_as_tooltip = true;
        }
    }
    painter.pop_clip();
    if (note_as_tooltip) hover_text(interact(r, id, Sense::Hover), note);
}

}  // namespace orv::app
