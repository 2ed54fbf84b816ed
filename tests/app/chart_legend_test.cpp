// The chart legend as a user sees it on the recording painter (texts, their
// order and colours) and what its buttons do, in a window-less Dear ImGui.
#include "app/chart/ui/legend.hpp"

#include "app/chart/mod/bar_transform.hpp"
#include "app/chart/mod/chart_colors.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/logos/logo_state.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "chart_pane_fixture.hpp"
#include "core/calendar.hpp"
#include "core/sessions.hpp"
#include "headless_frame.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::chart_with;
using Kind = RecordingPainter::Kind;
using Shape = RecordingPainter::Shape;

// The icons are looked up as whole texts, so these bytes have to equal what the legend paints
// exactly.
constexpr std::string_view kEye = "\xEE\x88\xA0";
constexpr std::string_view kEyeSlash = "\xEE\x88\xA4";
constexpr std::string_view kCode = "\xEE\x86\xBC";
constexpr std::string_view kCaretDown = "\xEE\x84\xB6";
// Within this namespace the name hides the palette slot kWarning of orv::app, which is why the
// tests write ::orv::app::kWarning or Slot::kWarning when they mean the colour.
constexpr std::string_view kWarning = "\xEE\x93\xA2";

// A study whose plots hold the given values per bar.
struct LegendStudy {
    // Owned here and only pointed to by the chart's study, so a LegendStudy must stay at its
    // address while the chart is painted. Tests that keep several in a vector reserve the room
    // first, as a reallocation would leave the chart with dangling pointers.
    series::BuiltinEntry entry;
    explicit LegendStudy(std::string id, std::string short_name, std::size_t plots) {
        entry.id = std::move(id);
        entry.short_name = std::move(short_name);
        for (std::size_t i = 0; i < plots; ++i) {
            series::PlotSpec spec;
            // Each plot has two colours; a value without a colour of its own is expected in the
            // first, 0x2962FFFF.
            spec.colors = {{"a", 0x2962FFFF}, {"b", 0xFF9800FF}};
            entry.plots.push_back(spec);
        }
    }
    // The outer vector goes by plot, the inner by bar: {{1, 2, 3.5}, {4, 5, 6.25}} shows 3.50 and
    // 6.25 at bar 2. Pane 0 is the main pane. The look is made from the entry at this moment, so
    // changes to the entry belong before the call.
    std::uint64_t add_to(Chart& chart, std::vector<std::vector<double>> values, std::uint64_t pane = 0) {
        series::StudyInstance inst;
        inst.entry = &entry;
        inst.outputs.values = std::move(values);
        const std::uint64_t id = chart.next_id++;
        chart.studies.push_back(StudyEntry{std::move(inst), default_study_look(entry), id, pane, true});
        return id;
    }
};

