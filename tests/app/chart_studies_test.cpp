/*
 * Checks how studies enter a chart, are saved and replaced, and how their settings are kept as
 * defaults. They come in as new instances, from saved records or through a template; a record that
 * cannot become a study at once is held as a placeholder, so that saving gives it back unchanged.
 * The counter next_id numbers both studies and panes, so several tests follow the two together.
 * The dialog test takes a state out of the chart, edits its working fields, then rebuilds and
 * reverts.
 */
#include "app/chart/mod/studies.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "app/favorites.hpp"
#include "core/workspace.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/app/chart_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using test::study_of;
using test::symbol_of;

// The counter of a new chart starts at 1: in the template test below, the first rsi gets pane 1
// and id 2.
Chart empty_chart() { return new_chart(0, symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Day); }

SavedStudy saved(std::string id, std::uint64_t pane) {
    SavedStudy s;
    s.id = std::move(id);
    s.pane = pane;
    return s;
}

TEST(ChartStudies, SavedStudiesFindTheirPlace) {
    // There are three outcomes. An id in the catalogue becomes a real study; a script prefix with
    // the matching file ending becomes a placeholder with one script pending; the rest become
    // placeholders with nothing pending. The prefix is matched by case, so PY:x.py falls in the
    // last group. The saved pane number is kept in all of them.
    struct Case {
        const char* id;
        std::uint64_t pane;
        bool placeholder;  // held in its place until its script runs, or for good
        std::size_t pending;
    } cases[] = {
        {"rsi", 7, false, 0},
        {"py:my_script.py", 0, true, 1},
        {"pine:x.pine", 3, true, 1},
        {"luau:a.luau", 0, true, 1},
        {"js:a.js", 0, true, 1},
        {"ts:a.ts", 0, true, 1},
        {"python:x.py", 0, true, 0},  // no script prefix, no catalogue entry: kept as saved
        {"PY:x.py", 0, true, 0},
        {"no-such-study", 4, true, 0},
        // A prefix the path's ending does not give names no script
        // (core::parse_script_study_id), here as in the alerts and the editor.
        {"luau:a", 0, true, 0},
        {"pine:x.luau", 0, true, 0},
    };
    for (const auto& k : cases) {
        Chart c = empty_chart();
        SavedStudy s = saved(k.id, k.pane);
        // The input and the key give the record something to lose. Without them the comparison
        // below would pass even if a placeholder kept only its id and pane.
        s.inputs.values["length"] = std::int64_t{7};
        s.key = "k";
        add_saved_study(c, s);
        ASSERT_EQ(c.studies.size(), 1u) << k.id;
        EXPECT_EQ(c.studies[0].placeholder.has_value(), k.placeholder) << k.id;
        EXPECT_EQ(c.studies[0].pane, k.pane) << k.id;
        EXPECT_EQ(c.pending_scripts.size(), k.pending) << k.id;
        // Nothing saved is lost: a placeholder is saved as it was read.
        if (k.placeholder) {
            EXPECT_EQ(saved_studies_of(c.studies), std::vector<SavedStudy>{s}) << k.id;
        }
    }
}

TEST(ChartStudies, SavedOscillatorKeepsItsPaneAndMovesTheCounter) {
    Chart c = empty_chart();
    // The counter stands at 2 while the saved pane is 7. It has to move past 7 before the study
    // takes its id, which gives 8 and leaves 9; otherwise a later pane or study could be given 7
    // again.
    c.next_id = 2;
    add_saved_study(c, saved("rsi", 7));
    ASSERT_EQ(c.studies.size(), 1u);
    EXPECT_EQ(c.studies[0].id, 8u);
    EXPECT_EQ(c.studies[0].pane, 7u);
    EXPECT_EQ(c.next_id, 9u);
}

TEST(ChartStudies, AddedStudiesGetTheirCatalogueLook) {
    Chart c = empty_chart();
    const auto* rsi = series::find_builtin("rsi");
    // The look passed in is empty, and add_study fills it from the catalogue with one entry for
    // each plot.
    const auto id = add_study(c, study_of("rsi"), StudyLook{}, std::nullopt, true);
    EXPECT_EQ(find_study(c, id)->look, default_study_look(*rsi));
    EXPECT_EQ(find_study(c, id)->look.plots.size(), rsi->plots.size());
}

