/*
 * Drives the calls that add, edit, delete and toggle custom indices on a fresh harness, and checks
 * both the state in memory and the text stored under "custom_indices". Passing no ticker adds an
 * index and passing one edits it. The ticker comes from the name, and another index can then hold
 * it as a member under "CUSTOM:" and that ticker, so the order of adding matters. The last test
 * draws the editor form itself and hands it search answers.
 */
#include "app/indices/custom_index_ops.hpp"
#include "app/window_actions.hpp"
#include "app/layout_ops.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include "app/indices/custom_indices_store.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/indices/index_editor.hpp"
#include "app/startup.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app::ops_tests {
namespace {

using engine::indices::Weighting;
using testing_util::AppHarness;

constexpr auto symbols = engine::indices::testing::member_symbols;

TEST(CustomIndexOps, MadeIndicesAreShownSavedAndSurviveARestart) {
    AppHarness h;
    auto made = upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Five",
                                    symbols({"A", "B", "C", "D", "E"}), Weighting::Equal);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(*made, "FIVE");
    EXPECT_EQ(h.app->custom_indices.shown_index, std::optional<std::string>("FIVE"));
    // Emptying the state stands for the restart: what the checks below find can then come from the
    // stored setting alone.
    h.app->custom_indices = {};
    load_custom_indices(store_write_for_tests(), indices_context(*h.app));
    ASSERT_EQ(h.app->custom_indices.defs.size(), 1u);
    EXPECT_EQ(h.app->custom_indices.defs[0].members.size(), 5u);
    EXPECT_EQ(h.app->custom_indices.defs[0].weighting, Weighting::Equal);
}

// Outer is added first because Inner names it as a member. Two refusals follow, a direct one
// (Outer in Outer) and one through another index (Inner holds Outer, so Outer can't hold Inner),
// each with its own message.
TEST(CustomIndexOps, AnIndexThatWouldContainItselfIsRefusedAndNothingChanges) {
    AppHarness h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Outer",
                                    symbols({"A", "B"}), Weighting::Equal));
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Inner",
                                    symbols({"CUSTOM:OUTER", "C"}), Weighting::Equal));
    // Taken after both indices are stored, so the comparison at the end shows that neither refused
    // edit wrote anything.
    const std::string saved = read_setting(h.app->workspace, "custom_indices").value_or("");
    auto self = upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::string("OUTER"), "Outer",
                                    symbols({"A", "CUSTOM:OUTER"}), Weighting::Equal);
    ASSERT_FALSE(self);
    EXPECT_EQ(self.error().message, "An index can't contain itself.");
    auto loop = upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::string("OUTER"), "Outer",
                                    symbols({"A", "CUSTOM:INNER"}), Weighting::Equal);
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().message,
              "CUSTOM:INNER already contains this index, so this index can't contain CUSTOM:INNER.");
    EXPECT_EQ(read_setting(h.app->workspace, "custom_indices").value_or(""), saved);
    // The definition in memory is unchanged too: both refused edits had a "CUSTOM:" member in this
    // second place.
    EXPECT_EQ(h.app->custom_indices.defs[0].members[1].id, "B");
}

TEST(CustomIndexOps, DeletingTheShownIndexShowsTheFirstLeft) {
    AppHarness h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "One",
                                    symbols({"A", "B"}), Weighting::Equal));
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Two",
                                    symbols({"A", "B"}), Weighting::Equal));
    // "TWO" was made last and is therefore the one shown, so deleting it has to move the view to
    // "ONE".
    delete_custom_index(store_write_for_tests(), indices_context(*h.app), "TWO");
    EXPECT_EQ(h.app->custom_indices.shown_index, std::optional<std::string>("ONE"));
    delete_custom_index(store_write_for_tests(), indices_context(*h.app), "ONE");
    EXPECT_EQ(h.app->custom_indices.shown_index, std::nullopt);
    // Deleting the last index stores an empty list; the setting itself stays.
    EXPECT_EQ(read_setting(h.app->workspace, "custom_indices"), std::optional<std::string>("[]"));
}

TEST(CustomIndexOps, ToggledMembersAreSaved) {
    AppHarness h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"A", "B"}), Weighting::Equal));
    EXPECT_TRUE(toggle_custom_index_member(store_write_for_tests(), indices_context(*h.app), "PAIR", "A"));
    // With A off, B is the last member still on. The call for it returns false, and the stored
    // list holds A alone.
    EXPECT_FALSE(toggle_custom_index_member(store_write_for_tests(), indices_context(*h.app), "PAIR", "B"));
    EXPECT_NE(read_setting(h.app->workspace, "custom_indices").value_or("").find("\"off\":[\"A\"]"), std::string::npos);
}

// The editor keeps its layout while a search answers: what lies below the
// results (Create, the weighting) stays where the pointer is heading.
TEST(IndexEditor, SearchResultsArrivingMoveNothingBelowThem) {
    AppHarness h;
    App& app = *h.app;
    IndexForm form = index_editor_form(nullptr);
    form.query = "AA";
    float end_y = 0.0f;
    // Draws the form once and notes where the cursor stands after it; that height tells whether
    // anything below the results moved.
    auto frame = [&] {
        h.frames.frame([&] {
            DialogEnv env{h.frames.ui(), h.frames.fonts(), app.theme.theme};
            (void)index_editor_body(store_write_for_tests(), form, app, env);
            end_y = ImGui::GetCursorScreenPos().y;
        });
    };
    frame();
    frame();
    // The serial is also the request id the answers below must carry, so a search has to be
    // running before they are made.
    ASSERT_NE(form.search_serial, 0u) << "the query started a search";
    const float waiting = end_y;
    struct Case {
        std::size_t found;
    };
    // The empty answer comes last, so it also shows that an answer replaces the earlier results:
    // 12 go down to 0.
    for (const Case c : {Case{1}, Case{3}, Case{12}, Case{0}}) {
        data::ev::SearchResults answer;
        answer.request_id = form.search_serial;
        for (std::size_t i = 0; i < c.found; ++i)
            answer.symbols.push_back(core::Symbol{.id = "NASDAQ:AA" + std::to_string(i), .description = "Found"});
        app.hub_state.search_results = answer;
        frame();
        // The second frame lets the layout settle before it is measured, as with the two frames
        // drawn while waiting.
        frame();
        EXPECT_EQ(form.results.size(), c.found);
        EXPECT_EQ(end_y, waiting) << c.found << " results";
    }
}

}  // namespace
}  // namespace orv::app::ops_tests