struct Legend : testing::HeadlessFrame {
    ThemePalette palette = theme_by_name("Orvantis Dark");
    // Three hourly bars. The last opens at 102 and closes at 99, and the close before it is 102 as
    // well, so its change is -3.00, or -3 / 102 = -2.94%.
    Chart chart = chart_with({bar_at(0, 100, 102, 99, 101, 5000), bar_at(3'600'000, 101, 103, 100, 102, 7000),
                              bar_at(7'200'000, 102, 104, 98, 99, 9000)});
    std::vector<PaneLayout> panes{PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {700, 400}}}};
    // Index of the bar whose values are shown; a test that replaces the bars has to set it along
    // with them.
    std::optional<std::size_t> bar = 2;
    const LogoState* logos = nullptr;

    void SetUp() override {
        chart.symbol = testing::test_symbol("ZZZ:ACME");
        chart.style.show_volume = false;
        // Parks the pointer outside the 700 x 400 pane, so no row is hovered and no row buttons
        // are painted until a test moves it.
        frame([](ImGuiIO& io) { io.AddMousePosEvent(790, 590); });
    }
    // Runs one whole frame and returns the actions of that frame alone. Sensing comes before
    // painting because it fills the hits that the painting call reads, and both get the same input
    // so that they agree on where the rows lie.
    std::vector<PaneAction> frame(const std::function<void(ImGuiIO&)>& input = [](ImGuiIO&) {}) {
        std::vector<PaneAction> actions;
        run_frame(input, [&] {
            const ChartColors colors = chart_colors(chart.style, palette);
            LegendInput in{panes, Rect{{0, 0}, {800, 600}}, bar, true, 1'700'000'000'000, {}, logos};
            LegendHits hits;
            sense_chart_legend(ui, painter, chart, colors, palette, in, hits, actions);
            chart_legend(ui, painter, chart, colors, palette, in, hits);
        });
        return actions;
    }
    void move(float x, float y) {
        frame([&](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
    }
    // Takes three frames: pointer, press, release. The first is needed because a row's buttons
    // appear only under the pointer. What is returned comes from the release frame, so an action
    // raised on the press would be missed.
    std::vector<PaneAction> click(float x, float y) {
        move(x, y);
        frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
        return frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    }
    // The pointers lead into the painter's recording of the latest frame. A test that goes on to
    // move or click copies the rectangle or text it still needs first.
    std::vector<const Shape*> texts() const { return painter.of_kind(Kind::Text); }
    std::vector<std::string> text_list() const {
        std::vector<std::string> out;
        for (const Shape* s : texts()) out.push_back(s->text);
        return out;
    }
    // Matches the whole text and returns the first hit in painting order, or null. "Vol" therefore
    // doesn't find "Vol 9K", and of two equal texts the later one is out of reach.
    const Shape* text(std::string_view t) const {
        for (const Shape* s : texts())
            if (s->text == t) return s;
        return nullptr;
    }
};

TEST_F(Legend, SymbolLineShowsTitleThenOhlcThenChangeInTheBarsColour) {
    chart.style.show_volume = true;
    frame();
    const std::vector<std::string> want{"ACME \u00b7 1h \u00b7 ZZZ",
                                        "O",
                                        "102.00",
                                        "H",
                                        "104.00",
                                        "L",
                                        "98.00",
                                        "C",
                                        "99.00",
                                        "-3.00 (-2.94%)",
                                        "Vol 9K"};
    auto all = text_list();
    ASSERT_GE(all.size(), want.size());
    // Drops whatever is painted after the symbol line's eleven texts, so the test holds with
    // further marks in the legend.
    all.resize(want.size());
    // Letters are painted beside their values; compare as sets of the line's order.
    std::vector<std::string> sorted_all = all, sorted_want = want;
    std::sort(sorted_all.begin(), sorted_all.end());
    std::sort(sorted_want.begin(), sorted_want.end());
    EXPECT_EQ(sorted_all, sorted_want);
    // The bar closes below its open, so the values and the change take the down body colour of the
    // chart's style, not a palette colour.
    const Rgba down = color_from_rgba_word(chart.style.down_body);
    EXPECT_EQ(text("99.00")->colour, down);
    EXPECT_EQ(text("-3.00 (-2.94%)")->colour, down);
    EXPECT_EQ(text("ACME \u00b7 1h \u00b7 ZZZ")->font.family, FontFamily::Semibold);
    // Sorting threw the order away, so it is checked here by position: letter before value, values
    // before the change.
    EXPECT_LT(text("O")->rect.min.x, text("102.00")->rect.min.x);
    EXPECT_LT(text("102.00")->rect.min.x, text("H")->rect.min.x);
    EXPECT_LT(text("99.00")->rect.min.x, text("-3.00 (-2.94%)")->rect.min.x);
    // The pill lies beneath the line: the first shape painted.
    ASSERT_FALSE(painter.shapes().empty());
    // The text row starts at 8 and the pill reaches 3 above it, so its top is at 5.
    EXPECT_EQ(painter.of_kind(Kind::RectFilled).front()->rect.min.y, 8.0f - 3.0f);
}

// A Renko box that would make too many bricks, from the settings or a saved
// style, is said under the symbol line in the warning colour.
// The market dot is green only while the chart's prices come in: a chart
// that couldn't connect (or waits to reconnect) shows it in the warning
// colour, one still waiting for its first candles faint.
TEST_F(Legend, TheMarketDotShowsWhetherTheChartsDataComesIn) {
    chart.symbol = testing::test_symbol("BINANCE:BTCUSDT", 0.01, "UTC");  // a market that never closes
    // Kept aside because some cases empty the chart's bars and later ones need them back.
    const std::vector<Bar> bars = chart.bars;
    const std::string offline = "Couldn't connect. Check your internet connection.";
    struct Case {
        const char* name;
        ChartStatus status;
        bool bars;
        int slot;
    };
    // Candles matter only to a loading chart: with them the dot stays green, without them it is
    // faint. Error and warning win over the candles, as the last two cases show by giving the same
    // colour with and without.
    const Case cases[] = {
        {"live", {ChartStatus::Kind::Live, ""}, true, kUp},
        {"loading over kept candles", {ChartStatus::Kind::Loading, ""}, true, kUp},
        {"waiting for its first candles", {ChartStatus::Kind::Loading, ""}, false, kFaintText},
        {"couldn't connect", {ChartStatus::Kind::Error, offline}, false, ::orv::app::kWarning},
        {"reconnecting", {ChartStatus::Kind::Warning, offline + " Reconnecting\u2026"}, false, ::orv::app::kWarning},
        {"reconnecting over kept candles",
         {ChartStatus::Kind::Warning, offline + " Reconnecting\u2026"},
         true,
         ::orv::app::kWarning},
    };
    for (const Case& c : cases) {
        chart.status = c.status;
        chart.bars = c.bars ? bars : std::vector<Bar>{};
        // Follows the bars: an index left over from a filled chart would point past the end of an
        // empty one.
        bar = c.bars ? std::optional<std::size_t>(bars.size() - 1) : std::nullopt;
        frame();
        std::vector<const Shape*> dots;
        // The market dot is told from other discs by its diameter of 7; a logo badge, for one, is
        // 18 wide.
        for (const Shape* d : painter.of_kind(Kind::CircleFilled))
            if (d->rect.width() == 7.0f) dots.push_back(d);
        ASSERT_EQ(dots.size(), 1u) << c.name;
        EXPECT_EQ(dots[0]->colour, palette[c.slot]) << c.name;
    }
}

TEST_F(Legend, ARefusedBrickBoxIsSaidUnderTheSymbolLine) {
    frame();
    // Without a refused box no text may mention bricks, so the line found later comes from the two
    // fields set below.
    for (const Shape* t : texts()) EXPECT_EQ(t->text.find("bricks"), std::string::npos) << t->text;
    // The refused size and the size in use are separate fields: the note names both, 1e-08 as
    // refused and 0.25 as what the chart uses.
    chart.refused_box = 1e-8;
    chart.transform_param = 0.25;
    frame();
    const std::string line = std::string(kWarning) + "  " + refused_box_text(1e-8, 0.25);
    // The search for "A box" skips the icon and the two spaces, so the wording is checked apart
    // from the glyph.
    EXPECT_EQ(line.substr(line.find("A box")),
              "A box of 1e-08 would make more than 500,000 bricks; the chart uses 0.25.");
    const Shape* note = text(line);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->colour, palette[Slot::kWarning]);
    EXPECT_GT(note->rect.min.y, text("ACME \u00b7 1h \u00b7 ZZZ")->rect.min.y);
}

TEST_F(Legend, ANarrowChartShortensTheSymbolLineWithAnEllipsis) {
    chart.style.show_volume = true;
    struct Case {
        float width;
        // At 700 everything fits. At 260 the title is whole but the volume is gone and an ellipsis
        // stands for what was left out. At 110 the title itself is cut.
        bool whole_title, all_values, ellipsis;
    } cases[] = {{700.0f, true, true, false}, {260.0f, true, false, true}, {110.0f, false, false, true}};
    for (const Case& c : cases) {
        panes[0].rect = Rect{{0, 0}, {c.width, 400}};
        frame();
        for (const Shape* s : texts()) EXPECT_LE(s->rect.max.x, c.width) << c.width << " " << s->text;
        EXPECT_EQ(text("ACME \u00b7 1h \u00b7 ZZZ") != nullptr, c.whole_title) << c.width;
        EXPECT_EQ(text("Vol 9K") != nullptr, c.all_values) << c.width;
        bool ellipsis = false;
        for (const Shape* s : texts()) ellipsis = ellipsis || s->text.ends_with("\u2026");
        EXPECT_EQ(ellipsis, c.ellipsis) << c.width;
    }
}

// However narrow the chart (a pane of a 2x2 layout), the symbol line keeps
// what a trader reads first: the close and the change go last, after the
// open, high and low, and the volume goes first; what stays reads in the
// usual order and inside the pane.
TEST_F(Legend, ANarrowChartKeepsTheCloseAndTheChangeLongest) {
    chart.style.show_volume = true;
    // The parts by the order in which they are kept.
    const std::vector<std::string> kept{"99.00", "-3.00 (-2.94%)", "102.00", "104.00", "98.00", "Vol 9K"};
    const std::vector<std::string> reading{"102.00", "104.00", "98.00", "99.00", "-3.00 (-2.94%)", "Vol 9K"};
    std::size_t narrowest_with_close = 0;
    // Sweeps the width in steps of 2, so a rule broken just around the point where one part drops
    // out is caught as well.
    for (float width = 100.0f; width <= 700.0f; width += 2.0f) {
        panes[0].rect = Rect{{0, 0}, {width, 400}};
        frame();
        std::vector<bool> shown;
        for (const std::string& t : kept) shown.push_back(text(t) != nullptr);
        // A part is shown only when every part kept before it is.
        for (std::size_t k = 1; k < kept.size(); ++k)
            if (shown[k]) {
                // Comparing neighbours is enough: if each shown part has the one ranked before it,
                // it has all of those before it.
                EXPECT_TRUE(shown[k - 1]) << width << ": \"" << kept[k] << "\" shows without \"" << kept[k - 1] << "\"";
            }
        float last_x = -1.0f;
        for (const std::string& t : reading)
            if (const Shape* s = text(t)) {
                EXPECT_GT(s->rect.min.x, last_x) << width << ": \"" << t << "\" out of reading order";
                EXPECT_LE(s->rect.max.x, width) << width << ": \"" << t << "\" runs out of the pane";
                last_x = s->rect.min.x;
            }
        // Remembers the first width that shows the close. Without the check after the loop, a
        // legend that showed none of the parts would pass the rules above.
        if (shown[0] && narrowest_with_close == 0) narrowest_with_close = std::size_t(width);
    }
    EXPECT_GT(narrowest_with_close, 0u) << "no width showed the close";
}

