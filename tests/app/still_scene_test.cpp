// The scene words of a still picture: each word, applied to a fresh demo
// application without a window, leaves the state the picture needs.
#include "tests/app/app_test_util.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/seasonality/seasonality_state.hpp"
#include "app/shell_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/still/still_state.hpp"
#include "app/watchlists/watchlists_state.hpp"

#include "app/agent_tools/agents.hpp"
#include "app/modal_state.hpp"
#include "app/transfer/export_page.hpp"
#include "app/settings/provider_form.hpp"
#include "app/still/still_scene.hpp"
#include "app/steps/steps.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The null check comes first, so a predicate may ask for a kind while no dialog is open.
bool dialog_is(const App& a, DialogKind kind) { return a.modal && a.modal->kind == kind; }

std::optional<Widget> widget_of(const App& a) { return a.arrangement.widget; }

// One row of the table: a still text and the condition that must hold once it is applied. The
// condition is a plain function pointer, so the lambdas can't capture and must read everything
// from the application. Rows for unknown words, such as "kind:nothing", expect the value that an
// untouched application has.
struct SceneCase {
    const char* still;
    bool (*holds)(const App&);
};

// clang-format off
const SceneCase kScenes[] = {
    // The chart.
    {"grid:fourcols", [](const App& a) { return a.layout.grid == LayoutGrid::FourCols; }},
    {"grid:FOUR", [](const App& a) { return a.layout.grid == LayoutGrid::Four; }},
    {"grid:4", [](const App& a) { return a.layout.grid == LayoutGrid::One; }},
    {"symbol:BINANCE:DOGEUSDT", [](const App& a) {
         // Only the first colon separates the word from its value, so the id keeps its own colon.
         // The exchange prefix settles the asset class and the time zone.
         const core::Symbol& s = a.active_slot.chart.symbol;
         return s.id == "BINANCE:DOGEUSDT" && s.kind == core::AssetClass::Crypto && s.timezone == "UTC"; }},
    {"symbol:NSE:TCS", [](const App& a) {
         const core::Symbol& s = a.active_slot.chart.symbol;
         return s.kind == core::AssetClass::Stock && s.timezone == "Asia/Kolkata"; }},
    {"symbol:ZZQQ", [](const App& a) {
         // An id without an exchange prefix is taken whole, as a stock on New York time.
         const core::Symbol& s = a.active_slot.chart.symbol;
         return s.id == "ZZQQ" && s.kind == core::AssetClass::Stock && s.timezone == "America/New_York"; }},
    {"symbol:NSE:TCS,symbol:CME:ES1!", [](const App& a) {
         // When a word comes twice the later one decides: the futures contract replaces the Indian
         // stock, together with its class and time zone.
         const core::Symbol& s = a.active_slot.chart.symbol;
         return s.id == "CME:ES1!" && s.kind == core::AssetClass::Futures && s.tick_size == 0.25 &&
                s.timezone == "America/New_York"; }},
    {"tf:4h", [](const App& a) { return a.active_slot.chart.tf.count == 4 && a.active_slot.chart.tf.unit == core::TimeUnit::Hour; }},
    {"tf:nonsense,indicators", [](const App& a) { return !a.modal; }},
    {"kind:heikin-ashi", [](const App& a) { return a.active_slot.chart.style.kind == ChartType::HeikinAshi; }},
    {"kind:Point_Figure", [](const App& a) { return a.active_slot.chart.style.kind == ChartType::PointFigure; }},
    {"kind:nothing", [](const App& a) { return a.active_slot.chart.style.kind == ChartType::Candles; }},
    {"gradient", [](const App& a) { return a.active_slot.chart.style.gradient; }},
    {"add:rsi", [](const App& a) {
         // An instance may have no entry, so the pointer is tested before its id is read.
         for (const StudyEntry& s : a.active_slot.chart.studies)
             if (s.instance.entry && s.instance.entry->id == "rsi") return true;
         return false; }},
    {"compare:spx:pane", [](const App& a) {
         // The short name "spx" is resolved to the full id, and the part after the second colon
         // picks the mode. An unknown name, as in the next row, adds no comparison.
         const auto& c = a.active_slot.chart.compares;
         return c.size() == 1 && c[0].symbol.id == "SP:SPX" && c[0].mode == CompareMode::Pane; }},
    {"compare:nowhere", [](const App& a) { return a.active_slot.chart.compares.empty(); }},
    {"measure,replay:play", [](const App& a) { return a.still.measure && a.still.replay; }},
    // Layout and panels.
    {"widget:dep", [](const App& a) { return widget_of(a) == Widget::Dom; }},
    {"widget:claude", [](const App& a) { return widget_of(a) == Widget::Claude; }},
    {"widget:zzz", [](const App& a) { return !widget_of(a); }},
    {"tab:strat", [](const App& a) { return a.arrangement.tab == BottomTab::Report; }},
    {"tab:alerts", [](const App& a) { return a.arrangement.tab == BottomTab::AlertLog; }},
    {"tab:zzz", [](const App& a) { return !a.arrangement.tab; }},
    {"max", [](const App& a) { return a.arrangement.panel_max; }},
    {"menu:layout", [](const App& a) { return a.shell.menu_request == "layout"; }},
    {"settings", [](const App& a) { return a.shell.settings_page == 0; }},
    {"settings:transfer", [](const App& a) { return a.shell.settings_page == 4; }},
    {"light,settings:ABOUT", [](const App& a) { return a.shell.settings_page == 5; }},
    {"settings:nothing", [](const App& a) { return a.shell.settings_page == 0; }},
    {"transfer:sending,settings:Transfer", [](const App& a) { return !a.shell.settings_page; }},
    {"scroll:x,scroll:120,scroll-end", [](const App& a) {
         // "scroll:x" holds no number and doesn't stop the words after it. "scroll-end" sets its
         // own flag and leaves the offset of 120 in place.
         return a.still.settings.scroll_end && a.still.settings.scroll_offset == 120.0f; }},
    {"note", [](const App& a) {
         // The empty check must come first, since front() on an empty vector is undefined.
         return !a.notes.list.empty() && a.notes.list.front().title == "BTCUSDT" &&
                a.notes.list.front().body == "BTCUSDT — Price crossing 81650"; }},
    {"claude:Hello", [](const App& a) { return widget_of(a) == Widget::Claude && a.still.prompt == "Hello"; }},
    {"claude-new", [](const App& a) { return widget_of(a) == Widget::Claude && a.still.agent_new; }},
    {"claude-chat", [](const App& a) { return widget_of(a) == Widget::Claude && a.still.agent_chat; }},
    {"claude-model:opus", [](const App& a) { return a.still.agent_model == "opus"; }},
    {"agent:codex", [](const App& a) { return a.still.agent_codex == true; }},
    {"agent:Codex", [](const App& a) { return a.still.agent_codex == false; }},
    {"agent:", [](const App& a) { return a.still.agent_codex == false; }},
    // Markets, indices, the lab, the screener and the report.
    {"screen", [](const App& a) { return a.arrangement.tab == BottomTab::Screener; }},
    {"trades", [](const App& a) {
         // Two levels are set here: the bottom panel's tab, and the tab inside the report that
         // belongs to the active chart.
         return a.arrangement.tab == BottomTab::Report &&
                a.active_slot.strategy_state.report_tab == ReportTab::ListOfTrades; }},
    {"lab:monte", [](const App& a) { return a.arrangement.tab == BottomTab::Lab && a.lab.mode == LabMode::MonteCarlo; }},
    {"lab:walkforward", [](const App& a) { return a.lab.mode == LabMode::WalkForward && !a.lab_state.heat_map; }},
    {"lab:heatmap", [](const App& a) { return a.lab.mode == LabMode::Optimize && a.lab_state.heat_map; }},
    {"season-years:-3", [](const App& a) { return a.seasonal.default_years == -3; }},
    {"season-years:+5", [](const App& a) { return a.seasonal.default_years == 5; }},
    {"season-years:70000", [](const App& a) { return !a.seasonal.default_years; }},
    {"season-years:+", [](const App& a) { return !a.seasonal.default_years; }},
    {"season-years:", [](const App& a) { return !a.seasonal.default_years; }},
    {"overview:crypto:1w:Energy", [](const App& a) {
         // The parts after the word are read by position: market, period, sector. The sector keeps
         // its capital letter.
         return a.arrangement.overview && a.overview_refresh.market == data::MarketScope::Crypto &&
                a.overview_view.period == data::PerfPeriod::W1 && a.overview_view.sector_filter == "Energy"; }},
    {"overview-hover:AAPL", [](const App& a) { return a.overview_view.pinned_hover == "AAPL" && a.arrangement.overview; }},
    {"index-compare,index-map,index-overview", [](const App& a) {
         // The three words set separate fields, so applying one must not undo another.
         const IndicesView& v = a.custom_indices.view;
         return v.compare_on && v.style == 1 && v.every_index_map_on; }},
    {"indices,tab:scr,index-chart", [](const App& a) {
         // The tab ends on Indices although "tab:scr" stands between the two index words. The
         // index shown is the first one defined.
         return a.arrangement.tab == BottomTab::Indices &&
                a.custom_indices.shown_index == a.custom_indices.defs.front().ticker; }},
    {"index-edit", [](const App& a) { return dialog_is(a, DialogKind::Index); }},
    {"transfer:sending:40", [](const App& a) {
         // The number is a percentage, so 40 becomes a progress of 0.4. The word also opens the
         // settings on the export and import page.
         return a.shell.settings_page == kExportImportPage && a.export_page && a.export_page->sending &&
                a.export_page->sending->state.progress == 0.4f; }},
    {"transfer:sending", [](const App& a) {
         // Without a number the progress is 0.62.
         return a.export_page && a.export_page->sending && a.export_page->sending->state.progress == 0.62f; }},
    {"transfer:wrong", [](const App& a) { return a.export_page && a.export_page->receiving && a.export_page->import_tab; }},
    {"transfer:sent@windows", [](const App& a) {
         // The part after "@" picks the platform whose firewall help is shown, whatever platform
         // the test runs on.
         return a.export_page && a.export_page->sending && a.export_page->sending->state.kind == SendState::Kind::Sent &&
                a.export_page->firewall_help.platform == PermissionPlatform::Windows; }},
    {"transfer:notfound@mac", [](const App& a) {
         // Each pointer and optional is tested before the next is read, so a page in another state
         // makes the row fail instead of crashing the test.
         const auto& p = a.export_page;
         return p && p->receiving && p->receiving->error &&
                p->receiving->error->kind == data::transfer::ReceiveError::NotFound &&
                p->firewall_help.platform == PermissionPlatform::MacOs; }},
    {"transfer:sent@linux", [](const App& a) {
         // With "@linux" the page has no sending and no platform help, unlike the "@windows" row
         // with the same word.
         return a.export_page && !a.export_page->sending && a.export_page->firewall_help.platform == PermissionPlatform::None; }},
    {"transfer:review:/no/such/file.orvantis", [](const App& a) {
         // The file doesn't exist, yet the page is still reading, because the condition is checked
         // right after the words are applied and no frame runs in between. "review" leaves
         // import_when_ready off and "import-now" turns it on.
         return a.export_page && a.export_page->reading && !a.export_page->import_when_ready; }},
    {"transfer:import-now:/no/such/file.orvantis", [](const App& a) {
         return a.export_page && a.export_page->reading && a.export_page->import_when_ready &&
                a.export_page->import_path == "/no/such/file.orvantis"; }},
    {"colors", [](const App& a) { return a.dialogs.color_window == ColourWindow{false, 0x2FD48A99u}; }},
    {"colors:custom", [](const App& a) { return a.dialogs.color_window == ColourWindow{true, 0x2FD48A99u}; }},
    {"colors:other", [](const App& a) { return !a.dialogs.color_window; }},
    // The dialog words, joined from what no other row took.
    {"indicators", [](const App& a) { return dialog_is(a, DialogKind::Indicators); }},
    {"light,indicators", [](const App& a) { return dialog_is(a, DialogKind::Indicators); }},
    {"nothing,indicators", [](const App& a) { return !a.modal; }},
    {"symbol", [](const App& a) { return dialog_is(a, DialogKind::SymbolSearch); }},
    {"search:btc,eth", [](const App& a) {
         // A comma also separates scene words, so "eth" arrives as a word of its own. It is joined
         // to the query again, and the query is put in capitals: "btc,eth" becomes "BTC,ETH".
         return dialog_is(a, DialogKind::SymbolSearch) && std::get<SymbolDialog>(a.modal->payload).query == "BTC,ETH"; }},
    {"study:macd", [](const App& a) { return !a.modal; }},
    {"add:macd,study:macd", [](const App& a) { return dialog_is(a, DialogKind::StudySettings); }},
    {"chart-settings", [](const App& a) { return dialog_is(a, DialogKind::ChartSettings); }},
    {"save-template", [](const App& a) {
         return dialog_is(a, DialogKind::SaveTemplate) && std::get<SaveTemplateState>(a.modal->payload).name.empty(); }},
    {"whatsnew", [](const App& a) { return dialog_is(a, DialogKind::WhatsNew); }},
    {"python-notice", [](const App& a) { return dialog_is(a, DialogKind::PythonNotice); }},
    {"alert", [](const App& a) { return dialog_is(a, DialogKind::AlertEditor); }},
    {"paper-account", [](const App& a) { return dialog_is(a, DialogKind::PaperAccount); }},
    {"providers", [](const App& a) {
         // dialog_state takes the modal by reference, so an absent modal has to be ruled out
         // first. A null result means the dialog holds another kind of state.
         const auto* d = a.modal ? dialog_state<ProviderDialogFrame>(*a.modal) : nullptr;
         return dialog_is(a, DialogKind::DataProviders) && d && d->form.gateway_url == kDefaultGatewayUrl &&
                !d->form.key_id_stored; }},
    // Nothing to apply.
    {"", [](const App& a) { return !a.modal && !a.shell.settings_page; }},
    {"\xff\xfe,indicators", [](const App& a) { return !a.modal; }},
};
// clang-format on

