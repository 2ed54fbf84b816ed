// Every staged scene of the window, at three window sizes, with a sidebar
// widget and without, run as whole frames with the toolkit's item hooks on.
// Each scene names what proves it staged its content (a widget's key or
// label, or a text only that content paints), and in the settled last frame
// no two widgets share an id, nothing drawn is dead to the pointer, nothing
// responds where it is not drawn, no widget lies under one that takes the
// pointer from it, and no text is cut by its clip or runs into another.
#include "app/still/still_scene.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/active_symbol.hpp"
#include "app/arrangement_text.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "core/symbol_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/indices/index_store.hpp"
#include "app/layout_ops.hpp"
#include "app/chart_slots.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_state.hpp"
#include "app/app.hpp"
#include "app/modal_state.hpp"
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/editor/editor_state.hpp"
#include "app/watchlists/watchlists_doc.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "series/builtins/catalog.hpp"
#include "core/markets.hpp"
#include "core/timeframe.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct SweepScene {
    std::string_view still;  // the ORVANTIS_STILL value
    // What only the staged content shows, one or more separated by "|": a
    // widget's key or label, or a text it paints; a key ending in "#" stands
    // for every key it begins ("chart-plot#"), and "4*" before one asks for
    // four such widgets.
    std::string_view proof;
};

// clang-format off
constexpr SweepScene kSweepScenes[] = {
    // The chart (words that change the chart alone share a scene).
    {"", "BTCUSDT"},
    {"tf:4h,gradient,measure", "BTCUSDT · 4h · BINANCE"},
    {"symbol:NASDAQ:AAPL,ext", "AAPL"},
    {"kind:heikin-ashi,add:rsi,compare:spx:pane", "SPX|RSI 14 close SMA 14"},
    {"type:3,replay", "replay-select#"},
    {"replay:play", "replay-play#"},
    {"drawings,colors,snapshot", "percent-slider|Breakout"},
    {"grid:four", "4*chart-plot#"},
    {"grid:four,trades", "4*chart-plot#|Trade #"},
    {"grid:four,replay", "4*chart-plot#|Click a bar to start from it"},
    {"grid:four,add:bb,add:rsi,add:macd,tab:strat", "4*chart-plot#|No strategy on the chart"},
    {"script:rsi_bands.pine,colors:custom", "percent-slider|RSI+ 14 close 70 30 SMA 14"},
    {"light", "Switch to dark theme"},
    {"theme:Nord,note,widget:notifications", "BTCUSDT — Price crossing 81650"},
    {"onboarding", "Charts, scripts and backtests. All on your own machine."},
    // Layout and panels.
    {"widget:dep", "dom-buy#0"},
    {"tab:screener", "screener-head#0"},
    {"tab:season", "seasonal-row#0"},
    {"tab:indices", "indices-new"},
    {"tab:script", "explorer-new"},
    {"tab:strat", "No strategy on the chart"},
    {"tab:lab", "lab-mode#0"},
    {"tab:paper", "paper-place"},
    {"tab:alerts", "log-create"},
    {"max,tab:screener", "Restore panel"},
    {"menu:interval", "iv-row#0"},
    {"menu:type", "ct-row#0"},
    {"menu:templates", "tm-save"},
    {"menu:watchlist,widget:watchlist", "wl-menu-new"},
    {"popup:layout", "layout-new"},
    {"popup:grid", "grid-choice#0"},
    {"popup:replay", "replay-this-chart"},
    {"popup:timezone", "Honolulu"},
    {"settings", "Folders"},
    {"settings:chart", "Status line"},
    {"settings:providers", "beta:Interactive Brokers"},
    {"settings:shortcuts", "Type anywhere"},
    {"settings:transfer", "check:Drawings"},
    {"settings:about", "whats-new"},
    {"settings,scroll-end", "Gmail, Outlook and most providers need an app password: make one in your account's security settings."},
    {"settings,scroll:120", "Theme"},
    {"watch-sections,widget:watchlist", "INDIAN MARKETS"},
    // The agent panel.
    {"claude-chats", "agent-back"},
    {"claude-history", "agent-chat-row-1"},
    {"claude-new", "What shall we look at?|agent-send"},
    {"claude-attach:/tmp/a.csv", "a.csv"},
    {"claude-menu:mode", "Acts without asking"},
    {"claude-menu:model", "agent-menu-row#2"},
    {"claude-chat", "agent-answer#16"},
    {"claude:Hello,claude-model:opus", "Opus 5.5"},
    {"agent:codex", "Ask Codex…"},
    // Markets, indices, the lab, the screener, the report, paper trading and alerts.
    {"screen", "Done."},
    {"trades", "Trade #"},
    {"lab:monte", "lab-mc-runs"},
    {"lab:walkforward", "In-sample P&L"},
    {"lab:heatmap", "heat-x"},
    {"lab:portfolio", "Profitable"},
    {"season-years:-3,seasonality", "Date"},
    {"season-chart,seasonality", "season-chart"},
    {"overview-hover:AAPL", "Market cap"},
    {"overview:crypto,overview-period:1m,overview-sector:Energy", "ov-sector"},
    {"index-compare,indices", "Compare indices"},
    {"index-overview,indices", "indices-map"},
    {"indices", "index-head-Symbol|index-row#0"},
    {"index-map,index-chart,indices", "index-heat-map|INTC"},
    {"index-edit", "New index"},
    {"paper:tab", "paper-place"},
    {"paper,paper:tab", "Positions 1|Orders 1"},
    {"alerts,tab:alerts", "Above zero"},
    {"transfer:sending", "Sending to Laptop"},
    {"transfer:wrong", "That code doesn't match. Check the other device and try again."},
    {"transfer:sent@windows", "done"},
    {"transfer:notfound@mac", "Open Local Network settings"},
    {"transfer:review:/no/such/file.orvantis", "Couldn't open that file: No such file or directory"},
    // The dialogs.
    {"dialog:symbol", "symbol-row#0"},
    {"dialog:compare", "Compare symbol"},
    {"indicators", "picker-category#0"},
    {"search:btc", "symbol-star#0"},
    {"add:macd,study:macd", "study-tab-0"},
    {"study-style", "Basis"},
    {"chart-settings", "chart-page#0"},
    {"interval", "Change interval"},
    {"save-template", "Save indicator template"},
    {"date", "Go to date"},
    {"strategy", "check:fill-on-close"},
    {"python-notice", "Python scripts run on your computer"},
    {"cache", "Clear cache"},
    {"whatsnew", "What's new"},
    {"paper-account", "New paper account"},
    {"alert", "check:alert-notify"},
    {"providers", "Key ID"},
    // The menus and pickers a click opens.
    {"popup:snapshot", "snap-download"},
    {"tab:script,popup:explorer-more", "explorer-open-folder"},
    {"tab:script,popup:explorer-new", "new-.pine"},
    {"tab:script,source:rsi,popup:editor-more", "more-copy"},
    {"lab:monte,popup:lab-mc-method", "Draw with replacement"},
    {"lab:portfolio,popup:lab-universe", "US large caps|Profitable"},
    {"tab:screener,popup:screener-universe", "Indian large caps"},
    {"trades,script:bollinger_strategy.pine,popup:report-runs", "report-run#1"},
    {"widget:watchlist,popup:watchlist-row", "wl-rm-open"},
    {"watch-sections,widget:watchlist,popup:watchlist-section", "wl-sm-rename"},
    {"popup:drawing-tools", "Eraser"},
    {"popup:drawing-remove", "dt-remove-studies"},
    {"drawings,select,popup:drawing-bar", "4px"},
    {"study-style,popup:swatch", "exact-hex-field"},
    {"add:rsi,popup:legend-study", "menu:Save as default"},
    {"compare:spx,popup:legend-compare", "menu:Same % scale"},
    {"settings,popup:font", "font-Geist"},
    // The sidebar widgets on their own.
    {"widget:object", "OBJECT TREE|DATA WINDOW"},
    {"widget:hotlists", "Volume leaders"},
    {"widget:calendar", "NYSE · NASDAQ"},
    {"widget:news", "Sample headline 1 about BTCUSDT"},
};
// clang-format on

