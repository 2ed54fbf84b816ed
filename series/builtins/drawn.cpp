/*
 * Finds turning points, calendar pivots and a regression channel in the bars, and gives them out
 * as lines, labels, boxes and fills instead of a value per bar. The studies' `step` methods update
 * their state and leave `StepOutputs` alone; `emit_drawings` is const and hands over a complete
 * drawing that replaces the one before. The zig zag and both Fibonacci studies share one tracker,
 * whose pivots alternate between high and low and whose last pivot can still move. The regression
 * channel instead does its sums in `step`, on the last bar, and keeps the finished drawing. The
 * factories near the end fill the studies' public fields, which has to happen before the first
 * step.
 */
#include "series/builtins/drawn.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <optional>

#include "base/text.hpp"
#include "series/builtins/common.hpp"
#include "series/civil_date.hpp"

namespace orv::series {

using namespace rows;

// ---------------------------------------------------------------------------
// Turning points

ZigzagTracker zigzag_tracker_new(double deviation, std::int64_t depth) {
    ZigzagTracker t;
    // The depth is split over the two sides of a pivot: 10 gives 5 bars on each side and a window
    // of 11, and 11 gives the same. Depths of 1 or less still get one bar on each side.
    t.half = std::size_t(std::max<std::int64_t>(depth / 2, 1));
    const std::size_t span = 2 * t.half + 1;
    // The three runs have the same span and are pushed together, so one index means the same bar
    // in each.
    t.highs = NewestRun(span);
    t.lows = NewestRun(span);
    t.volumes = NewestRun(span);
    t.deviation = deviation;
    return t;
}

namespace {

// Offers the tracker a turning point at bar `c`, which may start the list, move the last pivot,
// add a new one or change nothing. `after_volume` is the volume of the bars after `c`, which
// belongs to the next leg.
void accept_pivot(ZigzagTracker& t, std::int64_t c, double price, bool is_high, double after_volume) {
    // The counter has run up to the newest bar, past the candidate: with 900 counted and 200 of it
    // after `c`, this leg gets 700 and the counter restarts at 200.
    double v = t.leg_volume - after_volume;
    // One NaN volume makes the counter NaN until it is next restarted; a leg measured meanwhile
    // counts as 0 instead of passing the NaN on to its pivot.
    v = std::isnan(v) ? 0.0 : std::max(v, 0.0);
    if (t.pivots.empty()) {
        // The first pivot has nothing to be compared with, so it is taken without the deviation
        // test and has no leg volume.
        t.pivots.push_back(ZigzagPivot{c, price, 0.0, is_high});
        t.leg_volume = after_volume;
        return;
    }
    ZigzagPivot& last = t.pivots.back();
    if (last.is_high == is_high) {
        // A second high in a row takes the place of the last one only if it is higher, a second
        // low only if it is lower. An equal price keeps the earlier bar, and the volume counter
        // runs on.
        if (is_high ? price > last.price : price < last.price) {
            last.bar = c;
            last.price = price;
            // Added, not assigned: the leg into this pivot has grown by the bars between its old
            // place and the new one.
            last.leg_volume += v;
            t.leg_volume = after_volume;
        }
        return;
    }
    // A move from 200 to 190 is 5 percent. A last price of 0 gives infinity, which passes the test
    // below, or NaN when both prices are 0, which does not.
    const double change = std::fabs((price - last.price) * 100.0 / std::fabs(last.price));
    // A smaller turn is dropped without restarting the volume counter, so its bars still count
    // towards the pivot that comes next.
    if (change >= t.deviation) {
        t.pivots.push_back(ZigzagPivot{c, price, v, is_high});
        t.leg_volume = after_volume;
    }
}

}  // namespace

// Call it once for each bar, in order: the candidate's bar number is worked out from `bar_index`
// on the assumption that the window holds the bars just before it.
void zigzag_tracker_update(ZigzagTracker& t, std::int64_t bar_index, const Bar& bar) {
    t.highs.push(bar.high);
    t.lows.push(bar.low);
    t.volumes.push(bar.volume);
    t.leg_volume += bar.volume;
    const std::size_t h = t.half;
    // With h = 5 the first candidate comes on the eleventh bar, and it is the sixth.
    if (t.highs.pushes < 2 * h + 1) return;
    // The volume since the candidate (the newest h bars', newest first),
    // summed only for a bar that has a pivot.
    auto after = [&t, h] {
        // Points at the last value of the window, index 2h. Stepping back h values covers 2h down
        // to h + 1 and stops just short of the candidate.
        const double* newest = t.volumes.oldest_first() + 2 * h;
        double sum = 0.0;
        for (std::size_t k = 0; k < h; ++k) {
            const double v = newest[-std::ptrdiff_t(k)];
            // Leaving NaN out keeps this sum a number, so restarting the counter from it also
            // clears an earlier NaN.
            if (!std::isnan(v)) sum += v;
        }
        return sum;
    };
    // The candidate is the middle of the window, so a pivot is known only h bars after it
    // happened.
    const std::int64_t c = bar_index - std::int64_t(h);
    // A pivot's oldest side holds its oldest value.
    const double* highs = t.highs.oldest_first();
    const double* lows = t.lows.oldest_first();
    // The high is offered before the low, so a bar that is both has its low judged against the
    // high just taken.
    if (!std::isnan(highs[h]) && !std::isnan(highs[0]) && tops_sides<true>(highs, h, h))
        accept_pivot(t, c, highs[h], true, after());
    // If the high of this same bar was just taken, the counter already equals the sum passed here,
    // and the low's leg volume comes out as 0.
    if (!std::isnan(lows[h]) && !std::isnan(lows[0]) && tops_sides<false>(lows, h, h))
        accept_pivot(t, c, lows[h], false, after());
}

// ---------------------------------------------------------------------------
// Texts and records

namespace {

// Keeps the colour and sets its last byte, the alpha, to full: 0x2196F326 becomes 0x2196F3FF. The
// channel's lines use this, while its fills keep the see-through colour.
Rgba opaque(Rgba c) { return (c & 0xFFFFFF00u) | 0xFFu; }

}  // namespace

std::string format_drawn_price(double x) { return base::sized_price_text(x, base::kDrawnPrice); }

DrawnLine new_drawn_line(std::int64_t x1, double y1, std::int64_t x2, double y2, Rgba color, double width,
                         std::string extend) {
    DrawnLine l;
    l.extend = std::move(extend);
    l.style = "solid";
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    l.width = width;
    l.color = color;
    // The x values are taken as bar numbers; a caller that passes times has to change this
    // afterwards, as the standard pivots do.
    l.xloc = XLoc::BarIndex;
    return l;
}

DrawnLabel new_drawn_label(std::int64_t x, double y, std::string text, std::string style, Rgba textcolor) {
    DrawnLabel l;
    l.yloc = "price";
    l.text = std::move(text);
    l.style = std::move(style);
    l.size = "normal";
    l.textalign = "center";
    l.x = x;
    l.y = y;
    // White with an alpha of 0, so the label's body is invisible and its text alone shows.
    l.color = 0xFFFFFF00u;
    l.textcolor = textcolor;
    l.xloc = XLoc::BarIndex;
    return l;
}

namespace {

std::string extend_text(bool left, bool right) {
    if (left && right) return "both";
    if (left) return "left";
    if (right) return "right";
    return "none";
}

// ---------------------------------------------------------------------------
// Zig Zag

class ZigzagStudy final : public ValueStudy<ZigzagStudy> {
public:
    ZigzagTracker tracker;
    Rgba color = 0;
    bool extend = false, show_price = false, show_volume = false, show_change = false, percent = false;

