/*
 * Checks the row that places two labelled fields side by side: the column width, the position of
 * labels and fields, and which field gets a click. Each column's content is a callback that
 * receives its own surface and width; here the callbacks write what they were given into the
 * fixture, and the tests read it after the frame.
 */
#include "app/widgets/field_row.hpp"
#include "app/widgets/widget_input.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;

// Half of what is left after the gap of 12, rounded down and never negative: 413 gives 200.5 and
// so 200, while 5 is less than the gap and gives 0.
TEST(FieldRow, ColumnsShareTheWidthLessTheGap) {
    struct Case {
        float available, column;
    } cases[] = {{400.0f, 194.0f}, {401.0f, 194.0f}, {413.0f, 200.0f}, {12.0f, 0.0f}, {5.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(field_column_width(c.available), c.column) << c.available;
}

struct FieldRowFrames : WidgetFrames {
    Rect left_field{}, right_field{}, after{};
    float left_width = 0.0f, right_width = 0.0f;
    bool left_clicked = false, right_clicked = false;

    // The click flags are overwritten on each call, so they tell about the latest frame alone. The
    // note makes the right column the taller one, and the last allocation shows where layout goes
    // on.
    void draw() {
        frame([&](WidgetUi& u) {
            u.allocate({10.0f, 10.0f});
            const FieldColumn left{"Frequency", [&](WidgetUi& c, float w) {
                                       left_width = w;
                                       left_field = c.allocate({w, 32.0f});
                                       left_clicked = interact_at(c, left_field, c.id("f"), Sense::Click).clicked;
                                   }};
            const FieldColumn right{"Expiration", [&](WidgetUi& c, float w) {
                                        right_width = w;
                                        right_field = c.allocate({w, 32.0f});
                                        c.allocate({w, 20.0f});  // a note under the field
                                        right_clicked = interact_at(c, right_field, c.id("f"), Sense::Click).clicked;
                                    }};
            two_field_row(u, dark_palette(), left, right);
            after = u.allocate({10.0f, 10.0f});
        });
    }
};

TEST_F(FieldRowFrames, LabelsSitAboveTheirFieldsInTwoColumns) {
    draw();
    const float column = field_column_width(area.width());
    EXPECT_FLOAT_EQ(left_width, column);
    EXPECT_FLOAT_EQ(right_width, column);
    const auto* left_label = text_shape("Frequency");
    const auto* right_label = text_shape("Expiration");
    ASSERT_TRUE(left_label && right_label);
    EXPECT_EQ(left_label->colour, dark_palette()[kWeakText]);
    EXPECT_EQ(right_label->colour, dark_palette()[kWeakText]);
    EXPECT_FLOAT_EQ(left_label->rect.min.x, area.min.x);
    // For the area 400 wide the column is 194, so the second label starts at 20 + 194 + 12 = 226.
    EXPECT_FLOAT_EQ(right_label->rect.min.x, area.min.x + column + kFieldRowGap);
    EXPECT_FLOAT_EQ(right_field.min.x, right_label->rect.min.x);
    EXPECT_FLOAT_EQ(left_label->rect.min.y, right_label->rect.min.y);
    // Under its label, 2 closer than the usual spacing.
    EXPECT_FLOAT_EQ(left_field.min.y - left_label->rect.max.y, 6.0f - 2.0f);
    // The next widget goes under the taller column.
    EXPECT_FLOAT_EQ(after.min.y, right_field.max.y + 6.0f + 20.0f + 6.0f);
}

TEST_F(FieldRowFrames, EachColumnsFieldTakesItsOwnClicks) {
    // The first pass is needed to learn where the right field is.
    draw();
    // Both fields use the same name inside their columns; the columns keep them apart.
    move_to(right_field.center());
    draw();
    button(true);
    draw();
    // A click counts on release, so the flags are read after the frame drawn with the button up.
    button(false);
    draw();
    EXPECT_TRUE(right_clicked);
    EXPECT_FALSE(left_clicked);
}

}  // namespace
}  // namespace orv::app