TEST_F(Legend, SensingTellsWhatTheRowsWillCover) {
    LegendStudy sma("sma", "SMA", 1);
    sma.add_to(chart, {{1, 2, 3}});
    // Declared outside the frame so that the hits can be read afterwards; the fixture's frame()
    // drops its own at the end of the call.
    LegendHits hits;
    run_frame([](ImGuiIO&) {},
              [&] {
                  const ChartColors colors = chart_colors(chart.style, palette);
                  LegendInput in{panes, Rect{{0, 0}, {800, 600}}, bar, true, 1'700'000'000'000, {}, logos};
                  std::vector<PaneAction> actions;
                  sense_chart_legend(ui, painter, chart, colors, palette, in, hits, actions);
                  chart_legend(ui, painter, chart, colors, palette, in, hits);
              });
    // Each row's pill, as painted: the symbol line and the study row.
    std::vector<Rect> pills;
    // Row pills are recognised by their rounding of 5; a hovered button's square has 4.
    for (const Shape* s : painter.of_kind(Kind::RectFilled))
        if (s->rounding == 5.0f) pills.push_back(s->rect);
    ASSERT_GE(hits.covered.size(), 2u);
    // Equal as whole lists, so number, order and edges must match. What is reported as covered
    // before painting is then just what the rows occupy.
    EXPECT_EQ(hits.covered, pills);
}

// A custom index has no volume: its chart's legend leaves out the Volume
// study's row ("Vol 20 0"), and keeps the other studies' rows.
TEST_F(Legend, ACustomIndexLeavesTheVolumeRowOut) {
    LegendStudy volume("volume", "Vol", 1);
    LegendStudy sma("sma", "SMA", 1);
    volume.add_to(chart, {{0, 0, 0}});
    sma.add_to(chart, {{1, 2, 3}});
    struct Case {
        const char* symbol;
        bool volume_row;
    } cases[] = {{"CUSTOM:BIGTECH", false}, {"NASDAQ:AAPL", true}, {"BINANCE:BTCUSDT", true}};
    // The same two studies stay on the chart and only the symbol changes, so the missing row can
    // come from nothing but the CUSTOM prefix. The SMA row has to survive in each case.
    for (const Case& c : cases) {
        chart.symbol = testing::test_symbol(c.symbol);
        frame();
        EXPECT_EQ(text("Vol") != nullptr, c.volume_row) << c.symbol;
        EXPECT_TRUE(text("SMA")) << c.symbol;
    }
}

TEST_F(Legend, TheLogoBadgeStandsBeforeTheTitle) {
    // Measured on the frame that SetUp ran, while logos was still null, and so the title's place
    // without a badge.
    const float plain_x = text("ACME \u00b7 1h \u00b7 ZZZ")->rect.min.x;
    // A store with nothing put into it, which is why the badge falls back to a disc with the first
    // letter of ACME.
    LogoState store;
    logos = &store;
    frame();
    const Shape* title = text("ACME \u00b7 1h \u00b7 ZZZ");
    ASSERT_NE(title, nullptr);
    // The badge is 18 wide and the title moves by 24, which leaves a gap of 6. The disc's centre
    // is half its width, 9, from the old start of the title.
    EXPECT_FLOAT_EQ(title->rect.min.x, plain_x + 24.0f);
    const auto discs = painter.of_kind(Kind::CircleFilled);
    ASSERT_FALSE(discs.empty());
    EXPECT_FLOAT_EQ(discs[0]->rect.center().x, plain_x + 9.0f);
    EXPECT_FLOAT_EQ(discs[0]->rect.center().y, title->rect.min.y + 8.5f);
    EXPECT_FLOAT_EQ(discs[0]->rect.width(), 18.0f);
    EXPECT_NE(text("A"), nullptr);  // the letter disc of ACME
}

// The change is taken from the previous close: in the last case 100 - 99 = +1.00, or 1 / 99 =
// +1.01%, although the bar itself opened at 98. A first bar has no previous close; the one here
// opens and closes at 100 and reads zero. A previous close that isn't a number gives dashes and,
// with colouring by previous close on, the down colour. An unchanged bar counts as up.
TEST_F(Legend, BarChangeAndItsColourCases) {
    struct Case {
        std::vector<Bar> bars;
        bool prev_close;
        std::string change;
        bool up;
    } cases[] = {
        {{bar_at(0, 100, 101, 99, 100), bar_at(1, 100, 101, 99, 100)}, false, "+0.00 (0.00%)", true},
        {{bar_at(0, 100, 101, 99, NAN), bar_at(1, 100, 101, 99, 100.5)}, true, "\u2014 (\u2014)", false},
        {{bar_at(0, 100, 101, 99, 100)}, false, "+0.00 (0.00%)", true},
        {{bar_at(0, 100, 101, 99, 99), bar_at(1, 98, 101, 97, 100)}, false, "+1.00 (+1.01%)", true},
    };
    for (const Case& c : cases) {
        chart.bars = c.bars;
        chart.style.color_on_prev_close = c.prev_close;
        bar = c.bars.size() - 1;
        frame();
        const Shape* s = text(c.change);
        ASSERT_NE(s, nullptr) << c.change;
        EXPECT_EQ(s->colour, color_from_rgba_word(c.up ? chart.style.up_body : chart.style.down_body)) << c.change;
    }
}

TEST_F(Legend, OhlcOffHidesChangeAndVolumeWhateverTheirFlags) {
    // The change and the volume depend on this flag too, so their own flags, both on here, must
    // not bring them back alone.
    chart.style.show_ohlc = false;
    chart.style.show_bar_change = true;
    chart.style.show_volume = true;
    frame();
    EXPECT_EQ(text("O"), nullptr);
    EXPECT_EQ(text("-3.00 (-2.94%)"), nullptr);
    EXPECT_EQ(text("Vol 9K"), nullptr);
}

TEST_F(Legend, TitleOffKeepsTheFirstRowEmptyAndStudyRowsBelowIt) {
    LegendStudy sma("sma", "SMA", 1);
    sma.add_to(chart, {{1, 2, 3}});
    chart.style.show_title = false;
    frame();
    EXPECT_EQ(text("ACME \u00b7 1h \u00b7 ZZZ"), nullptr);
    const Shape* row = text("SMA");
    ASSERT_NE(row, nullptr);
    // The study row stays one row of 22 below the top at 8, just as if the title were there, so
    // rows don't jump when the title is switched off.
    EXPECT_FLOAT_EQ(row->rect.min.y, 8.0f + 22.0f);
}