    void step(const BarCtx& ctx, StepOutputs&) override {
        zigzag_tracker_update(tracker, std::int64_t(ctx.index), ctx.bar);
        // Kept for the unfinished leg that `emit_drawings` draws from the last pivot to the newest
        // close.
        last_ = std::make_pair(std::int64_t(ctx.index), ctx.bar.close);
    }

    void emit_drawings(std::optional<DrawingOutput>& out) const override {
        DrawingOutput d;
        const auto& p = tracker.pivots;
        const std::size_t n = p.size();
        // Limits the drawing to the newest 500 pivots. With 620 of them s is 120, and the first
        // line still starts at pivot 119, since each line reaches back to the pivot before.
        const std::size_t s = n > 500 ? n - 500 : 0;
        for (std::size_t e = s; e < n; ++e) {
            if (e > 0)
                d.lines.push_back(
                    new_drawn_line(p[e - 1].bar, p[e - 1].price, p[e].bar, p[e].price, color, 2.0, "none"));
            // A piece that is switched off, or that the first pivot cannot have, stays empty and
            // leaves no gap in the text.
            std::optional<std::string> price, change, volume;
            if (show_price) price = format_drawn_price(p[e].price);
            if (show_change && e > 0) {
                const double diff = p[e].price - p[e - 1].price;
                if (percent) {
                    // Always signed, zero as "+0.00%" like the absolute form below; the
                    // shared percent text leaves zero unsigned, so it is not this rule.
                    change = "(" + fmt::format("{:+.2f}", diff * 100.0 / std::fabs(p[e - 1].price)) + "%)";
                } else {
                    // A plus is put in front of rises and of zero; a fall relies on the minus in
                    // the number's own text.
                    change = std::string("(") + (diff >= 0.0 ? "+" : "") + format_drawn_price(diff) + ")";
                }
            }
            if (show_volume && e > 0) volume = base::compact_number_text(p[e].leg_volume);
            const int lines = int(price.has_value()) + int(change.has_value()) + int(volume.has_value());
            if (lines == 0) continue;
            std::string text;
            // When the price has company, the change goes on its line and the volume on the next.
            // Without a price, or with one piece alone, the pieces are stacked one to a line.
            if (price && lines > 1) {
                text = *price;
                if (change) text += " " + *change;
                if (volume) text += "\n" + *volume;
            } else {
                for (const auto* piece : {&price, &change, &volume}) {
                    if (!piece->has_value()) continue;
                    if (!text.empty()) text += "\n";
                    text += **piece;
                }
            }
            d.labels.push_back(new_drawn_label(p[e].bar, p[e].price, std::move(text),
                                               p[e].is_high ? "label_down" : "label_up", color));
        }
        // The leg still under way, ending at a close that is not a pivot. The count has to be
        // tested first, because `back()` on an empty list is undefined.
        if (n > 0 && extend && last_ && p.back().bar < last_->first) {
            d.lines.push_back(
                new_drawn_line(p.back().bar, p.back().price, last_->first, last_->second, color, 2.0, "none"));
        }
        // Set even when no pivot exists yet, so an older drawing is replaced by an empty one.
        out = std::move(d);
    }

private:
    std::optional<std::pair<std::int64_t, double>> last_;
};

// ---------------------------------------------------------------------------
// Automatic Fibonacci

struct FibLevel {
    // The key of the level's on/off input: `add_drawn_rows` makes an input under it and
    // `auto_fib_new` reads that input back.
    const char* key;
    double ratio;
    std::uint32_t rgb;
};

// The position in this table is shared with `toggles` and with the titles in `add_drawn_rows`, so
// a level added or moved here must be added or moved there. The ratios rise, so a background box
// lies between neighbouring levels.
constexpr std::array<FibLevel, 11> kFibLevels = {{{"l0", 0.0, 0x787B86},
                                                  {"l0236", 0.236, 0xF44336},
                                                  {"l0382", 0.382, 0x81C784},
                                                  {"l05", 0.5, 0x4CAF50},
                                                  {"l0618", 0.618, 0x009688},
                                                  {"l0786", 0.786, 0x64B5F6},
                                                  {"l1", 1.0, 0x787B86},
                                                  {"l1618", 1.618, 0x2962FF},
                                                  {"l2618", 2.618, 0xF44336},
                                                  {"l3618", 3.618, 0x9C27B0},
                                                  {"l4236", 4.236, 0xE91E63}}};

// Draws a horizontal line at f + ratio * g for each level switched on. The retracement takes f and
// g from the last two pivots, the extension from the last three.
class AutoFibStudy final : public ValueStudy<AutoFibStudy> {
public:
    ZigzagTracker tracker;
    std::array<bool, 11> toggles{};
    std::int64_t last_index = 0;
    bool reverse = false, extend_left = false, extend_right = false, prices = false, levels = false, percent = false,
         labels_left = false, background = false;
    bool extension = false;

