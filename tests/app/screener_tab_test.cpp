// The screener inside the application: its stored setup, a demo scan that
// fills the tab's table, and a row click that opens the symbol.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <imgui.h>
#include <thread>

#include "app/screener/screen_run.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/screener/screen_table.hpp"
#include "app/screener/screener_app.hpp"
#include "app/screener/screener_tab.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/number_text.hpp"
#include "app/layout_ops.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/notes/notes_state.hpp"
#include "app/screener/screen_state.hpp"
#include "app/theme.hpp"
#include "app/steps/steps.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

// The tab as the bottom panel draws it: a clicked row's symbol goes on the chart.
void screener_test_tab(App& app, PanelEnv& env, Rect region) {
    if (auto open = screener_tab(store_write_for_tests(), screener_context(app), env, region))
        set_symbol_in_layout(store_write_for_tests(), app, *open);
}

std::optional<std::string> stored(App& app) {
    auto s = core::get_setting(app.workspace, kScreenerSettingKey);
    return s ? *s : std::nullopt;
}

TEST(ScreenerApp, StoredSetupIsReadOnceAndEditsAreSavedAsTheyHappen) {
    AppHarness h;
    App& app = *h.app;
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, kScreenerSettingKey, R"({"tf":"4h"})"));
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_EQ(app.screener.setup.tf, "4h");
    EXPECT_EQ(stored(app), R"({"tf":"4h"})");  // nothing changed, nothing written
    // An edit reaches the workspace without a run, so closing the window keeps it.
    app.screener.setup.filters.push_back({ScreenField::Rsi, ScreenOp::Below, 30});
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_EQ(
        stored(app),
        R"({"universe":{"Preset":"Crypto majors"},"tf":"4h","filters":[{"field":"Rsi","op":"Below","value":30.0}],"script":"None"})");
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, kScreenerSettingKey, R"({"tf":"1W"})"));
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_EQ(app.screener.setup.tf, "4h");  // read once per run of the program
    // A level that is not finite is written once as null, not again every frame.
    app.screener.setup.filters[0].value = std::nan("");
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_NE(stored(app)->find(R"("value":null)"), std::string::npos);
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, kScreenerSettingKey, "marker"));
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_EQ(stored(app), "marker");
}

// A filter whose level was no number (stored as null) is left out with a
// word; the universe, the interval, the other filters and the script column
// are read as they were saved.
TEST(ScreenerApp, AStoredFilterWithoutANumberIsLeftOutAndTheRestKept) {
    for (const double level : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        SCOPED_TRACE(level);
        AppHarness h;
        App& app = *h.app;
        ScreenSetup saved;
        saved.universe = WatchlistUniverse{5};
        saved.tf = "4h";
        saved.filters = {{ScreenField::Rsi, ScreenOp::Below, 30},
                         {ScreenField::Atr, ScreenOp::Above, level},
                         {ScreenField::Volume, ScreenOp::Above, 1e6}};
        saved.script = ScreenScriptBuiltin{"rsi", 1};
        ASSERT_TRUE(
            core::put_setting(store_write_for_tests(), app.workspace, kScreenerSettingKey, screen_setup_text(saved)));
        poll_screener(store_write_for_tests(), screener_context(app));
        ScreenSetup kept = saved;
        kept.filters.erase(kept.filters.begin() + 1);
        EXPECT_EQ(app.screener.setup, kept);
        ASSERT_FALSE(app.notes.list.empty());
        EXPECT_EQ(app.notes.list.front().title, "A screener filter was left out");
        EXPECT_EQ(app.notes.list.front().body,
                  "The filter ATR % above had no number for its value; the rest of the screener setup is as it was "
                  "saved.");
    }
}

