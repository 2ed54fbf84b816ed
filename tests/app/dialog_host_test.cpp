#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart_slots.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/shell/dialog_host.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/dialogs/indicator_picker.hpp"
#include "app/dialog_openers.hpp"
#include "app/settings/provider_form.hpp"
#include "app/dialogs/symbol/symbol_choice.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "core/symbol_text.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/modal_state.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "data/hub_messages.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include "tests/app/dialog_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The dialog's frame, as last drawn.
ImGuiWindow* modal_window() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name) == "##modal" && w->WasActive) return w;
    return nullptr;
}

// The top-left corner of the window whose name holds `part`, as last drawn.
std::optional<Vec2> window_corner(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find(part) != std::string_view::npos && w->WasActive)
            return Vec2{w->Pos.x, w->Pos.y};
    return std::nullopt;
}

// An application whose hub requests wait in a channel nobody reads: the test
// answers the searches itself.
struct Dialogs : ::testing::Test {
    AppHarness h;
    base::Receiver<data::HubRequest> requests;
    base::Sender<data::HubEvent> events;
    Dialogs() {
        auto [req_tx, req_rx] = base::make_channel<data::HubRequest>();
        auto [ev_tx, ev_rx] = base::make_channel<data::HubEvent>();
        requests = std::move(req_rx);
        events = std::move(ev_tx);
        h.app->hub = data::HubHandles{std::move(req_tx), std::move(ev_rx)};
    }

    SymbolDialog& search() { return *dialog_state<SymbolDialog>(*h.app->modal); }
    void frame() { h.frames.app_frame(*h.app); }
    // A primary click at `p` over three frames: move, press, release.
    void click(Vec2 p) {
        h.frames.pointer_at(p);
        frame();
        h.frames.button(0, true);
        frame();
        h.frames.button(0, false);
        frame();
    }
    void answer(std::vector<core::Symbol> symbols, std::uint64_t serial, bool final) {
        h.app->hub_state.search_results = data::ev::SearchResults{std::move(symbols), serial, final};
    }
};

using testing_util::test_symbol;

TEST_F(Dialogs, TypingALetterSearchesAtOnceAndEnterWaitsForTheFinalAnswer) {
    frame();
    h.frames.type("e");
    frame();  // the typed letter opens the search
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::SymbolSearch);
    EXPECT_EQ(search().query, "E");
    frame();
    const std::uint64_t serial = search().serial;
    EXPECT_GT(serial, 0u);
    EXPECT_EQ(h.app->hub_state.search_request_id, serial);

    h.frames.type("th");
    frame();
    EXPECT_EQ(search().query, "ETH");  // shown in capitals
    const std::uint64_t latest = search().serial;
    EXPECT_GT(latest, serial);

    // An answer to the older search is dropped; Enter waits for the newest one.
    answer({test_symbol("BINANCE:BTCUSDT", "Bitcoin / TetherUS")}, serial, true);
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    ASSERT_TRUE(h.app->modal);
    EXPECT_TRUE(search().enter_pending);
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:BTCUSDT");

    answer({test_symbol("BINANCE:ETHUSDT", "Ethereum / TetherUS"), test_symbol("COINBASE:ETH", "Ether")}, latest, true);
    frame();
    EXPECT_FALSE(h.app->modal);
    // The exact ticker ranks first; the choice opens on the chart and heads the recent symbols.
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "COINBASE:ETH");
    EXPECT_EQ(recent_symbols_list(h.app->dialogs, h.app->workspace).front().id, "COINBASE:ETH");
}

TEST_F(Dialogs, EnterChoosesOneSecondAfterAPartialAnswer) {
    open_symbol_search_dialog(*h.app, "ETH", SymbolTarget::OpenOnChart);
    frame();
    const std::uint64_t serial = search().serial;
    answer({test_symbol("BINANCE:ETHUSDT", "Ethereum")}, serial, false);
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    ASSERT_TRUE(h.app->modal);  // not final yet
    h.frames.set_frame_seconds(0.6);
    frame();
    ASSERT_TRUE(h.app->modal);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:ETHUSDT");
}