    void step(const BarCtx& ctx, StepOutputs&) override {
        zigzag_tracker_update(tracker, std::int64_t(ctx.index), ctx.bar);
        last_index = std::int64_t(ctx.index);
    }

    void emit_drawings(std::optional<DrawingOutput>& out) const override {
        const auto& p = tracker.pivots;
        const std::size_t n = p.size();
        double f, g;
        std::int64_t start;
        std::vector<const ZigzagPivot*> anchors;
        if (!extension) {
            if (n < 2) {
                // Too few pivots to measure from: the drawing is cleared, not left as it was.
                out.reset();
                return;
            }
            const ZigzagPivot& p1 = p[n - 2];
            const ZigzagPivot& p2 = p[n - 1];
            // Ratio 0 lies on the later pivot and 1 on the earlier. From 100 to 150, f is 150 and
            // g is -50, so 0.5 lies at 125; reversed, f is 100, g is 50 and the levels count up
            // from 100.
            f = reverse ? p1.price : p2.price;
            g = reverse ? p2.price - p1.price : p1.price - p2.price;
            start = p1.bar;
            // Pointers into the tracker's list, good for this call because nothing here changes
            // the list.
            anchors = {&p1, &p2};
        } else {
            if (n < 3) {
                out.reset();
                return;
            }
            const ZigzagPivot& p1 = p[n - 3];
            const ZigzagPivot& p2 = p[n - 2];
            const ZigzagPivot& p3 = p[n - 1];
            const double d = p2.price - p1.price;
            // The first leg is laid off again from the third pivot. With 100, 150 and 120, d is
            // 50, so 1 lies at 170 and 1.618 at 200.9. Reversed, 0 lies at 170 and 1 at 120.
            f = reverse ? p3.price + d : p3.price;
            g = reverse ? -d : d;
            start = p3.bar;
            anchors = {&p1, &p2, &p3};
        }
        // At least one bar past the start, so the lines have a length.
        const std::int64_t end = std::max(last_index, start + 1);
        const std::string ext = extend_text(extend_left, extend_right);
        DrawingOutput d;
        std::optional<double> previous;
        for (std::size_t i = 0; i < kFibLevels.size(); ++i) {
            // A level switched off leaves `previous` alone, so the next box spans the gap between
            // the two levels that are shown.
            if (!toggles[i]) continue;
            const FibLevel& lv = kFibLevels[i];
            const double y = f + lv.ratio * g;
            const Rgba col = rgb(lv.rgb);
            d.lines.push_back(new_drawn_line(start, y, end, y, col, 1.0, ext));
            if (background && previous) {
                DrawnBox b;
                // The boxes are given no extension of their own, so an extended side is pushed out
                // by 100000 bars to go along with the extended lines.
                b.left = extend_left ? start - 100000 : start;
                b.right = extend_right ? end + 100000 : end;
                // `g` can be negative, and then the higher ratio is the lower price; the edges are
                // sorted so that top stays above bottom.
                b.top = nan_max(y, *previous);
                b.bottom = nan_min(y, *previous);
                // The box takes the colour of the level that closes it, with an alpha of 0x26,
                // about 15 percent.
                b.bgcolor = (lv.rgb << 8) | 0x26u;
                b.border_color = 0;
                b.border_width = 0.0;
                b.border_style = "solid";
                b.extend = "none";
                b.text_size = "auto";
                b.text_halign = "center";
                b.text_valign = "center";
                b.text_color = 0;
                d.boxes.push_back(std::move(b));
            }
            // Set after the box, which needs the level before, and ahead of the `continue` below,
            // so that a level without a label still bounds the next box.
            previous = y;
            std::string text;
            // The ratio 0.618 is written from 0.618, or from 61.8 with a percent sign.
            if (levels) text = percent ? format_drawn_price(lv.ratio * 100.0) + "%" : format_drawn_price(lv.ratio);
            if (prices) {
                if (!text.empty()) text += " ";
                text += "(" + format_drawn_price(y) + ")";
            }
            if (text.empty()) continue;
            d.labels.push_back(new_drawn_label(labels_left ? start : end, y, std::move(text),
                                               labels_left ? "label_right" : "label_left", col));
        }
        // Joins the pivots the levels were measured from: one dashed line for a retracement, two
        // for an extension.
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
            DrawnLine l = new_drawn_line(anchors[i]->bar, anchors[i]->price, anchors[i + 1]->bar, anchors[i + 1]->price,
                                         rgb(0x787B86), 1.0, "none");
            l.style = "dashed";
            d.lines.push_back(std::move(l));
        }
        out = std::move(d);
    }
};

std::unique_ptr<Study> auto_fib_new(const Inputs& in, bool extension) {
    auto s = std::make_unique<AutoFibStudy>();
    s->tracker = zigzag_tracker_new(read::real(in, "dev"), std::max<std::int64_t>(study_input_int(in, "depth"), 1));
    for (std::size_t i = 0; i < kFibLevels.size(); ++i) s->toggles[i] = read::flag(in, kFibLevels[i].key);
    s->reverse = read::flag(in, "reverse");
    s->extend_left = read::flag(in, "extend_left");
    s->extend_right = read::flag(in, "extend_right");
    s->prices = read::flag(in, "prices");
    s->levels = read::flag(in, "levels");
    // Any text other than "Percent" means plain ratios; in the same way, any label position other
    // than "Left" means right.
    s->percent = read::text(in, "levels_format") == "Percent";
    s->labels_left = read::text(in, "labels_pos") == "Left";
    s->background = read::flag(in, "background");
    s->extension = extension;
    return s;
}

// ---------------------------------------------------------------------------
// Standard pivot points

struct PivotPeriod {
    // The period the levels are drawn over, not the one they were worked out from, which is the
    // period before.
    std::int64_t start = 0;
    std::int64_t end = 0;
    // The names are string literals, which last as long as the program, so a bare pointer is
    // enough.
    std::vector<std::pair<const char*, double>> levels;
};

constexpr std::int64_t kDayMs = 86'400'000;

// The first instant of the month `months` away from the date's month; the day is ignored. November
// 2024 plus 3 gives m = 13, hence one year on and month index 1: February 2025.
std::int64_t add_months_start(const CivilDate& c, int months) {
    std::int64_t m = std::int64_t(c.month) - 1 + months;
    // C++ division rounds towards zero, so months before January need their own form to round
    // down: m = -1 goes to the year before, and the next line turns it into December.
    std::int64_t y = c.year + (m >= 0 ? m / 12 : -((-m + 11) / 12));
    m = ((m % 12) + 12) % 12;
    return days_from_civil(y, unsigned(m + 1), 1) * kDayMs;
}

// Gives the calendar period around `t` as its start and its end, with the end already belonging to
// the next period.
std::pair<std::int64_t, std::int64_t> period_of(const std::string& tf, std::int64_t t) {
    // A time that has no calendar date becomes a period of its own, one millisecond long, and
    // stays out of the date arithmetic.
    if (!has_civil_date(t)) return {t, t + 1};
    const std::int64_t d = floor_days(t);
    const CivilDate c = civil_from_days(d);
    if (tf == "Weekly") {
        // Monday counts as 0, so a Thursday goes back 3 days.
        const std::int64_t monday = d - weekday_monday0(d);
        return {monday * kDayMs, (monday + 7) * kDayMs};
    }
    if (tf == "Monthly") {
        const CivilDate first{c.year, c.month, 1};
        return {days_from_civil(c.year, c.month, 1) * kDayMs, add_months_start(first, 1)};
    }
    if (tf == "Quarterly") {
        // Whole division finds the quarter's first month: August gives 7 / 3 * 3 + 1 = 7, July.
        const unsigned qm = (c.month - 1) / 3 * 3 + 1;
        const CivilDate first{c.year, qm, 1};
        return {days_from_civil(c.year, qm, 1) * kDayMs, add_months_start(first, 3)};
    }
    if (tf == "Yearly") {
        return {days_from_civil(c.year, 1, 1) * kDayMs, days_from_civil(std::int64_t(c.year) + 1, 1, 1) * kDayMs};
    }
    // "Daily" ends up here, and so does any text not named above.
    return {d * kDayMs, (d + 1) * kDayMs};
}

// Levels from the prices of a finished period. `next_open`, the open of the period that follows,
// is used by Woodie alone, and `O` by DM alone. The examples below take H = 110, L = 100 and C =
// 105, so R is 10 and P is 105.
std::vector<std::pair<const char*, double>> pivot_levels(const std::string& type, double O, double H, double L,
                                                         double C, double next_open) {
    const double R = H - L;
    double P = (H + L + C) / 3.0;
    if (type == "Fibonacci") {
        // Shares of the range on either side of P: R1 is 108.82 and S1 is 101.18.
        return {
            {"P", P},      {"R1", P + 0.382 * R}, {"S1", P - 0.382 * R}, {"R2", P + 0.618 * R}, {"S2", P - 0.618 * R},
            {"R3", P + R}, {"S3", P - R}};
    }
    if (type == "Woodie") {
        // The new period's open replaces the old close and counts twice: an open of 107 gives P =
        // 106.
        P = (H + L + 2.0 * next_open) / 4.0;
        const double r3 = H + 2.0 * (P - L);
        const double s3 = L - 2.0 * (H - P);
        return {{"P", P},   {"R1", 2.0 * P - L}, {"S1", 2.0 * P - H}, {"R2", P + R}, {"S2", P - R},
                {"R3", r3}, {"S3", s3},          {"R4", r3 + R},      {"S4", s3 - R}};
    }
    if (type == "Classic") {
        // Whole ranges are added from the second level on, so R3 is 125 where the default formulas
        // at the end give 120.
        return {{"P", P},           {"R1", 2.0 * P - L}, {"S1", 2.0 * P - H}, {"R2", P + R},
                {"S2", P - R},      {"R3", P + 2.0 * R}, {"S3", P - 2.0 * R}, {"R4", P + 3.0 * R},
                {"S4", P - 3.0 * R}};
    }
    if (type == "DM") {
        // The direction of the period decides which price counts twice. For a fall from an open of
        // 108, X is 110 + 200 + 105 = 415, so P is 103.75, R1 is 107.5 and S1 is 97.5.
        double X;
        if (O > C) {
            X = H + 2.0 * L + C;
        } else if (C > O) {
            X = 2.0 * H + L + C;
        } else {
            X = H + L + 2.0 * C;
        }
        return {{"P", X / 4.0}, {"R1", X / 2.0 - L}, {"S1", X / 2.0 - H}};
    }
    if (type == "Camarilla") {
        // The levels are laid around the close, not around P: K is 11, so R3 is 107.75 and R4 is
        // 110.5. R5 goes 1.168 times their distance further, to 113.712.
        const double K = 1.1 * R;
        const double r3 = C + K / 4.0;
        const double s3 = C - K / 4.0;
        const double r4 = C + K / 2.0;
        const double s4 = C - K / 2.0;
        return {{"P", P},
                {"R1", C + K / 12.0},
                {"S1", C - K / 12.0},
                {"R2", C + K / 6.0},
                {"S2", C - K / 6.0},
                {"R3", r3},
                {"S3", s3},
                {"R4", r4},
                {"S4", s4},
                {"R5", r4 + 1.168 * (r4 - r3)},
                {"S5", s4 - 1.168 * (s3 - s4)}};
    }
    // "Traditional" and any other text. From the third level on the step is P - L, added to the
    // high 2, 3 and 4 times: 120, 125 and 130.
    return {{"P", P},
            {"R1", 2.0 * P - L},
            {"S1", 2.0 * P - H},
            {"R2", P + R},
            {"S2", P - R},
            {"R3", H + 2.0 * (P - L)},
            {"S3", L - 2.0 * (H - P)},
            {"R4", 3.0 * P + (H - 3.0 * L)},
            {"S4", 3.0 * P - (3.0 * H - L)},
            {"R5", 4.0 * P + (H - 4.0 * L)},
            {"S5", 4.0 * P - (4.0 * H - L)}};
}

// Gathers the open, high, low and close of the running period; the first bar of the next one turns
// them into levels for that next period. The first period it meets therefore shows no levels.
class PivotsStdStudy final : public ValueStudy<PivotsStdStudy> {
public:
    struct Current {
        std::int64_t start;
        double open, high, low, close;
    };
    std::optional<Current> current;
    std::string timeframe;
    std::vector<PivotPeriod> periods;
    std::string type;
    std::size_t back = 1;
    double width = 1.0;
    Rgba color = 0;
    bool show_labels = false, show_prices = false, labels_left = false;