TEST(ScreenerApp, AnUnreadableSetupKeepsTheDefaultAndItsText) {
    AppHarness h;
    App& app = *h.app;
    ASSERT_TRUE(
        core::put_setting(store_write_for_tests(), app.workspace, kScreenerSettingKey, R"({"tf":"1D","tf":"4h"})"));
    poll_screener(store_write_for_tests(), screener_context(app));
    EXPECT_EQ(app.screener.setup, screen_setup_default());
    EXPECT_EQ(stored(app), R"({"tf":"1D","tf":"4h"})");
    // The text is kept aside and the user told, as the other stores do, so an
    // edit may then write the setting without losing it.
    EXPECT_EQ(core::get_setting(app.workspace, "screener.bad").value_or(std::nullopt), R"({"tf":"1D","tf":"4h"})");
    ASSERT_FALSE(app.notes.list.empty());
    EXPECT_EQ(app.notes.list.front().title, "Your screener setup couldn't be read");
    EXPECT_EQ(preset_display_name(app.screener.setup, app.watchlists), "Crypto majors");
    app.screener.setup.universe = WatchlistUniverse{987654};
    EXPECT_EQ(preset_display_name(app.screener.setup, app.watchlists), "Watchlist");
    app.screener.setup.universe = PresetUniverse{"India large caps"};
    EXPECT_EQ(preset_display_name(app.screener.setup, app.watchlists), "Indian large caps");
}

struct ScreenerTab : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            screener_test_tab(*h.app, env, {{0, 500}, {1400, 880}});
        });
    }
};

TEST_F(ScreenerTab, FiltersAreAddedAndRemovedAndHeadersSort) {
    App& app = *h.app;
    draw();
    const std::string add = button_text(icon::text(icon::kFilterAdd), "Add filter");
    ASSERT_TRUE(text_rect(painter, add));
    testing_util::click_at(h.frames, text_rect(painter, add)->center(), [&] { draw(); });
    ASSERT_EQ(app.screener.setup.filters.size(), 1u);
    EXPECT_EQ(app.screener.setup.filters[0], (Filter{ScreenField::Change, ScreenOp::Above, 0}));
    draw();
    EXPECT_TRUE(text_rect(painter, "above"));
    // Sorting: the sort column's header flips its direction; another column sorts largest first.
    testing_util::click_at(h.frames, text_rect(painter, "Change % \u2193")->center(), [&] { draw(); });
    EXPECT_FALSE(app.screener.sort.descending);
    draw();
    ASSERT_TRUE(text_rect(painter, "Change % \u2191"));
    testing_util::click_at(h.frames, text_rect(painter, "Volume")->center(), [&] { draw(); });
    EXPECT_EQ(app.screener.sort.column, ScreenField::Volume);
    EXPECT_TRUE(app.screener.sort.descending);
    // The chip's remove button is its last glyph.
    const auto remove = text_rect(painter, icon::text(icon::kX));
    ASSERT_TRUE(remove);
    testing_util::click_at(h.frames, remove->center(), [&] { draw(); });
    EXPECT_TRUE(app.screener.setup.filters.empty());
}