TEST_F(Legend, StudyRowsShowTitleAndValuesInPlotColours) {
    LegendStudy macd("macd", "MACD", 2);
    const std::uint64_t id = macd.add_to(chart, {{1, 2, 3.5}, {4, 5, 6.25}});
    // The lowest byte of the colour word is the opacity. With zero there the value would be
    // invisible, so the legend has to replace the colour.
    chart.studies[0].look.plots[1].colors = {0x00000000};  // fully transparent
    frame();
    const Shape* title = text("MACD");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->rect.min.y, 8.0f + 22.0f);
    const Shape* first = text("3.50");
    const Shape* second = text("6.25");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->colour, color_from_rgba_word(0x2962FFFF));
    // A transparent plot colour reads in the palette's text colour, never black.
    EXPECT_EQ(second->colour, palette[kStrongText]);
    EXPECT_LT(title->rect.min.x, first->rect.min.x);
    EXPECT_LT(first->rect.min.x, second->rect.min.x);
    (void)id;
}

TEST_F(Legend, ANarrowChartLeavesOutTheStudyValuesThatDoNotFit) {
    LegendStudy bands("bands", "BB", 3);
    bands.add_to(chart, {{1, 2, 30123.5}, {4, 5, 30456.25}, {7, 8, 30789.75}});
    // At 190 at least one of the three values must be missing, with an ellipsis painted as a text
    // of its own in its place. The widths of the numbers come from the painter, so the test
    // doesn't fix how many remain.
    struct Case {
        float width;
        bool all, ellipsis;
    } cases[] = {{700.0f, true, false}, {190.0f, false, true}};
    for (const Case& c : cases) {
        panes[0].rect = Rect{{0, 0}, {c.width, 400}};
        frame();
        std::size_t values = 0;
        for (const char* v : {"30123.50", "30456.25", "30789.75"}) values += text(v) != nullptr;
        EXPECT_EQ(values == 3u, c.all) << c.width;
        EXPECT_EQ(text("\u2026") != nullptr, c.ellipsis) << c.width;
        for (const Shape* s : texts()) EXPECT_LE(s->rect.max.x, c.width) << c.width << " " << s->text;
    }
}

TEST_F(Legend, HiddenStudyKeepsItsFadedTitleWithoutValues) {
    LegendStudy sma("sma", "SMA", 1);
    sma.add_to(chart, {{1, 2, 3}});
    chart.studies[0].visible = false;
    frame();
    const Shape* title = text("SMA");
    ASSERT_NE(title, nullptr);
    // Fading scales the normal title colour by 0.45. The title has to remain, since its row holds
    // the eye that brings the study back.
    EXPECT_EQ(title->colour, scale_colour(chart_colors(chart.style, palette).text_strong, 0.45f));
    EXPECT_EQ(text("3.00"), nullptr);
}

TEST_F(Legend, TitlesOffStartTheValuesEightRightOfTheOrigin) {
    LegendStudy sma("sma", "SMA", 1);
    sma.add_to(chart, {{1, 2, 3}});
    chart.style.show_study_titles = false;
    frame();
    EXPECT_EQ(text("SMA"), nullptr);
    ASSERT_NE(text("3.00"), nullptr);
    // Text starts at 10. Without a title the values keep the gap of 8 that would have followed it,
    // so the first stands at 18.
    EXPECT_FLOAT_EQ(text("3.00")->rect.min.x, 10.0f + 8.0f);
}

TEST_F(Legend, OffsetPlotBeforeItsFirstBarReadsMissingInItsFirstColour) {
    LegendStudy shifted("sma", "SMA", 1);
    // Shifted right by three bars, the plot has nothing at bar 1, since 1 - 3 lies before its
    // first value. The legend shows a dash there and must not read outside the values. The offset
    // is set on the entry before add_to.
    shifted.entry.plots[0].offset = std::int64_t{3};
    shifted.add_to(chart, {{1, 2, 3}});
    bar = 1;
    frame();
    ASSERT_NE(text("\u2014"), nullptr);
    EXPECT_EQ(text("\u2014")->colour, color_from_rgba_word(0x2962FFFF));
}

TEST_F(Legend, StudyErrorShowsItsLastNonBlankLineInTheDownColour) {
    LegendStudy script("pine:abc", "My script", 1);
    const std::uint64_t id = script.add_to(chart, {{1, 2, 3}});
    // Errors are filed under the study's id, not its place in the list. The trailing blank lines
    // and the spaces around the last line with text must not reach the legend.
    chart.script_errors[id] = "Compile failed\n  line 3: bad token  \n\n\n";
    frame();
    const std::string line = std::string(kWarning) + "  line 3: bad token";
    ASSERT_NE(text(line), nullptr);
    EXPECT_EQ(text(line)->colour, palette[kDown]);
}

TEST_F(Legend, StudiesAreListedInTheirOwnPane) {
    panes.push_back(PaneLayout{7, false, 0.0, {}, Rect{{0, 400}, {700, 600}}});
    LegendStudy rsi("rsi", "RSI", 1);
    rsi.add_to(chart, {{50, 60, 70}}, 7);
    frame();
    ASSERT_NE(text("RSI"), nullptr);
    // The pane begins at 400 and its first row 8 lower. A sub-pane has no symbol line, so no row
    // is left free for one.
    EXPECT_FLOAT_EQ(text("RSI")->rect.min.y, 408.0f);
}

// A sub-pane folds its rows as the main pane does: into one "+N" row once
// they would take more than their share of a short pane, and whatever it
// shows stays inside the pane, however short.
TEST_F(Legend, ASubPaneFoldsItsRowsAndKeepsItsLegendInside) {
    // In each case the titles shown plus the number after the plus sign make up the number of
    // studies: at 160 high, four studies give A, B and +2. A short pane may fold even its single
    // row, as +1 at 40 shows, so that nothing runs out of the pane.
    struct Case {
        float height;
        std::size_t studies;
        std::vector<std::string> shown;  // the pane's texts, top to bottom
    };
    const Case cases[] = {
        {300, 2, {"A", "B"}},  {160, 2, {"A", "B"}}, {160, 4, {"A", "B", "+2"}},
        {120, 3, {"A", "+2"}}, {60, 1, {"A"}},       {60, 2, {"+2"}},
        {40, 1, {"+1"}},       {24, 3, {"+3"}},      {18, 1, {"+1"}},
    };
    const char* names[] = {"A", "B", "C", "D"};
    std::vector<LegendStudy> studies;
    // Growing the vector would move the entries the chart's studies point to.
    studies.reserve(4);
    for (const char* n : names) studies.emplace_back(n, n, 1);
    chart.style.show_study_values = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} px, {} studies", c.height, c.studies));
        // The studies go but next_id runs on, so ids are not reused from one case to the next.
        chart.studies.clear();
        const Rect sub{{0, 400}, {700, 400 + c.height}};
        panes = {PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {700, 400}}}, PaneLayout{7, false, 0.0, {}, sub}};
        for (std::size_t i = 0; i < c.studies; ++i) studies[i].add_to(chart, {{50, 60, 70}}, 7);
        frame();
        std::vector<std::string> shown;
        for (const Shape* t : texts()) {
            // Leaves out the main pane's texts, which are painted in the same frame.
            if (t->rect.min.y < sub.min.y) continue;
            shown.push_back(t->text);
            EXPECT_LE(t->rect.max.y, sub.max.y) << t->text;
        }
        EXPECT_EQ(shown, c.shown);
        for (const Shape* r : painter.of_kind(Kind::RectFilled))
            if (r->rect.min.y >= sub.min.y) {
                EXPECT_LE(r->rect.max.y, sub.max.y);
            }
    }
}

