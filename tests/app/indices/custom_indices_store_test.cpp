#include "app/indices/custom_indices_store.hpp"
#include "app/layout_ops.hpp"

#include "data/expr.hpp"
#include "app/startup.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/notes/notes_state.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using engine::indices::IndexDef;
using engine::indices::Segment;
using testing_util::AppHarness;

// An index of two members with 2 and 0.5 units. The chain of 1 matters for tests that save and
// load it: the loader drops segments stored without one.
IndexDef one_segment_def(std::string ticker) {
    IndexDef d;
    d.ticker = std::move(ticker);
    d.name = "Autos";
    d.chain = 1;
    d.segments = {Segment{engine::indices::from_the_start, {"NSE:A", "NSE:B"}, {2.0, 0.5}, 1, {10, 40}, 2}};
    return d;
}

bool has_note(const App& app, std::string_view title) {
    for (const auto& n : app.notes.list)
        if (n.title == title) return true;
    return false;
}

// Whole units lose their decimal point (2.0 gives "2"), and very small or large ones are written
// out in full where an exponent would be shorter: 1e-7 gives "0.0000001".
TEST(CustomIndexFormulas, UnitsInShortestPlainDecimals) {
    struct Case {
        std::vector<double> units;
        const char* text;
    };
    const Case cases[] = {
        {{2.0, 0.5}, "2*NSE:A + 0.5*NSE:B"},
        {{1e-7, 1e16}, "0.0000001*NSE:A + 10000000000000000*NSE:B"},
        {{0.1}, "0.1*NSE:A"},  // one unit: the second member has none
    };
    for (const Case& c : cases) {
        Segment s{0, {"NSE:A", "NSE:B"}, c.units, 0, {}, 0};
        EXPECT_EQ(index_formula_text(s), c.text);
    }
}

// These ids hold operators, brackets, spaces, quotes or lower case, which could split or change
// them in a formula. Parsing the text must give back the same ids in the same order.
TEST(CustomIndexFormulas, MemberIdsReadBackAsOneSymbolEach) {
    const std::vector<std::string> ids{"NSE:M&M", "A/B", "X+Y", "2*Z", "(P)", "ONE TWO", "lower", "Q\"T", "NSE:A"};
    Segment s{0, ids, std::vector<double>(ids.size(), 1.0), 0, {}, 0};
    const auto parsed = data::parse_expression(index_formula_text(s));
    ASSERT_TRUE(parsed) << index_formula_text(s);
    EXPECT_EQ(parsed->symbols, ids) << index_formula_text(s);
    EXPECT_NE(index_formula_text(s).find("1*NSE:A"), std::string::npos);  // plain ids stay plain
}

// EMPTY has no segments and so gets no entry. The two AUTO definitions share one key, and the
// later one's units, 3 and 1, replace 2 and 0.5; a unit of 1 is still written out.
TEST(CustomIndexFormulas, TableHoldsIndicesWithSegmentsAndTheLaterOfATicker) {
    IndexDef empty;
    empty.ticker = "EMPTY";
    IndexDef first = one_segment_def("AUTO");
    IndexDef later = one_segment_def("AUTO");
    later.segments[0].units = {3.0, 1.0};
    const std::vector<IndexDef> defs{empty, first, later};
    const auto table = index_formula_table(defs);
    ASSERT_EQ(table.size(), 1u);
    const auto& segs = table.at("CUSTOM:AUTO");
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].start, engine::indices::from_the_start);
    EXPECT_EQ(segs[0].formula, "3*NSE:A + 1*NSE:B");
}

TEST(CustomIndicesStore, SavedIndicesComeBackAtStartAndArePriced) {
    AppHarness h;
    h.app->custom_indices.defs = {one_segment_def("AUTO")};
    save_custom_indices(store_write_for_tests(), indices_context(*h.app));
    EXPECT_EQ(h.app->custom_indices.data_revision, 1u);
    // Dropping the state makes the load rebuild the definitions, and also choose the shown index,
    // which this test never set.
    h.app->custom_indices = {};
    load_custom_indices(store_write_for_tests(), indices_context(*h.app));
    ASSERT_EQ(h.app->custom_indices.defs.size(), 1u);
    EXPECT_EQ(h.app->custom_indices.defs[0].segments.size(), 1u);
    EXPECT_EQ(h.app->custom_indices.shown_index, std::optional<std::string>("AUTO"));
    const auto formulas = data::lookup_index_formulas("CUSTOM:AUTO");
    ASSERT_TRUE(formulas);
    EXPECT_EQ(formulas->front().formula, "2*NSE:A + 0.5*NSE:B");
}

