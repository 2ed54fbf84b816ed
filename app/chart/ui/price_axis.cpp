/*
 * Turns a frame's pane scales into tick labels and lays out and paints the value badges beside
 * them. price_axis_ticks works out prices and texts with no painter. place_price_axis_badges
 * gathers one pane's badges at a time, has stack_price_badges separate them and stores the boxes
 * in AxisBadges. It must run before both paint_price_tick_labels, which leaves out labels under
 * those boxes, and paint_price_axis_badges, which draws them. The own-scale compare axes take no
 * part in the stacking: their ticks and single badges are computed and painted directly.
 */
#include "app/chart/ui/price_axis.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/format.hpp"
#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/study_view.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace orv::app {

namespace {

// Negative decimals are clamped to 0 before the cast; cast directly, -1 would become a huge
// unsigned count.
std::string fixed(double v, int decimals) { return format_decimals(v, std::uint64_t(std::max(decimals, 0))); }

// Tick arithmetic can leave a tiny remainder or a negative zero where 0 is meant, which would
// print as "-0.00". With a step of 0.5, anything closer to zero than 0.0000005 becomes plain 0.0.
// NaN fails the comparison and passes through unchanged.
double snap_zero(double v, double step) { return std::fabs(v) < step * 1e-6 ? 0.0 : v; }

FontSpec badge_font(const Chart& chart) { return {FontFamily::Medium, float(chart.style.scale_font) - 0.5f}; }

// True only once a start bar is picked and the replay holds bars; shows_countdown tests the replay
// more loosely, without looking at full_bars.
bool replaying(const Chart& chart) {
    return chart.replay && !chart.replay->full_bars.empty() && !chart.replay->picking_start;
}

}  // namespace

// The values buffer is the caller's scratch, refilled by the tick helpers. A percent pane picks
// round percentages and converts them back to prices, so ticks always carry a price for the scale
// to place. With base 200 and a range of 190 to 220, ticks are chosen over -5% to 10%, and the 5%
// tick sits at 210. A base of zero or less cannot be divided by, so such a pane falls through to
// plain prices.
void price_axis_ticks(const PaneLayout& pane, MarketGroup market, std::vector<double>& values,
                      std::vector<PriceTick>& out) {
    out.clear();
    const double lo = pane.scale.lo, hi = pane.scale.hi;
    const float height = pane.rect.height();
    if (pane.percent && pane.percent_base > 0.0) {
        const double b = pane.percent_base;
        const double step = nice_axis_ticks((lo / b - 1.0) * 100.0, (hi / b - 1.0) * 100.0, height, 48.0f, values);
        const int n = value_decimals(step);
        for (double v : values) {
            const double p = snap_zero(v, step);
            out.push_back(
                {b * (1.0 + p / 100.0), std::isfinite(p) ? fmt::format("{:.{}f}%", p, n) : std::string(kMissing)});
        }
        return;
    }
    const double step =
        pane.scale.log ? log_axis_ticks(lo, hi, height, values) : nice_axis_ticks(lo, hi, height, 48.0f, values);
    // The decimals follow the step, not the single value, so all labels of a pane have the same
    // number of digits after the point.
    const int n = value_decimals(step);
    for (double v : values) {
        const double p = snap_zero(v, step);
        out.push_back({p, pane.value_kind >= 2 ? format_large_number(p, market) : fixed(p, n)});
    }
}

