// The theme cards and the font list of the General page, on the recording painter.
#include "app/settings/appearance_pickers.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/icons.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::light_palette;
using Kind = RecordingPainter::Kind;

// The column count stays between two and four however narrow or wide the page is. The expected
// card widths all fit (width - 14 - 10 * (columns - 1)) / columns: a page of 500 in three columns
// gives (500 - 14 - 20) / 3 = 155.333. A width of 0 still gives two columns, and the card width
// goes negative (-24 / 2 = -12) instead of stopping at zero.
TEST(ThemeGrid, ColumnsFollowThePageWidth) {
    struct Case {
        float width;
        std::size_t columns;
        float card;
    } cases[] = {
        {720.0f, 4, 169.0f}, {500.0f, 3, 155.333f}, {300.0f, 2, 138.0f}, {2000.0f, 4, 489.0f}, {0.0f, 2, -12.0f}};
    for (const Case& c : cases) {
        const ThemeGrid g = theme_grid(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.card_width, c.card, 0.01f) << c.width;
    }
    // Sixteen themes in three columns: five rows of three and one of one.
    const std::size_t cols = theme_grid(500.0f).columns;
    // Adding cols - 1 before the integer division rounds up: (16 + 2) / 3 is 6, where 16 / 3 alone
    // would drop the row that holds the last card.
    EXPECT_EQ((theme_palettes().size() + cols - 1) / cols, 6u);
}

// A preview font is known by its position in interface_fonts(), so the face number must equal the
// list index. The family key carries the font's name as well, which keeps the keys of two previews
// apart.
TEST(PreviewFont, NamesItsOwnFaceAndFallsBackToTheFirst) {
    const auto fonts = interface_fonts();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const FontSpec f = preview_font(fonts[i].name, 13.5f);
        EXPECT_EQ(f.family, FontFamily::Preview);
        EXPECT_EQ(f.face, i);
        EXPECT_EQ(font_family_key(f), "preview:" + std::string(fonts[i].name));
    }
    EXPECT_EQ(preview_font("inter", 12.0f).face, 0u);  // names match exactly
    EXPECT_EQ(font_family_key({FontFamily::Medium, 12.0f}), "medium");
}

// Draws two cards with "Paper" as the theme in use. The page palette and the card themes are
// separate, so a test can tell which of the two a colour was taken from.
struct ThemeCards : testing_widgets::WidgetFrames {
    std::optional<std::string_view> chosen;
    const ThemePalette& page = dark_palette();
    std::vector<ThemePalette> themes{theme_by_name("Orvantis Dark"), theme_by_name("Paper")};
    bool draw(WidgetUi& u) {
        theme_card_row(u, themes, 169.0f, "Paper", page, chosen);
        // The fixture doesn't clear the choice between frames, so once a card was chosen this
        // stays true until a test resets it.
        return chosen.has_value();
    }
    // The outline drawn around a whole card.
    const RecordingPainter::Shape* outline(float left) const {
        // Finds the stroke by exact left edge and size, so the caller has to work out the left
        // edge with the same sum the row uses. The result is null when no stroke fits, which is
        // why tests assert on it before reading its width or colour.
        for (const auto* s : painter.of_kind(Kind::RectStroke))
            if (s->rect.min.x == left && s->rect.width() == 169.0f && s->rect.height() == kThemeCardHeight) return s;
        return nullptr;
    }
};

TEST_F(ThemeCards, EachCardIsTheWindowInItsThemeAndTheThemeInUseIsMarked) {
    auto body = [&](WidgetUi& u) { return draw(u); };
    frame(body);
    const float first = area.min.x, second = area.min.x + 169.0f + kThemeCardGap;
    // The theme in use: a 2-point outline in the accent and the check in the card's own accent.
    ASSERT_NE(outline(second), nullptr);
    EXPECT_EQ(outline(second)->width, 2.0f);
    EXPECT_EQ(outline(second)->colour, page[kAccent]);
    const auto* check = text_shape(icon::text(icon::kImportDone));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->colour, themes[1][kAccent]);
    EXPECT_GT(check->rect.min.x, second);
    // Another theme: a thin outline in the border colour while the pointer is away.
    ASSERT_NE(outline(first), nullptr);
    EXPECT_EQ(outline(first)->width, 1.0f);
    EXPECT_EQ(outline(first)->colour, page[kBorder]);
    // The card is painted in its own theme: background, name and the five bars, rising and falling.
    const auto fills = painter.of_kind(Kind::RectFilled);
    ASSERT_FALSE(fills.empty());
    // The card's background has to be the first fill painted, since anything filled before it
    // would be covered.
    EXPECT_EQ(fills.front()->colour, themes[0][kBackground]);
    EXPECT_EQ(text_shape("Orvantis Dark")->colour, themes[0][kStrongText]);
    int up = 0, down = 0;
    // Bars are told from other fills by their width of 8, and the limit on the right edge leaves
    // out those of the second card.
    for (const auto* s : fills)
        if (s->rect.max.x < second && s->rect.width() == 8.0f) {
            up += s->colour == themes[0][kUp];
            down += s->colour == themes[0][kDown];
        }
    EXPECT_EQ(up, 3);
    EXPECT_EQ(down, 2);
}

