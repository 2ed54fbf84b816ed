// Charts in the small cells a user meets: four charts with studies and the
// strategy report open, at every size the scene sweep runs. The texts of
// each chart's price axis (tick labels and value badges) never lie over one
// another, however short its panes; the price pane keeps its least height,
// and every pane divider and folded "+N" row is there for a click.
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

constexpr Vec2 kCellSizes[] = {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {2560.0f, 1440.0f}};
constexpr const char* kCrowdedScene = "grid:four,add:bb,add:rsi,add:macd,tab:strat";

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Waits until the crowded layout's charts have their bars and the report
// panel is painted, then lets the layout settle.
bool crowded_cells_drawn(StagedWindow& w) {
    const bool drawn = test::wait_until([&] {
        w.ui.step();
        return w.h.app->active_slot.chart.bars.size() > 100 && w.painted("No strategy on the chart");
    });
    if (drawn) w.ui.step(6);
    return drawn;
}

// The texts shown inside a price-axis column, each where it is seen.
std::vector<LoggedText> axis_texts(const test::UiDriver& ui, const Rect& column) {
    std::vector<LoggedText> out;
    for (const LoggedText& t : ui.texts()) {
        const Rect seen{{std::max(t.rect.min.x, t.clip.min.x), std::max(t.rect.min.y, t.clip.min.y)},
                        {std::min(t.rect.max.x, t.clip.max.x), std::min(t.rect.max.y, t.clip.max.y)}};
        if (seen.width() <= 1.0f || seen.height() <= 1.0f) continue;
        if (t.rect.min.x >= column.min.x - 0.5f && t.rect.max.x <= column.max.x + 0.5f &&
            t.rect.min.y >= column.min.y - 0.5f && t.rect.max.y <= column.max.y + 0.5f)
            out.push_back(t);
    }
    return out;
}

TEST(ChartCrowdedCells, FourChartsWithStudiesShowPriceAxisLabelsThatNeverMeet) {
    for (const Vec2 size : kCellSizes) {
        const std::string at = fmt::format("at {:.0f}x{:.0f}", size.x, size.y);
        StagedWindow w(kCrowdedScene, size);
        ASSERT_TRUE(crowded_cells_drawn(w)) << at;
        std::vector<LoggedItem> scales;
        for (const LoggedItem& item : w.ui.items())
            if (item.key.starts_with("chart-scale#")) scales.push_back(item);
        ASSERT_EQ(scales.size(), 4u) << at;
        for (const LoggedItem& scale : scales) {
            const auto texts = axis_texts(w.ui, scale.rect);
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(overlap(texts[i].rect, texts[j].rect))
                        << at << ": \"" << texts[i].text << "\" at " << texts[i].rect.min.y << ".."
                        << texts[i].rect.max.y << " and \"" << texts[j].text << "\" at " << texts[j].rect.min.y << ".."
                        << texts[j].rect.max.y << " meet";
        }
    }
}

// The request id in a chart's item key ("chart-plot#7" gives "7").
std::string chart_of(std::string_view key, std::string_view kind) {
    std::string_view rest = key.substr(kind.size());
    return std::string(rest.substr(0, rest.find('#')));
}

// Presses at `from`, moves `dy` down in steps and lets go: a drag as a hand makes it.
void drag(StagedWindow& w, Vec2 from, float dy) {
    w.h.frames.pointer_at(from);
    w.ui.step(2);
    w.h.frames.button(0, true);
    w.ui.step();
    for (int i = 1; i <= 6; ++i) {
        w.h.frames.pointer_at({from.x, from.y + dy * float(i) / 6.0f});
        w.ui.step();
    }
    w.h.frames.button(0, false);
    w.ui.step(3);
}

// The chart whose request id is `id`, shown in the active slot or another.
const Chart* chart_by_request(const App& app, const std::string& id) {
    if (fmt::format("{}", app.active_slot.chart.request_id) == id) return &app.active_slot.chart;
    for (const auto& slot : app.chart_slots)
        if (slot && fmt::format("{}", slot->chart.request_id) == id) return &slot->chart;
    return nullptr;
}

struct Cell {
    Rect plot;
    std::vector<LoggedItem> dividers;  // top to bottom
};