// The window sizes in points: a 1920x1080 screen at 150 %, the usual laptop
// and a large screen.
constexpr Vec2 kSweepSizes[] = {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {2560.0f, 1440.0f}};

// The sidebar widgets a scene without its own widget is shown beside, in turn.
constexpr Widget kSideWidgets[] = {Widget::Watchlist, Widget::Alerts,   Widget::ObjectTree, Widget::Hotlists,
                                   Widget::Dom,       Widget::Calendar, Widget::News,       Widget::Notifications};

// A scene's "script:" names a script of the scripts folder: the test script
// of that name is put there before the chart's bars come and the scene adds it.
void put_scene_scripts(App& app, const std::string& still) {
    if (!app.chart_scripts) return;
    for (std::string_view w : still_words(still.c_str())) {
        if (!w.starts_with("script:")) continue;
        const std::string name(w.substr(std::string_view("script:").size()));
        const std::filesystem::path from = std::filesystem::path(ORV_SOURCE_DIR) / "tests/fixtures/pine/scripts" / name;
        std::error_code ec;
        std::filesystem::create_directories(app.chart_scripts->folder, ec);
        std::filesystem::copy_file(from, app.chart_scripts->folder / name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

bool names_widget(std::string_view still) {
    return still.starts_with("widget:") || still.starts_with("claude") || still.starts_with("agent:") ||
           still.find(",widget:") != still.npos;
}

std::vector<std::string_view> proofs_of(std::string_view proof) {
    std::vector<std::string_view> out;
    for (std::size_t from = 0;;) {
        const std::size_t bar = proof.find('|', from);
        out.push_back(proof.substr(from, bar - from));
        if (bar == std::string_view::npos) return out;
        from = bar + 1;
    }
}

// Whether the last frame shows `proof`: widgets the pointer can reach, or a text not clipped away.
bool shows(const test::UiDriver& ui, std::string_view proof) {
    std::size_t wanted = 1;
    if (const auto star = proof.find('*'); star != proof.npos && star > 0) {
        wanted = std::size_t(std::stoul(std::string(proof.substr(0, star))));
        proof.remove_prefix(star + 1);
    }
    std::vector<WidgetId> found;
    auto keep = [&](const LoggedItem& item) {
        if (test::UiDriver::reachable_point(item) && std::ranges::find(found, item.id) == found.end())
            found.push_back(item.id);
    };
    if (proof.ends_with('#')) {
        for (const LoggedItem& item : ui.items())
            if (item.key.starts_with(proof)) keep(item);
    } else {
        for (const LoggedItem& item : ui.find_all(proof)) keep(item);
    }
    const std::size_t texts = std::size_t(std::ranges::count_if(ui.texts(), [&](const LoggedText& t) {
        const Rect r{{std::max(t.rect.min.x, t.clip.min.x), std::max(t.rect.min.y, t.clip.min.y)},
                     {std::min(t.rect.max.x, t.clip.max.x), std::min(t.rect.max.y, t.clip.max.y)}};
        return t.text == proof && r.width() > 1.0f && r.height() > 1.0f;
    }));
    return found.size() + texts >= wanted;
}

// The stand-in agent program, signed in, for both agents: the agent scenes
// show the panel a user with an agent installed meets.
struct FakeAgents {
    const std::string fake = std::string(ORV_SOURCE_DIR) + "/tests/support/fake_claude.sh";
    const test::EnvScope claude{"ORVANTIS_CLAUDE", fake};
    const test::EnvScope codex{"ORVANTIS_CODEX", fake};
};

// One fault of a scene, where it was found.
struct SweepFault {
    Vec2 size;
    bool beside = false;  // beside the sidebar widget the scene was given
    std::string text;
};

std::vector<std::string> frame_faults(const test::UiDriver& ui) {
    std::vector<std::string> out = test::item_faults(ui.items());
    for (std::string& f : test::text_faults(ui.texts(), ui.scrolls(), ui.fills())) out.push_back(std::move(f));
    return out;
}

// The faults of one scene's settled last frame at every window size, without
// a sidebar widget (unless the scene opens its own) and then beside `widget`.
// The scene is staged once, as the program stages it at start from
// ORVANTIS_STILL, at the first size; the window is then resized, as a user
// resizes it, which lays everything out anew in the next frame.
std::vector<SweepFault> sweep(const SweepScene& scene, Widget widget) {
    const FakeAgents agents;
    AppHarness h(true, false, std::string(scene.still).c_str());
    App& app = *h.app;
    put_scene_scripts(app, std::string(scene.still));
    h.frames.want_window_sizes();
    h.frames.resize(kSweepSizes[0]);
    const bool own_widget = names_widget(scene.still);
    if (!own_widget) app.arrangement.widget.reset();
    // Long frames: the panels' motion is over in a few.
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    const std::vector<std::string_view> proofs = proofs_of(scene.proof);
    auto proven = [&] { return std::ranges::all_of(proofs, [&](std::string_view p) { return shows(ui, p); }); };
    // The staged content waits for the chart's bars, the chats, a run.
    (void)test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100 && proven();
    });
    std::vector<SweepFault> out;
    auto at_each_size = [&](bool beside) {
        for (const Vec2 size : kSweepSizes) {
            h.frames.resize(size);
            ui.step(4);
            // Content worked out off the frame (a strategy stepped again as more
            // bars come in) may still be on its way after the new layout.
            // Once it has come, a frame more lets the views that scroll take
            // the new content's height before the frame is read.
            if (!beside && !proven()) {
                (void)test::wait_until([&] {
                    ui.step();
                    return proven();
                });
                ui.step(2);
            }
            for (std::string& f : frame_faults(ui)) out.push_back({size, beside, std::move(f)});
            if (beside) continue;
            for (std::string_view p : proofs)
                if (!shows(ui, p)) out.push_back({size, false, fmt::format("the scene does not show \"{}\"", p)});
        }
    };
    at_each_size(false);
    if (own_widget) return out;
    app.arrangement.widget = widget;
    at_each_size(true);
    return out;
}

// Few scenes per test, so that the tests run side by side.
constexpr std::size_t kScenesPerShard = 4;
constexpr std::size_t kShards = (std::size(kSweepScenes) + kScenesPerShard - 1) / kScenesPerShard;

class ItemSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ItemSweep, EveryScenesShowsItsContentAndNoWidgetOrTextIsDeadCoveredOrCut) {
    const std::size_t first = GetParam() * kScenesPerShard;
    const std::size_t last = std::min(first + kScenesPerShard, std::size(kSweepScenes));
    for (std::size_t i = first; i < last; ++i) {
        const SweepScene& scene = kSweepScenes[i];
        const Widget widget = kSideWidgets[i % std::size(kSideWidgets)];
        for (const SweepFault& fault : sweep(scene, widget))
            ADD_FAILURE() << fmt::format("ORVANTIS_STILL={} at {:.0f}x{:.0f}{}: {}", scene.still, fault.size.x,
                                         fault.size.y,
                                         fault.beside ? fmt::format(" beside widget {}", int(widget)) : "", fault.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ItemSweep, ::testing::Range(std::size_t{0}, kShards));

// In every scene with the bottom panel open, at the sizes where the drawing
// toolbar is too short for its buttons, the column says so (its foot shows
// where the rest lies) and a click there brings its last button, "Remove
// drawings or indicators", into reach; that button then opens its menu. The
// scenes with a dialog or a menu standing open are left aside: a user closes
// those first.
constexpr std::string_view kRemoveTools = "Remove drawings or indicators";

std::vector<std::string> toolbar_faults(const SweepScene& scene) {
    std::vector<std::string> out;
    const FakeAgents agents;
    AppHarness h(true, false, std::string(scene.still).c_str());
    App& app = *h.app;
    put_scene_scripts(app, std::string(scene.still));
    h.frames.want_window_sizes();
    if (!names_widget(scene.still)) app.arrangement.widget.reset();
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    const std::vector<std::string_view> proofs = proofs_of(scene.proof);
    (void)test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100 &&
               std::ranges::all_of(proofs, [&](std::string_view p) { return shows(ui, p); });
    });
    if (!app.arrangement.tab || app.arrangement.panel_max || app.modal || !ui.find("dt-group#0")) return out;
    for (const Vec2 size : {kSweepSizes[0], kSweepSizes[1]}) {
        const std::string at = fmt::format("at {:.0f}x{:.0f}: ", size.x, size.y);
        h.frames.resize(size);
        ui.step(4);
        auto in_reach = [&](std::string_view label) {
            const auto item = ui.find(label);
            return item && test::UiDriver::reachable_point(*item) && item->rect.max.y <= item->draw_clip.max.y + 0.5f;
        };
        if (!in_reach(kRemoveTools)) {
            if (!in_reach("More tools")) {
                out.push_back(at + "the drawing toolbar's last buttons are out of view and nothing says so");
                continue;
            }
            ui.click("More tools", 0, 3);
            if (!in_reach(kRemoveTools)) {
                out.push_back(at + "the toolbar's foot did not bring \"" + std::string(kRemoveTools) + "\" into view");
                continue;
            }
        }
        ui.click(kRemoveTools, 0, 3);
        if (!ui.find("dt-remove-drawings")) out.push_back(at + "\"" + std::string(kRemoveTools) + "\" opened no menu");
        ui.press(ImGuiKey_Escape, 0, 2);
        if (ui.find("Back to the first tools")) ui.click("Back to the first tools", 0, 3);
    }
    return out;
}