// A row button as the user sees it: a 20 x 18 square from the pen at the
// row's top less 2, filled while hovered, its glyph centred in it at 13
// points of the proportional family in the weak text colour.
TEST_F(Legend, ARowButtonsGlyphIsCentredInItsSquareInTheProportionalFace) {
    LegendStudy rsi("rsi", "RSI", 1);
    rsi.add_to(chart, {{50, 60, 70}});
    const float row_y = 8.0f + 22.0f;
    // A row's buttons begin 8 after its title, whose width is measured with the font the legend is
    // expected to use, medium at 12.5. A change of the title's font in the legend therefore has to
    // be made here too, or the pointer misses the button.
    const float buttons_x = 10.0f + painter.text_size(FontSpec{FontFamily::Medium, 12.5f}, "RSI").x + 8.0f;
    move(buttons_x + 10, row_y + 5);
    const Shape* eye = text(kEye);
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->font.family, FontFamily::Proportional);
    EXPECT_FLOAT_EQ(eye->font.size, 13.0f);
    EXPECT_EQ(eye->colour, chart_colors(chart.style, palette).text_weak);
    // The square starts 2 above the row's top and is 18 high, so it ends 16 below it; the button
    // is 20 wide.
    const Rect square{{buttons_x, row_y - 2.0f}, {buttons_x + 20.0f, row_y + 16.0f}};
    EXPECT_NEAR(eye->rect.center().x, square.center().x, 0.01f);
    EXPECT_NEAR(eye->rect.center().y, square.center().y, 0.01f);
    bool filled = false;
    // The square is found by its exact corners, which sets it apart from the row's pill, and then
    // has to have a rounding of 4.
    for (const Shape& sh : painter.shapes())
        if (sh.kind == RecordingPainter::Kind::RectFilled && sh.rect.min == square.min && sh.rect.max == square.max)
            filled = sh.rounding == 4.0f;
    EXPECT_TRUE(filled) << "the hovered button's square is filled";
}

// The "+N" row of a short pane opens, on a click, into the rows it folds,
// each offering its eye, gear and remove buttons under the pointer; another
// click folds them again.
TEST_F(Legend, TheFoldedRowOpensIntoItsStudiesWithTheirButtons) {
    std::vector<LegendStudy> studies;
    studies.reserve(3);
    for (const char* n : {"Alpha", "Beta", "Gamma"}) studies.emplace_back(n, n, 1);
    chart.style.show_study_values = false;
    // 120 high, which leaves room for one of the three titles and the fold row.
    const Rect sub{{0, 400}, {700, 520}};
    panes = {PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {700, 400}}}, PaneLayout{7, false, 0.0, {}, sub}};
    std::vector<std::uint64_t> ids;
    for (LegendStudy& st : studies) ids.push_back(st.add_to(chart, {{50, 60, 70}}, 7));
    frame();
    ASSERT_NE(text("+2"), nullptr);
    EXPECT_EQ(text("Gamma"), nullptr) << "Gamma is folded";
    // Copied, because it is used again after many frames to close the list.
    const Rect fold = text("+2")->rect;
    click(fold.center().x, fold.center().y);
    // A click takes effect on the frame of the release; one more frame paints the legend in its
    // new state.
    frame();
    ASSERT_NE(text("Beta"), nullptr) << "the fold did not open";
    ASSERT_NE(text("Gamma"), nullptr) << "the fold did not open";
    const Rect c_row = text("Gamma")->rect;
    EXPECT_GT(c_row.min.y, fold.min.y);
    move(c_row.min.x + 2.0f, c_row.center().y);
    EXPECT_NE(text(kEye), nullptr) << "the opened row offers no buttons";
    const float buttons_x = c_row.min.x + painter.text_size(FontSpec{FontFamily::Medium, 12.5f}, "Gamma").x + 8.0f;
    // eye, gear, remove, more: 22 apart.
    auto actions = click(buttons_x + 22 + 10, c_row.min.y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::OpenStudySettings);
    EXPECT_EQ(actions[0].arg, ids[2]);
    actions = click(buttons_x + 2 * 22 + 10, c_row.min.y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::RemoveStudy);
    EXPECT_EQ(actions[0].arg, ids[2]);
    click(buttons_x + 10, c_row.min.y + 5);
    // The eye changes the chart directly, while remove only reports an action. That is why the
    // third study can still be looked at after the click on its remove button.
    EXPECT_FALSE(chart.studies[2].visible) << "the eye did not hide the study";
    // Folded again.
    click(fold.center().x, fold.center().y);
    frame();
    EXPECT_EQ(text("Gamma"), nullptr) << "the fold did not close";
}

// The open list stands over the rows of the panes below it: the row under
// the pointer is the list's, whose buttons act, and a row it covers offers
// none; the "+N" rows stay beside it, in reach.
TEST_F(Legend, TheOpenFoldedListTakesThePointerOverTheRowsItCovers) {
    std::vector<LegendStudy> studies;
    // Room for all six up front, since the chart points into these elements.
    studies.reserve(6);
    for (const char* n : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"}) studies.emplace_back(n, n, 1);
    chart.style.show_study_values = false;
    // A short main pane that folds five of its studies, over a tall pane whose one row shows.
    panes = {PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {700, 100}}},
             PaneLayout{7, false, 0.0, {}, Rect{{0, 100}, {700, 500}}}};
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < 5; ++i) ids.push_back(studies[i].add_to(chart, {{50, 60, 70}}, 0));
    const std::uint64_t below = studies[5].add_to(chart, {{50, 60, 70}}, 7);
    frame();
    const Shape* zeta = text("Zeta");
    ASSERT_NE(zeta, nullptr);
    // Copied from the frame before the list opens; later frames paint anew, and this is the place
    // the list must cover.
    const Rect zeta_row = zeta->rect;
    const Shape* plus = nullptr;
    for (const Shape* t : texts())
        if (t->text.starts_with("+")) plus = t;
    ASSERT_NE(plus, nullptr) << "the main pane folds nothing";
    const Rect fold = plus->rect;
    click(fold.center().x, fold.center().y);
    frame();
    frame();
    // The list's row level with Zeta's.
    const Shape* over = nullptr;
    for (const Shape* t : texts())
        if (t->rect.min.x > fold.max.x && std::abs(t->rect.center().y - zeta_row.center().y) < 10.0f &&
            t->text.size() > 2 && t->text != "Zeta")
            over = t;
    ASSERT_NE(over, nullptr) << "the open list does not reach Zeta's row";
    const std::string name = over->text;
    const Rect row = over->rect;
    move(row.min.x + 2.0f, row.center().y);
    std::size_t eyes = 0;
    for (const Shape* t : texts()) eyes += t->text == kEye ? 1 : 0;
    // Two eyes would mean that the covered row reacts to the pointer as well as the list's row
    // above it.
    EXPECT_EQ(eyes, 1u) << "the row under the list offers its buttons too";
    const float gear_x =
        row.min.x + painter.text_size(FontSpec{FontFamily::Medium, 12.5f}, name).x + 8.0f + 22.0f + 10.0f;
    const auto actions = click(gear_x, row.min.y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::OpenStudySettings);
    EXPECT_NE(actions[0].arg, below) << "the gear under the list was the covered row's";
    // The gear must belong to one of the main pane's studies, not just to something other than the
    // covered one. Which of them lies there depends on the layout, so it is left open.
    EXPECT_TRUE(std::ranges::find(ids, actions[0].arg) != ids.end());
}

