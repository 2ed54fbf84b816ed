/*
 * Runs a row of exclusive options: it measures the segments, takes clicks, then derives the
 * selection from the caller's value and paints the result. Layout and painting are separate
 * functions that work from plain rectangles and indices, while the control itself adds input and
 * animation. Clicks come before the selection lookup, so a new choice starts the slide in the
 * frame of the click.
 */
#include "app/widgets/segmented.hpp"

#include "app/motion.hpp"
#include "app/ui/input.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

// A segment is its label's width plus 24, and the track adds 3 points around them. From x = 0,
// labels 40 and 60 wide give segments 3 to 67 and 67 to 151 and a track ending at 154.
SegmentLayout segment_layout(const Painter& painter, Vec2 origin, std::span<const SegmentOption> options) {
    SegmentLayout out;
    float x = origin.x + 3.0f;
    for (const auto& o : options) {
        const float w = painter.text_size(kSegmentFont, o.label).x + 24.0f;
        out.segments.push_back({{x, origin.y + 3.0f}, {x + w, origin.y + 32.0f - 3.0f}});
        x += w;
    }
    out.track = {origin, {x + 3.0f, origin.y + 32.0f}};
    return out;
}

void paint_segmented_control(Painter& painter, const ThemePalette& palette, const SegmentLayout& layout,
                             std::span<const SegmentOption> options, std::optional<std::size_t> selected,
                             std::optional<std::size_t> hovered, std::optional<SegmentHighlight> highlight) {
    painter.rect_filled(layout.track, palette[palette.dark ? kBackground : kPanel], 9.0f);
    painter.rect_stroke(layout.track, fade(palette[kBorder], 0.7f), 9.0f, 1.0f);
    // A selected index beyond the layout draws no highlight. The horizontal edges come from the
    // animation, so in mid-slide the highlight need not line up with a segment.
    if (selected && highlight && *selected < layout.segments.size()) {
        const Rect seg = layout.segments[*selected];
        const Rect hl{{highlight->left, seg.min.y}, {highlight->right, seg.max.y}};
        // The shadow is the same shape one point lower and goes first, so that the highlight
        // covers all but its lower rim.
        painter.rect_filled(hl.translated({0.0f, 1.0f}), Rgba{0, 0, 0, std::uint8_t(palette.dark ? 0x32 : 0x0e)}, 7.0f);
        painter.rect_filled(hl, palette.dark ? mix(palette[kFloating], palette[kStrongText], 0.1f) : palette[kRaised],
                            7.0f);
    }
    for (std::size_t i = 0; i < options.size() && i < layout.segments.size(); ++i) {
        Rgba c = palette[kWeakText];
        // An empty optional equals no index, so no separate test is needed; selection wins over
        // hover.
        if (selected == i) c = palette[kStrongText];
        else if (hovered == i) c = mix(palette[kWeakText], palette[kStrongText], 0.6f);
        const Rect seg = layout.segments[i];
        painter.text(centred_text_pos(seg, painter.text_size(kSegmentFont, options[i].label)), kSegmentFont, c,
                     options[i].label);
    }
}

bool segmented_control(WidgetUi& ui, const ThemePalette& palette, std::uint8_t& current,
                       std::span<const SegmentOption> options, std::string_view name) {
    // This first layout serves only to learn the width to allocate; the segments are then laid out
    // again from the allocated corner.
    SegmentLayout layout = segment_layout(ui.painter(), {0.0f, 0.0f}, options);
    const Rect track = ui.allocate({layout.track.width(), 32.0f});
    layout = segment_layout(ui.painter(), track.min, options);
    const WidgetId id = ui.id(name);
    bool changed = false;
    std::optional<std::size_t> hovered;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Response r = interact(ui.clipped(layout.segments[i]), derived_id(id, std::to_string(i)), Sense::Click);
        if (r.hovered) {
            set_cursor(Cursor::PointingHand);
            hovered = i;
        }
        // Clicking the option already chosen does not count as a change.
        if (r.clicked && options[i].value != current) {
            current = options[i].value;
            changed = true;
        }
    }
    std::optional<std::size_t> selected;
    // If two options share a value, the first is highlighted. A value that matches none leaves
    // `selected` empty.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].value == current) {
            selected = i;
            break;
        }
    std::optional<SegmentHighlight> highlight;
    if (selected) {
        const Rect seg = layout.segments[*selected];
        // Either edge has its own animation id, so the highlight can stretch as well as move. The
        // targets are screen positions, so they change when the control itself moves, too.
        highlight = SegmentHighlight{animate_value(ui.ctx(), derived_id(id, "left"), seg.min.x, kSlideSeconds),
                                     animate_value(ui.ctx(), derived_id(id, "right"), seg.max.x, kSlideSeconds)};
    }
    // Visibility gates the painting alone; input and animation have already run for a control
    // scrolled out of view.
    if (ui.visible(track))
        paint_segmented_control(ui.painter(), palette, layout, options, selected, hovered, highlight);
    return changed;
}

}  // namespace orv::app