class ItemSweepToolbar : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ItemSweepToolbar, TheDrawingToolbarsLastButtonIsInReachWithTheBottomPanelOpen) {
    const std::size_t first = GetParam() * kScenesPerShard;
    const std::size_t last = std::min(first + kScenesPerShard, std::size(kSweepScenes));
    for (std::size_t i = first; i < last; ++i) {
        const SweepScene& scene = kSweepScenes[i];
        if (scene.still.find("popup:") != std::string_view::npos) continue;
        for (const std::string& fault : toolbar_faults(scene))
            ADD_FAILURE() << "ORVANTIS_STILL=" << scene.still << " " << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ItemSweepToolbar, ::testing::Range(std::size_t{0}, kShards));

// The sweep stages every word the scenes know.
TEST(ItemSweepScenes, CoverEveryStillWord) {
    for (std::string_view word : still_scene_words()) {
        const bool used = std::ranges::any_of(kSweepScenes, [&](const SweepScene& scene) {
            const std::string text(scene.still);
            for (std::string_view w : still_words(text.c_str()))
                if (w == word || (word.ends_with(':') && w.starts_with(word)) ||
                    (w.starts_with(word) && w.size() > word.size() && w[word.size()] == ':'))
                    return true;
            return false;
        });
        EXPECT_TRUE(used) << "no sweep scene stages \"" << word << "\"";
    }
}

// What a settled frame shows, entry by entry: each widget the pointer can
// reach with its rectangle, each text where it is seen, each opaque fill.
using Picture = std::set<std::string>;

Picture picture_of(const test::UiDriver& ui) {
    auto ink = [](Rgba c) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); };
    auto box = [](Rect r) { return fmt::format("{:.0f},{:.0f},{:.0f},{:.0f}", r.min.x, r.min.y, r.max.x, r.max.y); };
    // Keys without their numbers: a chart's keys carry its serial, which
    // differs from one staging to the next; the rectangle tells rows apart.
    auto unnumbered = [](std::string key) {
        std::erase_if(key, [](char c) { return c >= '0' && c <= '9'; });
        return key;
    };
    Picture out;
    for (const LoggedItem& i : ui.items())
        if (test::UiDriver::reachable_point(i))
            out.insert(fmt::format("item {} [{}] \"{}\" {}", i.window, unnumbered(i.key), i.label, box(i.rect)));
    for (const LoggedText& t : ui.texts()) {
        const Rect r{{std::max(t.rect.min.x, t.clip.min.x), std::max(t.rect.min.y, t.clip.min.y)},
                     {std::min(t.rect.max.x, t.clip.max.x), std::min(t.rect.max.y, t.clip.max.y)}};
        if (r.width() > 1.0f && r.height() > 1.0f)
            out.insert(fmt::format("text {} \"{}\" {}", ink(t.colour), t.text, box(r)));
    }
    for (const LoggedFill& f : ui.fills()) out.insert(fmt::format("fill {} {}", ink(f.colour), box(f.rect)));
    return out;
}

