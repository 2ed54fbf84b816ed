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
#include "data/hub_messages.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_store.hpp"
#include "app/request_ids.hpp"
#include "app/ui/icons.hpp"
#include "data/history.hpp"
#include "engine/indices/index_metrics.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace orv::app::indices_panel_tests {
namespace {

using engine::indices::Weighting;
using testing_util::PanelFrame;
using testing_util::texts;

constexpr auto symbols = engine::indices::testing::member_symbols;

struct Tab {
    static void draw(App& app, PanelEnv& env) {
        const IndicesPanelContext cx{indices_context(app), app.logos, app.modal.has_value()};
        if (auto asked = indices_tab(store_write_for_tests(), cx, env, {{0, 0}, {1200, 500}}); asked.open_editor)
            open_dialog(app, modal_dialog(std::move(*asked.open_editor)));
    }
};
using IndicesTab = PanelFrame<Tab>;

// Too short for the cards' grid: they stand in one line that scrolls sideways.
struct ShortTab {
    static void draw(App& app, PanelEnv& env) {
        const IndicesPanelContext cx{indices_context(app), app.logos, app.modal.has_value()};
        (void)indices_tab(store_write_for_tests(), cx, env, {{0, 0}, {900, 330}});
    }
};
using IndicesShortTab = PanelFrame<ShortTab>;

bool has(const std::vector<std::string>& all, std::string_view t) {
    return std::find(all.begin(), all.end(), t) != all.end();
}

void feed(App& app, const char* id, double start) {
    data::ev::History h;
    h.symbol_id = id;
    h.request_id = kIndexHistoryIdBase + 1;
    for (int i = 0; i < 40; ++i)
        h.bars.push_back({(19000 + i) * 86'400'000LL, start + i, start + i, start + i, start + i, 0});
    on_index_history(store_write_for_tests(), indices_context(app), std::move(h));
}

// An equal-weighted index of three members, each with 40 days of history.
bool add_trio(App& app) {
    if (!upsert_custom_index(store_write_for_tests(), indices_context(app), std::nullopt, "Trio",
                             symbols({"X:AAA", "X:BBB", "X:CCC"}), Weighting::Equal))
        return false;
    feed(app, "X:AAA", 10);
    feed(app, "X:BBB", 20);
    feed(app, "X:CCC", 30);
    return true;
}

// The numbers (or with `any_text` all texts) painted between `top` and
// `bottom` that their clip cuts short at its left or right edge (texts wholly
// out of view left out).
std::vector<std::string> cut_numbers(const RecordingPainter& painter, float top, float bottom, bool any_text = false) {
    std::vector<std::string> out;
    std::vector<Rect> clips{{{-1e9f, -1e9f}, {1e9f, 1e9f}}};
    for (const auto& shape : painter.shapes()) {
        if (shape.kind == RecordingPainter::Kind::Clip) {
            const Rect c = clips.back();
            clips.push_back({{std::max(c.min.x, shape.rect.min.x), std::max(c.min.y, shape.rect.min.y)},
                             {std::min(c.max.x, shape.rect.max.x), std::min(c.max.y, shape.rect.max.y)}});
        } else if (shape.kind == RecordingPainter::Kind::Unclip && clips.size() > 1) {
            clips.pop_back();
        } else if (shape.kind == RecordingPainter::Kind::Text) {
            const Rect clip = clips.back();
            const Rect& r = shape.rect;
            if (r.max.y <= clip.min.y || r.min.y >= clip.max.y || r.max.x <= clip.min.x || r.min.x >= clip.max.x ||
                r.min.y < top || r.min.y >= bottom)
                continue;
            const bool cut = r.max.x > clip.max.x + 0.5f || r.min.x < clip.min.x - 0.5f;
            const std::string& text = shape.text;
            const char first = text.empty() ? ' ' : text.front();
            const bool number =
                first == '+' || first == '-' || (first >= '0' && first <= '9') || text.starts_with("\u2212");
            if (cut && (number || any_text)) out.push_back(text);
        }
    }
    return out;
}

std::vector<std::string> painted_texts_ending_in_ellipsis(const RecordingPainter& painter, float top) {
    std::vector<std::string> out;
    for (const auto& shape : painter.shapes())
        if (shape.kind == RecordingPainter::Kind::Text && shape.rect.min.y >= top && shape.text.ends_with("\u2026"))
            out.push_back(shape.text);
    return out;
}

TEST_F(IndicesTab, WithoutIndicesItOffersANewOne) {
    h.app->hub.reset();
    draw();
    EXPECT_TRUE(has(texts(painter), kNoIndicesYet));
    // The button's glyph and label are one text.
    const auto all = texts(painter);
    const auto label =
        std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.ends_with("New index"); });
    ASSERT_NE(label, all.end());
    click(*label);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::Index);
}