TEST_F(Dialogs, TabCyclesTheAssetFilterBothWays) {
    open_symbol_search_dialog(*h.app, "", SymbolTarget::OpenOnChart);
    frame();
    search().selected = 3;
    h.frames.key_press(ImGuiKey_Tab);
    frame();
    EXPECT_EQ(search().filter, 0);  // Crypto
    EXPECT_EQ(search().selected, 0u);
    frame();
    h.frames.key_press(ImGuiKey_Tab, ImGuiMod_Shift);
    frame();
    frame();
    frame();
    EXPECT_EQ(search().filter, kFilterAll);
    h.frames.key_press(ImGuiKey_Tab, ImGuiMod_Shift);
    frame();
    frame();
    frame();
    EXPECT_EQ(search().filter, 6);  // Commodities
}

TEST_F(Dialogs, ChoosingForAComparisonAddsACompare) {
    open_symbol_search_dialog(*h.app, "SOL", SymbolTarget::CompareNewPane);
    frame();
    answer({test_symbol("BINANCE:SOLUSDT", "Solana")}, search().serial, true);
    frame();
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_FALSE(h.app->modal);
    ASSERT_EQ(h.app->active_slot.chart.compares.size(), 1u);
    EXPECT_EQ(h.app->active_slot.chart.compares[0].symbol.id, "BINANCE:SOLUSDT");
    EXPECT_EQ(h.app->active_slot.chart.compares[0].mode, CompareMode::Pane);
}

TEST_F(Dialogs, TypingADigitChangesTheInterval) {
    frame();
    h.frames.type("4");
    frame();
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<ChangeIntervalState>(*h.app->modal)->text, "4");
    frame();
    h.frames.type("h");
    frame();
    EXPECT_EQ(dialog_state<ChangeIntervalState>(*h.app->modal)->text, "4h");
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.tf, (core::Timeframe{4, core::TimeUnit::Hour}));
}

TEST_F(Dialogs, EscapeOnChartSettingsPutsTheOldStyleBack) {
    const ChartStyle before = h.app->active_slot.chart.style;
    open_chart_settings(*h.app);
    frame();
    // A live edit, as a page makes it.
    auto& state = *dialog_state<ChartSettingsState>(*h.app->modal);
    state.working_style.kind = ChartType::Line;
    set_chart_style(h.app->active_slot.chart, state.working_style);
    frame();
    EXPECT_EQ(h.app->active_slot.chart.style.kind, ChartType::Line);
    h.frames.key_press(ImGuiKey_Escape);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.style, before);
}

TEST_F(Dialogs, EscapeOnStudySettingsRestoresTheStudyAndAReplacedDialogKeepsItsEdits) {
    const auto* entry = series::find_builtin("sma");
    ASSERT_TRUE(entry);
    const std::uint64_t id = add_study_with_defaults(*h.app, *entry);
    const series::Inputs initial = find_study(h.app->active_slot.chart, id)->instance.inputs;
    open_study_settings(*h.app, id);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<StudySettingsState>(*h.app->modal)->tab, 0);
    frame();
    auto edit = [&] {
        auto& s = *dialog_state<StudySettingsState>(*h.app->modal);
        s.working_inputs.values["length"] = std::int64_t(3);
        s.working_look.precision = 2;
        rebuild_chart_studies(h.app->active_slot.chart, s);
    };
    edit();
    EXPECT_NE(find_study(h.app->active_slot.chart, id)->instance.inputs, initial);
    h.frames.key_press(ImGuiKey_Escape);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(find_study(h.app->active_slot.chart, id)->instance.inputs, initial);
    EXPECT_FALSE(find_study(h.app->active_slot.chart, id)->look.precision);

    // Another dialog opening in its place keeps the live edits.
    open_study_settings(*h.app, id);
    frame();
    edit();
    open_chart_settings(*h.app);
    frame();
    EXPECT_EQ(find_study(h.app->active_slot.chart, id)->look.precision, 2);
}