    void step(const BarCtx& ctx, StepOutputs&) override {
        // Its length first: a bar's call to compare the texts cost about what the rest of its step does.
        if (timeframe.size() == 4 && timeframe == "Auto") resolve_auto(ctx);
        const Bar& b = ctx.bar;
        // The periods of dated instants follow one another, so a bar within
        // the current one's is in it without working the period out again.
        const bool within = current && has_civil_date(b.time) && b.time >= current->start && b.time < current_end_;
        // `current_end_` is 0 until a period has begun, which is why `within` asks for `current`
        // first.
        const auto [S, E] = within ? std::pair{current->start, current_end_} : period_of(timeframe, b.time);
        // The same start means the same period; the open stays that of its first bar.
        if (current && current->start == S) {
            current->high = nan_max(current->high, b.high);
            current->low = nan_min(current->low, b.low);
            current->close = b.close;
            return;
        }
        current_end_ = E;
        if (current) {
            // S and E are the new period's bounds, while the prices are still the old period's;
            // `b.open` is the new period's first open.
            periods.push_back(PivotPeriod{
                S, E, pivot_levels(type, current->open, current->high, current->low, current->close, b.open)});
            // One period is added at a time, so dropping the oldest one is enough to stay within
            // `back`.
            if (periods.size() > back) periods.erase(periods.begin());
        }
        // Overwritten last, because the levels above are worked out from the old prices.
        current = Current{S, b.open, b.high, b.low, b.close};
    }