namespace {

// Pushes the slots apart downwards, then upwards from `bottom`, and raises
// every top to at least `top`; with `raise_first` the downward push starts
// at `top` at the highest.
void stack_between(std::span<BadgeSlot> s, float top, float bottom, bool raise_first) {
    // The back() calls below need at least one slot. The slots must also arrive sorted by top,
    // since each is compared with its direct neighbour only.
    if (s.empty()) return;
    if (raise_first) s[0].top = std::max(s[0].top, top);
    // Two slots 18 high at 10 and 15 become 10 and 29, one point apart. If the bottom is 40, the
    // second would end at 47, so the pass below moves it up to 22 and the first to 3.
    for (std::size_t i = 1; i < s.size(); ++i) s[i].top = std::max(s[i].top, s[i - 1].top + s[i - 1].height + 1.0f);
    if (s.back().top + s.back().height > bottom) {
        s.back().top = bottom - s.back().height;
        for (std::size_t i = s.size() - 1; i-- > 0;) s[i].top = std::min(s[i].top, s[i + 1].top - 1.0f - s[i].height);
    }
    // Raising to the top comes last and can make slots meet again when there are too many for the
    // height; drop_unfitting_slots, which the caller runs afterwards, settles that.
    for (BadgeSlot& b : s) b.top = std::max(b.top, top);
}

// Which badges go first when the pane cannot hold them all: the last price,
// then the levels of alerts and orders, then the values in their order.
int badge_rank(const PriceBadge& b) { return b.holds_place ? 0 : b.outlined ? 1 : 2; }

// Keeps, from the best ranked down, each slot that lies inside the pane and
// meets none kept before it; the others are dropped.
void drop_unfitting_slots(const std::vector<PriceBadge>& badges, float top, float bottom,
                          std::vector<BadgeSlot>& slots) {
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort is stable, so slots of equal rank are tried in the order they have in the list.
    // Only the index list is sorted; the slots themselves keep their order, which is also the
    // painting order.
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return badge_rank(badges[slots[i].badge]); });
    std::vector<std::uint8_t> keep(slots.size(), 0);
    std::vector<std::size_t> kept;
    for (std::size_t i : order) {
        const BadgeSlot& s = slots[i];
        if (s.top < top || s.top + s.height > bottom) continue;
        const bool meets = std::ranges::any_of(kept, [&](std::size_t k) {
            // Two slots meet unless a full point lies between them, the same gap that
            // stack_between leaves; a smaller gap here would let through slots closer than the
            // stacking puts them.
            return s.top < slots[k].top + slots[k].height + 1.0f && slots[k].top < s.top + s.height + 1.0f;
        });
        if (meets) continue;
        keep[i] = 1;
        kept.push_back(i);
    }
    std::size_t n = 0;
    // Compacts in place: n never passes i, so no slot is overwritten before it has been read.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (keep[i]) slots[n++] = slots[i];
    slots.resize(n);
}

}  // namespace

// Works in four steps: collect slots, admit by rank, settle the held badge, stack the rest around
// it. In a pane from 0 to 100, a held badge with countdown at y 50 takes 41 to 75. A plain badge
// at y 45 starts as 36 to 54, sorts above it and is pushed up to 22 to 40.
void stack_price_badges(const std::vector<PriceBadge>& badges, float pane_top, float pane_bottom,
                        std::vector<BadgeSlot>& out) {
    out.clear();
    // A pane shorter than a badge with its countdown shows the price alone.
    const bool countdowns = pane_bottom - pane_top >= 34.0f;
    for (std::size_t i = 0; i < badges.size(); ++i) {
        const float y = badges[i].y;
        // Written as a negated range test so that a NaN position is rejected too.
        if (!(y >= pane_top - 1.0f && y <= pane_bottom + 1.0f)) continue;
        // The slot starts 9 above the price, so the 18-high price part is centred on it and a
        // countdown hangs below.
        out.push_back({y - 9.0f, badges[i].countdown && countdowns ? 34.0f : 18.0f, i});
    }
    // A pane too short for all its badges keeps the best ranked that fit in
    // its height one above the other; the stacking below then has room for them.
    float room = pane_bottom - pane_top + 1.0f;
    std::vector<std::size_t> by_rank(out.size());
    for (std::size_t i = 0; i < by_rank.size(); ++i) by_rank[i] = i;
    std::ranges::stable_sort(by_rank, {}, [&](std::size_t i) { return badge_rank(badges[out[i].badge]); });
    std::vector<std::uint8_t> admitted(out.size(), 0);
    // Each slot is charged its height plus the gap, and room starts one point larger because the
    // last slot needs no gap. A 40-high pane has 41: a badge with countdown takes 35, and the 6
    // left admit no 18-high badge. The loop goes on after a refusal, so a lower ranked but shorter
    // slot may still get in.
    for (std::size_t i : by_rank)
        if (out[i].height + 1.0f <= room) {
            room -= out[i].height + 1.0f;
            admitted[i] = 1;
        }
    std::size_t n = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (admitted[i]) out[n++] = out[i];
    out.resize(n);
    // Sorting by top puts badges in price order on the axis, which both stack_between and the
    // split around the held badge depend on. Badges at the same height keep the order they were
    // added in.
    std::stable_sort(out.begin(), out.end(), [](const BadgeSlot& a, const BadgeSlot& b) { return a.top < b.top; });
    const auto held = std::ranges::find_if(out, [&](const BadgeSlot& s) { return badges[s.badge].holds_place; });
    if (held == out.end()) {
        stack_between(out, pane_top, pane_bottom, false);
        drop_unfitting_slots(badges, pane_top, pane_bottom, out);
        return;
    }
    // The held badge goes last, so that it is painted over anything that still meets it.
    std::size_t split = std::size_t(held - out.begin());  // others: [0, split) above it, the rest below
    // Only the held badge moves; the others keep their sorted order, so index split now names the
    // first of those that were below it.
    std::rotate(held, held + 1, out.end());
    BadgeSlot& anchor = out.back();
    // The pane top is applied last, so it wins if the pane is shorter than the badge.
    anchor.top = std::max(pane_top, std::min(anchor.top, pane_bottom - anchor.height));
    // The room above and below the held badge, each side taking the badges
    // sorted to it; a side too short for its badges hands them over.
    const float above_bottom = anchor.top - 1.0f, below_top = anchor.top + anchor.height + 1.0f;
    const std::span<BadgeSlot> others(out.data(), out.size() - 1);
    const auto tallest = [](std::span<const BadgeSlot> s) {
        float h = 0.0f;
        for (const BadgeSlot& b : s) h = std::max(h, b.height);
        return h;
    };
    // Each side is tested against its tallest badge only, not their sum, so a side may still be
    // overfull after this. An empty side counts as height 0. When below is too short everything
    // goes above, and the second test is then not made.
    if (pane_bottom - below_top < tallest(others.subspan(split))) split = others.size();
    else if (above_bottom - pane_top < tallest(others.first(split))) split = 0;
    // Above, stacking overflows upwards from the held badge. Below, raise_first is needed because
    // a badge sorted below may still start inside the held one.
    stack_between(others.first(split), pane_top, above_bottom, false);
    stack_between(others.subspan(split), below_top, pane_bottom, true);
    // What neither side had room for is dropped, never laid over another badge.
    drop_unfitting_slots(badges, pane_top, pane_bottom, out);
}

