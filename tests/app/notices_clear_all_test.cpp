// The Notifications header's "Clear all": shown only with notices, and a
// click leaves the list empty.
#include "app/notes/notes.hpp"
#include "app/side/notices_clear_all.hpp"
#include "app/ui/icons.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/notes/notes_state.hpp"
#include "app/theme.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct ClearAll : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    bool cleared = false;

    void draw() {
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            RowCursor header({{1000, 60}, {1300, 86}}, true, 4.0f);
            // The call has to stay on the left of ||: the other way round, a true cleared would
            // skip it and the button would no longer be drawn. The OR also keeps a click's result
            // when further frames follow.
            cleared = notices_clear_all(env, header, h.app->notes) || cleared;
        });
    }
};

TEST_F(ClearAll, ShownWithNoticesAndEmptiesThem) {
    h.app->notes.list.clear();
    draw();
    EXPECT_FALSE(testing_util::text_rect(painter, "Clear all")) << "nothing to clear, no button";
    post_note(h.app->notes, icon::kWarningCircle, "One", "first", std::nullopt, false);
    post_note(h.app->notes, icon::kWarningCircle, "Two", "second", std::nullopt, false);
    draw();
    const auto button = testing_util::text_rect(painter, "Clear all");
    ASSERT_TRUE(button);
    // 1150 is the middle of the header row, which runs from 1000 to 1300.
    EXPECT_GT(button->min.x, 1150.0f) << "it sits at the header's right end";
    testing_util::click_at(h.frames, button->center(), [&] { draw(); });
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(h.app->notes.list.empty());
    // The check needs a fresh frame, since the painter may still hold the button as drawn before
    // the list was emptied.
    draw();
    EXPECT_FALSE(testing_util::text_rect(painter, "Clear all"));
}

}  // namespace
}  // namespace orv::app