std::map<std::string, Cell> chart_cells(const test::UiDriver& ui) {
    std::map<std::string, Cell> cells;
    for (const LoggedItem& item : ui.items()) {
        if (item.key.starts_with("chart-plot#")) cells[chart_of(item.key, "chart-plot#")].plot = item.rect;
        if (item.key.starts_with("chart-divider#"))
            cells[chart_of(item.key, "chart-divider#")].dividers.push_back(item);
    }
    for (auto& [id, cell] : cells)
        std::ranges::sort(cell.dividers, {}, [](const LoggedItem& d) { return d.rect.min.y; });
    return cells;
}

TEST(ChartCrowdedCells, ThePricePaneKeepsItsLeastHeightAndEveryDividerAndFoldedRowIsReachable) {
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("at {:.0f}x{:.0f}", size.x, size.y);
        StagedWindow w(kCrowdedScene, size);
        ASSERT_TRUE(crowded_cells_drawn(w)) << at;
        std::size_t stacked = 0;
        for (const auto& [id, cell] : chart_cells(w.ui)) {
            if (cell.dividers.empty()) continue;
            ++stacked;
            // The price pane: from the plot's top to the first divider.
            const float plot_h = cell.plot.height();
            const float price_h = cell.dividers.front().rect.center().y - cell.plot.min.y;
            const float others = float(cell.dividers.size()) * 22.0f;
            const float least = std::min({120.0f, 0.7f * plot_h, plot_h - others});
            EXPECT_GE(price_h, least - 0.5f)
                << at << ": chart " << id << "'s price pane is " << price_h << " of a plot " << plot_h << " high";
        }
        ASSERT_GE(stacked, 1u) << at << ": no chart with panes under its price pane";

        // No "+N" row lies over a divider's grip, and each opens its rows.
        std::vector<std::string> pills;
        for (const LoggedItem& i : w.ui.items())
            if (i.key.starts_with("chart-legend#") && i.key.find("#folded") != std::string::npos)
                pills.push_back(i.key);
        for (const std::string& pill : pills) {
            const auto item = w.ui.find(pill);
            ASSERT_TRUE(item) << at;
            for (const auto& [id, cell] : chart_cells(w.ui))
                for (const LoggedItem& d : cell.dividers)
                    EXPECT_FALSE(overlap(item->rect, d.rect)) << at << ": " << pill << " lies over " << d.key;
            const auto titles = [&] {
                return std::ranges::count_if(w.ui.items(), [](const LoggedItem& i) {
                    return i.key.starts_with("chart-legend#") && i.key.ends_with("#title") &&
                           test::UiDriver::reachable_point(i).has_value();
                });
            };
            const auto before = titles();
            ASSERT_TRUE(w.ui.click(pill, 0, 3)) << at << ": " << pill << " is out of reach";
            EXPECT_GT(titles(), before) << at << ": a click on " << pill << " opened no rows";
            ASSERT_TRUE(w.ui.click(pill, 0, 3)) << at << ": " << pill << " went out of reach when open";
        }

        // Each divider is grabbed at the panes' left, where the legend's rows
        // are: the drag moves weight between its two panes. The lowest first,
        // so that no pane is squeezed to its floor by the drags before.
        for (const auto& [id, cell] : chart_cells(w.ui)) {
            const Chart* chart = chart_by_request(*w.h.app, id);
            ASSERT_TRUE(chart) << at << ": no chart " << id;
            for (std::size_t k = cell.dividers.size(); k-- > 0;) {
                const auto now = chart_cells(w.ui)[id];
                ASSERT_EQ(now.dividers.size(), cell.dividers.size()) << at;
                chart = chart_by_request(*w.h.app, id);
                ASSERT_TRUE(chart && chart->panes.size() > k + 1) << at;
                const float upper = chart->panes[k].weight;
                drag(w, {now.plot.min.x + 16.0f, now.dividers[k].rect.center().y}, 24.0f);
                chart = chart_by_request(*w.h.app, id);
                ASSERT_TRUE(chart) << at;
                EXPECT_GT(chart->panes[k].weight, upper + 0.05f)
                    << at << ": " << now.dividers[k].key << " took no drag by its left end";
            }
        }
    }
}

}  // namespace
}  // namespace orv::app