// A scene's settled picture at the first sweep size: what stays from one
// moment to the next, and what changes on its own (a price that ticks).
struct SeenScene {
    Picture steady, changing;
};

SeenScene scene_picture(const std::string& still, std::span<const std::string_view> proofs) {
    const FakeAgents agents;
    AppHarness h(true, false, still.c_str());
    App& app = *h.app;
    put_scene_scripts(app, still);
    h.frames.want_window_sizes();
    h.frames.resize(kSweepSizes[0]);
    if (!names_widget(still)) app.arrangement.widget.reset();
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    (void)test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100 &&
               std::ranges::all_of(proofs, [&](std::string_view p) { return shows(ui, p); });
    });
    // Content still coming in (a script's study, a run) settles first.
    Picture a, b;
    for (int round = 0; round < 12; ++round) {
        ui.step(8);
        a = std::move(b);
        b = picture_of(ui);
        if (round > 0 && a == b) break;
    }
    SeenScene out;
    for (const std::string& e : b) (a.contains(e) ? out.steady : out.changing).insert(e);
    for (const std::string& e : a)
        if (!b.contains(e)) out.changing.insert(e);
    return out;
}

// The scene words of `still` with every word that `word` stages left out.
std::string still_without(std::string_view still, std::string_view word) {
    const std::string text = std::string(still);
    std::string out;
    for (std::string_view w : still_words(text.c_str()))
        if (still_scene_word_of(w) != word) out.append(out.empty() ? "" : ",").append(w);
    return out;
}

// Each scene word proves itself in the first sweep scene that stages it: the
// scene without the word looks different, beyond what changes on its own.
constexpr std::size_t kWordScenesPerShard = 3;
constexpr std::size_t kWordShards = (std::size(kSweepScenes) + kWordScenesPerShard - 1) / kWordScenesPerShard;

class ItemSweepWords : public ::testing::TestWithParam<std::size_t> {};

// Words whose whole effect passes: "snapshot" saves the window as a picture
// and says so in a notice that fades, so whether a settled look still holds
// the notice depends on how fast the machine is; its saving has tests of its own.
constexpr std::string_view kPassingWords[] = {"snapshot"};

