/*
 * Draws the send button and the usage ring at the right end of a row and reports their clicks.
 * send_button_state derives one state from the text, the attachments and the running turn; the
 * tooltip, the look and the meaning of a click all follow from that state, so the caller computes
 * it first and passes it in. Nothing is sent or stopped here: the caller acts on the returned
 * flags.
 */
#include "agent/agent_folders.hpp"
#include "app/agent/send_controls.hpp"

#include "app/agent/transcript.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace orv::app {

SendButtonState send_button_state(std::string_view text, bool has_attachments, bool busy) {
    // An attachment alone is enough to send; text of blanks alone is not.
    const bool something = !base::trim(text).empty() || has_attachments;
    if (something) return busy ? SendButtonState::Queue : SendButtonState::Send;
    return busy ? SendButtonState::Stop : SendButtonState::Idle;
}

std::string_view send_button_tooltip(SendButtonState state) {
    switch (state) {
        case SendButtonState::Queue: return "Queue (Enter)";
        case SendButtonState::Stop: return "Stop";
        case SendButtonState::Send:
        case SendButtonState::Idle: break;
    }
    return "Send (Enter)";
}

std::string usage_ring_tooltip(const std::vector<agent::Window>& windows) {
    if (windows.empty()) return std::string(kNoUsageYet);
    std::string out;
    for (const auto& w : windows) {
        if (!out.empty()) out += '\n';
        // `used` is a fraction: 0.42 reads "42% used", and 1.2 stays "120% used". A value that is
        // not finite reads as 0, and the clamp bounds the length of the number.
        const double pct = std::isfinite(w.used) ? std::clamp(w.used * 100.0, -1e9, 1e9) : 0.0;
        out += agent::limit_window_label(w.name) + ": " + base::fixed_number(pct, 0) + "% used";
    }
    return out;
}

namespace {

constexpr FontSpec kSendGlyphFont{FontFamily::Semibold, 15.0f};

void centred_glyph(Painter& p, Vec2 c, FontSpec f, Rgba colour, char32_t glyph) {
    const std::string g = icon::text(glyph);
    const Vec2 s = p.text_size(f, g);
    p.text({c.x - s.x * 0.5f, c.y - s.y * 0.5f}, f, colour, g);
}

}  // namespace

// Works from the right edge inward: 30 points of button, a gap of 6, then 26 of ring, so both take
// 62 points of `row`.
SendControlsResult send_controls(Painter& p, const ThemePalette& pal, Rect row, agent::AgentKind agent,
                                 SendButtonState state, const std::vector<agent::Window>& windows, bool show_ring) {
    SendControlsResult out;
    const float cy = row.center().y;
    const Rect send{{row.max.x - 30.0f, cy - 15.0f}, {row.max.x, cy + 15.0f}};
    // The clickable area is the 30 point square around the circle.
    const Response sr = interact(send, widget_id("agent-send"), Sense::Click);
    const Vec2 c = send.center();
    const Rgba colour = agent_colour(agent, pal);
    switch (state) {
        case SendButtonState::Send:
        case SendButtonState::Queue:
            p.circle_filled(c, 15.0f, sr.hovered ? fade(colour, 0.85f) : colour);
            centred_glyph(p, c, kSendGlyphFont,
                          agent == agent::AgentKind::Claude ? color_from_rgba_word(0xFFFFFFFF) : pal[kBackground],
                          icon::kArrowUp);
            break;
        case SendButtonState::Stop:
            p.circle_filled(c, 15.0f, pal[sr.hovered ? kStrongText : kWeakText]);
            p.rect_filled({{c.x - 5.0f, c.y - 5.0f}, {c.x + 5.0f, c.y + 5.0f}}, pal[kRaised], 2.0f);
            break;
        case SendButtonState::Idle:
            p.circle_filled(c, 15.0f, pal[kSubtle]);
            centred_glyph(p, c, kSendGlyphFont, pal[kFaintText], icon::kArrowUp);
            break;
    }
    if (sr.hovered) set_cursor(Cursor::PointingHand);
    hover_text(sr, send_button_tooltip(state));
    // A click in the Idle state sets no flag.
    if (sr.clicked) {
        if (state == SendButtonState::Send || state == SendButtonState::Queue) out.send = true;
        else if (state == SendButtonState::Stop) out.stop = true;
    }
    // `out.ring` keeps its default here, so callers can tell that no ring was drawn.
    if (!show_ring) return out;
    const Rect ring{{send.min.x - 6.0f - 26.0f, cy - 13.0f}, {send.min.x - 6.0f, cy + 13.0f}};
    out.ring = ring;
    const Response rr = interact(ring, widget_id("agent-usage-ring"), Sense::Click);
    const Vec2 rc = ring.center();
    if (rr.hovered) {
        p.circle_filled(rc, 13.0f, soft_tint(pal[kStrongText], pal.dark));
        set_cursor(Cursor::PointingHand);
    }
    p.circle_stroke(rc, 7.5f, pal[kBorder], 2.2f);
    // Only the first window feeds the gauge; the tooltip lists them all. A negative value draws no
    // arc.
    const double u = windows.empty() || !std::isfinite(windows.front().used) ? 0.0 : windows.front().used;
    if (u > 0.0) {
        Vec2 pts[49];
        const double sweep = std::min(u, 1.0) * 2.0 * std::numbers::pi;
        for (int k = 0; k <= 48; ++k) {
            // The arc starts at the top and runs clockwise, as y grows downwards: 0.25 ends at the
            // right, and 1.0 or more closes the circle. 49 points make 48 segments.
            const double a = -std::numbers::pi / 2.0 + double(k) / 48.0 * sweep;
            pts[k] = {rc.x + 7.5f * float(std::cos(a)), rc.y + 7.5f * float(std::sin(a))};
        }
        // The colour tests the fraction before it is capped, so 85% and above, overuse included,
        // shows the warning colour.
        p.polyline(pts, pal[u >= 0.85 ? kWarning : kWeakText], 2.2f, false);
    }
    hover_text(rr, usage_ring_tooltip(windows));
    out.ring_clicked = rr.clicked;
    return out;
}

}  // namespace orv::app
