/*
 * Checks the section picker's grid layout and its selection. The grid is tested from a width and
 * an entry count alone. The frame tests draw the list with a SectionSelection that it reads and
 * writes, then click at positions taken from the header or from section_grid, so a change of
 * layout can make those clicks miss.
 */
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/section_picker.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

std::vector<SectionEntry> all_kinds() {
    std::vector<SectionEntry> e;
    // Counts are three times the kind, so each is distinct: kind 8 shows 24 and kind 10 would show
    // 30.
    for (std::uint8_t k = 0; k < 11; ++k) e.push_back({k, std::uint64_t(k) * 3});
    return e;
}

TEST(SectionGrid, ColumnsRowsAndOrder) {
    struct Case {
        float width;
        std::size_t entries;
        int columns, rows;
        float panel_height;
    };
    // Two columns start at a width of 500. Rows round up, so 11 entries need 6, and the panel
    // height is 40 per row plus 8: 6 * 40 + 8 = 248.
    const Case cases[] = {
        {499, 11, 1, 11, 448},
        {500, 11, 2, 6, 248},
        {500, 3, 2, 2, 88},
    };
    for (const auto& c : cases) {
        const SectionGrid g = section_grid({0, 0}, c.width, c.entries);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_FLOAT_EQ(g.panel.height(), c.panel_height);
    }
    const SectionGrid g = section_grid({0, 0}, 500, 11);
    EXPECT_FLOAT_EQ(g.cells[5].min.x, g.cells[0].min.x);  // entries 0..5 on the left
    EXPECT_GT(g.cells[6].min.x, g.cells[5].min.x);
    EXPECT_FLOAT_EQ(g.cells[6].min.y, g.cells[0].min.y);
    EXPECT_EQ(g.cells[0], (Rect{{8, 5}, {248, 43}}));
}

struct PickerFrames : WidgetFrames {};

TEST_F(PickerFrames, LinkSelectsNoneThenAll) {
    const ThemePalette& p = dark_palette();
    const auto entries = all_kinds();
    SectionSelection sel{{2, true}};  // the others are missing: selected
    auto picker = [&](WidgetUi& u) {
        multi_select_list(u, p, entries, sel);
        return 0;
    };
    frame(picker);
    EXPECT_NE(text_shape(kSelectNone), nullptr);
    // Drawing alone has added the ten missing kinds to the selection.
    EXPECT_EQ(sel.size(), 11u);
    EXPECT_EQ(text_shape("Screener settings")->colour, p[kStrongText]);
    EXPECT_EQ(text_shape("30"), nullptr);  // no count for the settings kinds
    EXPECT_NE(text_shape("24"), nullptr);
    // Hits the link at the right end of the header, halfway down its height of 24.
    click_at({area.max.x - 10, area.min.y + 12}, picker);
    for (const auto& [kind, on] : sel) EXPECT_FALSE(on) << int(kind);
    frame(picker);
    EXPECT_NE(text_shape(kSelectAll), nullptr);
    EXPECT_EQ(text_shape("Watchlists")->colour, p[kFaintText]);
}

TEST_F(PickerFrames, CellAndBoxEachToggleOnce) {
    const ThemePalette& p = dark_palette();
    const std::vector<SectionEntry> entries{{0, 4}, {5, 2}};
    // Starts empty, so both kinds count as selected and the first click turns kind 0 off.
    SectionSelection sel;
    auto picker = [&](WidgetUi& u) {
        multi_select_list(u, p, entries, sel);
        return 0;
    };
    frame(picker);
    // The first cell: header 24, spacing 6, 4 of space, then the panel.
    const SectionGrid g = section_grid({area.min.x, area.min.y + 24 + 4 + 6}, area.width(), entries.size());
    const Rect cell = g.cells[0];
    click_at({cell.center().x, cell.center().y}, picker);
    EXPECT_FALSE(sel[0]);
    // The box lies inside the cell. If both handled the click, the two toggles would cancel out
    // and kind 0 would stay off.
    click_at({cell.min.x + 18, cell.center().y}, picker);  // on the box
    EXPECT_TRUE(sel[0]);
    EXPECT_TRUE(sel[5]);
}

}  // namespace
}  // namespace orv::app
