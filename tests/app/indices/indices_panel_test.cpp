// The Indices tab as a user sees and clicks it: the empty state, an index in
// detail with its members, and the comparison of indices.
#include "app/dialog_openers.hpp"
#include "app/indices/indices_panel.hpp"
#include "app/layout_ops.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/modal_state.hpp"
#include "data/hub.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_store.hpp"
#include "app/request_ids.hpp"
#include "app/ui/icons.hpp"
#include "data/history.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app::indices_panel_tests {
namespace {

using engine::indices::Weighting;
using testing_util::PanelFrame;
using testing_util::texts;

constexpr auto symbols = engine::indices::testing::member_symbols;

struct Tab {
    static void draw(App& app, PanelEnv& env) {
        const IndicesPanelContext cx{indices_context(app), app.logos, app.modal.has_value()};
        if (auto asked = indices_tab(cx, env, {{0, 0}, {1200, 500}}); asked.open_editor)
            open_dialog(app, modal_dialog(std::move(*asked.open_editor)));
    }
};
using IndicesTab = PanelFrame<Tab>;

bool has(const std::vector<std::string>& all, std::string_view t) {
    return std::find(all.begin(), all.end(), t) != all.end();
}

void feed(App& app, const char* id, double start) {
    data::ev::History h;
    h.symbol_id = id;
    h.request_id = kIndexHistoryIdBase + 1;
    for (int i = 0; i < 40; ++i) h.bars.push_back({(19000 + i) * 86'400'000LL, start + i, start + i, start + i, start + i, 0});
    on_index_history(indices_context(app), std::move(h));
}

TEST_F(IndicesTab, WithoutIndicesItOffersANewOne) {
    h.app->hub.reset();
    draw();
    EXPECT_TRUE(has(texts(painter), kNoIndicesYet));
    // The button's glyph and label are one text.
    const auto all = texts(painter);
    const auto label = std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.ends_with("New index"); });
    ASSERT_NE(label, all.end());
    click(*label);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::Index);
}

TEST_F(IndicesTab, AnIndexShowsItsFiguresAndMembers) {
    h.app->hub.reset();
    ASSERT_TRUE(upsert_custom_index(indices_context(*h.app), std::nullopt, "Pair", symbols({"X:AAA", "X:BBB"}),
                                    Weighting::Equal));
    feed(*h.app, "X:AAA", 10);
    feed(*h.app, "X:BBB", 20);
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    draw();
    const auto all = texts(painter);
    for (std::string_view t : {"Pair", "Index", "AAA", "BBB", "1M return", "Weight", "Table", "Map"})
        EXPECT_TRUE(has(all, t)) << t;
    EXPECT_FALSE(has(all, kNoIndicesYet));
    // A click on a member opens it on the chart.
    click("BBB");
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "X:BBB");
}

// A list longer than the tab paints only the indices in view, and the wheel
// brings the last of them up.
TEST_F(IndicesTab, TheWheelBringsTheLastOfManyIndicesIntoView) {
    h.app->hub.reset();
    for (int i = 0; i < 30; ++i) {
        engine::indices::IndexDef d;
        d.ticker = "I" + std::to_string(i);
        d.name = "Index " + std::to_string(i);
        d.members = symbols({"X:A"});
        h.app->custom_indices.defs.push_back(std::move(d));
    }
    draw();
    EXPECT_TRUE(has(texts(painter), "Index 0"));
    EXPECT_FALSE(has(texts(painter), "Index 29"));
    h.frames.pointer_at({100, 300});
    for (int i = 0; i < 20 && !has(texts(painter), "Index 29"); ++i) {
        h.frames.scroll(0.0f, -5.0f);
        draw();
    }
    EXPECT_TRUE(has(texts(painter), "Index 29"));
    EXPECT_FALSE(has(texts(painter), "Index 0"));
}