TEST(ChartStudies, SavedDefaultsComeBackAsSaved) {
    orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    const auto* sma = series::find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    series::Inputs inputs = series::default_inputs(sma->inputs);
    inputs.values["length"] = std::int64_t(50);
    StudyLook look = default_study_look(*sma);
    // A precision of 4 and a length of 50 set the saved default apart, so a silent fall back to
    // the catalogue could not pass for it.
    look.precision = 4;
    ASSERT_TRUE(save_study_defaults(store_write_for_tests(), *ws, "sma", inputs, look));
    // The workspace is not loaded again: the save has to update the indicator_defaults it holds in
    // memory as well.
    const auto [got_inputs, got_look] = load_study_defaults(ws->indicator_defaults, *sma);
    EXPECT_EQ(got_inputs, inputs);
    EXPECT_EQ(got_look, look);
}

TEST(ChartStudies, DefaultsFallBackToTheCatalogueWhenUnreadable) {
    const auto* sma = series::find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    StudyDefault mine;
    mine.inputs.values["length"] = std::int64_t(50);
    mine.look = default_study_look(*sma);
    mine.look.precision = 4;
    const std::string good = study_default_to_json(mine);
    // White space around the object is accepted, but text after it is not. An object without a
    // look is refused as a whole, so a default is used completely or not at all.
    struct Case {
        std::string text;
        bool used;
    } cases[] = {
        {good, true}, {"  " + good + "\n", true}, {good + " x", false}, {R"({"inputs":{}})", false}, {"", false},
    };
    for (const auto& k : cases) {
        StudyDefaultsMap defaults{{"sma", k.text}};
        auto [inputs, look] = load_study_defaults(defaults, *sma);
        // The catalogue's look for sma has no precision, so finding one shows that the saved text
        // was used.
        EXPECT_EQ(look.precision.has_value(), k.used) << k.text;
        const auto length = inputs.values.at("length");
        EXPECT_EQ(std::get<std::int64_t>(length),
                  k.used ? 50 : std::get<std::int64_t>(series::default_inputs(sma->inputs).values.at("length")))
            << k.text;
    }
    Chart c = empty_chart();
    // The study is added straight from the stored text, so its precision of 4 shows that adding
    // reads the same defaults.
    add_study_with_defaults(c, *sma, {{"sma", good}});
    EXPECT_EQ(c.studies[0].look.precision, 4);
}

TEST(ChartStudies, TemplatesReplaceStudiesAndPanes) {
    Chart c = empty_chart();
    add_study(c, study_of("rsi"), {}, std::nullopt, true);  // pane 1, id 2
    // A compare in a pane of its own keeps it.
    c.compares.resize(1);
    c.compares[0].mode = CompareMode::Pane;
    c.compares[0].pane = c.next_id++;  // 3
    c.panes.push_back(Pane{3, 1.0f, {}});

    StudyTemplate t;
    // Pane 3 clashes with the compare's pane on purpose. The two share it, and the template's
    // second rsi moves in beside the compare, while the chart's former rsi goes together with its
    // pane 1.
    t.panes = {Pane{0, 2.0f, {}}, Pane{3, 5.0f, {}}, Pane{9, 1.5f, {}}, Pane{12, 1.0f, {}}};
    t.studies = {saved("sma", 0), saved("rsi", 9), saved("rsi", 3), saved("py:x.py", 0)};
    const auto before = c.revision;
    ASSERT_TRUE(apply_study_template(c, study_template_to_json(t)));
    EXPECT_EQ(c.panes[0].weight, 2.0f);
    std::vector<std::uint64_t> ids;
    for (const auto& p : c.panes) ids.push_back(p.id);
    // Pane 12 has no study and goes; the compare's pane 3 stays once.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 3, 9}));
    EXPECT_EQ(c.panes[2].weight, 1.5f);
    ASSERT_EQ(c.studies.size(), 4u);
    EXPECT_EQ(c.studies[2].pane, 3u);
    EXPECT_TRUE(c.studies[3].placeholder);
    EXPECT_EQ(c.pending_scripts.size(), 1u);
    // The counter ends above 12, the highest pane number in the template, so a pane made later
    // cannot take a number the template used.
    EXPECT_GT(c.next_id, 12u);
    EXPECT_EQ(c.revision, before + 5);  // four studies (the script's held in its place) and the template

    const auto rev = c.revision;
    // Text that cannot be read has to be refused before the old studies are removed, or a bad
    // template would leave the chart empty.
    EXPECT_FALSE(apply_study_template(c, "{not json"));
    EXPECT_EQ(c.revision, rev);
    EXPECT_EQ(c.studies.size(), 4u);
}