// One weighting name the loader doesn't know makes the whole list unreadable. No index is loaded,
// the text is copied unchanged to the second setting, and a note tells the user.
TEST(CustomIndicesStore, AnUnreadableListIsKeptAsideAndNeverOverwritten) {
    AppHarness h;
    // A newer version's weighting name.
    const std::string newer = R"([{"ticker":"AUTO","weighting":"Momentum"}])";
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), h.app->workspace, "custom_indices", newer));
    load_custom_indices(store_write_for_tests(), indices_context(*h.app));
    EXPECT_TRUE(h.app->custom_indices.defs.empty());
    EXPECT_EQ(read_setting(h.app->workspace, "custom_indices.bad"), std::optional<std::string>(newer));
    EXPECT_TRUE(has_note(*h.app, "Your custom indices couldn't be read"));
    // A new index saved afterwards leaves the kept text as it was.
    h.app->custom_indices.defs = {one_segment_def("NEW")};
    save_custom_indices(store_write_for_tests(), indices_context(*h.app));
    EXPECT_EQ(read_setting(h.app->workspace, "custom_indices.bad"), std::optional<std::string>(newer));
    ASSERT_TRUE(read_setting(h.app->workspace, "custom_indices"));
    // The main setting takes new lists again, since the old text is already kept under the other
    // name.
    EXPECT_NE(read_setting(h.app->workspace, "custom_indices")->find("\"NEW\""), std::string::npos);
}

TEST(CustomIndicesStore, AListThatCantBeKeptAsideIsNotWrittenOver) {
    AppHarness h;
    const std::string newer = R"([{"weighting":"Momentum"}])";
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), h.app->workspace, "custom_indices", newer));
    // With query_only on, SQLite still reads but refuses writes, so the load sees the unreadable
    // text and can't copy it aside.
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests()).exec("PRAGMA query_only = ON"));
    load_custom_indices(store_write_for_tests(), indices_context(*h.app));
    // Writing works again before the save below, so it is the held mark, not the database, that
    // keeps the old text in place.
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests()).exec("PRAGMA query_only = OFF"));
    EXPECT_TRUE(h.app->custom_indices.held);
    h.app->custom_indices.defs = {one_segment_def("NEW")};
    save_custom_indices(store_write_for_tests(), indices_context(*h.app));
    EXPECT_EQ(read_setting(h.app->workspace, "custom_indices"), std::optional<std::string>(newer));
    EXPECT_TRUE(has_note(*h.app, "Couldn't save the custom indices"));
}

// Here the save's own write fails. The user gets the same note as for a held list, and the
// formulas are still made available.
TEST(CustomIndicesStore, AFailedSaveIsTold) {
    AppHarness h;
    h.app->custom_indices.defs = {one_segment_def("AUTO")};
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests()).exec("PRAGMA query_only = ON"));
    save_custom_indices(store_write_for_tests(), indices_context(*h.app));
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests()).exec("PRAGMA query_only = OFF"));
    EXPECT_TRUE(has_note(*h.app, "Couldn't save the custom indices"));
    // The index is still priced from memory.
    EXPECT_TRUE(data::lookup_index_formulas("CUSTOM:AUTO"));
}

// Segments are kept when the entry has a chain of 1 and no "start" list, as in the first case. The
// other two entries still load as indices, with their segments dropped.
TEST(CustomIndicesStore, EarlierFormsLoadWithoutSegments) {
    struct Case {
        const char* text;
        std::size_t segments;
    };
    const Case cases[] = {
        {R"([{"ticker":"A","segments":[{"members":["X"],"units":[1]}],"chain":1}])", 1},
        {R"([{"ticker":"A","segments":[{"members":["X"],"units":[1]}]}])", 0},
        {R"([{"ticker":"A","segments":[{"members":["X"],"units":[1]}],"start":["X"],"chain":1}])", 0},
    };
    for (const Case& c : cases) {
        auto loaded = load_index_defs(std::string_view(c.text));
        ASSERT_FALSE(loaded.unreadable) << c.text;
        ASSERT_EQ(loaded.value.size(), 1u);
        EXPECT_EQ(loaded.value[0].segments.size(), c.segments) << c.text;
        // The loaded chain is 1 even for the entry that stored none, so a later save writes the
        // current form.
        EXPECT_EQ(loaded.value[0].chain, 1u);
    }
    // No stored setting is an ordinary start with no indices.
    EXPECT_TRUE(load_index_defs(std::nullopt).value.empty());
}

}  // namespace
}  // namespace orv::app