TEST(StillScene, EachWordStagesItsState) {
    for (const SceneCase& c : kScenes) {
        // Each row gets its own application, since the words change layout, panels and dialogs
        // that a later row would otherwise inherit.
        AppHarness h;
        App& app = *h.app;
        // Many rows expect that no dialog is open. Clearing the modal first makes sure that a
        // dialog seen afterwards comes from the scene words.
        app.modal.reset();
        apply_still_scene(store_write_for_tests(), app, c.still);
        // EXPECT lets the remaining rows run after a failure, and the message gives the text of
        // the row that failed.
        EXPECT_TRUE(c.holds(app)) << "ORVANTIS_STILL=" << c.still;
    }
}

TEST(StillScene, TheSameWordTwiceAppliesTwice) {
    AppHarness h;
    // Repeats behave in two ways: each "add" appends another study, while "claude" stores a single
    // prompt, so "b" replaces "a".
    apply_still_scene(store_write_for_tests(), *h.app, "add:rsi,add:rsi,claude:a,claude:b");
    int rsi = 0;
    for (const StudyEntry& s : h.app->active_slot.chart.studies)
        rsi += s.instance.entry && s.instance.entry->id == "rsi";
    EXPECT_EQ(rsi, 2);
    EXPECT_EQ(h.app->still.prompt, "b");
    // Attachments collect in the order of their words instead of replacing one another.
    apply_still_scene(store_write_for_tests(), *h.app, "claude-attach:/tmp/a.csv,claude-attach:/tmp/b.csv");
    EXPECT_EQ(app_agents(*h.app).state.book.composer.attachments,
              (std::vector<std::string>{"/tmp/a.csv", "/tmp/b.csv"}));
}