TEST_F(IndicesTab, AnIndexShowsItsFiguresAndMembers) {
    h.app->hub.reset();
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:AAA", "X:BBB"}), Weighting::Equal));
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
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "One",
                                    symbols({"X:A", "X:B"}), Weighting::Equal));
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Two",
                                    symbols({"X:C", "X:D"}), Weighting::Equal));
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
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:KEPT", "X:GONEPANEL"}), Weighting::Equal));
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
    // The note is the process's, and a test after this one (or this one run
    // again) would find the member gone from the start: a fetch that
    // succeeds takes it back, as it does for a user.
    fake->fail.reset();
    fake->bars = {{19000 * 86'400'000LL, 1, 1, 1, 1, 0}};
    (void)data::load_history(dir.path(), true, gone, {1, core::TimeUnit::Day}, 10,
                             [&](const core::Symbol&, bool) { return fake; });
    EXPECT_FALSE(data::is_missing_at_yahoo(gone.id));
}

// A member row lies under its own check box and History cell: a click on the
// box counts the member in or leaves it out and opens no chart, and a rest
// on the History cell tells since when there are prices.
TEST_F(IndicesTab, TheCheckBoxAndHistoryCellOfAMemberRowTakeThePointer) {
    h.app->hub.reset();
    ASSERT_TRUE(add_trio(*h.app));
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
    const bool told =
        std::ranges::any_of(ui.texts(), [](const LoggedText& t) { return t.text.starts_with("Prices since "); });
    EXPECT_TRUE(told) << "no hover text on the History cell";
    // The row itself still opens its member (the rows sort anew once BBB is out).
    ui.step(2);
    ASSERT_TRUE(ui.click("index-row#1"));
    EXPECT_NE(h.app->active_slot.chart.symbol.id, before);
    EXPECT_TRUE(h.app->active_slot.chart.symbol.id.starts_with("X:")) << h.app->active_slot.chart.symbol.id;
}

// The member rows keep their places while the pointer is over the table: a
// second click on the box that left a member out counts it back in, instead
// of leaving out the member that sorted into its place. They sort anew once
// the pointer leaves.
TEST_F(IndicesTab, MemberRowsStayUnderThePointerBetweenTwoClicks) {
    h.app->hub.reset();
    ASSERT_TRUE(add_trio(*h.app));
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    const auto row_y = [&](std::string_view ticker) {
        const auto r = testing_util::text_rect(painter, ticker);
        return r ? r->min.y : -1.0f;
    };
    const auto& off = h.app->custom_indices.defs.front().off;
    // Row 0 is the index itself; row 1 is AAA, the first of three equal weights.
    const auto box = ui.find("index-check#1");
    ASSERT_TRUE(box);
    const Vec2 at = *test::UiDriver::reachable_point(*box);
    const float aaa_y = row_y("AAA");
    ASSERT_GE(aaa_y, 0.0f);
    ui.click_at(at);
    wait_for_custom_indices(indices_context(*h.app));
    ui.step(4);
    ASSERT_EQ(off, std::vector<std::string>{"X:AAA"});
    EXPECT_FLOAT_EQ(row_y("AAA"), aaa_y) << "the row left its place under the pointer";
    ui.click_at(at);
    wait_for_custom_indices(indices_context(*h.app));
    ui.step(4);
    EXPECT_TRUE(off.empty()) << "the second click left out another member";
    // Left out again, the member sorts to the bottom once the pointer is away.
    ui.click_at(at);
    wait_for_custom_indices(indices_context(*h.app));
    ASSERT_EQ(off, std::vector<std::string>{"X:AAA"});
    h.frames.pointer_away();
    ui.step(4);
    EXPECT_GT(row_y("AAA"), row_y("CCC"));
    // A click on a header sorts at once, pointer over the table or not.
    ASSERT_TRUE(ui.click("index-head-Symbol"));
    ui.step(2);
    EXPECT_LT(row_y("AAA"), row_y("CCC"));
}