    void emit_drawings(std::optional<DrawingOutput>& out) const override {
        DrawingOutput d;
        for (const auto& p : periods) {
            for (const auto& [name, price] : p.levels) {
                DrawnLine l = new_drawn_line(p.start, price, p.end, price, color, width, "none");
                // The period's bounds are times in milliseconds; without this they would be taken
                // for bar numbers.
                l.xloc = XLoc::BarTime;
                d.lines.push_back(std::move(l));
                if (!show_labels && !show_prices) continue;
                std::string text;
                if (show_labels && show_prices) {
                    text = std::string(name) + " (" + format_drawn_price(price) + ")";
                } else if (show_labels) {
                    text = name;
                } else {
                    text = "(" + format_drawn_price(price) + ")";
                }
                DrawnLabel lb = new_drawn_label(labels_left ? p.start : p.end, price, std::move(text),
                                                labels_left ? "label_right" : "label_left", color);
                lb.xloc = XLoc::BarTime;
                d.labels.push_back(std::move(lb));
            }
        }
        out = std::move(d);
    }

private:
    std::int64_t current_end_ = 0;  // where the current period ends

    // Writes the choice over "Auto" in `timeframe`, so the text no longer matches and this runs on
    // the first bar only.
    void resolve_auto(const BarCtx& ctx) {
        // Settled before the interval is worked out in milliseconds, as months differ in length.
        if (ctx.tf_unit == TimeUnit::Month) {
            timeframe = "Yearly";
            return;
        }
        const std::int64_t interval = std::int64_t(ctx.tf_count) * core::unit_ms(ctx.tf_unit);
        // 900,000 ms is 15 minutes. A 15-minute chart gets daily pivots, a 60-minute chart weekly
        // ones and a one-day chart monthly ones.
        if (interval <= 900'000) {
            timeframe = "Daily";
        } else if (interval < kDayMs) {
            timeframe = "Weekly";
        } else if (ctx.tf_unit == TimeUnit::Day) {
            timeframe = "Monthly";
        } else {
            timeframe = "Yearly";
        }
    }
};

// ---------------------------------------------------------------------------
// Linear regression channel

class LinregChannelStudy final : public ValueStudy<LinregChannelStudy> {
public:
    // Left empty when its deviation is switched off; the line then goes as far out as the farthest
    // high, and `dn_mult` does the same for the lows.
    std::optional<double> up_mult;
    std::optional<double> dn_mult;
    RollingWindow values, highs, lows;
    std::string extend;
    std::size_t length = 1;
    Rgba upper = 0, lower = 0;
    bool pearson = false;
    Source source = Source::Close;
    std::optional<DrawingOutput> drawings;