TEST_F(Legend, HoveredStudyRowOffersItsButtonsAndTheyAct) {
    LegendStudy rsi("rsi", "RSI", 1);
    const std::uint64_t id = rsi.add_to(chart, {{50, 60, 70}});
    const float row_y = 8.0f + 22.0f;
    // Anywhere on the row brings up its buttons; this point is on the title, not on a button.
    move(20, row_y + 5);
    EXPECT_NE(text(kEye), nullptr);
    EXPECT_NE(text(kCode), nullptr);  // rsi carries its source
    const float buttons_x = 10.0f + painter.text_size(FontSpec{FontFamily::Medium, 12.5f}, "RSI").x + 8.0f;
    // eye, gear, code, remove, more: 22 apart.
    const std::uint64_t revision = chart.revision;
    click(buttons_x + 10, row_y + 5);
    EXPECT_FALSE(chart.studies[0].visible);
    // One click raises the revision by exactly one, so a press and release are not counted as two
    // changes.
    EXPECT_EQ(chart.revision, revision + 1);
    move(buttons_x + 10, row_y + 5);
    EXPECT_NE(text(kEyeSlash), nullptr);
    auto actions = click(buttons_x + 22 + 10, row_y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::OpenStudySettings);
    EXPECT_EQ(actions[0].arg, id);
    // This study has a source, so the code button takes the third place and pushes remove to 3 *
    // 22, one further than on a row without it.
    actions = click(buttons_x + 3 * 22 + 10, row_y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::RemoveStudy);
    actions = click(buttons_x + 4 * 22 + 10, row_y + 5);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::StudyMenu);
    // The menu opens at the right edge of the fifth button, 5 * 22 from the first, and 20 below
    // the row's top.
    EXPECT_EQ(actions[0].pos, (Vec2{buttons_x + 5 * 22, row_y + 20}));
}

TEST_F(Legend, TheToggleCollapsesToTheTitle) {
    LegendStudy sma("sma", "SMA", 1);
    sma.add_to(chart, {{1, 2, 3}});
    const std::uint64_t revision = chart.revision;
    // The toggle lies at the start of the symbol line. It acts on the chart itself, which is why
    // the test looks at the chart's flag and revision and not at returned actions.
    click(15, 12);
    EXPECT_TRUE(chart.legend_collapsed);
    EXPECT_EQ(chart.revision, revision + 1);
    EXPECT_NE(text("ACME \u00b7 1h \u00b7 ZZZ"), nullptr);
    EXPECT_EQ(text("O"), nullptr);
    EXPECT_EQ(text("SMA"), nullptr);
    EXPECT_NE(text(kCaretDown), nullptr);
}

TEST_F(Legend, ComparedSymbolsShowTheirCloseAtTheShownBar) {
    ChartCompare cmp;
    cmp.symbol = testing::test_symbol("NASDAQ:MSFT", 0.25);
    // A tick of 0.25 needs two decimals, so the closes read 11.25 and 12.00.
    cmp.color = 0xFF9800FF;
    cmp.bars = {bar_at(0, 1, 1, 1, 10.5), bar_at(3'600'000, 1, 1, 1, 11.25), bar_at(7'200'000, 1, 1, 1, 12)};
    chart.compares.push_back(cmp);
    // Without bars a compare has no close to show: it reads as loading, or shows its status text
    // once that is an error. Being hidden fades its name but keeps its row.
    ChartCompare loading;
    loading.symbol = testing::test_symbol("NYSE:IBM");
    loading.visible = false;
    loading.color = 0x2962FFFF;
    chart.compares.push_back(loading);
    ChartCompare failed = loading;
    failed.status = {ChartStatus::Kind::Error, "No data for IBM"};
    chart.compares.push_back(failed);
    bar = 1;
    frame();
    ASSERT_NE(text("MSFT"), nullptr);
    ASSERT_NE(text("11.25"), nullptr);
    EXPECT_EQ(text("11.25")->colour, color_from_rgba_word(0xFF9800FF));
    EXPECT_NE(text("Loading\u2026"), nullptr);
    EXPECT_NE(text("No data for IBM"), nullptr);
    EXPECT_EQ(text("IBM")->colour, scale_colour(color_from_rgba_word(0x2962FFFF), 0.45f));
    // During a replay the compare never shows a bar after its cut.
    chart.compares[0].cut = 3'600'000;
    bar = 2;
    frame();
    EXPECT_NE(text("11.25"), nullptr);
    EXPECT_EQ(text("12.00"), nullptr);
}

// A symbol compared in a pane of its own is named in that pane, above the
// pane's studies; the main pane lists only the compares drawn over it.
TEST_F(Legend, ASymbolComparedInItsOwnPaneHasItsRowThere) {
    panes.push_back(PaneLayout{7, false, 0.0, {}, Rect{{0, 400}, {700, 600}}});
    ChartCompare own;
    own.symbol = testing::test_symbol("NASDAQ:MSFT", 0.25);
    own.color = 0xFF9800FF;
    own.mode = CompareMode::Pane;
    own.pane = 7;
    own.bars = {bar_at(0, 1, 1, 1, 10.5), bar_at(3'600'000, 1, 1, 1, 11.25), bar_at(7'200'000, 1, 1, 1, 12)};
    chart.compares.push_back(own);
    ChartCompare over;
    over.symbol = testing::test_symbol("NYSE:IBM", 0.01);
    over.color = 0x2962FFFF;
    over.bars = own.bars;
    chart.compares.push_back(over);
    ChartCompare lost = own;  // its pane is not laid out: it stays in the main pane
    lost.symbol = testing::test_symbol("NYSE:GE", 0.01);
    lost.pane = 99;
    chart.compares.push_back(lost);
    LegendStudy rsi("rsi", "RSI", 1);
    rsi.add_to(chart, {{50, 60, 70}}, 7);
    frame();
    ASSERT_NE(text("MSFT"), nullptr);
    ASSERT_NE(text("IBM"), nullptr);
    ASSERT_NE(text("GE"), nullptr);
    ASSERT_NE(text("RSI"), nullptr);
    EXPECT_FLOAT_EQ(text("MSFT")->rect.min.y, 408.0f) << "the first row of its own pane";
    // The compare's row takes 20 here, against the 22 from the symbol line to the row below it.
    EXPECT_FLOAT_EQ(text("RSI")->rect.min.y, 428.0f) << "the pane's studies follow it";
    EXPECT_LT(text("IBM")->rect.max.y, 400.0f);
    EXPECT_LT(text("GE")->rect.max.y, 400.0f);
    // Its eye button, in its own pane, hides it.
    move(20, 413);
    // On a compare's row the buttons are found after its value, not after its name as on a study
    // row.
    const float eye_x = text("12.00")->rect.max.x + 8.0f;
    click(eye_x + 10, 413);
    // The hidden flag must land on the compare in the sub-pane; the one drawn over the main pane
    // stays visible.
    EXPECT_FALSE(chart.compares[0].visible);
    EXPECT_TRUE(chart.compares[1].visible);
}