TEST(ChartStudies, SavedFormRoundTrips) {
    Chart c = empty_chart();
    add_study(c, study_of("rsi"), {}, std::nullopt, false);
    add_study(c, study_of("sma"), {}, std::nullopt, true);
    const auto saved_list = saved_studies_of(c.studies);
    ASSERT_EQ(saved_list.size(), 2u);
    EXPECT_EQ(saved_list[0].id, "rsi");
    // The rsi does not share the price pane: it gets a new one, with the first number from the
    // counter.
    EXPECT_EQ(saved_list[0].pane, 1u);
    EXPECT_FALSE(saved_list[0].visible);
    Chart d = empty_chart();
    for (const auto& s : saved_list) add_saved_study(d, s);
    // Saving the second chart gives the first one's list again, so loading takes back all that
    // saving wrote, the hidden state and the pane included.
    EXPECT_EQ(saved_studies_of(d.studies), saved_list);
}

TEST(ChartStudies, ScriptResultsReplaceTheInstanceOnly) {
    Chart c = empty_chart();
    // Added hidden, so that the check after the update can show that the setting belongs to the
    // study and not to the instance being replaced.
    const auto id = add_study(c, study_of("sma"), {}, std::nullopt, false);
    const auto rev = c.revision;
    update_script_study(c, id, study_of("ema"));
    EXPECT_EQ(find_study(c, id)->instance.entry->id, "ema");
    EXPECT_FALSE(find_study(c, id)->visible);
    // Unlike adding a study, a new script result does not move the revision, so a caller cannot
    // learn of it from there.
    EXPECT_EQ(c.revision, rev);
    update_script_study(c, 999, study_of("ema"));  // gone: dropped
    EXPECT_EQ(c.studies.size(), 1u);
}

TEST(ChartStudies, SettingsDialogRebuildsTheStudy) {
    Chart c = empty_chart();
    // Forty daily bars, 86,400,000 milliseconds apart, close at 10, 11 and so on up to 49. The
    // five last closes average 47, which is the value expected at index 39 after the length
    // becomes 5.
    for (int i = 0; i < 40; ++i) c.bars.push_back(series::Bar{i * 86'400'000LL, 10, 11, 9, 10.0 + i, 1});
    // The bars were put in without set_chart_bars, so the flags must be given here, one for each
    // bar.
    c.day_flags.assign(c.bars.size(), 1);
    const auto id = add_study(c, study_of("sma"), {}, std::nullopt, true);
    EXPECT_FALSE(study_settings_dialog_state(c.studies, 42));
    auto state = study_settings_dialog_state(c.studies, id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->tab, 0);
    EXPECT_EQ(state->working_inputs, state->initial_inputs);
    // Only the working copies are edited. The initial ones stay as they were when the dialog
    // opened, and the revert depends on them.
    state->working_inputs.values["length"] = std::int64_t(5);
    state->working_look.precision = 1;
    const auto rev = c.revision;
    EXPECT_TRUE(rebuild_chart_studies(c, *state));
    EXPECT_EQ(c.revision, rev + 1);
    EXPECT_EQ(c.studies[0].look.precision, 1);
    EXPECT_DOUBLE_EQ(c.studies[0].instance.outputs.values[0][39], (45.0 + 46 + 47 + 48 + 49) / 5);

    // Reverting puts the opening inputs and look back.
    revert_study_settings(c, *state);
    EXPECT_EQ(c.studies[0].instance.inputs, state->initial_inputs);
    EXPECT_EQ(c.studies[0].look, state->initial_look);
    // The revert is a change of its own: the revision goes on to rev + 2 and does not return to
    // its earlier value.
    EXPECT_EQ(c.revision, rev + 2);

    // A study that has gone leaves the chart and its revision alone.
    remove_study(c, id);
    const auto rev2 = c.revision;
    // The state can outlive its study, for instance when the study is removed while the dialog is
    // open. The return value tells the caller that nothing was rebuilt.
    EXPECT_FALSE(rebuild_chart_studies(c, *state));
    EXPECT_EQ(c.revision, rev2);

    // Both styles start as the chart's own, so a dialog closed without an edit has nothing to put
    // back.
    const ChartSettingsState chart_state = chart_settings_dialog_state(c);
    EXPECT_EQ(chart_state.working_style, c.style);
    EXPECT_EQ(chart_state.initial_style, c.style);
    EXPECT_EQ(chart_state.page, 0);
}

}  // namespace
}  // namespace orv::app