// Whole seconds are cut, not rounded, and a negative rest counts as 0. 90,061,000 ms is 1 day, 1
// hour, 1 minute and 1 second, and reads "1d 01:01" with the second left out. The day case must be
// tested first because h is taken modulo 24.
std::string countdown_text(std::int64_t remaining_ms) {
    const std::int64_t s = std::max<std::int64_t>(remaining_ms / 1000, 0);
    const std::int64_t d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60, sec = s % 60;
    if (remaining_ms >= 86'400'000) return fmt::format("{}d {:02}:{:02}", d, h, m);
    if (h > 0) return fmt::format("{:02}:{:02}:{:02}", h, m, sec);
    return fmt::format("{:02}:{:02}", m, sec);
}

bool shows_countdown(const Chart& chart) {
    const ChartType k = chart.style.kind;
    // A replayed bar closes on the replay's clock, not the wall clock: counting
    // down to a close long past would only ever read 00:00.
    const bool replay_running = chart.replay && !chart.replay->picking_start;
    // Renko, line break, Kagi and point-and-figure bars form by price movement, so they have no
    // close time to count to. Months differ in length, so a fixed length does not give their
    // close.
    return chart.style.countdown && !replay_running && chart.status.kind != ChartStatus::Kind::Loading &&
           k != ChartType::Renko && k != ChartType::LineBreak && k != ChartType::Kagi && k != ChartType::PointFigure &&
           chart.tf.unit != core::TimeUnit::Month;
}

bool countdown_ticking(const Chart& chart, std::int64_t now_ms) {
    if (!shows_countdown(chart) || !chart.style.last_price_label || chart.bars.empty()) return false;
    // A bar starting at time 0 with a length of 60,000 ms still ticks at 59,000 and stops at
    // exactly 60,000.
    return chart.bars.back().time + chart.tf.length_ms() - now_ms > 0;
}

