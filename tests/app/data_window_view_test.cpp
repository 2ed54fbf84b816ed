// The data window of the object tree, read as a user reads it: the pointer
// over the chart (the only place where its values show, and where the wheel
// cannot scroll the panel), at the sizes the window runs at with studies
// enough that the panel's rows run past its foot. Every value it shows is
// whole, down to the last one.
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <optional>
#include <string>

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

TEST(DataWindowView, WithThePointerOverTheChartEveryValueShowsWholeDownToTheLast) {
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{2560.0f, 1440.0f}}) {
        const std::string at = fmt::format("at {:.0f}x{:.0f}", size.x, size.y);
        StagedWindow w("widget:object,add:bb,add:rsi,add:macd", size);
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
        const LoggedText* lowest = nullptr;
        for (const LoggedText& t : w.ui.texts()) {
            if (t.window != heading->window || t.rect.min.x < heading->rect.min.x - 1.0f ||
                t.rect.min.y < heading->rect.min.y)
                continue;
            if (seen(t)) {
                EXPECT_TRUE(whole(t)) << at << ": \"" << t.text << "\" is cut";
            }
            if (!lowest || t.rect.min.y >= lowest->rect.min.y) lowest = &t;
        }
        ASSERT_TRUE(lowest) << at;
        EXPECT_TRUE(seen(*lowest) && whole(*lowest))
            << at << ": the last value \"" << lowest->text << "\" at " << lowest->rect.min.y << " is out of view";
    }
}

}  // namespace
}  // namespace orv::app
