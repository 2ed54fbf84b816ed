/*
 * Checks the top bar and its menus by painting them into a recording painter, finding a control by
 * its painted text and clicking at that spot. In a TopBar frame, top_bar fills in a set of actions
 * and apply_top_bar_actions then carries them out on the app, so the tests read the result from
 * the app's state. MenuBodies draws the rows of one menu without the bar, through small functions
 * that carry out the choice, and reports whether the menu asked to close. Favourites and templates
 * have to be stored before the draw that is meant to show them.
 */
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/shell/top_bar.hpp"
#include "app/panels.hpp"
#include "app/ui/icons.hpp"
#include "app/favorites.hpp"
#include "app/active_symbol.hpp"
#include "app/chart_slots.hpp"
#include "app/dialog_openers.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;
using testing_util::texts;

// Builds the text as a control paints it: the glyph, two spaces, then the label, or the glyph
// alone when there is no label. The tests compare whole strings, so a change of this spacing in
// the bar has to be made here too.
std::string with_icon(char32_t glyph, std::string_view label) {
    return label.empty() ? icon::text(glyph) : icon::text(glyph) + "  " + std::string(label);
}

// Draws the bar 1300 points wide and 44 high. Each draw reads compact afresh, so a test sets it
// before drawing.
struct TopBar : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    bool compact = false;

    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            // New for each frame, so a choice is carried out once and not again in the next frame.
            TopBarActions actions;
            top_bar(top_bar_context(*h.app), actions, env, compact, {{0, 0}, {1300, 44}});
            apply_top_bar_actions(*h.app, actions);
        });
    }
    // A click on the control that shows `text`.
    void click(std::string_view text) {
        // Drawn first so that the position comes from the present layout, which an earlier click
        // or a stored favourite may have changed.
        draw();
        auto r = text_rect(painter, text);
        // A failed ASSERT returns from this helper only, and the calling test goes on; the label
        // in the message tells which click it was.
        ASSERT_TRUE(r) << text;
        testing_util::click_at(h.frames, r->center(), [&] { draw(); });
    }
    // Takes the first text shape that matches exactly. A label that was not painted gives a
    // default Rgba, so a check that two colours differ means something only where the label is
    // known to be there, as the ordered list proves for "15m".
    Rgba colour_of(std::string_view text) {
        for (const auto& s : painter.shapes())
            if (s.kind == RecordingPainter::Kind::Text && s.text == text) return s.colour;
        return {};
    }
};

TEST_F(TopBar, ShowsItsControlsInOrder) {
    draw();
    // In the order of painting, and compared as a whole, so a new control with a text has to be
    // added at its place. No favourites are stored here, so the intervals are the six defaults.
    const std::vector<std::string> expected{with_icon(icon::kMagnifier, "BTCUSDT"),
                                            with_icon(icon::kPlusCircle, ""),
                                            "1m",
                                            "5m",
                                            "15m",
                                            "1h",
                                            "4h",
                                            "1D",
                                            with_icon(icon::kCaretDown, ""),
                                            with_icon(icon::kFunction, "Indicators"),
                                            with_icon(icon::kSquaresFour, ""),
                                            with_icon(icon::kWarningCircle, "Alert"),
                                            with_icon(icon::kRewind, "Replay"),
                                            with_icon(icon::kUndo, ""),
                                            with_icon(icon::kRedo, "")};
    EXPECT_EQ(texts(painter), expected);
    const ThemePalette& p = h.app->theme.theme;
    EXPECT_EQ(colour_of("1h"), p[kAccent]);  // the active interval
    EXPECT_NE(colour_of("15m"), p[kAccent]);
}