// One click on a filter's value puts the caret in it: what is typed becomes
// the value on Enter, Escape keeps the old one, and a drag still changes it.
TEST_F(ScreenerTab, AFiltersValueIsTypedAfterOneClick) {
    App& app = *h.app;
    app.screener.setup.filters.push_back({ScreenField::Rsi, ScreenOp::Below, 30});
    draw();
    const auto box = text_rect(painter, "30");
    ASSERT_TRUE(box);
    struct Case {
        const char* typed;
        ImGuiKey end;
        double value;
    };
    // A level that is no finite number is refused as it is typed, in words.
    const Case cases[] = {{"42.5", ImGuiKey_Enter, 42.5},    {"-7", ImGuiKey_Enter, -7},
                          {"x1", ImGuiKey_Enter, -7},        {"inf", ImGuiKey_Enter, -7},
                          {"-Infinity", ImGuiKey_Enter, -7}, {"nan", ImGuiKey_Enter, -7},
                          {"1e400", ImGuiKey_Enter, -7},     {"99", ImGuiKey_Escape, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        testing_util::type_into_field(h.frames, box->center(), c.typed, c.end, [&] { draw(); });
        EXPECT_EQ(app.screener.setup.filters[0].value, c.value);
        const bool refused = c.end == ImGuiKey_Enter && c.value == -7 && std::string_view(c.typed) != "-7";
        draw();
        EXPECT_EQ(text_rect(painter, std::string(kEnterNumber)).has_value(), refused);
    }
    // A drag to the right raises the value without typing.
    for (int i = 0; i < 40; ++i) draw();
    h.frames.pointer_at(box->center());
    draw();
    h.frames.button(0, true);
    draw();
    for (int i = 1; i <= 5; ++i) {
        h.frames.pointer_at({box->center().x + 10.0f * float(i), box->center().y});
        draw();
    }
    h.frames.button(0, false);
    draw();
    draw();
    EXPECT_GT(app.screener.setup.filters[0].value, -7);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
}

// A filter's value is taken as it is typed: the table lists what passes it
// before Enter, text that is no number leaves the value the typing began
// from, and Escape puts that value back.
TEST_F(ScreenerTab, AFiltersValueAppliesAsItIsTyped) {
    App& app = *h.app;
    draw();
    testing_util::click_at(h.frames, text_rect(painter, button_text(icon::text(icon::kReplayPlay), "Run"))->center(),
                           [&] { draw(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app.screener.status != "Done." && std::chrono::steady_clock::now() < deadline) {
        dispatch_hub_events(app);
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(app.screener.status, "Done.");
    const auto ticker = [](const ScreenRow* r) { return r->symbol.id.substr(r->symbol.id.find(':') + 1); };
    app.screener.setup.filters.push_back({ScreenField::Change, ScreenOp::Above, -1000});
    draw();
    // Two neighbouring rows in view whose gains are far enough apart, and a
    // level between them (the demo's clock is fixed in the tests, so its
    // gains are the same on every run).
    const auto all = listed_screen_rows(app.screener.rows, {}, app.screener.sort);
    std::size_t k = 1;
    while (k < all.size() &&
           (all[k - 1]->values.at(ScreenField::Change) - all[k]->values.at(ScreenField::Change) <= 0.05 ||
            !text_rect(painter, ticker(all[k - 1])) || !text_rect(painter, ticker(all[k]))))
        ++k;
    ASSERT_LT(k, all.size()) << "no two gains in view far enough apart";
    const std::vector<const ScreenRow*> listed = {all[k - 1], all[k]};
    const double first = listed[0]->values.at(ScreenField::Change);
    const double second = listed[1]->values.at(ScreenField::Change);
    const std::string level = fmt::format("{:.2f}", std::floor((first + second) * 50.0) / 100.0);
    const auto box = text_rect(painter, "-1000");
    ASSERT_TRUE(box);
    for (int i = 0; i < 40; ++i) draw();
    testing_util::click_at(h.frames, box->center(), [&] { draw(); });
    draw();
    draw();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    h.frames.key_press(ImGuiKey_A, ImGuiMod_Ctrl);
    draw();
    struct Case {
        std::string typed;
        double value;
        bool second_listed;
    };
    const Case cases[] = {{level, std::stod(level), false}, {"x", -1000, true}, {"", std::stod(level), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.typed.empty()) {
            h.frames.key_press(ImGuiKey_Backspace);
        } else {
            h.frames.type(c.typed);
        }
        draw();
        draw();
        EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "still typing";
        EXPECT_EQ(app.screener.setup.filters[0].value, c.value);
        EXPECT_TRUE(text_rect(painter, ticker(listed[0])));
        EXPECT_EQ(text_rect(painter, ticker(listed[1])).has_value(), c.second_listed);
    }
    h.frames.key_press(ImGuiKey_Escape);
    draw();
    draw();
    EXPECT_EQ(app.screener.setup.filters[0].value, -1000) << "Escape puts back the value the typing began from";
    EXPECT_TRUE(text_rect(painter, ticker(listed[1])));
}

// A filter value that refuses its text says so under its chip, and the
// table moves down so the line does not lie on its header.
TEST_F(ScreenerTab, ARefusedFilterValueHasRoomForItsLine) {
    App& app = *h.app;
    app.screener.setup.filters.push_back({ScreenField::Rsi, ScreenOp::Below, 30});
    draw();
    const auto box = text_rect(painter, "30");
    const auto header_before = text_rect(painter, "Symbol");
    ASSERT_TRUE(box && header_before);
    for (int i = 0; i < 40; ++i) draw();
    testing_util::click_at(h.frames, box->center(), [&] { draw(); });
    draw();
    draw();  // the field takes the keys a frame after the click
    h.frames.type("4.1.5");
    draw();
    draw();
    draw();
    const auto why = text_rect(painter, "Enter a number.");
    const auto header = text_rect(painter, "Symbol");
    ASSERT_TRUE(why && header);
    EXPECT_GT(header->min.y, header_before->min.y) << "the table moved down";
    EXPECT_LE(why->max.y, header->min.y) << "the line lies on the table's header";
    h.frames.key_press(ImGuiKey_Escape);
    for (int i = 0; i < 4; ++i) draw();
    EXPECT_FLOAT_EQ(text_rect(painter, "Symbol")->min.y, header_before->min.y) << "and back when it is gone";
}

// The default universe scanned over the demo source fills the table; a row click opens its symbol.
TEST_F(ScreenerTab, DemoScanFillsTheTableAndARowOpensItsSymbol) {
    App& app = *h.app;
    draw();
    const std::string run = button_text(icon::text(icon::kReplayPlay), "Run");
    ASSERT_TRUE(text_rect(painter, run));
    testing_util::click_at(h.frames, text_rect(painter, run)->center(), [&] { draw(); });
    ASSERT_EQ(app.screener.rows.size(), 24u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app.screener.status != "Done." && std::chrono::steady_clock::now() < deadline) {
        dispatch_hub_events(app);
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(app.screener.status, "Done.");
    draw();
    EXPECT_TRUE(text_rect(painter, "Change % \u2193"));
    // The top row after sorting by change, biggest gain first.
    const ScreenRow* top = listed_screen_rows(app.screener.rows, {}, app.screener.sort).front();
    const std::string ticker = top->symbol.id.substr(top->symbol.id.find(':') + 1);
    const auto cell = text_rect(painter, ticker);
    ASSERT_TRUE(cell) << ticker;
    testing_util::click_at(h.frames, cell->center(), [&] { draw(); });
    EXPECT_EQ(app.active_slot.chart.symbol.id, top->symbol.id);
}

// An empty table says why: before the first run what to do, after a run whose
// rows all fail the filters that none matches, instead of a blank table.
TEST_F(ScreenerTab, AnEmptyResultSaysThatNoSymbolMatches) {
    App& app = *h.app;
    constexpr std::string_view kNotRunYet = "Press Run to measure every symbol of the universe.";
    draw();
    const auto note = text_rect(painter, kNotRunYet);
    ASSERT_TRUE(note) << "no run yet";
    const auto header = text_rect(painter, "Symbol");
    ASSERT_TRUE(header);
    EXPECT_GT(note->min.y, header->max.y) << "under the header, where the rows go";
    EXPECT_FALSE(text_rect(painter, "No symbol matches the filters."));
    ScreenRow row;
    row.symbol.id = "BINANCE:BTCUSDT";
    row.done = true;
    row.values[ScreenField::Rsi] = 45;
    app.screener.run = 1;
    app.screener.rows = {row};
    app.screener.setup.filters.push_back({ScreenField::Rsi, ScreenOp::Below, 30});
    draw();
    EXPECT_TRUE(text_rect(painter, "No symbol matches the filters."));
    EXPECT_FALSE(text_rect(painter, kNotRunYet));
    EXPECT_FALSE(text_rect(painter, "BTCUSDT"));
    app.screener.setup.filters.clear();
    draw();
    EXPECT_FALSE(text_rect(painter, "No symbol matches the filters."));
    EXPECT_TRUE(text_rect(painter, "BTCUSDT"));
    app.screener.rows.clear();
    draw();
    EXPECT_TRUE(text_rect(painter, "No symbols in this universe."));
}

// A table wider than the tab ends its view on a column's edge, clear of the
// rows' scroll handle: no title is cut at the right edge, before or after the
// table is scrolled all the way.
TEST_F(ScreenerTab, NoColumnTitleIsCutAtTheRightEdge) {
    App& app = *h.app;
    ScreenRow row;
    row.symbol.id = "BINANCE:BTCUSDT";
    row.done = true;
    app.screener.rows = std::vector<ScreenRow>(30, row);
    const Rect tab{{0, 500}, {1040, 880}};
    auto frame = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            screener_test_tab(app, env, tab);
        });
    };
    frame();
    const auto symbol = text_rect(painter, "Symbol");
    ASSERT_TRUE(symbol);
    // The titles in the header row that show, in part or whole, left of the tab's right edge.
    auto cut_titles = [&] {
        std::vector<std::string> cut;
        for (const auto& shape : painter.shapes())
            if (shape.kind == RecordingPainter::Kind::Text &&
                std::abs(shape.rect.center().y - symbol->center().y) < 1.0f && shape.rect.min.x < tab.max.x &&
                shape.rect.max.x > tab.max.x - 10.0f)
                cut.push_back(shape.text);
        return cut;
    };
    EXPECT_EQ(cut_titles(), std::vector<std::string>{});
    h.frames.pointer_at({600.0f, 700.0f});
    frame();
    for (int i = 0; i < 40; ++i) {
        h.frames.scroll(-40.0f, 0.0f);
        frame();
    }
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(cut_titles(), std::vector<std::string>{});
    const auto atr = text_rect(painter, "ATR %");
    ASSERT_TRUE(atr);
    EXPECT_LE(atr->max.x, tab.max.x - 10.0f) << "the last title shows whole, clear of the handle";
}

TEST_F(ScreenerTab, TheSymbolColumnStaysWhileTheOthersScrollSideways) {
    App& app = *h.app;
    ScreenRow row;
    row.symbol.id = "BINANCE:BTCUSDT";
    row.done = true;
    app.screener.rows = {row};
    const Rect narrow{{0, 500}, {420, 880}};
    auto frame = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            screener_test_tab(app, env, narrow);
        });
    };
    frame();
    const auto ticker = text_rect(painter, "BTCUSDT");
    const auto symbol = text_rect(painter, "Symbol");
    ASSERT_TRUE(ticker && symbol);
    // The right-most header before and after the table scrolls all the way right.
    auto last_header_x = [&] {
        float x = 0.0f;
        for (const auto& shape : painter.shapes())
            if (shape.kind == RecordingPainter::Kind::Text &&
                std::abs(shape.rect.center().y - symbol->center().y) < 1.0f)
                x = std::max(x, shape.rect.max.x);
        return x;
    };
    const float before = last_header_x();
    ASSERT_GT(before, narrow.max.x) << "the columns are wider than the tab";
    h.frames.pointer_at(ticker->center());
    frame();
    h.frames.scroll(-40.0f, 0.0f);
    frame();
    frame();
    EXPECT_LT(last_header_x(), before) << "the table scrolled";
    const auto ticker_after = text_rect(painter, "BTCUSDT");
    const auto symbol_after = text_rect(painter, "Symbol");
    ASSERT_TRUE(ticker_after && symbol_after);
    EXPECT_EQ(ticker_after->min.x, ticker->min.x);
    EXPECT_EQ(symbol_after->min.x, symbol->min.x);
}