TEST_P(ItemSweepWords, EveryWordChangesWhatItsSceneShows) {
    const std::size_t first = GetParam() * kWordScenesPerShard;
    const std::size_t last = std::min(first + kWordScenesPerShard, std::size(kSweepScenes));
    for (std::size_t i = first; i < last; ++i) {
        const SweepScene& scene = kSweepScenes[i];
        const std::string text = std::string(scene.still);
        // The words this scene is the first to stage.
        std::vector<std::string_view> words;
        for (std::string_view w : still_words(text.c_str())) {
            const std::string_view word = still_scene_word_of(w);
            if (word.empty() || std::ranges::find(words, word) != words.end() ||
                std::ranges::find(kPassingWords, word) != std::end(kPassingWords))
                continue;
            const bool earlier = std::any_of(kSweepScenes, kSweepScenes + i, [&](const SweepScene& s) {
                const std::string t = std::string(s.still);
                return std::ranges::any_of(still_words(t.c_str()),
                                           [&](std::string_view u) { return still_scene_word_of(u) == word; });
            });
            if (!earlier) words.push_back(word);
        }
        if (words.empty()) continue;
        const std::vector<std::string_view> proofs = proofs_of(scene.proof);
        const SeenScene with = scene_picture(text, proofs);
        for (std::string_view word : words) {
            const SeenScene without = scene_picture(still_without(scene.still, word), {});
            // What one staging shows and the other does not, beyond what changes on its own.
            auto only = [&](const Picture& from, const Picture& in) {
                std::vector<std::string> out;
                for (const std::string& e : from)
                    if (!in.contains(e) && !with.changing.contains(e) && !without.changing.contains(e))
                        out.push_back(e);
                return out;
            };
            const std::vector<std::string> gained = only(with.steady, without.steady);
            const std::vector<std::string> lost = only(without.steady, with.steady);
            // A price that ticked between the two stagings reads as one text
            // changed on its line, on both sides (a pixel up or down as its
            // label follows): not the word's doing.
            struct Line {
                std::string text;  // its digits as "#"
                int top = 0;
            };
            auto line_of = [](const std::string& e) -> std::optional<Line> {
                // "text <colour> "<text>" <box>": the text and the box, whatever its colour (red or green).
                if (!e.starts_with("text")) return std::nullopt;
                const std::size_t from = e.find('"'), box = e.rfind(' ');
                Line out;
                for (char c : e.substr(from, box - from)) out.text += c >= '0' && c <= '9' ? '#' : c;
                int x0 = 0;
                if (std::sscanf(e.c_str() + box + 1, "%d,%d", &x0, &out.top) != 2) return std::nullopt;
                return out;
            };
            auto ticked = [&](const std::string& e, const std::vector<std::string>& other) {
                const auto mine = line_of(e);
                return mine && std::ranges::any_of(other, [&](const std::string& o) {
                           const auto theirs = line_of(o);
                           return theirs && theirs->text == mine->text && std::abs(theirs->top - mine->top) <= 3;
                       });
            };
            std::size_t differ = 0;
            for (const auto* side : {&gained, &lost})
                for (const std::string& e : *side) {
                    if (ticked(e, side == &gained ? lost : gained)) continue;
                    ++differ;
                }
            EXPECT_GT(differ, 0u) << "ORVANTIS_STILL=" << scene.still << ": the word \"" << word
                                  << "\" shows nothing; the scene looks the same without it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ItemSweepWords, ::testing::Range(std::size_t{0}, kWordShards));

// Controls stay where they are when only what they show changes: a scene is
// staged at each sweep size, then the active chart is given every kind of
// symbol the demo has in turn (a U.S. stock brings the bottom bar's EXT and
// ADJ, an index or a custom index none of a stock's), an interval that is no
// favourite, and the layout a name of another length; every control of the
// window's frame (bars, tabs, rails, panels) that is there in both is where it
// was. What a chart pane draws follows its symbol and is left out.
struct SteadyScene {
    std::string_view still;
    std::string_view proof;
};

// At an intraday interval, where a U.S. stock shows EXT.
constexpr SteadyScene kSteadyScenes[] = {
    {"tf:1h", "BTCUSDT"},
    {"tf:1h,tab:paper", "paper-place"},
    {"grid:four,tab:screener,tf:1h", "screener-head#0"},
    {"widget:dep,tf:1h", "dom-buy#0"},
    // What an empty workspace shows emptiest: the watchlist, the alerts, the scripts and the indices.
    {"widget:watchlist,tab:alerts,tf:1h", "log-create"},
    {"tab:script,tf:1h", "explorer-new"},
    {"tab:indices,tf:1h", "indices-new"},
};

// One change of what the window shows: a symbol of every kind, an interval,
// a layout's name. "CUSTOM:" stands for the workspace's first custom index.
struct ShownChange {
    std::string_view name;
    std::string_view symbol{};
    std::optional<core::Timeframe> interval{};
    std::string_view layout_name{};
    bool dividends = false;  // its dividends come after its bars, and bring ADJ
    bool full = false;       // the workspace filled: orders and a position, studies, a long watchlist
    bool empty = false;      // the workspace emptied: no watchlist rows, alerts, scripts, indices or trades
};

constexpr ShownChange kShownChanges[] = {
    {"a U.S. stock", "NASDAQ:AAPL", {}, {}, true},
    {"an FX pair", "FX:EURUSD"},
    {"a future", "CME:ES1!"},
    {"an index", "SP:SPX"},
    {"an Indian stock", "NSE:RELIANCE"},
    {"a custom index", "CUSTOM:"},
    {"another crypto pair", "BINANCE:DOGEUSDT"},
    {"an interval that is no favourite", {}, core::Timeframe{2, core::TimeUnit::Hour}},
    {"a monthly interval that is no favourite", {}, core::Timeframe{3, core::TimeUnit::Month}},
    {"a layout's longer name", {}, {}, "Momentum and breakouts"},
    // Last, as nothing takes them back: the workspace emptied, then filled.
    {"an empty workspace", {}, {}, {}, false, false, true},
    {"a full workspace", {}, {}, {}, false, true},
};

// A custom index in the workspace of `app`, made when it has none; making
// one shows the Indices tab, so the window's arrangement is put back.
void make_custom_index(App& app) {
    if (!app.custom_indices.defs.empty()) return;
    const Arrangement arranged = app.arrangement;
    const BottomPanelState bottom = app.bottom;
    std::vector<core::Symbol> members;
    for (std::string_view m : {"NASDAQ:NVDA", "NASDAQ:AMD", "NASDAQ:INTC"})
        members.push_back(core::default_symbol_info(m));
    EXPECT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(app), std::nullopt, "Chips",
                                    std::move(members), engine::indices::Weighting::Equal));
    app.arrangement = arranged;
    app.bottom = bottom;
}

// The symbol a change stands for, in the workspace of `app`.
core::Symbol steady_symbol(App& app, std::string_view id) {
    if (id != "CUSTOM:") return core::default_symbol_info(id);
    make_custom_index(app);
    return custom_index_symbol(app.custom_indices.defs.front());
}

// Carries out one change and waits for its bars (and for a stock's dividends,
// which bring ADJ), so that every toggle the change brings is drawn.
// What a workspace in use holds beside the demo's: a paper position and
// orders, studies in panes of their own, a custom index, a long watchlist.
// The window's arrangement (which tab shows) is put back.
void fill_steady_workspace(App& app) {
    const Arrangement arranged = app.arrangement;
    const BottomPanelState bottom = app.bottom;
    make_custom_index(app);
    // The ticket's own form is put back too: a type's price rows follow the
    // type the user picks, right under the drop-down that picks it.
    const PaperTicket ticket = app.paper.ticket;
    stage_paper_trades(store_write_for_tests(), paper_context(app), app.arrangement);
    app.paper.ticket = ticket;
    for (std::string_view id : {"rsi", "macd", "bb", "stoch"})
        if (const series::BuiltinEntry* e = series::find_builtin(id)) add_study_with_defaults(app, *e);
    for (std::string_view id : {"NASDAQ:MSFT", "NASDAQ:GOOGL", "NASDAQ:AMZN", "NASDAQ:META", "NASDAQ:TSLA", "NYSE:JPM",
                                "NYSE:V", "NSE:TCS", "NSE:INFY", "FX:GBPUSD", "FX:USDJPY", "BINANCE:XRPUSDT",
                                "BINANCE:ADAUSDT", "CME:NQ1!", "TVC:DXY", "TVC:NI225"})
        watchlist_add_symbol(store_write_for_tests(), app, core::default_symbol_info(id));
    app.arrangement = arranged;
    app.bottom = bottom;
}

// What a first start leaves once the user has cleared it: every watchlist
// without a row, no alert and no firing, no script in the folder, no custom
// index, the paper account as new. The window's arrangement is put back.
void empty_steady_workspace(App& app) {
    const Arrangement arranged = app.arrangement;
    const BottomPanelState bottom = app.bottom;
    for (Watchlist& list : app.watchlists.lists) list.items.clear();
    store_watchlists(store_write_for_tests(), watchlists_context(app));
    std::vector<std::int64_t> alerts;
    for (const engine::AlertEntry& e : app.alerts.runtime.alerts) alerts.push_back(e.alert.id);
    for (const std::int64_t id : alerts) EXPECT_TRUE(remove_alert(store_write_for_tests(), alerts_context(app), id));
    app.alerts.runtime.log.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(editor_scripts_folder(app), ec))
        std::filesystem::remove_all(entry.path(), ec);
    app.editor.tree_stale = true;
    std::vector<std::string> indices;
    for (const engine::indices::IndexDef& d : app.custom_indices.defs) indices.push_back(d.ticker);
    for (const std::string& ticker : indices)
        delete_custom_index(store_write_for_tests(), indices_context(app), ticker);
    while (!app.paper.others.empty()) delete_paper_account(store_write_for_tests(), paper_context(app));
    reset_active_paper_account(store_write_for_tests(), paper_context(app));
    app.paper.status.clear();
    app.arrangement = arranged;
    app.bottom = bottom;
}