TEST_F(TopBar, FavouriteIntervalsSortShortestFirstWithMonthsLast) {
    // Stored out of order on purpose. "bad" is no interval and gets no button, so five entries
    // leave four favourites. Case matters: "1M" is a month, "1m" a minute.
    const std::vector<std::string> stored{"1M", "4h", "bad", "1W", "30s"};
    ASSERT_TRUE(core::replace_favorites(store_write_for_tests(), h.app->workspace, "interval", stored));
    draw();
    auto t = texts(painter);
    // Skips the symbol and the compare button at 0 and 1; places 2 to 6 hold the four favourites
    // and the chart's own interval.
    const std::vector<std::string> intervals(t.begin() + 2, t.begin() + 7);
    // The chart's 1h is not a favourite: it follows them, highlighted.
    EXPECT_EQ(intervals, (std::vector<std::string>{"30s", "4h", "1W", "1M", "1h"}));
    EXPECT_EQ(colour_of("1h"), h.app->theme.theme[kAccent]);
}

TEST_F(TopBar, CompactDropsTheLabelsOfAlertAndReplayOnly) {
    compact = true;
    draw();
    auto t = texts(painter);
    // Whole strings are compared, so finding the bare glyph shows that the label is gone: the
    // glyph followed by "  Alert" would not match.
    EXPECT_NE(std::find(t.begin(), t.end(), with_icon(icon::kWarningCircle, "")), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), with_icon(icon::kRewind, "")), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), with_icon(icon::kFunction, "Indicators")), t.end());
}

TEST_F(TopBar, ClickingAnIntervalSetsItOnTheChart) {
    click("15m");
    EXPECT_EQ(h.app->active_slot.chart.tf, (core::Timeframe{15, core::TimeUnit::Minute}));
}

TEST_F(TopBar, TheMarketMapLeavesOnlyTheSymbolSearchWorking) {
    // The interval button is still painted and found, but the click leaves the chart at its
    // starting 1 hour, where the same click in the test above gives 15 minutes.
    h.app->arrangement.overview = true;
    click("15m");
    EXPECT_EQ(h.app->active_slot.chart.tf, (core::Timeframe{1, core::TimeUnit::Hour}));
    click(with_icon(icon::kMagnifier, "BTCUSDT"));
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::SymbolSearch);
    // The symbol search also serves the compare button; only the target tells what a picked symbol
    // will do.
    EXPECT_EQ(dialog_state<SymbolDialog>(*h.app->modal)->target, SymbolTarget::OpenOnChart);
}

TEST_F(TopBar, CompareOpensTheSearchForAComparison) {
    click(with_icon(icon::kPlusCircle, ""));
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<SymbolDialog>(*h.app->modal)->target, SymbolTarget::CompareSameScale);
}

TEST_F(TopBar, IndicatorsOpensThePicker) {
    click(with_icon(icon::kFunction, "Indicators"));
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::Indicators);
    EXPECT_EQ(dialog_state<IndicatorPicker>(*h.app->modal)->category, PickerCategory::BuiltIns);
}

TEST_F(TopBar, ReplayPicksAStartThenCancels) {
    click(with_icon(icon::kRewind, "Replay"));
    ASSERT_TRUE(h.app->active_slot.chart.replay);
    EXPECT_TRUE(h.app->active_slot.chart.replay->picking_start);
    // The label has not changed while a start is being picked, so the same text finds the button.
    // This second click drops the whole replay, not just the picking.
    click(with_icon(icon::kRewind, "Replay"));
    EXPECT_FALSE(h.app->active_slot.chart.replay);
}

TEST_F(TopBar, PinnedTemplatesShowTheirShortenedNames) {
    auto& ws = h.app->workspace;
    // The two names stand on either side of the limit: 16 characters are shown in full, while 17
    // are cut to the first 15 and an ellipsis, which makes 16 again.
    ASSERT_TRUE(core::save_template(store_write_for_tests(), ws, "indicators", "Seventeen chars!!", "{}"));
    ASSERT_TRUE(core::save_template(store_write_for_tests(), ws, "indicators", "Sixteen chars!!!", "{}"));
    // "gone" is pinned but no template has that name, so the bar must pass over it and still show
    // the one after it.
    const std::vector<std::string> pinned{"Seventeen chars!!", "gone", "Sixteen chars!!!"};
    ASSERT_TRUE(core::replace_favorites(store_write_for_tests(), ws, "indicator_template", pinned));
    draw();
    auto t = texts(painter);
    EXPECT_NE(std::find(t.begin(), t.end(), "Seventeen chars\u2026"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "Sixteen chars!!!"), t.end());
    EXPECT_EQ(std::find(t.begin(), t.end(), "gone"), t.end());
}

