// Charts in the small cells a user meets: four charts with studies and the
// strategy report open, at every size the scene sweep runs. The texts of
// each chart's price axis (tick labels and value badges) never lie over one
// another, however short its panes.
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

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
        ASSERT_TRUE(test::wait_until([&] {
            w.ui.step();
            return w.h.app->active_slot.chart.bars.size() > 100 && w.painted("No strategy on the chart");
        })) << at;
        w.ui.step(6);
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

}  // namespace
}  // namespace orv::app