TEST_F(ThemeCards, AClickChoosesTheCardsThemeEvenWhenItIsInUse) {
    auto body = [&](WidgetUi& u) { return draw(u); };
    frame(body);
    click_at({area.min.x + 169.0f + kThemeCardGap + 40.0f, area.min.y + 40.0f}, body);
    EXPECT_EQ(chosen, std::optional<std::string_view>("Paper"));
    // The first choice would otherwise still be standing, and draw would report one before the
    // second click.
    chosen.reset();
    click_at({area.min.x + 40.0f, area.min.y + 40.0f}, body);
    EXPECT_EQ(chosen, std::optional<std::string_view>("Orvantis Dark"));
}

struct FontRows : testing_widgets::WidgetFrames {
    std::optional<std::string_view> chosen;
    bool closed = false;
    std::string current = "IBM Plex Sans";
    const ThemePalette* palette = &dark_palette();
    bool draw(WidgetUi& u) {
        WidgetEnv env{u.ctx(), u.painter(), *palette};
        MenuBody menu{env, Rect{area.min, {area.min.x + 214.0f, area.max.y}}, area.min.y};
        font_list_rows(menu, current, chosen);
        // The menu lives for one frame only, so its flag is copied out here. It is overwritten on
        // each draw and tells of the last frame alone.
        closed = menu.close;
        return chosen.has_value();
    }
};

TEST_F(FontRows, EveryFontIsListedInItsOwnFaceAndTheCurrentOneIsTicked) {
    auto body = [&](WidgetUi& u) { return draw(u); };
    // Both palettes are tried because the fill of the current row is mixed differently for a dark
    // and a light one.
    for (const ThemePalette* p : {&dark_palette(), &light_palette()}) {
        palette = p;
        frame(body);
        const auto fonts = interface_fonts();
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            const auto* t = text_shape(fonts[i].name);
            ASSERT_NE(t, nullptr) << fonts[i].name;
            EXPECT_EQ(t->font.family, FontFamily::Preview) << fonts[i].name;
            EXPECT_EQ(t->font.face, i);
            EXPECT_EQ(t->font.size, kFontPreviewSize);
            EXPECT_EQ(t->colour, (*p)[kStrongText]);
        }
        const auto* tick = text_shape(icon::text(icon::kCheck));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->colour, (*p)[kAccent]);
        // The tick sits on the current font's row, and that row alone is filled.
        const auto* name = text_shape("IBM Plex Sans");
        EXPECT_NEAR(tick->rect.center().y, name->rect.center().y, 1.0f);
        const auto fills = painter.of_kind(Kind::RectFilled);
        ASSERT_EQ(fills.size(), 1u);
        // The row's fill is an opaque mix worked out in two steps. A dark palette starts from its
        // background mixed with black at 0.3, a light one from plain white; the accent then goes
        // in at 0.19 or 0.13.
        const Rgba base = p->dark ? mix(((*p)[kBackground]), Rgba{0, 0, 0, 255}, 0.3f) : Rgba{255, 255, 255, 255};
        EXPECT_EQ(fills[0]->colour, mix(base, (*p)[kAccent], p->dark ? 0.19f : 0.13f));
        EXPECT_LE(fills[0]->rect.min.y, name->rect.min.y);
        EXPECT_GE(fills[0]->rect.max.y, name->rect.max.y);
    }
}

// A stored name that no font carries, such as one from an edited file, must still leave one row
// ticked. Here that is Inter, the first in the list.
TEST_F(FontRows, AnUnknownStoredNameTicksTheFirstFontAndAClickChoosesAndCloses) {
    current = "Comic Sans";
    auto body = [&](WidgetUi& u) { return draw(u); };
    frame(body);
    const auto* tick = text_shape(icon::text(icon::kCheck));
    ASSERT_NE(tick, nullptr);
    EXPECT_NEAR(tick->rect.center().y, text_shape("Inter")->rect.center().y, 1.0f);
    // The point is held by value, so the click doesn't depend on a recorded shape while further
    // frames are drawn.
    const Vec2 geist = text_shape("Geist")->rect.center();
    click_at(geist, body);
    EXPECT_EQ(chosen, std::optional<std::string_view>("Geist"));
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace orv::app