TEST_F(TopBar, AMenuRequestOpensItsMenuOnceAndOthersStay) {
    // Names are matched by case, so "Type" is not the chart type menu's request. The bar leaves a
    // request it does not know in place for others to take.
    h.app->shell.menu_request = "Type";
    draw();
    EXPECT_EQ(h.app->shell.menu_request, std::optional<std::string>("Type"));
    EXPECT_FALSE(menu_open(h.frames.ui(), chart_type_menu_id()));
    h.app->shell.menu_request = "type";
    draw();
    // Taking the request clears it; if it stayed, every later frame would ask for the menu again.
    EXPECT_FALSE(h.app->shell.menu_request);
    EXPECT_TRUE(menu_open(h.frames.ui(), chart_type_menu_id()));
}

// The menu bodies with their choices carried out as the top bar does.
void top_bar_intervals_body(App& app, MenuBody& m) {
    // An interval comes back only in the frame in which a row is chosen. Starring a row writes to
    // the store inside the menu and returns nothing, so the chart keeps its interval.
    if (const auto tf = interval_menu(store_write_for_tests(), {app.workspace, app.notes}, app.active_slot.chart, m))
        set_interval_in_layout(app, tf->count, tf->unit);
}
// This menu changes the chart itself, so there is no choice to carry out afterwards.
void top_bar_chart_types_body(App& app, MenuBody& m) { chart_type_menu(app.active_slot.chart, m); }
void top_bar_templates_body(App& app, MenuBody& m) {
    const TemplatesMenuChoice choice = indicator_templates_menu(store_write_for_tests(), {app.workspace, app.notes}, m);
    // The true asks for an indicator template; it shows up as the indicator flag of the dialog's
    // state.
    if (choice.save_indicator_template) open_save_template(app, true);
    if (!choice.apply.empty()) apply_study_template(app, choice.apply);
}

// A menu body drawn on its own, clicked where a row shows its text.
struct MenuBodies : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;

    // Runs one frame of a body in a column that starts at x 10 and returns whether the menu asked
    // to close. Use the same width for the draw that finds a row and for the click on it, or the
    // marks at the right edge will have moved.
    template <class Body>
    bool draw(Body&& body, float width) {
        painter.clear();
        return h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{10, 10}, {10 + width, 10}}, 10};
            body(*h.app, m);
            return m.close;
        });
    }
    // Takes three frames: the pointer over the spot, the button down, the button up. Only the last
    // one's result is returned, so a menu counts as closed by the click when it closes on the
    // release.
    template <class Body>
    bool click(Body&& body, float width, Vec2 at) {
        h.frames.pointer_at(at);
        draw(body, width);
        h.frames.button(0, true);
        draw(body, width);
        h.frames.button(0, false);
        return draw(body, width);
    }
};

TEST_F(MenuBodies, IntervalRowsAreGroupedAndAChoiceClosesTheMenu) {
    draw(top_bar_intervals_body, 196);
    auto t = texts(painter);
    // Three headings and 13 intervals make the 16 texts compared; what is painted after them is
    // not looked at.
    const std::vector<std::string> rows(t.begin(), t.begin() + 16);
    EXPECT_EQ(rows, (std::vector<std::string>{"MINUTES", "1 minute", "3 minutes", "5 minutes", "15 minutes",
                                              "30 minutes", "45 minutes", "HOURS", "1 hour", "2 hours", "3 hours",
                                              "4 hours", "DAYS", "1 day", "1 week", "1 month"}));
    auto row = text_rect(painter, "4 hours");
    ASSERT_TRUE(row);
    EXPECT_TRUE(click(top_bar_intervals_body, 196, row->center()));
    EXPECT_EQ(h.app->active_slot.chart.tf, (core::Timeframe{4, core::TimeUnit::Hour}));
}