TEST(LegendTexts, FundingCountdownAndRate) {
    struct Case {
        std::int64_t next, now;
        std::string text;
    } cases[] = {
        {187 * 60'000 + 30'000, 0, "3h 07m"},
        {0, 60'000, "0h 00m"},  // already passed
        {59'999, 0, "0h 00m"},
        {8 * 3'600'000, 0, "8h 00m"},
    };
    for (const Case& c : cases) EXPECT_EQ(funding_countdown_text(c.next, c.now), c.text);
    // The rate is a fraction: 0.0001 times 100 is 0.01, written with four decimals and a sign on
    // positive rates too.
    EXPECT_EQ(funding_rate_text(0.0001), "+0.0100%");
    EXPECT_EQ(funding_rate_text(-0.00025), "-0.0250%");
}

TEST(LegendTexts, TitleDropsTheExchangeWithABrokerFeed) {
    Chart chart = chart_with({}, core::TimeUnit::Minute, 15);
    EXPECT_EQ(legend_title_text(chart), "AAPL \u00b7 15m \u00b7 NASDAQ");
    // An empty feed is enough: the title depends on whether there is one, not on what it holds.
    chart.broker_feed = BrokerFeed{};
    EXPECT_EQ(legend_title_text(chart), "AAPL \u00b7 15m");
    // The interval reads as it does everywhere else.
    for (const core::TimeUnit unit : {core::TimeUnit::Second, core::TimeUnit::Hour, core::TimeUnit::Day,
                                      core::TimeUnit::Week, core::TimeUnit::Month}) {
        // Only the unit changes and the count stays at 15; minutes were covered by the titles
        // above.
        chart.tf.unit = unit;
        EXPECT_EQ(legend_interval_text(chart), core::format_timeframe(chart.tf));
    }
}

TEST(LegendTexts, SourceButtonAndErrorLineAndCompareDecimals) {
    const std::pair<std::string_view, bool> sources[] = {
        {"pine:abc.pine", true}, {"rsi", true},           {"woodies_cci", true}, {"vpvr", false},
        {"volume", false},       {"pine:abc.luau", false}};  // a script study's id as core::parse_script_study_id reads
                                                             // it
    for (const auto& [id, want] : sources) EXPECT_EQ(study_has_source(id), want) << id;
    // Lines are trimmed before they are judged blank, so the \r of a Windows line end disappears
    // and a message of blank lines gives an empty text.
    const std::pair<std::string_view, std::string_view> errors[] = {
        {"one\ntwo  \n\n", "two"}, {"  only  ", "only"}, {"\n \n", ""}, {"a\n  b\r\n", "b"}};
    for (const auto& [message, want] : errors) EXPECT_EQ(study_error_line(message), want);
    // The decimals are those needed to write the tick itself: 0.25 takes two, 0.5 one and 1.0
    // none.
    const std::pair<double, int> ticks[] = {{0.01, 2}, {1.0, 0}, {0.25, 2}, {0.0001, 4}, {0.5, 1}};
    for (const auto& [tick, want] : ticks) EXPECT_EQ(tick_decimals(tick), want) << tick;
}

TEST(LegendTexts, DataNoticeCases) {
    using namespace std::chrono;
    // A made-up present, far enough from zero to subtract the stalls from. The function is handed
    // its time, so no case has to wait.
    const auto t0 = steady_clock::time_point(hours(1000));
    Chart chart = chart_with({bar_at(0, 1, 1, 1, 1)});
    chart.symbol = testing::test_symbol("ZZZ:ACME");  // no known market
    // An absent notice and an empty one differ: an error over bars with no text gives an empty
    // string, while a warning without bars gives no notice. A stall counts from 300 seconds on, so
    // 299 is silent, and 420 / 60 reads 7 min. A chart still loading reports no stall even after
    // 900 seconds.
    struct Case {
        ChartStatus status;
        std::optional<seconds> stalled;
        bool bars;
        std::optional<std::string> notice;
    } cases[] = {
        {{ChartStatus::Kind::Error, ""}, std::nullopt, true, std::string()},
        {{ChartStatus::Kind::Error, "Bad symbol"}, std::nullopt, false, std::string("Bad symbol")},
        {{ChartStatus::Kind::Warning, "Unavailable"}, std::nullopt, true, std::string("Unavailable")},
        {{ChartStatus::Kind::Warning, "Unavailable"}, std::nullopt, false, std::nullopt},
        {{ChartStatus::Kind::Live, ""}, seconds(299), true, std::nullopt},
        {{ChartStatus::Kind::Live, ""}, seconds(300), true, std::string("No new prices for 5 min")},
        {{ChartStatus::Kind::Live, ""}, seconds(420), true, std::string("No new prices for 7 min")},
        {{ChartStatus::Kind::Loading, ""}, seconds(900), true, std::nullopt},
    };
    for (const Case& c : cases) {
        chart.status = c.status;
        chart.bars = c.bars ? std::vector<Bar>{bar_at(0, 1, 1, 1, 1)} : std::vector<Bar>{};
        // Cleared for each case, or a stall set by an earlier one would carry over.
        chart.last_price_changed_at.reset();
        if (c.stalled) chart.last_price_changed_at = t0 - *c.stalled;
        EXPECT_EQ(legend_data_notice(chart, 1'700'000'000'000, t0), c.notice) << c.status.text;
    }
}

// A stall warns only while the market's regular session is on: after hours
// and at the weekend the market mark says it is closed, and no new prices is
// no fault.
TEST(LegendTexts, AStallOnAClosedMarketIsNoNotice) {
    using namespace std::chrono;
    const auto t0 = steady_clock::time_point(hours(1000));
    Chart chart = chart_with({bar_at(0, 1, 1, 1, 1)});
    chart.symbol = testing::test_symbol("NASDAQ:AAPL");
    chart.symbol.kind = core::AssetClass::Stock;
    chart.status = {ChartStatus::Kind::Live, ""};
    // Ten minutes without a new price in all the cases, well past the five that raise a notice, so
    // only the time of day and the weekday decide.
    chart.last_price_changed_at = t0 - seconds(600);
    // New York is five hours behind UTC in January, so 15:00 UTC is 10:00 there and the session
    // opens at 14:30. At 14:33 the last price is ten minutes old, but the session has run for just
    // three, and no notice comes. Three days on is the Saturday.
    constexpr std::int64_t kWednesday = 1'704'844'800'000;  // 2024-01-10 00:00 UTC
    constexpr std::int64_t kHour = 3'600'000;
    struct Case {
        const char* name;
        std::int64_t now_ms;
        bool notice;
    } cases[] = {
        {"the regular session, New York 10:00", kWednesday + 15 * kHour, true},
        {"after hours, New York 17:00", kWednesday + 22 * kHour, false},
        {"pre-market, New York 08:00", kWednesday + 13 * kHour, false},
        {"three minutes after the open", kWednesday + 14 * kHour + 33 * 60'000, false},
        {"a Saturday", kWednesday + 3 * 24 * kHour + 15 * kHour, false},
    };
    for (const Case& c : cases) {
        const auto notice = legend_data_notice(chart, c.now_ms, t0);
        EXPECT_EQ(notice.has_value(), c.notice) << c.name << ": " << notice.value_or("");
        if (c.notice && notice) {
            EXPECT_EQ(*notice, "No new prices for 10 min") << c.name;
        }
    }
}

TEST(LegendTexts, IndiaListingNotes) {
    // The test takes its dates from the calendar's last entry and not from fixed ones, so it goes
    // on working when sessions are added.
    const auto sessions = core::india_special_sessions();
    ASSERT_FALSE(sessions.empty());
    const core::SpecialSession& last = sessions.back();
    const auto day = core::special_session_of_date(core::Market::India, last.date);
    ASSERT_TRUE(day);
    const std::int64_t opening = *core::market_local_time(core::Market::India, last.date, day->open);
    // Ten days earlier, so that a chart starting here reaches back past the session and could have
    // shown it.
    const std::int64_t before = opening - 10 * 86'400'000;
    // The same fallback the note is expected to use for a session without a name.
    const std::string name = day->name.empty() ? std::string("A special session") : std::string(day->name);
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string missing = "Yahoo's prices skip " + name + " on " + std::to_string(last.date.day) + " " +
                                kMonths[last.date.month - 1] + " " + std::to_string(last.date.year) +
                                ": it isn't on this chart.";
    // The missing session is mentioned 29 days after it but not after 31. It is not mentioned when
    // the first bar is later than its opening or when a bar stands at the opening. The LL suffixes
    // matter: 29 * 86'400'000 is about 2.5 billion, more than a 32-bit int can hold.
    struct Case {
        const char* what;
        std::string id;
        core::TimeUnit unit;
        std::vector<Bar> bars;
        std::int64_t now;
        std::optional<std::string> note;
    } cases[] = {
        {"NSE daily with one bar",
         "NSE:ACME",
         core::TimeUnit::Day,
         {bar_at(before, 1, 1, 1, 1)},
         opening + 400LL * 86'400'000,
         std::nullopt},
        {"BSE weekly with two bars",
         "BSE:ACME",
         core::TimeUnit::Week,
         {bar_at(before, 1, 1, 1, 1), bar_at(before + 1, 1, 1, 1, 1)},
         opening,
         std::string("Yahoo has no daily history for this BSE listing. NSE:ACME has it.")},
        {"missing 29 days ago",
         "NSE:ACME",
         core::TimeUnit::Minute,
         {bar_at(before, 1, 1, 1, 1)},
         opening + 29LL * 86'400'000,
         missing},
        {"missing 31 days ago",
         "NSE:ACME",
         core::TimeUnit::Minute,
         {bar_at(before, 1, 1, 1, 1)},
         opening + 31LL * 86'400'000,
         std::nullopt},
        {"began before the first bar",
         "NSE:ACME",
         core::TimeUnit::Minute,
         {bar_at(opening + 1, 1, 1, 1, 1)},
         opening + 86'400'000,
         std::nullopt},
        {"present on the chart",
         "NSE:ACME",
         core::TimeUnit::Minute,
         {bar_at(before, 1, 1, 1, 1), bar_at(opening, 1, 1, 1, 1)},
         opening + 86'400'000,
         std::nullopt},
        {"not a stock exchange of India",
         "NASDAQ:ACME",
         core::TimeUnit::Minute,
         {bar_at(before, 1, 1, 1, 1)},
         opening + 86'400'000,
         std::nullopt},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with(c.bars, c.unit);
        chart.symbol = testing::test_symbol(c.id);
        EXPECT_EQ(india_listing_note(chart, c.now), c.note) << c.what;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Through the whole chart pane: the legend's buttons take their clicks from the plot.
struct LegendInPane : Legend {
    // Kept from frame to frame, as the pane needs it to follow a press through to its release.
    ChartUiState state;
    // Replaces frame() for tests of the whole pane: the pane lays itself out in 800 x 600, so the
    // fixture's panes and bar are not used here.
    std::vector<PaneAction> pane_frame(const std::function<void(ImGuiIO&)>& input) {
        std::vector<PaneAction> actions;
        run_frame(input, [&] {
            PaneContext context{palette};
            actions = chart_pane_view(ui, painter, Rect{{0, 0}, {800, 600}}, chart, state, context);
        });
        return actions;
    }
};

TEST_F(LegendInPane, EyeAndRemoveButtonsActWithoutPanningTheChart) {
    LegendStudy sma("sma", "SMA", 1);
    const std::uint64_t id = sma.add_to(chart, {{1, 2, 3}});
    const float row_y = 8.0f + 22.0f;
    const float eye_x = 10.0f + painter.text_size(FontSpec{FontFamily::Medium, 12.5f}, "SMA").x + 8.0f + 10.0f;
    pane_frame([&](ImGuiIO& io) { io.AddMousePosEvent(eye_x, row_y + 5); });
    pane_frame([&](ImGuiIO& io) { io.AddMousePosEvent(eye_x, row_y + 5); });
    // Read before the press, so that a drag started by the click would show as a difference.
    const double view = chart.right_bar;
    pane_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    pane_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    EXPECT_FALSE(chart.studies[0].visible);
    // Compared exactly: a press taken by the legend must not reach the plot at all.
    EXPECT_EQ(chart.right_bar, view);
    std::vector<PaneAction> actions;
    // Remove is the fourth button here, 3 * 22 from the eye, because this study offers its source.
    // The row keeps its buttons although the study has just been hidden.
    pane_frame([&](ImGuiIO& io) { io.AddMousePosEvent(eye_x + 3 * 22, row_y + 5); });
    pane_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    actions = pane_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::RemoveStudy);
    EXPECT_EQ(actions[0].arg, id);
}

}  // namespace
}  // namespace orv::app