// The study settings keep one height through their tabs: clicking from
// Inputs to Style and on to Visibility moves neither the frame nor the footer.
TEST_F(Dialogs, TheStudySettingsKeepOneHeightThroughTheirTabs) {
    test::UiDriver ui(h.frames, [&] { frame(); });
    for (const char* id : {"rsi", "bb", "macd"}) {
        SCOPED_TRACE(id);
        const auto* entry = series::find_builtin(id);
        ASSERT_TRUE(entry);
        open_study_settings(*h.app, add_study_with_defaults(*h.app, *entry));
        ui.step(6);
        ASSERT_TRUE(h.app->modal);
        ImGuiWindow* modal = modal_window();
        ASSERT_NE(modal, nullptr);
        const float height = modal->Size.y;
        const float ok_top = ui.find("Ok")->rect.min.y;
        for (const char* tab : {"Style", "Visibility", "Inputs"}) {
            ASSERT_TRUE(ui.click(tab, 0, 6)) << tab;
            EXPECT_FLOAT_EQ(modal->Size.y, height) << tab;
            EXPECT_FLOAT_EQ(ui.find("Ok")->rect.min.y, ok_top) << tab;
        }
        ASSERT_TRUE(ui.click("Cancel"));
        ui.step(2);
    }
}

TEST_F(Dialogs, StudySettingsCloseWhenTheirStudyIsGone) {
    const std::uint64_t id = add_study_with_defaults(*h.app, *series::find_builtin("ema"));
    open_study_settings(*h.app, id);
    frame();
    remove_study(h.app->active_slot.chart, id);
    const auto rev = h.app->active_slot.chart.revision;
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.revision, rev);  // closed without a revert
    open_study_settings(*h.app, 9999);
    EXPECT_FALSE(h.app->modal);
}

TEST_F(Dialogs, ABackdropClickClosesAndAClickInsideDoesNot) {
    open_python_notice(*h.app);
    frame();
    click({720.0f, 450.0f});  // the middle of the dialog
    EXPECT_TRUE(h.app->modal);
    click({20.0f, 880.0f});
    EXPECT_FALSE(h.app->modal);
}

