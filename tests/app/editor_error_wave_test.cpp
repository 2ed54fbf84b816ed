// The wavy underline of a script's error line: drawn along the visible part
// of the line only, however long the line and wherever it is scrolled.
#include "app/editor/code_view.hpp"
#include "app/editor/editor_state.hpp"
#include "app/theme.hpp"
#include "tests/app/frame_finite.hpp"
#include "tests/app/headless_frame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

struct ErrorWave : testing::HeadlessFrame {};

TEST_F(ErrorWave, OnlyTheVisibleStretchOfALongLineIsWaved) {
    struct Case {
        std::size_t columns;
        float scroll_x;
    };
    const Case cases[] = {{40, 0.0f}, {200'000, 0.0f}, {6'000'000, 0.0f}, {200'000, 50'000.0f}};
    const Rect area{{0, 0}, {600, 300}};
    const ThemePalette theme = theme_by_name("Orvantis Dark");
    for (const Case& c : cases) {
        EditorState editor;
        EditorDoc doc;
        doc.text = "x = 1\n" + std::string(c.columns, 'a') + "\n";
        doc.view.scroll_x = c.scroll_x;
        float min_x = 1e30f, max_x = -1e30f;
        std::size_t points = 0;
        run_frame([](ImGuiIO&) {}, [&] { code_view(editor, doc, CodeViewFrame{ui, painter, theme, area, 2}); });
        for (const auto* s : painter.of_kind(Kind::Polyline))
            for (Vec2 q : s->points) {
                min_x = std::min(min_x, q.x);
                max_x = std::max(max_x, q.x);
                ++points;
            }
        ASSERT_GT(points, 1u) << c.columns;
        EXPECT_LT(points, 400u) << c.columns;
        EXPECT_LE(max_x, area.max.x + 2.5f) << c.columns;
        // Never under the line numbers, whatever width the test font gives a column.
        EXPECT_GE(min_x, area.min.x + code_gutter_width(3, painter.text_size(kCodeFont, "m").x) - 4.0f - 2.5f)
            << c.columns << " " << c.scroll_x;
        EXPECT_EQ(testing_util::first_non_finite(painter), "") << c.columns;
    }
}

}  // namespace
}  // namespace orv::app