    void step(const BarCtx& ctx, StepOutputs&) override {
        window_push(values, source_value(source, ctx.bar));
        window_push(highs, ctx.bar.high);
        window_push(lows, ctx.bar.low);
        // Cleared on each bar, so a channel drawn for an earlier last bar does not live on when
        // this bar draws none.
        drawings.reset();
        const std::size_t n = length;
        // The windows are fed on each bar, but the fit is made for the last one only. A length of
        // 1 is turned away because both the slope and sigma would divide by zero.
        if (ctx.index + 1 != ctx.count || n <= 1 || values.len < n) return;
        if (std::isnan(window_get(values, n - 1))) return;
        compute(std::int64_t(ctx.index));
    }

    void emit_drawings(std::optional<DrawingOutput>& out) const override { out = drawings; }

private:
    void compute(std::int64_t i) {
        const std::size_t n = length;
        const std::vector<double> y = window_values(values, n);
        const std::vector<double> hi = window_values(highs, n);
        const std::vector<double> lo = window_values(lows, n);
        const double dn = double(n);
        double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            // Positions run from 1 at the newest bar back to n at the oldest, which is why f1 is
            // drawn at bar `i` and fn at `x0`.
            const double x = double(k + 1);
            sx += x;
            sy += y[k];
            sxy += x * y[k];
            sxx += x * x;
        }
        // The least-squares slope per bar going back in time, so rising values give a negative b.
        // For 3, 2, 1 with the newest first, b is (30 - 36) / (42 - 36) = -1, f1 is 3 and fn is 1.
        const double b = (dn * sxy - sx * sy) / (dn * sxx - sx * sx);
        const double ybar = sy / dn;
        const double f1 = ybar - b * sx / dn + b;
        const double fn = f1 + (dn - 1.0) * b;
        const double mean_fit = f1 + b * (dn - 1.0) / 2.0;
        double sse = 0.0, up = 0.0, down = 0.0, sfy = 0.0, syy = 0.0, sff = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double fit = f1 + double(k) * b;
            sse += (y[k] - fit) * (y[k] - fit);
            const double eu = hi[k] - fit;
            // Starts at 0 and skips NaN, so the offset cannot turn negative even if no high
            // reaches the line.
            if (!std::isnan(eu) && eu > up) up = eu;
            const double ed = fit - lo[k];
            if (!std::isnan(ed) && ed > down) down = ed;
            sfy += (fit - mean_fit) * (y[k] - ybar);
            syy += (y[k] - ybar) * (y[k] - ybar);
            sff += (fit - mean_fit) * (fit - mean_fit);
        }
        const double sigma = std::sqrt(sse / (dn - 1.0));
        const double uo = up_mult ? *up_mult * sigma : up;
        const double lo_off = dn_mult ? *dn_mult * sigma : down;
        // Equal values throughout, or a level line, would mean dividing by zero; 0 is given
        // instead.
        const double r = (syy == 0.0 || sff == 0.0) ? 0.0 : sfy / std::sqrt(syy * sff);
        // The oldest bar of the window: for i = 499 and n = 100 this is 400.
        const std::int64_t x0 = i - std::int64_t(n) + 1;
        DrawingOutput d;
        const DrawnLine base = new_drawn_line(x0, fn, i, f1, opaque(lower), 1.0, extend);
        const DrawnLine top = new_drawn_line(x0, fn + uo, i, f1 + uo, opaque(upper), 1.0, extend);
        const DrawnLine bottom = new_drawn_line(x0, fn - lo_off, i, f1 - lo_off, opaque(lower), 1.0, extend);
        d.lines = {base, top, bottom};
        d.linefills.push_back(DrawnLinefill{top, base, upper});
        d.linefills.push_back(DrawnLinefill{base, bottom, lower});
        if (pearson) {
            d.labels.push_back(new_drawn_label(x0, fn - lo_off, base::trim_trailing_zeros(fmt::format("{:.16f}", r)),
                                               "label_up", opaque(upper)));
        }
        drawings = std::move(d);
    }
};

}  // namespace