TEST(DialogTitles, FollowTheDialogAndItsTarget) {
    AppHarness h;
    struct Case {
        ModalDialog dialog;
        std::string title;
        float width;
    };
    SymbolDialog compare;
    compare.target = SymbolTarget::CompareNewScale;
    SymbolDialog watch;
    watch.target = SymbolTarget::AddToWatchlist;
    StrategyPropsForm props;
    props.script_name = "Trend";
    Case cases[] = {
        {{DialogKind::SymbolSearch, SymbolDialog{}}, "Symbol search", 700},
        {{DialogKind::SymbolSearch, compare}, "Compare symbol", 700},
        {{DialogKind::SymbolSearch, watch}, "Add to watchlist", 700},
        {{DialogKind::SaveTemplate, SaveTemplateState{"", false}}, "Save chart template", 380},
        {{DialogKind::StrategyProperties, props}, "Trend \u2014 properties", 440},
        {{DialogKind::WhatsNew, WhatsNewState{{"0.3.4", "0.3.3"}}}, "0.3.4", 460},
        {{DialogKind::WhatsNew, WhatsNewState{}}, "0.3.4", 460},
        {{DialogKind::PaperAccount, PaperAccountForm{.is_new = false}}, "Account settings", 400},
        {{DialogKind::ClearPriceCache, {}}, "Clear the price cache?", 400},
        {{DialogKind::GoToDate, GoToDateState{}}, "Go to date", 302},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog_title(c.dialog, h.app->active_slot.chart), c.title);
        EXPECT_EQ(dialog_content_width(c.dialog.kind), c.width) << c.title;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(Dialogs, SavingAnIndicatorTemplateTrimsTheNameAndReplaces) {
    open_save_template(*h.app, true);
    frame();
    frame();  // the field has the keyboard
    h.frames.type("  Swing ");
    frame();
    EXPECT_EQ(dialog_state<SaveTemplateState>(*h.app->modal)->name, "  Swing ");
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_FALSE(h.app->modal);
    const auto& rows = h.app->workspace.templates["indicators"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Swing");
    // The same name again replaces the row.
    open_save_template(*h.app, true);
    frame();
    frame();
    h.frames.type("Swing");
    frame();
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_EQ(h.app->workspace.templates["indicators"].size(), 1u);
    // A blank name saves nothing.
    open_save_template(*h.app, false);
    frame();
    frame();
    h.frames.type("   ");
    frame();
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_TRUE(h.app->workspace.templates["chart"].empty());
}

TEST_F(Dialogs, ChoosingAFoundRowInAFormulaCompletesTheTermThenOpensTheFormula) {
    open_symbol_search_dialog(*h.app, "BTCUSDT/ETH", SymbolTarget::OpenOnChart);
    frame();
    EXPECT_EQ(search().serial, h.app->hub_state.search_request_id);
    answer({test_symbol("BINANCE:ETHUSDT", "Ethereum / TetherUS")}, search().serial, true);
    frame();
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(search().query, "BTCUSDT/BINANCE:ETHUSDT");
    frame();
    frame();
    EXPECT_EQ(search().cursor, search().query.size());
    answer({test_symbol("BINANCE:ETHUSDT", "Ethereum / TetherUS")}, search().serial, true);
    frame();
    EXPECT_EQ(search().selected, 0u);
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.symbol.kind, core::AssetClass::Index);
    EXPECT_NE(h.app->active_slot.chart.symbol.id.find('/'), std::string::npos);
}

TEST_F(Dialogs, ShiftEnterTogglesTheActiveWatchlist) {
    ASSERT_LT(h.app->watchlists.active, h.app->watchlists.lists.size());
    open_symbol_search_dialog(*h.app, "ZZ", SymbolTarget::OpenOnChart);
    frame();
    answer({test_symbol("TEST:ZZ", "Zed")}, search().serial, true);
    frame();
    h.frames.key_press(ImGuiKey_Enter, ImGuiMod_Shift);
    frame();
    frame();
    frame();
    EXPECT_TRUE(active_watchlist_has(h.app->watchlists, "TEST:ZZ"));
    ASSERT_TRUE(h.app->modal);  // the dialog stays open
    h.frames.key_press(ImGuiKey_Enter, ImGuiMod_Shift);
    frame();
    frame();
    frame();
    EXPECT_FALSE(active_watchlist_has(h.app->watchlists, "TEST:ZZ"));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(Dialogs, ClickingAnIndicatorAddsItAndThePickerStaysOpen) {
    frame();
    h.frames.type("/");
    frame();
    ASSERT_TRUE(h.app->modal);
    ASSERT_EQ(h.app->modal->kind, DialogKind::Indicators);
    frame();
    const auto list = window_corner("picker-list");
    ASSERT_TRUE(list);
    const std::size_t before = h.app->active_slot.chart.studies.size();
    click({list->x + 120.0f, list->y + 16.0f});  // the first row's name
    EXPECT_EQ(h.app->active_slot.chart.studies.size(), before + 1);
    EXPECT_TRUE(h.app->modal);
    click({list->x + 16.0f, list->y + 16.0f});  // its star: a favourite, no study
    EXPECT_EQ(h.app->active_slot.chart.studies.size(), before + 1);
    EXPECT_EQ(h.app->workspace.favorites["indicator"].size(), 1u);
}

// The keys of the picker work its results while the search keeps the
// keyboard: Enter adds the highlighted entry (the only one of a search with
// one match), Down, Up and Tab move the highlight through the results and
// never into the category list.
TEST_F(Dialogs, TheIndicatorPickersKeysWorkItsResults) {
    frame();
    h.frames.type("/");
    frame();
    ASSERT_TRUE(h.app->modal);
    ASSERT_EQ(h.app->modal->kind, DialogKind::Indicators);
    IndicatorPicker& picker = *dialog_state<IndicatorPicker>(*h.app->modal);
    const PickerCategory category = picker.category;
    frame();
    const std::vector<StudyEntry>& studies = h.app->active_slot.chart.studies;
    auto ids = [&] {
        std::vector<std::string> out;
        for (const StudyEntry& s : studies) out.push_back(s.instance.entry ? s.instance.entry->id : std::string());
        return out;
    };
    auto press = [&](ImGuiKey key, ImGuiKeyChord mods = 0) {
        h.frames.key_press(key, mods);
        frame();
        frame();
    };
    // A search with one match: Enter adds it, and the search keeps the keys.
    const std::string unique = "awesome";
    const auto one = picker_entries(unique, picker.category, {});
    ASSERT_EQ(one.size(), 1u) << "a search that one built-in matches";
    h.frames.type(unique);
    frame();
    frame();
    ASSERT_EQ(picker.query, unique);
    const std::size_t before = studies.size();
    press(ImGuiKey_Enter);
    ASSERT_EQ(studies.size(), before + 1);
    EXPECT_EQ(ids().back(), one[0]->id);
    EXPECT_TRUE(h.app->modal) << "the picker stays open";
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the search keeps the keyboard";
    EXPECT_EQ(picker.query, unique);

    // Several matches: Down and Tab move on, Up and Shift+Tab back; never to a category.
    for (int i = 0; i < 9; ++i) press(ImGuiKey_Backspace);
    ASSERT_TRUE(picker.query.empty());
    h.frames.type("average");
    frame();
    frame();
    const auto many = picker_entries("average", picker.category, {});
    ASSERT_GE(many.size(), 4u);
    press(ImGuiKey_DownArrow);
    press(ImGuiKey_Tab);
    press(ImGuiKey_DownArrow);
    press(ImGuiKey_UpArrow);
    EXPECT_EQ(picker.highlight, 2u);
    press(ImGuiKey_Tab, ImGuiMod_Shift);
    EXPECT_EQ(picker.highlight, 1u);
    press(ImGuiKey_Enter);
    EXPECT_EQ(ids().back(), many[1]->id);
    EXPECT_EQ(picker.query, "average") << "no category row took the keys";
    EXPECT_EQ(picker.category, category);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    // Held to the list at both ends.
    for (int i = 0; i < int(many.size()) + 3; ++i) press(ImGuiKey_DownArrow);
    EXPECT_EQ(picker.highlight, many.size() - 1);
    for (int i = 0; i < int(many.size()) + 3; ++i) press(ImGuiKey_UpArrow);
    EXPECT_EQ(picker.highlight, 0u);
    // A new search starts at its first result.
    press(ImGuiKey_DownArrow);
    h.frames.type("x");
    frame();
    frame();
    EXPECT_EQ(picker.highlight, 0u);
}

TEST_F(Dialogs, EveryBuiltInCanBeAdded) {
    for (const series::BuiltinEntry& e : series::builtin_catalog()) {
        const std::size_t before = h.app->active_slot.chart.studies.size();
        add_study_with_defaults(*h.app, e);
        EXPECT_EQ(h.app->active_slot.chart.studies.size(), before + 1) << e.id;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(Dialogs, ALateAnswerForAnEarlierDialogNeverFillsANewOne) {
    open_symbol_search_dialog(*h.app, "AAA", SymbolTarget::OpenOnChart);
    frame();
    const std::uint64_t first = search().serial;
    h.app->modal.reset();
    open_symbol_search_dialog(*h.app, "BBB", SymbolTarget::OpenOnChart);
    frame();
    EXPECT_GT(search().serial, first);
    answer({test_symbol("X:AAA", "old")}, first, true);
    frame();
    for (const core::Symbol& s : search().results) EXPECT_NE(s.id, "X:AAA");
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(Dialogs, TheHeaderCloseButtonClosesAndRevertsChartSettings) {
    const ChartStyle before = h.app->active_slot.chart.style;
    open_chart_settings(*h.app);
    frame();
    auto& state = *dialog_state<ChartSettingsState>(*h.app->modal);
    state.working_style.show_volume = !before.show_volume;
    set_chart_style(h.app->active_slot.chart, state.working_style);
    frame();
    const auto frame_corner = window_corner("##modal");
    ASSERT_TRUE(frame_corner);
    // The close glyph sits at the right end of the header row, inside the 22 margin.
    const Vec2 close{frame_corner->x + 22.0f + dialog_content_width(DialogKind::ChartSettings) - 14.0f,
                     frame_corner->y + 22.0f + 14.0f};
    h.frames.pointer_at(close);
    frame();
    h.frames.button(0, true);
    frame();
    h.frames.button(0, false);
    frame();
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.style, before);
}

// The symbol search and its forms for a comparison or a watchlist open with
// their tops on one line: the comparison's placement rows hang below.
TEST_F(Dialogs, EverySymbolSearchOpensAtOneTop) {
    std::vector<float> tops;
    for (const SymbolTarget target : {SymbolTarget::OpenOnChart, SymbolTarget::CompareSameScale,
                                      SymbolTarget::CompareNewPane, SymbolTarget::AddToWatchlist}) {
        open_symbol_search_dialog(*h.app, "", target);
        for (int i = 0; i < 10; ++i) frame();
        const ImGuiWindow* modal = modal_window();
        ASSERT_NE(modal, nullptr) << int(target);
        tops.push_back(modal->Pos.y);
        if (target == SymbolTarget::CompareSameScale) {
            EXPECT_GT(search().placement_rows_h, 20.0f) << "the comparison shows its placement";
        }
        h.app->modal.reset();
        for (int i = 0; i < 3; ++i) frame();
    }
    for (const float top : tops) EXPECT_NEAR(top, tops[0], 0.5f) << fmt::format("{}", fmt::join(tops, " "));
}

TEST_F(Dialogs, EscapeWhileAPopUpWasOpenClosesOnlyThePopUp) {
    open_clear_price_cache(*h.app);
    frame();
    h.app->dialogs.popup_was_open = true;  // a drop-down was open in the last frame
    h.frames.key_press(ImGuiKey_Escape);
    frame();
    EXPECT_TRUE(h.app->modal);
    frame();  // the key comes up
    h.frames.key_press(ImGuiKey_Escape);
    frame();
    EXPECT_FALSE(h.app->modal);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(DialogsWithTheHub, TypingASymbolAndEnterOpensItOnTheChart) {
    AppHarness h;
    h.frames.idle_frame();
    h.frames.type("eth");
    h.frames.app_frame(*h.app);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<SymbolDialog>(*h.app->modal)->query, "ETH");
    h.frames.app_frame(*h.app);
    h.frames.key_press(ImGuiKey_Enter);
    // Enter waits for the search server's answer.
    orv::test::wait_until([&] {
        h.frames.app_frame(*h.app);
        return !h.app->modal;
    });
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(core::symbol_ticker(h.app->active_slot.chart.symbol.id).substr(0, 3), "ETH");
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(Dialogs, AStudyWithoutInputsOpensOnTheStyleTab) {
    const auto& catalog = series::builtin_catalog();
    const auto it = std::ranges::find_if(catalog, [](const series::BuiltinEntry& e) { return e.inputs.empty(); });
    ASSERT_NE(it, catalog.end());
    open_study_settings(*h.app, add_study_with_defaults(*h.app, *it));
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<StudySettingsState>(*h.app->modal)->tab, 1);
    frame();
    EXPECT_TRUE(h.app->modal);
}

TEST_F(Dialogs, EnterWithAnIntervalThatDoesNotReadDoesNothing) {
    const core::Timeframe before = h.app->active_slot.chart.tf;
    open_change_interval(*h.app, "0");
    frame();
    frame();
    h.frames.key_press(ImGuiKey_Enter);
    frame();
    EXPECT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.tf, before);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The provider form as a dialog: Save keeps it open with the refusal of a
// demo workspace under the form, Cancel closes it. Its footer reads as every
// other dialog's: Cancel, then Save at the right edge.
TEST_F(Dialogs, TheProviderDialogSavesOrSaysWhyAndCancelCloses) {
    test::UiDriver ui(h.frames, [&] { frame(); });
    open_provider_settings(*h.app);
    ui.step(6);  // the frame fits its content and settles in the middle
    ASSERT_TRUE(h.app->modal);
    ImGuiWindow* modal = modal_window();
    ASSERT_NE(modal, nullptr);
    const auto save = ui.find("Save");
    const auto cancel = ui.find("Cancel");
    ASSERT_TRUE(save && cancel);
    EXPECT_LT(cancel->rect.max.x, save->rect.min.x) << "Cancel comes first";
    EXPECT_NEAR(save->rect.max.x, modal->Pos.x + 22.0f + dialog_content_width(DialogKind::DataProviders), 1.0f)
        << "Save ends at the content's right edge";
    ASSERT_TRUE(ui.click("Save"));
    ASSERT_TRUE(h.app->modal) << "a refused save keeps the dialog open";
    EXPECT_EQ(dialog_state<ProviderDialogFrame>(*h.app->modal)->form.message, kProvidersNeedDesktop);
    ui.step(4);  // the message line has its place
    EXPECT_LE(modal->Pos.y + modal->Size.y, 900.0f) << "the footer stays on the screen";
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_FALSE(h.app->modal);
}

// The go-to-date days meet without overlapping: a click on the left edge
// of a day picks that day, not the one before it.
TEST_F(Dialogs, TheDaysOfTheGoToDateCalendarTakeTheirOwnClicks) {
    test::UiDriver ui(h.frames, [&] { frame(); });
    open_go_to_date(*h.app, "UTC", 1'700'000'000'000);  // November 2023, long past
    ui.step(4);
    ASSERT_TRUE(h.app->modal);
    const auto day = [&](std::string_view label) -> std::optional<LoggedItem> {
        for (const LoggedItem& item : ui.find_all(label))
            if (item.window.starts_with("##modal")) return item;
        return std::nullopt;
    };
    const auto first = day("1");
    const auto second = day("2");
    ASSERT_TRUE(first && second);
    EXPECT_LE(first->rect.max.x, second->rect.min.x) << "day 1 reaches over day 2";
    ui.click_at({second->rect.min.x + 1.0f, second->rect.center().y});
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(dialog_state<GoToDateState>(*h.app->modal)->text, "2023-11-02");
    ui.click_at({first->rect.max.x - 1.0f, first->rect.center().y});
    EXPECT_EQ(dialog_state<GoToDateState>(*h.app->modal)->text, "2023-11-01");
}

// The strategy properties' whole-number rows name their unit in the singular
// for one: typing 3 into Pyramiding reads "3 orders", typing 1 "1 order".
TEST_F(Dialogs, PyramidingAndSlippageReadOneOrderAndOneTick) {
    test::UiDriver ui(h.frames, [&] { frame(); });
    open_dialog(*h.app,
                {DialogKind::StrategyProperties, StrategyPropsForm{"example.pine", "Example strategy", {}, {}}});
    ui.step(4);
    ASSERT_TRUE(h.app->modal);
    const auto shown = [&](std::string_view key) {
        const auto item = ui.find(key);
        return item ? item->label : std::string("(none)");
    };
    EXPECT_EQ(shown("Pyramiding"), "1 order");
    EXPECT_EQ(shown("Slippage"), "0 ticks");
    // Tab ends the typing and keeps the dialog open (Enter would take its Ok).
    const auto type_into = [&](std::string_view key, std::string_view text) {
        ASSERT_TRUE(ui.click(key));
        ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
        ui.type(text);
        ui.press(ImGuiKey_Tab, 0, 3);
    };
    type_into("Pyramiding", "3");
    EXPECT_EQ(dialog_state<StrategyPropsForm>(*h.app->modal)->edited.pyramiding, 3u);
    EXPECT_EQ(shown("Pyramiding"), "3 orders");
    type_into("Pyramiding", "1");
    EXPECT_EQ(shown("Pyramiding"), "1 order");
    type_into("Slippage", "1");
    EXPECT_EQ(shown("Slippage"), "1 tick");
}

// A study's menu opened from a legend near the window's bottom right corner
// moves up and left until its last entry shows whole.
TEST(ChartMenus, AStudyMenuNearTheCornerStaysInsideTheWindow) {
    testing_util::AppHarness h;
    App& app = *h.app;
    const std::uint64_t id = add_study_with_defaults(app, *series::find_builtin("sma"));
    const Vec2 window = h.frames.size();
    app.dialogs.study_menu = StudyMenuRequest{id, window.x - 20.0f, window.y - 30.0f, false};
    for (int i = 0; i < 4; ++i)
        h.frames.frame([&] {
            DialogEnv d{h.frames.ui(), h.frames.fonts(), app.theme.theme};
            show_chart_menus(store_write_for_tests(), app, d);
        });
    ASSERT_TRUE(app.dialogs.study_menu);
    const ImGuiWindow* menu = ImGui::FindWindowByName("##study-menu");
    ASSERT_TRUE(menu);
    EXPECT_GT(menu->Size.y, 100.0f) << "the menu measured its rows";
    EXPECT_LE(menu->Pos.y + menu->Size.y, window.y);
    EXPECT_LE(menu->Pos.x + menu->Size.x, window.x);
    EXPECT_GE(menu->Pos.y, 0.0f);
}

}  // namespace
}  // namespace orv::app