void paint_price_tick_labels(Painter& painter, const PaneFrame& frame, const std::vector<std::vector<PriceTick>>& ticks,
                             const ChartColors& colors, std::span<const PlacedBadge> badges) {
    // A label whose line would cross its pane's edge is left out, never cut,
    // and so is one a badge would lie over.
    const float half = std::max(6.0f, painter.text_size(frame.axis_font, "0").y * 0.5f);
    // Only the vertical extent is compared, as labels and badges share one column. Touching edges
    // do not count as covered.
    const auto under_badge = [&](float y) {
        return std::ranges::any_of(
            badges, [&](const PlacedBadge& b) { return y - half < b.box.max.y && b.box.min.y < y + half; });
    };
    for (std::size_t i = 0; i < frame.panes.size() && i < ticks.size(); ++i) {
        const PaneLayout& p = frame.panes[i];
        for (const PriceTick& t : ticks[i]) {
            const float y = p.scale.price_to_y(t.price);
            if (!(y - half >= p.rect.min.y && y + half <= p.rect.max.y) || under_badge(y)) continue;
            paint_text_at(painter, {frame.price_axis_left() + 8.0f, y}, 0.0f, 0.5f, frame.axis_font, colors.scale_text,
                          t.label);
        }
    }
}

// The axis line runs from a.top to a.bottom, while ticks are spaced and clipped by the main_top to
// main_bottom span. Ticks are chosen in the compare's own price and turned into percent only when
// the label is written.
void paint_own_scale_axes(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                          std::vector<double>& values) {
    for (const OwnScaleAxis& a : frame.own_axes) {
        // An axis refers to its compare by index, so one that no longer exists in the chart is
        // skipped.
        if (a.compare >= chart.compares.size()) continue;
        const float x = snap_to_pixel(a.left, frame.pixels_per_point);
        painter.line({x, a.top}, {x, a.bottom}, colors.axis_line, 1.0f);
        const float h0 = a.main_bottom - a.main_top;
        const double step =
            a.log ? log_axis_ticks(a.lo, a.hi, h0, values) : nice_axis_ticks(a.lo, a.hi, h0, 48.0f, values);
        const PercentBase pb = compare_percent_base(chart.bars, chart.compares[a.compare], frame.first);
        const ScaleWindow w = a.window();
        const int n = value_decimals(step);
        const float half = std::max(6.0f, painter.text_size(frame.axis_font, "0").y * 0.5f);
        for (double v : values) {
            const float y = w.price_to_y(v);
            if (!(y - half >= a.main_top && y + half <= a.main_bottom)) continue;
            const std::string label = format_percent_change(pb.in_percent, pb.base, v, std::uint16_t(n));
            paint_text_at(painter, {a.left + 8.0f, y}, 0.0f, 0.5f, frame.axis_font, colors.scale_text, label);
        }
    }
}