TEST(StillScene, WatchlistSectionsGoBeforeTheirFirstSymbol) {
    AppHarness h;
    App& app = *h.app;
    ASSERT_LT(app.watchlists.active, app.watchlists.lists.size());
    // Taken before the call, so that the growth of the list can be compared with the number of
    // sections.
    const std::size_t before = app.watchlists.lists[app.watchlists.active].items.size();
    apply_still_scene(store_write_for_tests(), app, "watch-sections");
    const auto& items = app.watchlists.lists[app.watchlists.active].items;
    std::size_t sections = 0;
    // Looks for the first symbol whose id ends in BTCUSDT, whatever its exchange, and checks that
    // the item right before it is the Crypto section.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* s = std::get_if<core::Symbol>(&items[i]);
        if (!s || !s->id.ends_with("BTCUSDT")) continue;
        // The index is unsigned, so i - 1 at zero would wrap around to a huge number. ASSERT ends
        // the test before that can happen.
        ASSERT_GT(i, 0u);
        const auto* section = std::get_if<WatchlistSection>(&items[i - 1]);
        ASSERT_NE(section, nullptr) << s->id;
        EXPECT_EQ(section->title, "Crypto");
        break;
    }
    for (const auto& item : items) sections += std::holds_alternative<WatchlistSection>(item);
    // Holds only if the list had no sections before the call and no symbol was dropped or doubled.
    EXPECT_EQ(items.size(), before + sections);
    EXPECT_GE(sections, 1u);
    // Under each market's section only that market's symbols.
    std::string_view title;
    // Walks the list in order and remembers the last section title, because a symbol belongs to
    // the section above it. The title is a view into the list's own strings, which stay unchanged
    // during the loop.
    for (const auto& item : items) {
        if (const auto* section = std::get_if<WatchlistSection>(&item)) {
            title = section->title;
        } else if (title == "Indian Markets") {
            // std::get throws if the item is neither a section nor a symbol, which fails the test
            // as well.
            const std::string& id = std::get<core::Symbol>(item).id;
            EXPECT_TRUE(id.starts_with("NSE:") || id.starts_with("BSE:")) << id << " under " << title;
        }
    }
}

TEST(StillScene, LeftoverWordsNameTheirSceneOnStandardError) {
    AppHarness h;
    ::testing::internal::CaptureStderr();
    // One word is known and one is not, so a single call shows that the leftover is reported and
    // that the rest is still applied.
    apply_still_scene(store_write_for_tests(), *h.app, "tab:screener,no-such-scene");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"no-such-scene\""), std::string::npos) << err;
    // One line break means one message, so the known word isn't reported along with the unknown
    // one.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Screener);  // the known words still apply
    ::testing::internal::CaptureStderr();
    apply_still_scene(store_write_for_tests(), *h.app, "indicators");
    // "indicators" opens a dialog and therefore counts as used, so nothing is written. The first
    // capture had to be read out before this one could start, because only one can run at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace orv::app
