// The data window of the object tree, read as a user reads it: the pointer
// over the chart (the only place where its values show, and where the wheel
// cannot scroll the panel), at the sizes the window runs at with studies
// enough that the panel's rows run past its foot, and with so many that the
// data window alone is taller than the whole panel. Every value it shows is
// whole, down to the last one, and no two of its texts meet.
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

bool whole(const LoggedText& t) {
    return t.clip.min.x <= t.rect.min.x + 0.5f && t.clip.max.x >= t.rect.max.x - 0.5f &&
           t.clip.min.y <= t.rect.min.y + 0.5f && t.clip.max.y >= t.rect.max.y - 0.5f;
}
bool seen(const LoggedText& t) {
    return std::min(t.rect.max.x, t.clip.max.x) - std::max(t.rect.min.x, t.clip.min.x) > 1.0f &&
           std::min(t.rect.max.y, t.clip.max.y) - std::max(t.rect.min.y, t.clip.min.y) > 1.0f;
}

bool meet(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f && b.min.y < a.max.y - 0.5f;
}

TEST(DataWindowView, WithThePointerOverTheChartEveryValueShowsWholeDownToTheLast) {
    struct Scene {
        const char* what;
        const char* still;
        std::vector<Vec2> sizes;
    };
    const Scene scenes[] = {
        {"three studies",
         "widget:object,add:bb,add:rsi,add:macd",
         {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {2560.0f, 1440.0f}}},
        // The data window alone is taller than the panel at these sizes.
        {"seven studies",
         "widget:object,add:bb,add:rsi,add:macd,add:stoch,add:aroon,add:dc,add:kc",
         {{1280.0f, 720.0f}, {1440.0f, 900.0f}}},
    };
    for (const Scene& scene : scenes)
        for (const Vec2 size : scene.sizes) {
            const std::string at = fmt::format("{} at {:.0f}x{:.0f}", scene.what, size.x, size.y);
            StagedWindow w(scene.still, size);
            ASSERT_TRUE(w.shows("DATA WINDOW")) << at;
            ASSERT_TRUE(test::wait_until([&] {
                w.ui.step();
                return w.h.app->active_slot.chart.bars.size() > 100;
            })) << at;
            std::optional<Rect> plot;
            for (const LoggedItem& item : w.ui.items())
                if (item.key.starts_with("chart-plot#")) plot = item.rect;
            ASSERT_TRUE(plot) << at;
            w.h.frames.pointer_at(plot->center());
            w.ui.step(6);
            const LoggedText* heading = w.text("DATA WINDOW");
            ASSERT_TRUE(heading) << at;
            ASSERT_TRUE(w.text("Open")) << at << ": no values with the pointer over the chart";
            // The panel's texts from the data window down, and the last one it lays out.
            std::vector<const LoggedText*> shown;
            for (const LoggedText& t : w.ui.texts())
                if (t.window == heading->window && t.rect.min.x >= heading->rect.min.x - 1.0f &&
                    t.rect.min.y >= heading->rect.min.y)
                    shown.push_back(&t);
            ASSERT_GT(shown.size(), 8u) << at;
            const LoggedText* last = shown.back();
            EXPECT_TRUE(seen(*last) && whole(*last))
                << at << ": the last value \"" << last->text << "\" at " << last->rect.min.y << " is out of view";
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(seen(*shown[i]) && whole(*shown[i]))
                    << at << ": \"" << shown[i]->text << "\" at " << shown[i]->rect.min.y << " is cut or out of view";
                for (std::size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(meet(shown[i]->rect, shown[j]->rect))
                        << at << ": \"" << shown[i]->text << "\" and \"" << shown[j]->text << "\" meet";
            }
        }
}

}  // namespace
}  // namespace orv::app