// Badges are added regardless of whether their price is in view; stack_price_badges filters them.
// The order of adding matters, because it decides between values of equal rank when the pane is
// short: extended-hours price, then studies, then compares.
void place_price_axis_badges(const Chart& chart, const PaneFrame& frame, const ThemePalette& palette,
                             std::int64_t now_ms, std::span<const PriceLine> lines, AxisBadges& out) {
    out.placed.clear();
    out.lines.clear();
    const auto& bars = chart.bars;
    const ChartStyle& st = chart.style;
    const int decimals = chart_price_decimals(chart);
    std::vector<PriceBadge>& badges = out.scratch;
    std::vector<BadgeSlot>& slots = out.slots;
    const float left = frame.price_axis_left();
    for (std::size_t pi = 0; pi < frame.panes.size(); ++pi) {
        const PaneLayout& pane = frame.panes[pi];
        const bool main = pi == 0;
        badges.clear();
        auto price_text = [&](double v) {
            if (pane.percent && pane.percent_base > 0.0) return format_percent_change(true, pane.percent_base, v, 2);
            return fixed(v, decimals);
        };
        if (main && !bars.empty()) {
            const Bar& last = bars.back();
            // With a previous close of 100, an open of 104 and a close of 102, the badge is up
            // when coloured by previous close and down otherwise. An equal price counts as up, and
            // a single bar falls back to its open.
            const double ref = st.color_on_prev_close && bars.size() >= 2 ? bars[bars.size() - 2].close : last.open;
            const Rgba fill = color_from_rgba_word(last.close >= ref ? st.up_body : st.down_body);
            const float y = pane.scale.price_to_y(last.close);
            if (st.last_price_line && y >= pane.rect.min.y && y <= pane.rect.max.y)
                out.lines.push_back({snap_to_pixel(y, frame.pixels_per_point), pane.rect.min.x, pane.rect.max.x, fill});
            if (st.last_price_label) {
                PriceBadge b{price_text(last.close), y, fill, std::nullopt};
                // At most one badge per pane holds its place, and only in the main pane;
                // stack_price_badges looks for the first such badge and keeps no other in place.
                b.holds_place = true;
                if (shows_countdown(chart)) b.countdown = countdown_text(last.time + chart.tf.length_ms() - now_ms);
                badges.push_back(std::move(b));
            }
            const bool shown_as_bars = chart.ext && chart.tf.unit <= core::TimeUnit::Hour &&
                                       core::market_of_symbol(chart.symbol) == core::Market::UnitedStates;
            if (chart.ext_quote && !chart.broker_feed && !replaying(chart) && !shown_as_bars) {
                const ExtendedQuote& q = *chart.ext_quote;
                // The quote must belong to the phase running now and be under ten minutes old. Age
                // alone would let a quote from a phase that has just ended stay on the axis.
                if (q.phase != core::ExtendedPhase::Outside && q.phase == core::us_extended_phase(now_ms) &&
                    now_ms - q.time_ms < 600'000) {
                    const Rgba ext_fill =
                        q.phase == core::ExtendedPhase::AfterHours ? Rgba{76, 141, 246, 255} : palette[kWarning];
                    const float ey = pane.scale.price_to_y(q.price);
                    if (st.ext_price_line && ey >= pane.rect.min.y && ey <= pane.rect.max.y)
                        out.lines.push_back(
                            {snap_to_pixel(ey, frame.pixels_per_point), pane.rect.min.x, pane.rect.max.x, ext_fill});
                    if (st.ext_price_label) badges.push_back({price_text(q.price), ey, ext_fill, std::nullopt});
                }
            }
        }
        if (main)
            for (const PriceLine& a : lines)
                if (a.axis_badge)
                    badges.push_back(
                        {price_text(a.price), pane.scale.price_to_y(a.price), palette[a.colour], std::nullopt, true});
        if (st.study_labels && !bars.empty()) {
            // Safe from wrapping below zero only because bars was checked to be non-empty.
            const std::size_t n = bars.size() - 1;
            for (const StudyEntry& s : chart.studies) {
                if (s.pane != pane.id || !study_shows(s, chart.tf.unit) || !s.look.labels_on_scale || in_bottom_band(s))
                    continue;
                const auto* entry = s.instance.entry;
                PaneValueFormat f = price_decimals_for(chart, entry ? std::uint8_t(entry->value_format) : 0,
                                                       entry ? entry->decimals : 0);
                for (std::size_t p = 0; p < plot_count(s); ++p) {
                    const PlotView look = plot_view(s, p);
                    if (!look.visible || look.style == PlotStyle::Hidden || study_plot_offset(s, p) != 0) continue;
                    const auto& vals = s.instance.outputs.values[p];
                    // Outputs may be shorter than the bars or hold no finite value at the last
                    // one; such a plot gets no badge.
                    if (n >= vals.size() || !std::isfinite(vals[n])) continue;
                    PlotPoint pc;
                    const auto& o = s.instance.outputs;
                    // A nonzero colour word for this bar wins over the flag's colour index; a zero
                    // word means none was set. Both outer and inner sizes are checked since either
                    // list may be missing or short.
                    if (p < o.plot_colors.size() && n < o.plot_colors[p].size() && o.plot_colors[p][n] != 0) {
                        pc.is_explicit = true;
                        pc.color = o.plot_colors[p][n];
                    } else if (p < o.plot_flags.size() && n < o.plot_flags[p].size()) {
                        pc.color_index = o.plot_flags[p][n];
                    }
                    Rgba fill = point_colour(look, pc);
                    // A badge is opaque, so a translucent colour has its alpha divided out of the
                    // channels: 64 at alpha 128 becomes 127. Alpha 0 is left alone, which avoids
                    // dividing by zero, and the cap at 255 covers a channel larger than its alpha.
                    if (fill.a > 0 && fill.a < 255) {
                        auto un = [&](std::uint8_t c) {
                            return std::uint8_t(std::min(255, int(c) * 255 / int(fill.a)));
                        };
                        fill = Rgba{un(fill.r), un(fill.g), un(fill.b), 255};
                    }
                    badges.push_back(
                        {format_pane_value(f, vals[n]), pane.scale.price_to_y(vals[n]), fill, std::nullopt});
                }
            }
        }
        for (const ChartCompare& c : chart.compares) {
            if (!c.visible || c.mode != CompareMode::Pane || c.pane != pane.id) continue;
            const auto usable = compare_usable_bars(c);
            if (usable.empty()) continue;
            // The value comes from the compare's last usable bar and takes its decimals from the
            // compare's own tick size, not the chart's.
            const double v = usable.back().close;
            badges.push_back({fixed(v, tick_decimals(c.symbol.tick_size)), pane.scale.price_to_y(v),
                              color_from_rgba_word(c.color), std::nullopt});
        }
        stack_price_badges(badges, pane.rect.min.y, pane.rect.max.y, slots);
        // The badge is copied into placed because the scratch list is cleared for the next pane,
        // while the slots hold only indices into it.
        for (const BadgeSlot& s : slots)
            out.placed.push_back(
                {badges[s.badge], Rect{{left + 1.0f, s.top}, {left + frame.axis_width - 1.0f, s.top + s.height}}});
    }
}

