// A chart zoomed all the way out puts two or three bars in each pixel column.
// Whatever the pane does to paint that many bars quickly, a person must still
// see every bar's high and low and every plotted value, and nothing beyond
// them: the painted output is checked against the bars themselves, column by
// column, for the main series' types and for study lines and histograms.
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/view/study_view.hpp"
#include "app/theme.hpp"
#include "chart_pane_fixture.hpp"
#include "series/builtins/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::chart_with;
using testing::mesh_rects;
using Kind = RecordingPainter::Kind;
using Shape = RecordingPainter::Shape;

// A seeded walk with wide, uneven ranges, so that neighbouring bars differ
// in their highs and lows and no column's extremes come from one bar alone.
std::vector<Bar> uneven_walk(std::size_t n) {
    std::vector<Bar> out;
    std::uint64_t seed = 88;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 53);
    };
    double close = 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double open = close;
        close = std::max(1.0, open + (next() - 0.5) * 2.0);
        const double high = std::max(open, close) + next() * next() * 6.0;
        const double low = std::min(open, close) - next() * next() * 6.0;
        out.push_back(bar_at(std::int64_t(i) * 60'000, open, high, low, close, 1000.0 + next() * 9000.0));
    }
    return out;
}

// What must be seen around x: the painted shapes near it reach from top to bottom.
struct SeenMark {
    float x, top, bottom;
};

// Vertical reach of what was painted, per pixel column of the pane.
class PaintedColumns {
public:
    explicit PaintedColumns(Rect pane) : left_(pane.min.x), top_(pane.min.y), bottom_(pane.max.y) {
        cols_.resize(std::size_t(pane.width()) + 1);
    }
    void add(float l, float r, float t, float b) {
        if (std::isnan(t) || std::isnan(b)) return;
        // Only what the pane's clip lets through.
        t = std::max(t, top_);
        b = std::min(b, bottom_);
        if (t > b) return;
        const int from = std::max(0, int(std::floor(l - left_))), to = int(std::ceil(r - left_)) - 1;
        for (int c = from; c <= std::min(to, int(cols_.size()) - 1); ++c) {
            cols_[std::size_t(c)].top = std::min(cols_[std::size_t(c)].top, t);
            cols_[std::size_t(c)].bottom = std::max(cols_[std::size_t(c)].bottom, b);
        }
    }
    // The union of the columns within `reach` of x.
    std::pair<float, float> near(float x, float reach) const {
        float t = INFINITY, b = -INFINITY;
        const int from = std::max(0, int(std::floor(x - reach - left_)));
        const int to = std::min(int(cols_.size()) - 1, int(std::floor(x + reach - left_)));
        for (int c = from; c <= to; ++c) {
            t = std::min(t, cols_[std::size_t(c)].top);
            b = std::max(b, cols_[std::size_t(c)].bottom);
        }
        return {t, b};
    }
    std::size_t size() const { return cols_.size(); }
    std::optional<std::pair<float, float>> at(std::size_t c) const {
        if (cols_[c].top > cols_[c].bottom) return std::nullopt;
        return std::pair{cols_[c].top, cols_[c].bottom};
    }
    float column_left(std::size_t c) const { return left_ + float(c); }

private:
    struct Reach {
        float top = INFINITY, bottom = -INFINITY;
    };
    float left_, top_, bottom_;
    std::vector<Reach> cols_;
};