std::unique_ptr<Study> zigzag_factory(const Inputs& in) {
    auto s = std::make_unique<ZigzagStudy>();
    s->tracker = zigzag_tracker_new(read::real(in, "dev"), std::max<std::int64_t>(study_input_int(in, "depth"), 1));
    s->color = study_input_color(in, "color", rgb(0x2962FF));
    s->extend = read::flag(in, "extend");
    s->show_price = read::flag(in, "show_price");
    s->show_volume = read::flag(in, "show_vol");
    s->show_change = read::flag(in, "show_change");
    s->percent = read::text(in, "diff") == "Percent";
    return s;
}

std::unique_ptr<Study> auto_fib_factory(const Inputs& in) { return auto_fib_new(in, false); }
std::unique_ptr<Study> auto_fib_ext_factory(const Inputs& in) { return auto_fib_new(in, true); }

std::unique_ptr<Study> pivots_std_factory(const Inputs& in) {
    auto s = std::make_unique<PivotsStdStudy>();
    const std::string type = read::text(in, "type");
    static const char* const types[] = {"Traditional", "Fibonacci", "Woodie", "Classic", "DM", "Camarilla"};
    // The default if no name below matches; `pivot_levels` compares the same texts.
    s->type = "Traditional";
    for (const char* t : types) {
        if (type == t) s->type = t;
    }
    // May still be "Auto": the chart's timeframe is known only once the first bar arrives, so
    // `step` settles it.
    s->timeframe = read::text(in, "tf");
    s->back = read::length(in, "back");
    s->width = double(study_input_int(in, "width"));
    s->show_labels = read::flag(in, "labels");
    s->show_prices = read::flag(in, "prices");
    s->labels_left = read::text(in, "labels_pos") == "Left";
    s->color = study_input_color(in, "color", rgb(0xFB8C00));
    return s;
}

