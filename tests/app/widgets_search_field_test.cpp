/*
 * Checks the search field's keyboard focus, which it can gain by a click or by claiming it. The
 * fixture keeps the text and the claim flag between frames, and each draw stores the field's
 * latest result in out, so checks read the state of the last draw.
 */
#include "app/widgets/menu_rows.hpp"
#include "app/widgets/search_field.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;

struct SearchFieldFrames : WidgetFrames {
    std::string text;
    SearchFieldOut out;
    bool claim = false;

    void draw() {
        frame([&](WidgetUi& u) {
            out = search_field(u, dark_palette()[kWeakText], dark_palette()[kFaintText], text, "Search", 250.0f, claim);
        });
    }
    // Falls back to an empty colour when no magnifier was painted, so a missing glyph is not
    // dereferenced.
    Rgba magnifier_colour() const {
        const auto* m = text_shape(kMagnifierGlyph);
        return m ? m->colour : Rgba{};
    }
};

TEST_F(SearchFieldFrames, TheMagnifierLightsUpOnlyWhileTheFieldHasTheKeys) {
    draw();
    EXPECT_FLOAT_EQ(out.rect.width(), 250.0f);
    EXPECT_FALSE(out.focused);
    EXPECT_EQ(magnifier_colour(), dark_palette()[kFaintText]);
    const auto* m = text_shape(kMagnifierGlyph);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->rect.center().x, out.rect.min.x + 17.0f, 0.5f);
    // This call leaves out the claim argument, so focus comes from the click alone.
    click_at(out.rect.center(), [&](WidgetUi& u) {
        out = search_field(u, dark_palette()[kWeakText], dark_palette()[kFaintText], text, "Search", 250.0f);
        return 0;
    });
    draw();
    EXPECT_TRUE(out.focused);
    EXPECT_EQ(magnifier_colour(), dark_palette()[kWeakText]);
    frames.type("kolk");
    draw();
    EXPECT_EQ(text, "kolk");
}

TEST_F(SearchFieldFrames, AClaimingFieldTakesTheKeysWithoutAClick) {
    claim = true;
    // No click happens before the typing, so the text can reach the field only through the claim.
    draw();
    draw();
    frames.type("utc");
    draw();
    EXPECT_TRUE(out.focused);
    EXPECT_EQ(text, "utc");
}

}  // namespace
}  // namespace orv::app