// Every mark is reached by what was painted within a pixel of it, and every
// painted column stays within the marks in and beside it (a pixel of slack
// for the snapping to whole pixels and the one-pixel minimum height).
void expect_seen_as_marked(const PaintedColumns& painted, const std::vector<SeenMark>& marks, const std::string& what) {
    ASSERT_GT(marks.size(), 1500u) << what << ": the chart should be zoomed all the way out";
    constexpr float kEps = 0.01f;
    std::size_t lost = 0, invented = 0;
    for (const SeenMark& m : marks) {
        const auto [t, b] = painted.near(m.x, 1.0f);
        if (!(t <= m.top + kEps && b >= m.bottom - kEps)) {
            if (++lost <= 3)
                ADD_FAILURE() << what << ": the mark at x " << m.x << " from " << m.top << " to " << m.bottom
                              << " is painted only from " << t << " to " << b;
        }
    }
    std::vector<SeenMark> by_x = marks;
    std::ranges::sort(by_x, {}, &SeenMark::x);
    // (The columns at the pane's edges also show bars just outside it.)
    for (std::size_t c = 2; c + 3 < painted.size(); ++c) {
        const auto reach = painted.at(c);
        if (!reach) continue;
        const float l = painted.column_left(c);
        float top = INFINITY, bottom = -INFINITY;
        auto it = std::ranges::lower_bound(by_x, l - 1.5f, {}, &SeenMark::x);
        for (; it != by_x.end() && it->x <= l + 2.5f; ++it) {
            top = std::min(top, it->top);
            bottom = std::max(bottom, it->bottom);
        }
        if (!(reach->first >= top - 1.0f - kEps && reach->second <= bottom + 1.0f + kEps)) {
            if (++invented <= 3)
                ADD_FAILURE() << what << ": column " << l << " is painted from " << reach->first << " to "
                              << reach->second << " but its bars reach only from " << top << " to " << bottom;
        }
    }
    EXPECT_EQ(lost, 0u) << what;
    EXPECT_EQ(invented, 0u) << what;
}

struct ZoomedOut {
    Chart chart;
    RecordingPainter painter;
    PaneBuffers buffers;
    ChartUiState state;
    PaneFrame frame;

    explicit ZoomedOut(ChartType kind, std::vector<const char*> studies = {})
        : chart(chart_with({}, core::TimeUnit::Minute)) {
        ChartStyle style = chart.style;
        style.kind = kind;
        set_chart_style(chart, style);
        for (const char* id : studies) {
            const series::BuiltinEntry* entry = series::find_builtin(id);
            if (!entry) continue;
            add_study(chart, series::create_study(*entry, series::default_inputs(entry->inputs)), StudyLook{},
                      std::nullopt, true);
        }
        set_chart_bars(chart, uneven_walk(6000), false);
        chart.bar_spacing = kMinBarSpacing;
        chart.right_bar = double(chart.bars.size()) + 5.0;
        const ThemePalette palette = theme_by_name("Orvantis Dark");
        // The second frame is the one that counts: buffers kept from the first are reused.
        for (int k = 0; k < 2; ++k) {
            painter.clear();
            std::vector<PaneAction> actions;
            frame = compute_pane_frame(chart, state, painter, Rect{{0, 0}, {1000, 700}}, 1.0f, 0, actions);
            settle_pane_frame(chart, frame);
            paint_chart_pane(painter, buffers, chart, state, frame, chart_colors(chart.style, palette), palette,
                             std::nullopt, 0);
        }
    }
    Rect pane_rect(std::size_t pane) const {
        Rect r = frame.panes[pane].rect;
        r.max.x = std::min(r.max.x, frame.plot.max.x);
        return r;
    }
    bool inside(const Shape& s, Rect r) const {
        for (const Vec2 p : s.points)
            if (p.y < r.min.y - 1.0f || p.y > r.max.y + 1.0f) return false;
        return !s.points.empty();
    }
    // The rectangles of the meshes inside the pane.
    PaintedColumns mesh_columns(std::size_t pane) const {
        const Rect r = pane_rect(pane);
        PaintedColumns out(r);
        for (const Shape* m : painter.of_kind(Kind::Mesh))
            if (inside(*m, r))
                for (const auto& q : mesh_rects(*m)) out.add(q.l, q.r, q.t, q.b);
        return out;
    }
    // The long lines inside the pane (a plot or the main line, not a level or a grid line).
    PaintedColumns line_columns(std::size_t pane) const {
        const Rect r = pane_rect(pane);
        PaintedColumns out(r);
        for (const Shape* s : painter.of_kind(Kind::Polyline)) {
            if (s->points.size() < 100 || !inside(*s, r)) continue;
            for (std::size_t i = 0; i + 1 < s->points.size(); ++i) {
                const Vec2 a = s->points[i], b = s->points[i + 1];
                out.add(std::min(a.x, b.x), std::max(a.x, b.x) + 0.001f, std::min(a.y, b.y), std::max(a.y, b.y));
            }
        }
        return out;
    }
    bool visible(float x) const { return x >= frame.plot.min.x && x <= frame.plot.max.x - 1.0f; }
    std::vector<SeenMark> bar_marks(bool whole_range) const {
        const PriceToY py(frame.main().scale);
        std::vector<SeenMark> out;
        for (std::size_t i = frame.first; i <= frame.last; ++i) {
            const float x = frame.view.index_to_x(double(i));
            if (!visible(x)) continue;
            const Bar& b = chart.bars[i];
            if (whole_range) out.push_back({x, py(b.high), py(b.low)});
            else out.push_back({x, py(b.close), py(b.close)});
        }
        return out;
    }
    // The values of a study's plots of one style, placed in their pane;
    // histograms reach down (or up) to their base.
    std::vector<SeenMark> plot_marks(std::size_t study, std::size_t pane, bool histograms) const {
        const StudyEntry& s = chart.studies[study];
        const PriceToY py(frame.panes[pane].scale);
        const Rect r = pane_rect(pane);
        std::vector<SeenMark> out;
        for (std::size_t p = 0; p < plot_count(s); ++p) {
            const PlotStyle style = plot_view(s, p).style;
            const bool histogram = style == PlotStyle::Histogram || style == PlotStyle::Columns;
            if (histogram != histograms || (!histogram && style != PlotStyle::Line)) continue;
            const auto values = plot_values_at(s, p, frame.first, frame.last);
            for (std::size_t k = 0; k < values.size(); ++k) {
                const float x = frame.view.index_to_x(double(frame.first + k));
                if (!visible(x) || !std::isfinite(values[k])) continue;
                const float y = py(values[k]);
                if (!histograms) {
                    out.push_back({x, y, y});
                    continue;
                }
                const float base = std::clamp(py(0.0), r.min.y, r.max.y);
                out.push_back({x, std::min(y, base), std::max(y, base)});
            }
        }
        return out;
    }
};