// True once every custom index of the workspace has its values: its members'
// prices and fundamentals came and a pass took them in. Whether they come
// before or after a frame is measured is the machine's speed, so a sweep
// waits for them.
bool custom_indices_settled(App& app) {
    for (const engine::indices::IndexDef& d : app.custom_indices.defs) {
        const auto result = custom_index_series(indices_context(app), d.ticker);
        if (!result || result->summary.loading > 0) return false;
    }
    return true;
}

void make_shown_change(App& app, test::UiDriver& ui, const ShownChange& change) {
    if (change.empty) empty_steady_workspace(app);
    if (change.full) fill_steady_workspace(app);
    if (!change.layout_name.empty()) app.layout.name = std::string(change.layout_name);
    if (change.interval) set_chart_interval(app, change.interval->count, change.interval->unit);
    if (!change.symbol.empty()) set_chart_symbol(store_write_for_tests(), app, steady_symbol(app, change.symbol));
    const Chart& chart = app.active_slot.chart;
    EXPECT_TRUE(test::wait_until([&] {
        ui.step();
        return chart.status.kind != ChartStatus::Kind::Loading && !chart.bars.empty() &&
               (!change.dividends || chart.corporate_events.has_value()) && custom_indices_settled(app);
    })) << change.name
        << ": the chart's bars or the custom indices' values did not come (" << chart.bars.size() << " bars, state "
        << int(chart.status.kind) << " " << chart.status.text << ")";
    ui.step(4);
}

// The reachable controls of a frame by window and key, outside the chart panes.
std::map<std::string, Rect> frame_controls(const test::UiDriver& ui) {
    std::map<std::string, Rect> out;
    for (const LoggedItem& i : ui.items()) {
        if (!test::UiDriver::reachable_point(i) || i.key.empty() || i.key.starts_with("chart-")) continue;
        out.emplace(i.window + " [" + i.key + "]", i.rect);
    }
    return out;
}

// Each control of `now` that `was` holds too, where it moved to.
void moved_controls(const std::map<std::string, Rect>& was, const std::map<std::string, Rect>& now,
                    std::string_view what, Vec2 size, std::vector<std::string>& out) {
    for (const auto& [name, r1] : now) {
        const auto it = was.find(name);
        if (it == was.end()) continue;
        const Rect r = it->second;
        if (std::abs(r.min.x - r1.min.x) > 0.5f || std::abs(r.min.y - r1.min.y) > 0.5f ||
            std::abs(r.max.x - r1.max.x) > 0.5f || std::abs(r.max.y - r1.max.y) > 0.5f)
            out.push_back(
                fmt::format("with {} at {:.0f}x{:.0f}: {} moved from {:.0f},{:.0f},{:.0f},{:.0f} to "
                            "{:.0f},{:.0f},{:.0f},{:.0f}",
                            what, size.x, size.y, name, r.min.x, r.min.y, r.max.x, r.max.y, r1.min.x, r1.min.y,
                            r1.max.x, r1.max.y));
    }
}

std::vector<std::string> steady_faults(const SteadyScene& scene) {
    const FakeAgents agents;
    AppHarness h(true, false, std::string(scene.still).c_str());
    App& app = *h.app;
    h.frames.want_window_sizes();
    h.frames.resize(kSweepSizes[0]);
    if (!names_widget(scene.still)) app.arrangement.widget.reset();
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    EXPECT_TRUE(test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100 && shows(ui, scene.proof);
    })) << "the scene never showed "
        << scene.proof;
    make_custom_index(app);
    EXPECT_TRUE(test::wait_until([&] {
        ui.step();
        return custom_indices_settled(app);
    })) << "the custom index's values never came";
    ui.step(4);
    std::vector<std::map<std::string, Rect>> before;
    for (const Vec2 size : kSweepSizes) {
        h.frames.resize(size);
        ui.step(4);
        before.push_back(frame_controls(ui));
    }
    const core::Symbol first = app.active_slot.chart.symbol;
    const core::Timeframe first_tf = app.active_slot.chart.tf;
    const std::string first_name = app.layout.name;
    std::vector<std::string> out;
    for (const ShownChange& change : kShownChanges) {
        make_shown_change(app, ui, change);
        for (std::size_t k = 0; k < std::size(kSweepSizes); ++k) {
            h.frames.resize(kSweepSizes[k]);
            ui.step(4);
            moved_controls(before[k], frame_controls(ui), change.name, kSweepSizes[k], out);
        }
        // Back to the scene as staged, for the next change.
        app.layout.name = first_name;
        if (change.interval) set_chart_interval(app, first_tf.count, first_tf.unit);
        if (!change.symbol.empty()) set_chart_symbol(store_write_for_tests(), app, first);
        h.frames.resize(kSweepSizes[0]);
    }
    return out;
}

class ItemSweepSteady : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ItemSweepSteady, NoControlMovesWhenOnlyAShownValueChanges) {
    const SteadyScene& scene = kSteadyScenes[GetParam()];
    for (const std::string& fault : steady_faults(scene))
        ADD_FAILURE() << "ORVANTIS_STILL=" << scene.still << " " << fault;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ItemSweepSteady, ::testing::Range(std::size_t{0}, std::size(kSteadyScenes)));

// A menu scene opens its menu through the click a user gives its control:
// the pointer ends on that control, and the menu stands against it (under
// it, or over it near the window's foot), as a user's click shows it.
struct MenuScene {
    std::string_view still;
    std::string_view proof;  // a control of the menu itself
};

constexpr MenuScene kMenuScenes[] = {
    {"study-style,popup:swatch", "exact-hex-field"},
    {"drawings,select,popup:drawing-bar", "4px"},
    {"tab:paper,popup:paper-account", "paper-acct-settings"},
};

