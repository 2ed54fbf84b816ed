/*
 * Checks how an image's transparency is kept in the alpha of its fill colour, and the control that
 * edits it by dragging. The two conversions are tested in each direction and as a round trip, then
 * the control is driven frame by frame with a simulated pointer.
 */
#include "app/chart/media/image_transparency.hpp"
#include "widgets_fixture.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

struct FillCase {
    Color fill;
    std::int32_t percent;
};

TEST(ImageTransparency, ThePercentComesFromTheFillsAlphaOnly) {
    // Alpha is the lowest byte. 0xBF is 191, and (255 - 191) / 255 is 25.1 percent, read as 25; an
    // alpha of 1 rounds to 100.
    const FillCase cases[] = {
        {0xFFFFFFFF, 0}, {0x2962FF80, 50}, {0x00000000, 100}, {0xFFFFFFBF, 25}, {0x12345601, 100},
    };
    for (const FillCase& c : cases) EXPECT_EQ(image_transparency_percent(c.fill), c.percent) << std::hex << c.fill;
}

TEST(ImageTransparency, APercentBecomesWhiteWithItsAlpha) {
    // 25 percent leaves 191.25 of 255, stored as 0xBF. Percents outside 0 to 100 are clamped.
    const FillCase cases[] = {
        {0xFFFFFFFF, 0}, {0xFFFFFF80, 50}, {0xFFFFFF00, 100}, {0xFFFFFFBF, 25}, {0xFFFFFF00, 150}, {0xFFFFFFFF, -5},
    };
    for (const FillCase& c : cases) EXPECT_EQ(image_fill_for_transparency(c.percent), c.fill) << c.percent;
    // Every whole percent reads back as itself.
    for (std::int32_t t = 0; t <= 100; ++t) EXPECT_EQ(image_transparency_percent(image_fill_for_transparency(t)), t);
}

struct TransparencyFrames : testing_widgets::WidgetFrames {};

TEST_F(TransparencyFrames, DraggingRightMakesThePictureMoreTransparent) {
    Color fill = 0xFFFFFFFF;
    auto control = [&](WidgetUi& u) { return image_transparency_control(u, testing_widgets::dark_palette(), fill); };
    EXPECT_FALSE(frame(control));
    const auto texts = painter.of_kind(RecordingPainter::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "0%");
    const Vec2 centre = painter.of_kind(RecordingPainter::Kind::RectFilled)[0]->rect.center();

    // The pointer rests on the control for one frame before the press.
    move_to(centre);
    frame(control);
    button(true);
    frame(control);
    bool changed = false;
    // 50 points to the right: 25 percent at two points a percent.
    for (float dx = 10; dx <= 50; dx += 10) {
        move_to({centre.x + dx, centre.y});
        changed = frame(control) || changed;
    }
    button(false);
    frame(control);
    EXPECT_TRUE(changed);
    EXPECT_EQ(fill, 0xFFFFFFBFu);
    EXPECT_EQ(image_transparency_percent(fill), 25);
    // One more frame, so that the text is painted from the new fill.
    frame(control);
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::Text)[0]->text, "25%");

    // Dragging far left stops at fully opaque.
    move_to(centre);
    frame(control);
    button(true);
    frame(control);
    // Far more than the 50 points that lead back to 0.
    move_to({centre.x - 300, centre.y});
    frame(control);
    frame(control);
    button(false);
    frame(control);
    EXPECT_EQ(fill, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace orv::app