TEST_F(IndicesTab, CompareListsEveryIndex) {
    h.app->hub.reset();
    ASSERT_TRUE(
        upsert_custom_index(indices_context(*h.app), std::nullopt, "One", symbols({"X:A", "X:B"}), Weighting::Equal));
    ASSERT_TRUE(
        upsert_custom_index(indices_context(*h.app), std::nullopt, "Two", symbols({"X:C", "X:D"}), Weighting::Equal));
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    click("Compare");
    EXPECT_TRUE(h.app->custom_indices.view.compare_on);
    draw();
    const auto all = texts(painter);
    EXPECT_TRUE(has(all, kCompareTitle));
    EXPECT_GE(std::count(all.begin(), all.end(), "One"), 2);  // in the list and in the table
    EXPECT_TRUE(has(all, "Value"));
    EXPECT_FALSE(has(all, "Weight"));
}

TEST_F(IndicesTab, MembersThePriceServiceNoLongerHasAreMarked) {
    h.app->hub.reset();
    ASSERT_TRUE(upsert_custom_index(indices_context(*h.app), std::nullopt, "Pair", symbols({"X:KEPT", "X:GONEPANEL"}),
                                    Weighting::Equal));
    feed(*h.app, "X:KEPT", 10);
    feed(*h.app, "X:GONEPANEL", 20);
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    const std::string warning = icon::text(icon::kLegendWarningCircle);
    draw();
    const auto before = texts(painter);
    EXPECT_EQ(std::count(before.begin(), before.end(), warning), 0);
    // The price service answers that it has no data for one member.
    auto fake = std::make_shared<test::FakeSource>();
    fake->fail = data::FetchError::failed("Yahoo has no data for this symbol. It may have been renamed or delisted.");
    test::TempDir dir;
    core::Symbol gone;
    gone.id = "X:GONEPANEL";
    (void)data::load_history(dir.path(), true, gone, {1, core::TimeUnit::Day}, 10,
                             [&](const core::Symbol&, bool) { return fake; });
    draw();
    const auto all = texts(painter);
    // Once in the header, once after the member's name.
    EXPECT_EQ(std::count(all.begin(), all.end(), warning), 2);
}

// A member row lies under its own check box and History cell: a click on the
// box counts the member in or leaves it out and opens no chart, and a rest
// on the History cell tells since when there are prices.
TEST_F(IndicesTab, TheCheckBoxAndHistoryCellOfAMemberRowTakeThePointer) {
    h.app->hub.reset();
    ASSERT_TRUE(upsert_custom_index(indices_context(*h.app), std::nullopt, "Trio", symbols({"X:AAA", "X:BBB", "X:CCC"}),
                                    Weighting::Equal));
    feed(*h.app, "X:AAA", 10);
    feed(*h.app, "X:BBB", 20);
    feed(*h.app, "X:CCC", 30);
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    const std::string before = h.app->active_slot.chart.symbol.id;
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    // Row 0 is the index itself; row 2 is BBB.
    ASSERT_TRUE(ui.click("index-check#2"));
    wait_for_custom_indices(indices_context(*h.app));
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, before) << "the box opened the member's chart";
    const auto& off = h.app->custom_indices.defs.front().off;
    EXPECT_EQ(off, std::vector<std::string>{"X:BBB"}) << "the box left the member in";
    ASSERT_TRUE(ui.hover("index-hist#3", 0, 8));
    const bool told = std::ranges::any_of(ui.texts(), [](const LoggedText& t) { return t.text.starts_with("Prices since "); });
    EXPECT_TRUE(told) << "no hover text on the History cell";
    // The row itself still opens its member (the rows sort anew once BBB is out).
    ui.step(2);
    ASSERT_TRUE(ui.click("index-row#1"));
    EXPECT_NE(h.app->active_slot.chart.symbol.id, before);
    EXPECT_TRUE(h.app->active_slot.chart.symbol.id.starts_with("X:")) << h.app->active_slot.chart.symbol.id;
}

}  // namespace
}  // namespace orv::app::indices_panel_tests