// Scrolled sideways or not, the table shows no number cut short at its edge
// and no band name shrunk to its first letters.
TEST_F(IndicesTab, TheTableCutsNoNumberNorBandName) {
    h.app->hub.reset();
    ASSERT_TRUE(add_trio(*h.app));
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    const auto row = ui.find("index-row#1");
    const auto head = ui.find("index-head-Symbol");
    ASSERT_TRUE(row && head);
    const float table_top = head->rect.min.y - 26.0f;  // the band of groups over the headers
    std::vector<std::string_view> groups;
    for (std::size_t m = 0; m < engine::indices::kIndexMetricCount; ++m)
        groups.push_back(engine::indices::metric_info(engine::indices::IndexMetric(m)).group);
    for (const float sideways : {0.0f, -90.0f, -260.0f}) {
        SCOPED_TRACE(sideways);
        h.frames.pointer_at(row->rect.center());
        if (sideways != 0.0f) h.frames.scroll(sideways, 0.0f);
        ui.step(3);
        for (const std::string& text : cut_numbers(painter, table_top, 1e9f)) ADD_FAILURE() << "cut number " << text;
        for (const std::string& text : painted_texts_ending_in_ellipsis(painter, table_top)) {
            const std::string_view head(text.data(), text.size() - 3);
            for (std::string_view g : groups) EXPECT_FALSE(g.starts_with(head)) << "band name cut to " << text;
        }
    }
}

// The cards' line shows no card cut at its edge (its label or its value), scrolled or not.
TEST_F(IndicesShortTab, TheCardsLineCutsNoValue) {
    h.app->hub.reset();
    ASSERT_TRUE(add_trio(*h.app));
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    const auto card = ui.find("index-card#0");
    ASSERT_TRUE(card) << "no cards line";
    const float top = card->rect.min.y, bottom = card->rect.max.y;
    std::size_t cards_seen = 0;
    for (const float sideways : {0.0f, -70.0f, -70.0f, -200.0f}) {
        SCOPED_TRACE(sideways);
        h.frames.pointer_at(card->rect.center());
        if (sideways != 0.0f) h.frames.scroll(sideways, 0.0f);
        ui.step(3);
        for (const std::string& text : cut_numbers(painter, top, bottom, true)) ADD_FAILURE() << "cut card " << text;
        for (const auto& item : ui.items())
            if (item.key.starts_with("index-card")) ++cards_seen;
    }
    EXPECT_GT(cards_seen, 0u);
}

// The cards' line keeps every card where it stood while the index's values
// arrive: a card that fitted its dash widens to fit a figure, moving every
// card after it.
TEST_F(IndicesShortTab, TheCardsLineStaysAsTheValuesArrive) {
    h.app->hub.reset();
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Trio",
                                    symbols({"X:AAA", "X:BBB", "X:CCC"}), Weighting::Equal));
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    auto cards = [&] {
        std::map<std::string, Rect> out;
        for (const auto& item : ui.items())
            if (item.key.starts_with("index-card#")) out.emplace(item.key, item.rect);
        return out;
    };
    const auto waiting = cards();
    ASSERT_GT(waiting.size(), 1u) << "no cards line";
    ASSERT_TRUE(has(texts(painter), "\u2014")) << "the values were there before their bars";
    feed(*h.app, "X:AAA", 10);
    feed(*h.app, "X:BBB", 20);
    feed(*h.app, "X:CCC", 30);
    draw();
    wait_for_custom_indices(indices_context(*h.app));
    ui.step(2);
    const auto all = texts(painter);
    ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) { return t.ends_with("%"); }))
        << "no value came";
    for (const auto& [key, r1] : cards()) {
        const auto was = waiting.find(key);
        if (was == waiting.end()) continue;
        const Rect r = was->second;
        EXPECT_TRUE(std::abs(r.min.x - r1.min.x) <= 0.5f && std::abs(r.max.x - r1.max.x) <= 0.5f)
            << key << " moved from " << r.min.x << ".." << r.max.x << " to " << r1.min.x << ".." << r1.max.x;
    }
}

}  // namespace
}  // namespace orv::app::indices_panel_tests