std::unique_ptr<Study> linreg_channel_factory(const Inputs& in) {
    auto s = std::make_unique<LinregChannelStudy>();
    s->length = std::min<std::size_t>(read::length(in, "length"), 5000);
    s->source = read::source(in);
    if (read::flag(in, "use_up")) s->up_mult = read::real(in, "up");
    if (read::flag(in, "use_dn")) s->dn_mult = read::real(in, "dn");
    s->extend = extend_text(read::flag(in, "extend_left"), read::flag(in, "extend_right"));
    s->upper = study_input_color(in, "upper", rgba(0x2196F326));
    s->lower = study_input_color(in, "lower", rgba(0xFF525226));
    s->pearson = read::flag(in, "pearson");
    // The three windows need the same length, which must be set before them, because the fit reads
    // `length` values from each.
    s->values = window_new(s->length);
    s->highs = window_new(s->length);
    s->lows = window_new(s->length);
    return s;
}

// These rows declare inputs but no plots, since the studies write no values per bar. The choice
// texts are compared as they stand by the factories, `period_of` and `pivot_levels`, so a changed
// text has to change there too.
void add_drawn_rows(std::vector<BuiltinEntry>& list) {
    BuiltinEntry zz = row("zigzag", "Zig Zag", "ZigZag", &zigzag_factory, 0, 0, 0, kTrend);
    zz.inputs = {float_input("dev", "Price deviation for reversals (%)", 5.0, 0.00001, 100.0, 0.5),
                 int_input("depth", "Pivot legs", 10, 2, 500),
                 color_input("color", "Line color", "#2962FF"),
                 bool_input("extend", "Extend to last bar", true),
                 bool_input("show_price", "Display reversal price", true),
                 bool_input("show_vol", "Display cumulative volume", true),
                 bool_input("show_change", "Display reversal price change", true),
                 choice_input("diff", "Difference", "Absolute", {"Absolute", "Percent"})};
    list.push_back(std::move(zz));

    std::vector<InputSpec> fib = {float_input("dev", "Deviation", 3.0, 0.00001, 100.0, 0.5),
                                  int_input("depth", "Depth", 10, 2, 500),
                                  bool_input("reverse", "Reverse", false),
                                  bool_input("extend_left", "Extend left", false),
                                  bool_input("extend_right", "Extend right", true),
                                  bool_input("prices", "Prices", true),
                                  bool_input("levels", "Levels", true),
                                  choice_input("levels_format", "Levels format", "Values", {"Values", "Percent"}),
                                  choice_input("labels_pos", "Labels position", "Left", {"Left", "Right"}),
                                  bool_input("background", "Background", true)};
    // Matched to `kFibLevels` by position; the loop below reads one title for each level.
    static const char* const titles[] = {"0", "0.236", "0.382", "0.5",   "0.618", "0.786",
                                         "1", "1.618", "2.618", "3.618", "4.236"};
    for (std::size_t i = 0; i < kFibLevels.size(); ++i) {
        fib.push_back(grouped(bool_input(kFibLevels[i].key, titles[i], true), "Levels"));
    }
    BuiltinEntry af = row("auto_fib", "Auto Fib Retracement", "Auto Fib", &auto_fib_factory, 0, 0, 0, kTrend);
    // Copied, because the extension's row takes the same list of inputs.
    af.inputs = fib;
    list.push_back(std::move(af));
    BuiltinEntry afe =
        row("auto_fib_ext", "Auto Fib Extension", "Auto Fib Ext", &auto_fib_ext_factory, 0, 0, 0, kTrend);
    afe.inputs = fib;
    list.push_back(std::move(afe));

    BuiltinEntry ps = row("pivots_std", "Pivot Points Standard", "Pivots", &pivots_std_factory, 0, 0, 0, kTrend);
    ps.inputs = {
        choice_input("type", "Type", "Traditional",
                     {"Traditional", "Fibonacci", "Woodie", "Classic", "DM", "Camarilla"}),
        choice_input("tf", "Pivots timeframe", "Auto", {"Auto", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly"}),
        int_input("back", "Number of pivots back", 15),
        bool_input("labels", "Show labels", true),
        bool_input("prices", "Show prices", true),
        choice_input("labels_pos", "Labels position", "Left", {"Left", "Right"}),
        int_input("width", "Line width", 1, 1, 10),
        color_input("color", "Color", "#FB8C00")};
    list.push_back(std::move(ps));

    BuiltinEntry lr =
        row("linreg_channel", "Linear Regression Channel", "LinReg", &linreg_channel_factory, 0, 0, 0, kTrend);
    const std::string cs = "Channel settings";
    const std::string ds = "Display settings";
    lr.inputs = {int_input("length", "Length", 100),
                 source_input("source", "Source"),
                 grouped(bool_input("use_up", "Upper deviation", true), cs),
                 grouped(float_input("up", "Upper multiplier", 2.0, 0.0, 100.0, 0.1), cs),
                 grouped(bool_input("use_dn", "Lower deviation", true), cs),
                 grouped(float_input("dn", "Lower multiplier", 2.0, 0.0, 100.0, 0.1), cs),
                 grouped(bool_input("pearson", "Show Pearson's R", true), ds),
                 grouped(bool_input("extend_left", "Extend lines left", false), ds),
                 grouped(bool_input("extend_right", "Extend lines right", true), ds),
                 color_input("upper", "Upper color", "#2196F326"),
                 color_input("lower", "Lower color", "#FF525226")};
    list.push_back(std::move(lr));
}

}  // namespace orv::series