TEST_F(MenuBodies, StarringAnIntervalStoresTheDefaultsAndIt) {
    draw(top_bar_intervals_body, 196);
    auto row = text_rect(painter, "3 minutes");
    ASSERT_TRUE(row);
    // The star sits 16 points left of the row's right edge.
    EXPECT_FALSE(click(top_bar_intervals_body, 196, {10 + 196 - 16, row->center().y}));
    // With nothing stored, the six defaults stand in for the favourites. A stored list replaces
    // them, so the first star has to write them out too, or they would vanish from the bar. The
    // new one goes at the end; the bar sorts when it draws.
    EXPECT_EQ(core::favorites_of(h.app->workspace, "interval"),
              (std::vector<std::string>{"1m", "5m", "15m", "1h", "4h", "1D", "3m"}));
    EXPECT_EQ(h.app->active_slot.chart.tf,
              (core::Timeframe{1, core::TimeUnit::Hour}));  // the menu stays, nothing chosen
}

TEST_F(MenuBodies, AChartTypeIsAppliedOnceAndTheCurrentOneChangesNothing) {
    draw(top_bar_chart_types_body, 210);
    auto t = texts(painter);
    std::erase(t, " ");  // the empty icon slot of each row
    EXPECT_EQ(t, (std::vector<std::string>{"Bars", "Candles", "Hollow candles", "Columns", "Line", "Line with markers",
                                           "Step line", "Area", "Baseline", "High-low", "Heikin Ashi", "Renko",
                                           "Line break", "Kagi", "Point & figure"}));
    auto line = text_rect(painter, "Line");
    ASSERT_TRUE(line);
    const auto revision = h.app->active_slot.chart.revision;
    EXPECT_TRUE(click(top_bar_chart_types_body, 210, line->center()));
    EXPECT_EQ(h.app->active_slot.chart.style.kind, ChartType::Line);
    // The click draws three frames, yet the revision rises by one, so the type is set in a single
    // frame.
    EXPECT_EQ(h.app->active_slot.chart.revision, revision + 1);
    draw(top_bar_chart_types_body, 210);
    // Choosing the type the chart already has still closes the menu, but must not count as a
    // change.
    EXPECT_TRUE(click(top_bar_chart_types_body, 210, text_rect(painter, "Line")->center()));
    EXPECT_EQ(h.app->active_slot.chart.revision, revision + 1);
}

TEST_F(MenuBodies, TemplatesMenuWithoutTemplatesOffersOnlyToSave) {
    draw(top_bar_templates_body, 250);
    EXPECT_EQ(texts(painter), (std::vector<std::string>{icon::text(icon::kFloppyDisk), "Save indicator template"}));
    EXPECT_TRUE(painter.of_kind(RecordingPainter::Kind::Line).empty());  // no separator
    // With another dialog already open, the kind checked below can only come from the click.
    h.app->modal = ModalDialog{.kind = DialogKind::AlertEditor};
    EXPECT_TRUE(click(top_bar_templates_body, 250, text_rect(painter, "Save indicator template")->center()));
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::SaveTemplate);  // it replaced the open dialog
    EXPECT_TRUE(dialog_state<SaveTemplateState>(*h.app->modal)->indicator);
}

TEST_F(MenuBodies, DeletingAStarredTemplateAlsoUnpinsIt) {
    // A reference, so that the checks at the end see what the menu changed in the app's own
    // workspace.
    auto& ws = h.app->workspace;
    ASSERT_TRUE(core::save_template(store_write_for_tests(), ws, "indicators", "Trend", "{}"));
    // Nothing is pinned yet, so the toggle adds the name. The pin and the template are kept apart,
    // under "indicator_template" and "indicators", so the deletion has to clear both or a pin
    // without a template would remain.
    ASSERT_TRUE(toggle_favorite(store_write_for_tests(), ws, "indicator_template", "Trend"));
    draw(top_bar_templates_body, 250);
    auto row = text_rect(painter, "Trend");
    ASSERT_TRUE(row);
    // The delete mark sits 16 points left of the row's right edge.
    EXPECT_FALSE(click(top_bar_templates_body, 250, {10 + 250 - 16, row->center().y}));
    EXPECT_TRUE(core::favorites_of(ws, "indicator_template").empty());
    EXPECT_TRUE(ws.templates["indicators"].empty());
}

}  // namespace
}  // namespace orv::app