void paint_price_axis_badges(Painter& painter, const Chart& chart, const ThemePalette& palette,
                             const AxisBadges& badges) {
    const FontSpec font = badge_font(chart);
    const FontSpec countdown_font{FontFamily::Proportional, 11.5f};
    for (const AxisBadges::Line& l : badges.lines)
        for (float x = l.left; x < l.right; x += 4.0f) painter.circle_filled({x, l.y}, 0.6f, l.colour);
    // Painting keeps the placed order, in which a pane's held badge comes last.
    for (const PlacedBadge& p : badges.placed) {
        const PriceBadge& b = p.badge;
        const Rect& box = p.box;
        // The background fill hides whatever lies under an outlined badge, whose text then takes
        // the line's colour instead of one chosen to contrast with a fill.
        if (b.outlined) {
            painter.rect_filled(box, palette[kBackground], 3.0f);
            painter.rect_stroke(box, b.fill, 3.0f, 1.0f);
        } else {
            painter.rect_filled(box, b.fill, 3.0f);
        }
        const Rgba text = b.outlined ? b.fill : text_on_fill(b.fill);
        const float x = box.min.x + 7.0f;
        paint_text_at(painter, {x, box.min.y + 9.0f}, 0.0f, 0.5f, font, text, b.text);
        // The height decides as well as the text: in a pane under 34 high the slot is only 18, and
        // the countdown would be drawn outside its box.
        if (b.countdown && box.height() >= 34.0f)
            paint_text_at(painter, {x, box.min.y + 24.0f}, 0.0f, 0.5f, countdown_font, text, *b.countdown);
    }
}

void paint_own_scale_badges(Painter& painter, const Chart& chart, const PaneFrame& frame) {
    const FontSpec font = badge_font(chart);
    for (const OwnScaleAxis& a : frame.own_axes) {
        if (a.compare >= chart.compares.size()) continue;
        const ChartCompare& c = chart.compares[a.compare];
        const auto usable = compare_usable_bars(c);
        if (usable.empty()) continue;
        const double v = usable.back().close;
        const float y = a.window().price_to_y(v);
        // No clamping here: once the price leaves the main span the badge disappears, unlike the
        // main pane's last price, which is kept whole inside its pane.
        if (!(y >= a.main_top && y <= a.main_bottom)) continue;
        const Rgba fill = color_from_rgba_word(c.color);
        painter.rect_filled({{a.left + 1.0f, y - 9.0f}, {a.right - 1.0f, y + 9.0f}}, fill, 3.0f);
        // Uses the same base as paint_own_scale_axes, so the badge and the tick labels beside it
        // read in the same unit.
        const PercentBase pb = compare_percent_base(chart.bars, c, frame.first);
        const std::string text = format_percent_change(pb.in_percent, pb.base, v, tick_decimals(c.symbol.tick_size));
        paint_text_at(painter, {a.left + 8.0f, y}, 0.0f, 0.5f, font, text_on_fill(fill), text);
    }
}

}  // namespace orv::app