TEST(ItemSweepMenus, AStagedMenuOpensWhereItsControlsClickOpensIt) {
    for (const MenuScene& scene : kMenuScenes) {
        SCOPED_TRACE(scene.still);
        AppHarness h(true, false, std::string(scene.still).c_str());
        App& app = *h.app;
        h.frames.want_window_sizes();
        h.frames.resize(kSweepSizes[1]);
        app.arrangement.widget.reset();
        h.frames.set_frame_seconds(0.25);
        test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
        ASSERT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100 && shows(ui, scene.proof);
        })) << "the menu never opened";
        ui.step(4);
        const auto proof = ui.find(scene.proof);
        ASSERT_TRUE(proof);
        // The menu: every control of the proof's window, and every text it
        // paints (a heading above its first row).
        Rect menu = proof->rect;
        auto take = [&](Rect r) {
            menu.min = {std::min(menu.min.x, r.min.x), std::min(menu.min.y, r.min.y)};
            menu.max = {std::max(menu.max.x, r.max.x), std::max(menu.max.y, r.max.y)};
        };
        for (const LoggedItem& i : ui.items())
            if (i.window == proof->window) take(i.rect);
        for (const LoggedText& t : ui.texts())
            if (t.window == proof->window) take(t.rect);
        ImGui::SetCurrentContext(h.frames.context());
        const Vec2 pointer{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
        const LoggedItem* clicked = nullptr;
        for (const LoggedItem& i : ui.items())
            if (i.window != proof->window && !i.child_place && i.rect.contains(pointer) &&
                (!clicked || i.rect.width() * i.rect.height() < clicked->rect.width() * clicked->rect.height()))
                clicked = &i;
        ASSERT_TRUE(clicked) << "no control lies under the pointer at " << pointer.x << "," << pointer.y
                             << ": the menu was not opened by a click";
        const float gap =
            std::min(std::abs(menu.min.y - clicked->rect.max.y), std::abs(clicked->rect.min.y - menu.max.y));
        EXPECT_LT(gap, 16.0f) << "the menu at " << menu.min.x << "," << menu.min.y << " (to " << menu.max.y
                              << ") stands away from [" << clicked->key << "] at " << clicked->rect.min.x << ","
                              << clicked->rect.min.y << " to " << clicked->rect.max.y;
        EXPECT_TRUE(menu.min.x >= clicked->rect.min.x - 24.0f && menu.min.x <= clicked->rect.max.x + 24.0f)
            << "the menu at " << menu.min.x << " starts away from [" << clicked->key << "] at " << clicked->rect.min.x
            << "-" << clicked->rect.max.x;
    }
}

// The finder itself, on a small surface: the clip mistake the sweep exists
// for is found, and the clip helper does not make it.
struct ClipSurface {
    test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
    bool below_clicked = false;
    template <class Clips>
    void frame(Clips&& clips) {
        frames.frame([&] {
            ImGuiPainter painter(ImGui::GetWindowDrawList(), frames.fonts());
            clips(painter);
            below_clicked |= interact({{10, 300}, {110, 330}}, widget_id("below"), Sense::Click).clicked;
        });
    }
};

TEST(ItemFaults, ADrawListClipAroundAToolkitClipLeavesLaterWidgetsDead) {
    ClipSurface s;
    auto leaky = [](ImGuiPainter& painter) {
        painter.push_clip({{0, 0}, {200, 100}});
        ImGui::PushClipRect({0, 0}, {200, 50}, true);
        interact({{10, 10}, {60, 30}}, widget_id("inside"), Sense::Click);
        ImGui::PopClipRect();  // the window's clip becomes the painter's rectangle
        ImGui::GetWindowDrawList()->PopClipRect();
    };
    test::UiDriver ui(s.frames, [&] { s.frame(leaky); });
    ui.step(2);
    const std::vector<std::string> faults = test::item_faults(ui.items());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].starts_with("drawn but dead: [below]")) << faults[0];
}

TEST(ItemFaults, TheClipHelperInsideAPainterClipLeavesLaterWidgetsAlive) {
    ClipSurface s;
    auto sound = [](ImGuiPainter& painter) {
        painter.push_clip({{0, 0}, {200, 100}});
        {
            const ClipScope clip(painter, {{0, 0}, {200, 50}});
            interact({{10, 10}, {60, 30}}, widget_id("inside"), Sense::Click);
            ImGui::PushClipRect({0, 0}, {100, 40}, true);  // a toolkit widget's own clip inside
            ImGui::PopClipRect();
        }
        painter.pop_clip();
    };
    test::UiDriver ui(s.frames, [&] { s.frame(sound); });
    ui.step(2);
    EXPECT_EQ(test::item_faults(ui.items()), std::vector<std::string>{});
    ASSERT_TRUE(ui.click("below"));
    EXPECT_TRUE(s.below_clicked);
}

TEST(ItemFaults, OneIdOverTwoRectanglesIsAConflictButTheMultilineFieldIsNot) {
    test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
    std::string text = "two\nlines";
    test::UiDriver ui(frames, [&] {
        frames.frame([&] {
            interact({{10, 10}, {60, 30}}, widget_id("Save"), Sense::Click);
            interact({{10, 50}, {60, 70}}, widget_id("Save"), Sense::Click);
            ImGui::SetCursorScreenPos({10, 100});
            ImGui::InputTextMultiline("##notes", text.data(), text.size() + 1, {200, 80});
        });
    });
    ui.step(2);
    const std::vector<std::string> faults = test::item_faults(ui.items());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].starts_with("one id for two widgets: [Save]")) << faults[0];
}

// A row registered before the check box inside it takes the pointer from the
// box, and the finder says so; a row that lets later items overlap it does not.
TEST(ItemFaults, AControlUnderAnEarlierRowIsCoveredUnlessTheRowAllowsOverlap) {
    struct Case {
        bool row_allows_overlap;
        bool covered;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
        bool row_clicked = false, box_clicked = false;
        test::UiDriver ui(frames, [&] {
            frames.frame([&] {
                if (c.row_allows_overlap) ImGui::SetNextItemAllowOverlap();
                row_clicked |= interact({{10, 10}, {300, 42}}, widget_id("row"), Sense::Click).clicked;
                box_clicked |= interact({{20, 16}, {40, 36}}, widget_id("box"), Sense::Click).clicked;
            });
        });
        ui.step(2);
        const std::vector<std::string> faults = test::item_faults(ui.items());
        ASSERT_EQ(faults.size(), c.covered ? 1u : 0u) << c.row_allows_overlap;
        if (c.covered) {
            EXPECT_TRUE(faults[0].starts_with("covered: [box]")) << faults[0];
        }
        ASSERT_TRUE(ui.click("box", 0, 3));
        EXPECT_EQ(box_clicked, !c.covered) << c.row_allows_overlap;
        EXPECT_EQ(row_clicked, c.covered) << c.row_allows_overlap;
    }
}