TEST(ZoomedOutChart, EveryColumnShowsItsBarsHighsAndLows) {
    const std::pair<const char*, ChartType> cases[] = {
        {"candles", ChartType::Candles},  {"hollow candles", ChartType::HollowCandles},
        {"bars", ChartType::Bars},        {"Heikin-Ashi", ChartType::HeikinAshi},
        {"high-low", ChartType::HighLow},
    };
    for (const auto& [name, kind] : cases) {
        const ZoomedOut z(kind);
        expect_seen_as_marked(z.mesh_columns(0), z.bar_marks(true), name);
    }
}

TEST(ZoomedOutChart, EveryColumnOfALineShowsItsBarsCloses) {
    const std::pair<const char*, ChartType> cases[] = {
        {"line", ChartType::Line},
        {"step line", ChartType::StepLine},
        {"area", ChartType::Area},
        {"line with markers", ChartType::LineMarkers},
    };
    for (const auto& [name, kind] : cases) {
        const ZoomedOut z(kind);
        expect_seen_as_marked(z.line_columns(0), z.bar_marks(false), name);
    }
}

TEST(ZoomedOutChart, StudyLinesAndHistogramsShowEveryValue) {
    struct Case {
        const char* name;
        const char* study;
        std::size_t pane;
        bool histograms;
    };
    const Case cases[] = {
        {"moving average over candles", "sma", 0, false},
        {"RSI in its pane", "rsi", 1, false},
        {"MACD lines", "macd", 1, false},
        {"MACD histogram", "macd", 1, true},
    };
    for (const Case& c : cases) {
        const ZoomedOut z(ChartType::Candles, {c.study});
        ASSERT_EQ(z.chart.studies.size(), 1u) << c.name;
        ASSERT_GT(z.frame.panes.size(), c.pane) << c.name;
        const PaintedColumns painted = c.histograms ? z.mesh_columns(c.pane) : z.line_columns(c.pane);
        expect_seen_as_marked(painted, z.plot_marks(0, c.pane, c.histograms), c.name);
    }
}

}  // namespace
}  // namespace orv::app