// Rows that change places keep them while the pointer is over the table,
// so a click lands on the row it aimed at, and take their new order once it
// leaves; the table works that order out again only then.
TEST_F(ScreenerTab, RowsKeepTheirPlacesUnderThePointerAndReSortOnceItLeaves) {
    App& app = *h.app;
    auto row_of = [](std::string id, double change) {
        ScreenRow r;
        r.symbol.id = std::move(id);
        r.done = true;
        r.values[ScreenField::Change] = change;
        return r;
    };
    app.screener.run = 1;
    app.screener.rows = {row_of("X:AAA", 3.0), row_of("X:BBB", 2.0), row_of("X:CCC", 1.0)};
    app.screener.sort = {ScreenField::Change, true};
    ++app.screener.rows_revision;
    auto tops = [&] {
        draw();
        std::vector<std::pair<float, std::string>> order;
        for (const char* t : {"AAA", "BBB", "CCC"})
            if (const auto r = text_rect(painter, t)) order.emplace_back(r->min.y, t);
        std::ranges::sort(order);
        std::string out;
        for (const auto& [y, t] : order) out += t;
        return out;
    };
    ASSERT_EQ(tops(), "AAABBBCCC");
    const auto over = text_rect(painter, "BBB");
    ASSERT_TRUE(over);
    h.frames.pointer_at(over->center());
    EXPECT_EQ(tops(), "AAABBBCCC");
    // The last row comes first by its new figure, twice over while the pointer stays.
    app.screener.rows[2].values[ScreenField::Change] = 9.0;
    ++app.screener.rows_revision;
    EXPECT_EQ(tops(), "AAABBBCCC");
    EXPECT_EQ(tops(), "AAABBBCCC");
    h.frames.pointer_at({1300.0f, 100.0f});
    EXPECT_EQ(tops(), "CCCAAABBB");
    // Back over the table with nothing changed, and away again: the order stays the new one.
    h.frames.pointer_at(over->center());
    EXPECT_EQ(tops(), "CCCAAABBB");
    app.screener.rows[0].values[ScreenField::Change] = -1.0;
    ++app.screener.rows_revision;
    EXPECT_EQ(tops(), "CCCAAABBB");
    h.frames.pointer_at({1300.0f, 100.0f});
    EXPECT_EQ(tops(), "CCCBBBAAA");
}

}  // namespace
}  // namespace orv::app