// Two controls that take the pointer on (almost) one rectangle: the later can
// never be reached, whichever of the two holds the other. A control inside a
// row many times its size, added before the row, is sound.
TEST(ItemFaults, TwoControlsOnOneSpotAreStacked) {
    struct Case {
        const char* name;
        Rect first, second;
        bool stacked;
    };
    const Case cases[] = {
        {"one rectangle", {{100, 100}, {120, 120}}, {{100, 100}, {120, 120}}, true},
        {"the later a little larger", {{100, 100}, {120, 120}}, {{99, 99}, {121, 121}}, true},
        {"the later a little smaller", {{100, 100}, {120, 120}}, {{101, 101}, {119, 119}}, true},
        {"side by side", {{100, 100}, {110, 120}}, {{110, 100}, {120, 120}}, false},
        {"a box before its row", {{20, 16}, {40, 36}}, {{10, 10}, {300, 42}}, false},
    };
    for (const Case& c : cases) {
        test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
        test::UiDriver ui(frames, [&] {
            frames.frame([&] {
                interact(c.first, widget_id("first"), Sense::Drag);
                interact(c.second, widget_id("second"), Sense::Drag);
            });
        });
        ui.step(2);
        const std::vector<std::string> faults = test::item_faults(ui.items());
        ASSERT_EQ(faults.size(), c.stacked ? 1u : 0u) << c.name << ": " << (faults.empty() ? "" : faults[0]);
        if (c.stacked) {
            EXPECT_TRUE(faults[0].starts_with("covered: [second]")) << c.name << ": " << faults[0];
        }
    }
}

// Texts the finder tells: one cut by its clip where nothing scrolls, and two
// on one line whose boxes overlap; a text cut at the edge of a scrolled
// region, and two texts apart, are sound.
TEST(TextFaults, ACutTextAndTwoTextsRunningTogetherAreFoundButAScrolledRowIsNot) {
    struct Case {
        const char* name;
        std::vector<LoggedText> texts;
        std::vector<LoggedScroll> scrolls;
        std::vector<std::string> starts;
        std::vector<LoggedFill> fills{};
    };
    const Rect whole{{0, 0}, {400, 400}};
    const Rect half{{0, 0}, {100, 400}};
    std::uint32_t order = 0;
    auto text = [&](std::string t, Rect r, Rect clip) {
        LoggedText out{std::move(t), r, clip, &whole, "w"};
        out.order = order += 2;
        return out;
    };
    const Case cases[] = {
        {"apart",
         {text("In-sample", {{10, 10}, {70, 24}}, whole), text("Out-of-sample", {{80, 10}, {170, 24}}, whole)},
         {},
         {}},
        {"run together",
         {text("In-sample P&L", {{10, 10}, {95, 24}}, whole), text("Out-of-sample P&L", {{90, 10}, {200, 24}}, whole)},
         {},
         {"texts run together: \"In-sample P&L\""}},
        {"next line", {text("one", {{10, 10}, {70, 24}}, whole), text("two", {{10, 22}, {70, 36}}, whole)}, {}, {}},
        {"a badge over the first",
         {text("66500", {{10, 10}, {50, 24}}, whole), text("66512.40", {{10, 12}, {60, 26}}, whole)},
         {},
         {},
         {LoggedFill{{{8, 8}, {62, 28}}, &whole, order - 1}}},
        {"cut", {text("1,234.56", {{80, 10}, {130, 24}}, half)}, {}, {"text cut by its clip: \"1,234.56\""}},
        {"cut where it scrolls", {text("1,234.56", {{80, 10}, {130, 24}}, half)}, {{half, false}}, {}},
        {"cut along the other axis of a scroll",
         {text("1,234.56", {{80, 10}, {130, 24}}, half)},
         {{half, true}},
         {"text cut by its clip"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = test::text_faults(c.texts, c.scrolls, c.fills);
        ASSERT_EQ(faults.size(), c.starts.size()) << c.name << ": " << (faults.empty() ? "" : faults[0]);
        for (std::size_t i = 0; i < faults.size(); ++i)
            EXPECT_TRUE(faults[i].starts_with(c.starts[i])) << c.name << ": " << faults[i];
    }
}

// A control beside a scroll area's handle keeps its whole rectangle (the
// handle is taken after the content, and only where it lies), and the
// handle still drags the area.
TEST(ScrollStrip, AControlBesideTheHandleTakesItsWholeWidthAndTheHandleStillDrags) {
    test::HeadlessFrame frames{{400, 400}, test::HeadlessFrame::Fonts::Stub};
    const Rect view{{10, 10}, {210, 110}};
    int clicks = 0;
    float offset = 0.0f;
    Rect handle{};
    test::UiDriver ui(frames, [&] {
        frames.frame([&] {
            ScrollView s = scroll_area(frames.ui(), widget_id("strip"), view, 400.0f, ScrollAxis::Vertical);
            offset = s.offset;
            handle = s.handle;
            // Up to the handle's edge, as a toolbar's buttons stand.
            if (interact({{150, 20}, {s.handle.min.x, 40}}, widget_id("beside"), Sense::Click).clicked) ++clicks;
            scroll_handle_drag(frames.ui(), s);
        });
    });
    ui.step(2);
    EXPECT_EQ(test::item_faults(ui.items()), std::vector<std::string>{});
    ASSERT_GT(handle.width(), 0.0f);
    // The button's rightmost point, where the old strip reached over it.
    ui.click_at({handle.min.x - 1.0f, 30.0f});
    EXPECT_EQ(clicks, 1);
    frames.pointer_at(handle.center());
    ui.step();
    frames.button(0, true);
    ui.step();
    frames.pointer_at({handle.center().x, handle.center().y + 30.0f});
    ui.step(2);
    frames.button(0, false);
    ui.step(2);
    EXPECT_GT(offset, 0.0f) << "the handle did not drag";
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace orv::app
