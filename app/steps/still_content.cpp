// Staged still content, carried out once the active chart holds enough bars.
#include "app/active_symbol.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/panels.hpp"
#include "app/seasonality/seasonality_state.hpp"
#include "app/shell_state.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/chart_type_names.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart_slots.hpp"
#include "app/dialog_openers.hpp"
#include "app/transfer/export_page.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_editor.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_state.hpp"
#include "app/lab/lab_app.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/still/still_scene.hpp"
#include "app/layout_ops.hpp"
#include "app/notes/notes.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/window_actions.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/window/window.hpp"
#include "app/shell/sidebar_host.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/icons.hpp"
#include "app/watchlists/watchlist_ops.hpp"

#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "core/timeframe.hpp"
#include "data/scopes.hpp"
#include "series/builtins/catalog.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

namespace {

// The measure overlay, finished, from the low of one bar to the high of a later one.
void stage_measure_overlay(App& app, std::size_t from_bar, std::size_t to_bar) {
    Chart& chart = app.active_slot.chart;
    // Both bars are read by index below, so a range that ends past the last bar or runs backwards
    // leaves the measurement as it was. The caller passes n - 40 and n - 8: with 81 bars that is
    // bar 41 to bar 73.
    if (to_bar >= chart.bars.size() || from_bar > to_bar) return;
    Measurement& m = app.active_slot.ui.measure;
    m.t1 = chart.bars[from_bar].time;
    m.p1 = chart.bars[from_bar].low;
    m.t2 = chart.bars[to_bar].time;
    m.p2 = chart.bars[to_bar].high;
    m.phase = Measurement::Phase::Finished;
}

// Drawings of several families over the last bars of the active chart.
void stage_drawings(App& app) {
    Chart& chart = app.active_slot.chart;
    const std::vector<Bar>& bars = chart.bars;
    const std::size_t n = bars.size();
    // The three anchor makers count back from the end: 1 is the last bar, 110 the deepest one used
    // here. The subtraction is unsigned and unchecked, so the chart must hold at least 110 bars;
    // still_content_step waits for 120.
    auto low = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].low}; };
    auto high = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].high}; };
    auto close = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].close}; };
    auto add = [&](DrawTool tool, std::vector<Anchor> pts, auto&& adjust) {
        Drawing d;
        // The id is drawn from the chart while the earlier drawings of this batch are already in
        // it, because each one is pushed before the next is made.
        d.id = new_drawing_id(chart);
        d.tool = tool;
        d.style = new_drawing_style(app.drawing_styles, tool);
        d.pts = std::move(pts);
        // The adjustment runs after the tool's default style and the points are in place, so it
        // can override either, and before the drawing is moved into the chart.
        adjust(d);
        chart.drawings.push_back(std::move(d));
    };
    auto plain = [](Drawing&) {};
    add(DrawTool::FibRetracement, {low(110), high(80)}, plain);
    // No caption: the line starts at the left edge at small sizes, where a
    // caption would be cut over the retracement's labels on some days' prices.
    add(DrawTool::TrendLine, {low(100), low(60)}, [](Drawing& d) { d.style.extend_right = true; });
    // Five points that alternate low and high, 7 bars apart, to give the pattern its zigzag.
    add(DrawTool::XabcdPattern, {low(75), high(68), low(61), high(54), low(47)}, plain);
    add(DrawTool::AnchoredVwap, {close(90)}, plain);
    add(DrawTool::Rectangle, {high(44), low(34)}, [](Drawing& d) { d.text = "Range"; });
    add(DrawTool::Circle, {close(26), close(21)}, [](Drawing& d) {
        d.style.line = series::LineStyle::Dashed;
        d.style.fill = 0;
    });
    // A bar's own range sets the distances, whatever the symbol's price.
    const double span = std::max(bars[n - 16].high - bars[n - 16].low, 1e-9);
    // The callout's text sits inside the price range of the last bars, which are always in
    // view, so whatever shape the made-up prices take it never reaches the legend's rows.
    double hi = bars[n - 60].high, lo = bars[n - 60].low;
    // The range starts from the bar 60 back and the loop takes the other 59. It stops at 1 because
    // 0 would read bars[n], one past the end.
    for (std::size_t back = 59; back >= 1; --back) {
        hi = std::max(hi, bars[n - back].high);
        lo = std::min(lo, bars[n - back].low);
    }
    // The second anchor is 70 % of the way up that range: with a low of 100 and a high of 110 the
    // text sits at 107, whatever the price of the bar 42 back.
    add(DrawTool::Callout, {high(30), Anchor{bars[n - 42].time, lo + 0.7 * (hi - lo)}},
        [](Drawing& d) { d.text = "Breakout"; });
    // The second and third points take only their time from close(4); the adjustment replaces
    // their prices. With an entry at 100 and a span of 2, they become 103 and 98.5, so the gain is
    // twice the loss.
    add(DrawTool::LongPosition, {close(16), close(4), close(4)}, [&](Drawing& d) {
        d.pts[1].p = d.pts[0].p + 1.5 * span;
        d.pts[2].p = d.pts[0].p - 0.75 * span;
    });
    add(DrawTool::PriceRange, {low(12), high(3)}, plain);
    add(DrawTool::HorizontalLine, {close(1)}, plain);
    // One step of the revision covers the whole batch, made after the last drawing is in the list.
    ++chart.drawings_revision;
}

// Two custom indices of demo stocks, made as a user makes them, shown in their tab.
void stage_custom_indices(core::StoreWrite can_write, App& app) {
    if (!app.custom_indices.defs.empty()) return;  // staged in an earlier run of this workspace
    // Making an index shows it alone: the view that words before asked for is put back.
    const auto view = app.custom_indices.view;
    // Turns ids into full symbol records in the order given, since the index is made from records
    // and not from ids.
    auto members = [](std::initializer_list<std::string_view> ids) {
        std::vector<core::Symbol> out;
        for (std::string_view id : ids) out.push_back(core::default_symbol_info(id));
        return out;
    };
    (void)upsert_custom_index(can_write, indices_context(app), std::nullopt, "Chips",
                              members({"NASDAQ:NVDA", "NASDAQ:AMD", "NASDAQ:INTC"}), engine::indices::Weighting::Equal);
    (void)upsert_custom_index(can_write, indices_context(app), std::nullopt, "Big Tech",
                              members({"NASDAQ:AAPL", "NASDAQ:MSFT", "NASDAQ:NVDA", "NASDAQ:GOOGL", "NASDAQ:AMZN"}),
                              engine::indices::Weighting::FreeFloat);
    app.custom_indices.view = view;
    // The panel only grows here: a height of 300 becomes 430, while one of 500 stays.
    app.arrangement.panel_h = std::max(app.arrangement.panel_h, 430.0f);
}

// The colour the colour window shows in a still: a green at 60 % opacity.
constexpr std::uint32_t kStillColour = 0x2FD48A99u;

// One scene word: an exact word, or a prefix whose tail the handler reads.
// A handler that returns false leaves the word over for the dialog words.
struct SceneWord {
    // An exact row must equal the whole scene word; a prefix row needs only to match its
    // beginning. The text must stay valid as long as the program runs, because still_scene_words
    // hands out views of it.
    std::string_view word;
    bool prefix;
    // The tail is what follows a prefix, which may be nothing ("settings"), and is empty for an
    // exact word. Returning true takes the word even if it changed nothing, so a handler that
    // ignores a bad tail also keeps it out of the dialog words.
    bool (*apply)(core::StoreWrite can_write, App& app, std::string_view tail);
};

// Compares lowered copies, so neither text is changed.
bool ascii_iequal(std::string_view a, std::string_view b) { return base::to_lower(a) == base::to_lower(b); }

// Lowered, without the characters a user may leave out of a chart type's name.
std::string type_key(std::string_view text, std::string_view dropped) {
    // With "- &" dropped, a label "Point & Figure" gives "pointfigure"; a tail "point_figure" with
    // "-_ " dropped gives the same key, so the two match.
    std::string out;
    for (char c : base::to_lower(text))
        if (dropped.find(c) == std::string_view::npos) out += c;
    return out;
}

// The record a symbol id stands for: a built-in index, future or commodity,
// else a plain record in the time zone its exchange trades in.
core::Symbol still_symbol(std::string_view id) {
    // The id is read as exchange and ticker. The exchange decides the asset class further down,
    // but only for an id that none of the built-in lists holds.
    const std::string_view exchange = core::symbol_exchange(id);
    const bool crypto = exchange == "OKX" || exchange == "BYBIT" || exchange == "KRAKEN" || exchange == "BINANCE" ||
                        exchange == "COINBASE";
    // The lists are searched in this order and the first record with exactly this id is returned
    // as it stands, with its own kind and time zone. The lookup has to come before the plain
    // record, which would call an index or a future a stock.
    for (auto list : {core::world_index_symbols(), core::commodity_futures(), core::equity_index_futures(),
                      core::spot_commodities()})
        for (core::Symbol& s : list)
            if (s.id == id) return std::move(s);
    core::Symbol s = core::default_symbol_info(id);
    // Only the five exchanges named above make a symbol crypto; an id from another exchange, or
    // from none, becomes a stock.
    s.kind = crypto ? core::AssetClass::Crypto : core::AssetClass::Stock;
    // A bare ticker is taken for a U.S. one.
    s.timezone = id.find(':') == std::string_view::npos ? "America/New_York" : core::exchange_time_zone(id);
    return s;
}

bool word_timeframe(core::StoreWrite, App& app, std::string_view tail) {
    // Text that is no timeframe refuses the word, so the whole of it, "tf:" included, is left for
    // the dialog words. The other handlers in this table accept a bad tail without acting on it.
    const auto tf = core::parse_timeframe_text(tail);
    if (!tf) return false;
    set_chart_interval(app, tf->count, tf->unit);
    return true;
}

bool word_symbol(core::StoreWrite can_write, App& app, std::string_view tail) {
    // No id is refused: one that the lists don't know gets a plain record, so a "symbol:" word is
    // not left over.
    set_chart_symbol(can_write, app, still_symbol(tail));
    return true;
}

bool word_ext(core::StoreWrite, App& app, std::string_view) {
    // Extended hours are switched on, not toggled, so repeating the word does nothing more. The
    // active symbol is noted only when the chart really changed.
    if (!app.active_slot.chart.ext) {
        set_chart_extended_hours(app.active_slot.chart, true);
        note_active_symbol(app);
    }
    return true;
}

bool word_gradient(core::StoreWrite, App& app, std::string_view) {
    // The style is copied, changed in one field and handed back through set_chart_style, so the
    // chart type that an earlier word chose stays.
    ChartStyle style = app.active_slot.chart.style;
    style.gradient = true;
    set_chart_style(app.active_slot.chart, std::move(style));
    return true;
}

bool word_kind(core::StoreWrite, App& app, std::string_view tail) {
    // The typed name may use hyphens, underscores or spaces, while the labels lose hyphens, spaces
    // and ampersands; what remains must be equal. A name that matches no label leaves the chart
    // type alone.
    const std::string key = type_key(tail, "-_ ");
    for (const ChartTypeName& t : kChartTypeNames)
        if (type_key(t.label, "- &") == key) {
            ChartStyle style = app.active_slot.chart.style;
            style.kind = t.type;
            set_chart_style(app.active_slot.chart, std::move(style));
            break;
        }
    return true;
}

// The chart type by its number, as older pictures ask for it.
bool word_type_number(core::StoreWrite, App& app, std::string_view tail) {
    // The number is checked against the last chart type before the cast, so a negative, too large
    // or unreadable one changes nothing and no value outside the range reaches the style.
    if (auto n = base::parse_integer(tail); n && *n >= 0 && *n <= int(ChartType::PointFigure)) {
        ChartStyle style = app.active_slot.chart.style;
        style.kind = ChartType(*n);
        set_chart_style(app.active_slot.chart, std::move(style));
    }
    return true;
}

bool word_add(core::StoreWrite, App& app, std::string_view tail) {
    const series::BuiltinEntry* e = series::find_builtin(tail);
    // The entry found must carry exactly the id asked for; a match on anything else adds no study,
    // though the word still counts as taken.
    if (e && e->id == tail) add_study_with_defaults(app, *e);
    return true;
}

bool word_compare(core::StoreWrite, App& app, std::string_view tail) {
    CompareMode mode = CompareMode::Percent;
    std::string_view ticker = tail;
    // The last colon splits off a placement only when "pane" or "scale" follows it. "SPX:pane"
    // gives the ticker SPX in a pane and "SPX" alone is compared in percent; after any other
    // ending the whole tail, colon included, is taken as the ticker.
    if (auto colon = tail.rfind(':'); colon != std::string_view::npos) {
        const std::string_view placement = tail.substr(colon + 1);
        if (placement == "pane" || placement == "scale") {
            mode = placement == "pane" ? CompareMode::Pane : CompareMode::Scale;
            ticker = tail.substr(0, colon);
        }
    }
    // Only the world indices are searched, by ticker without the exchange and in any letter case.
    // A ticker that isn't among them adds no comparison.
    for (core::Symbol& s : core::world_index_symbols())
        if (ascii_iequal(core::symbol_ticker(s.id), ticker)) {
            chart_add_compare(app, std::move(s), mode);
            break;
        }
    return true;
}

bool word_grid(core::StoreWrite can_write, App& app, std::string_view tail) {
    // The place of a name in this list is used as the value of the enum, so the names must stand
    // in the order of the enum's values. An unknown name keeps the present grid.
    const auto names = variant_names(LayoutGrid{});
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ascii_iequal(names[i], tail)) {
            set_layout_grid(can_write, app, LayoutGrid(i));
            break;
        }
    return true;
}

bool word_widget(core::StoreWrite, App& app, std::string_view tail) {
    const std::string want = base::to_lower(tail);
    const auto names = variant_names(Widget{});
    // Stays empty until a widget matches, which also ends the loop, so the first match in enum
    // order wins. A title needs only to begin with the tail, but a variant name must equal it.
    std::optional<Widget> found;
    for (std::size_t i = 0; i < names.size() && !found; ++i)
        if (base::to_lower(widget_title(Widget(i))).starts_with(want) || base::to_lower(names[i]) == want)
            found = Widget(i);
    // Assigned even without a match, so a tail that names no widget closes the one that is open.
    app.arrangement.widget = found;
    return true;
}

// The tab whose label begins with the tail ("strat"), else the first with a
// word that does ("lab" for "Strategy Lab").
bool word_tab(core::StoreWrite, App& app, std::string_view tail) {
    const std::string want = base::to_lower(tail);
    // Opens the first tab whose lowered label passes the test and reports whether there was one,
    // so the two searches below can be tried one after the other.
    auto open_first = [&](auto&& matches) {
        for (std::size_t i = 0; i < kBottomTabLabels.size(); ++i)
            if (matches(base::to_lower(kBottomTabLabels[i]))) {
                open_bottom_tab(app, BottomTab(i));
                return true;
            }
        return false;
    };
    // The search by the label's beginning runs over all the tabs before the search by a later word
    // starts, so a tab further down that begins with the tail beats an earlier one that only
    // contains such a word. The space in front of the tail keeps it from matching in the middle of
    // a word.
    if (!want.empty() && (open_first([&](const std::string& label) { return label.starts_with(want); }) ||
                          open_first([&](const std::string& label) { return label.find(" " + want) != label.npos; })))
        return true;
    // An empty tail or one that no label answers closes the bottom tab.
    app.arrangement.tab.reset();
    return true;
}

// The agent panel, open on an agent once the chats are read: the one an
// "agent:" word named, else Claude.
void open_still_agent(App& app) {
    app.arrangement.widget = Widget::Claude;
    // The field has three states: empty asks for no switch, false for Claude and true for Codex.
    // Only an empty one is filled, so "agent:codex" followed by "claude-chats" stays on Codex.
    // still_content_step empties it once the switch has been made.
    if (!app.still.agent_codex) app.still.agent_codex = false;
}

// The replay pop-up is offered only while the layout shows two charts or more.
bool word_popup(core::StoreWrite can_write, App& app, std::string_view tail) {
    if (tail == "replay" && app.chart_slots.size() < 2) set_layout_grid(can_write, app, LayoutGrid::TwoCols);
    app.shell.popup_request = std::string(tail);
    // The menus of the panels, the sidebar and the chart take it from the frame's interface.
    app.still.menu = std::string(tail);
    return true;
}

bool word_settings(core::StoreWrite, App& app, std::string_view tail) {
    // The row's word is "settings" without a colon, so the tail of "settings:name" is ":name" and
    // that of plain "settings" is empty. A missing or unknown name falls back to page 0.
    const auto colon = tail.find(':');
    const std::string_view name = colon == std::string_view::npos ? std::string_view() : tail.substr(colon + 1);
    std::uint8_t page = 0;
    for (std::uint8_t i = 0; i < kSettingsPageVariants.size(); ++i)
        if (ascii_iequal(kSettingsPageVariants[i], name)) {
            page = i;
            break;
        }
    toggle_settings_page(app, page);
    return true;
}

bool word_scroll(core::StoreWrite, App& app, std::string_view tail) {
    float v = 0.0f;
    // The whole tail must be a number: "120" is taken, while "120px" stops the reading before the
    // end and is ignored. The first valid offset holds; later scroll words don't replace it.
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), v);
    if (!app.still.settings.scroll_offset && ec == std::errc() && end == tail.data() + tail.size() && !tail.empty())
        app.still.settings.scroll_offset = v;
    return true;
}

bool word_watch_sections(core::StoreWrite, App& app, std::string_view) {
    constexpr std::pair<std::string_view, std::string_view> kSections[] = {
        {"Indian Markets", "NIFTY"}, {"US Markets", ":SPY"}, {"Crypto", "BTCUSDT"}, {"Forex & Commodities", "EURUSD"}};
    for (auto [title, ending] : kSections) insert_watchlist_section_before(app.watchlists, ending, title);
    // A section is placed by the text its watchlist entry is looked up with, so each pair names
    // the title and the entry that it goes in front of.
    return true;
}

bool word_season_years(core::StoreWrite, App& app, std::string_view tail) {
    // One leading plus sign is dropped, so "+10" reads as 10. It is kept in front of a minus, so
    // "+-10" is not turned into a plain -10.
    if (tail.starts_with('+') && tail.size() > 1 && tail[1] != '-') tail.remove_prefix(1);
    const auto n = base::parse_integer(tail);
    // The range is tested before the value is narrowed to 16 bits; 40000 would otherwise wrap to
    // -25536. Text that is no number, or one out of range, clears the default instead of keeping
    // an earlier one.
    app.seasonal.default_years =
        n && *n >= -32768 && *n <= 32767 ? std::optional<std::int16_t>(std::int16_t(*n)) : std::nullopt;
    return true;
}

// "overview" + ":market:period:sector", every piece optional.
bool word_overview(core::StoreWrite, App& app, std::string_view tail) {
    while (tail.starts_with(':')) tail.remove_prefix(1);
    std::vector<std::string_view> pieces;
    // Splits at every colon, so "a:b:c" gives three pieces and an empty tail gives one empty
    // piece. There is thus a first piece to read below without a check. On the last round the
    // length is huge, and substr cuts it at the end of the text.
    for (std::size_t from = 0;;) {
        const auto colon = tail.find(':', from);
        pieces.push_back(tail.substr(from, colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    // A market or period that can't be read keeps its present value, so one chosen by an earlier
    // word such as "overview-period:" survives a plain "overview".
    if (auto m = data::parse_market_scope(pieces[0])) app.overview_refresh.market = *m;
    if (pieces.size() > 1)
        if (auto p = data::parse_perf_period(pieces[1])) app.overview_view.period = *p;
    // The sector works differently: with fewer than three pieces the filter is cleared. An
    // "overview-sector:" word therefore has to come after "overview" to last.
    app.overview_view.sector_filter =
        pieces.size() > 2 ? std::optional<std::string>(std::string(pieces[2])) : std::nullopt;
    open_market_overview(app, true);
    return true;
}

// The older custom-index words: two demo indices, then the view the tail names.
bool word_indices(core::StoreWrite can_write, App& app, std::string_view tail) {
    // The indices must exist before the view is changed, because making them puts back the view
    // that was set before.
    stage_custom_indices(can_write, app);
    if (tail == ":map") app.custom_indices.view.style = 1;
    if (tail == ":compare") app.custom_indices.view.compare_on = true;
    // The check for an empty list guards back(), which may not be called without an element;
    // without indices the editor stays closed.
    if (tail == ":editor" && !app.custom_indices.defs.empty())
        open_dialog(app, modal_dialog(index_editor_dialog(&app.custom_indices.defs.back())));
    return true;
}

// The first demo index shown, the indices made first when none are.
bool word_index_chart(core::StoreWrite can_write, App& app, std::string_view) {
    stage_custom_indices(can_write, app);
    if (!app.custom_indices.defs.empty())
        show_custom_index(indices_context(app), app.custom_indices.defs.front().ticker);
    return true;
}

bool word_index_edit(core::StoreWrite, App& app, std::string_view) {
    // Unlike the chart word, this one makes no demo indices. With none defined the editor is given
    // a null pointer in place of an index.
    const auto* def = app.custom_indices.defs.empty() ? nullptr : &app.custom_indices.defs.front();
    open_dialog(app, modal_dialog(index_editor_dialog(def)));
    return true;
}

// Words that the start-up reads itself ("light", "theme:", "onboarding").
bool word_read_elsewhere(core::StoreWrite, App&, std::string_view) { return true; }

// In table order; a longer word that shares a beginning with a shorter
// prefix comes first ("overview-hover:" before "overview").
constexpr SceneWord kSceneWords[] = {
    // The chart.
    {"tf:", true, &word_timeframe},
    {"symbol:", true, &word_symbol},
    {"ext", false, &word_ext},
    {"gradient", false, &word_gradient},
    {"kind:", true, &word_kind},
    {"type:", true, &word_type_number},
    {"add:", true, &word_add},
    {"compare:", true, &word_compare},
    {"replay", false,
     [](core::StoreWrite, App& app, std::string_view) {
         toggle_chart_replay(app);
         return true;
     }},
    {"replay:play", false,
     [](core::StoreWrite, App& app, std::string_view) {
         // Only a request: the chart is still without its bars when the scene words are applied,
         // so still_content_step starts the replay once there are enough. The flags for the
         // measure, the drawings, the paper trades and the snapshot wait in the same way.
         app.still.replay = true;
         return true;
     }},
    {"measure", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.still.measure = true;
         return true;
     }},
    {"drawings", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.still.drawings = true;
         return true;
     }},
    {"grid:", true, &word_grid},
    {"script:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         // Script words add up, and the paths are put on the chart together in the order in which
         // they were named.
         app.still.scripts.emplace_back(t);
         return true;
     }},
    {"select", false,
     [](core::StoreWrite, App& app, std::string_view) {
         // Takes effect only after a requested batch of drawings is in place, so "select" may
         // stand before or after "drawings".
         app.still.select_drawing = true;
         return true;
     }},
    {"colors", false,
     [](core::StoreWrite, App& app, std::string_view) {
         // The first value is what sets this word apart from "colors:custom"; both show the same
         // colour.
         app.dialogs.color_window = ColourWindow{false, kStillColour};
         return true;
     }},
    {"colors:custom", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.dialogs.color_window = ColourWindow{true, kStillColour};
         return true;
     }},
    // Layout and panels.
    {"widget:", true, &word_widget},
    {"tab:", true, &word_tab},
    {"max", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.arrangement.panel_max = true;
         return true;
     }},
    {"menu:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         app.shell.menu_request = std::string(t);
         return true;
     }},
    {"popup:", true, &word_popup},
    {"settings", true, &word_settings},
    {"scroll-end", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.still.settings.scroll_end = true;
         return true;
     }},
    {"scroll:", true, &word_scroll},
    {"watch-sections", false, &word_watch_sections},
    {"source:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         (void)open_builtin_source(app.editor, t);
         return true;
     }},
    {"note", false,
     [](core::StoreWrite, App& app, std::string_view) {
         post_note(app.notes, icon::kWarningCircle, "BTCUSDT", "BTCUSDT — Price crossing 81650", std::nullopt, false);
         return true;
     }},
    {"light", false, &word_read_elsewhere},
    {"theme:", true, &word_read_elsewhere},
    {"onboarding", true, &word_read_elsewhere},
    // The agent panel.
    {"claude-chats", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_still_agent(app);
         app.still.agent_list = true;
         return true;
     }},
    {"claude-history", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_still_agent(app);
         app.still.agent_history = true;
         return true;
     }},
    {"claude-new", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_still_agent(app);
         app.still.agent_new = true;
         return true;
     }},
    {"claude-attach:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         open_still_agent(app);
         stage_agent_attachment(app, std::string(t));
         return true;
     }},
    {"claude-menu:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         open_still_agent(app);
         stage_agent_menu(agent_panel(app), std::string(t));
         return true;
     }},
    {"claude-chat", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_still_agent(app);
         app.still.agent_chat = true;
         return true;
     }},
    {"claude:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         open_still_agent(app);
         // The prompt is held back until the chart has its bars. A second "claude:" word replaces
         // the first, as there is room for one.
         app.still.prompt = std::string(t);
         return true;
     }},
    {"claude-model:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         open_still_agent(app);
         app.still.agent_model = std::string(t);
         return true;
     }},
    {"agent:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         // Set before the panel opens, so the default in open_still_agent finds it filled. Any
         // tail other than "codex" means Claude, and a later "agent:" word overrides an earlier
         // one.
         app.still.agent_codex = t == "codex";
         open_still_agent(app);
         return true;
     }},
    // Markets, indices, the lab, the screener, the report, paper trading and alerts.
    {"screen", false,
     [](core::StoreWrite can_write, App& app, std::string_view) {
         open_bottom_tab(app, BottomTab::Screener);
         screener_start_run(can_write, screener_context(app));
         return true;
     }},
    {"trades", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_bottom_tab(app, BottomTab::Report);
         app.active_slot.strategy_state.report_tab = ReportTab::ListOfTrades;
         // A list of trades needs a strategy on the chart: the lab's sample, unless a script is named.
         if (app.still.scripts.empty() && write_lab_sample(lab_context(app)))
             app.still.scripts.emplace_back(kLabSamplePath);
         return true;
     }},
    {"lab:", true,
     [](core::StoreWrite can_write, App& app, std::string_view t) {
         stage_lab_still(can_write, lab_context(app), app.arrangement, app.bottom.shown_tab, app.still.scripts, t);
         return true;
     }},
    {"season-years:", true, &word_season_years},
    {"season-chart", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.bottom.seasonality_view = 0;
         return true;
     }},
    {"seasonality", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_bottom_tab(app, BottomTab::Seasonality);
         return true;
     }},
    {"overview-hover:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         app.overview_view.pinned_hover = std::string(t);
         // An overview that is already open is left alone, so this word can follow "overview"
         // without opening it again.
         if (!app.arrangement.overview) open_market_overview(app, true);
         return true;
     }},
    {"overview-period:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         if (auto p = data::parse_perf_period(t)) app.overview_view.period = *p;
         return true;
     }},
    {"overview-sector:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         app.overview_view.sector_filter = std::string(t);
         return true;
     }},
    {"overview", true, &word_overview},
    {"index-compare", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.custom_indices.view.compare_on = true;
         return true;
     }},
    {"index-overview", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.custom_indices.view.every_index_map_on = true;
         return true;
     }},
    {"index-map", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.custom_indices.view.style = 1;
         return true;
     }},
    {"index-chart", false, &word_index_chart},
    {"index-edit", false, &word_index_edit},
    {"indices", true, &word_indices},
    {"paper", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.still.paper = true;
         return true;
     }},
    {"snapshot", false,
     [](core::StoreWrite, App& app, std::string_view) {
         app.still.snapshot = true;
         return true;
     }},
    {"paper:tab", false,
     [](core::StoreWrite, App& app, std::string_view) {
         open_bottom_tab(app, BottomTab::Paper);
         return true;
     }},
    {"alerts", false,
     [](core::StoreWrite can_write, App& app, std::string_view) {
         stage_alerts_still(can_write, app.alerts.runtime, app.workspace, app.active_slot.chart);
         app.arrangement.widget = Widget::Alerts;
         // The tab is set directly, together with the one the bottom panel counts as shown,
         // instead of through open_bottom_tab as in the other rows.
         app.arrangement.tab = BottomTab::AlertLog;
         app.bottom.shown_tab = BottomTab::AlertLog;
         return true;
     }},
    {"dialog:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         // The result is not looked at, so an unknown name after "dialog:" is dropped without a
         // message. The same name without the prefix goes through the leftover words, which do
         // report it.
         open_still_dialog(app, t);
         return true;
     }},
    // The export and import page of the settings window.
    {"transfer:", true,
     [](core::StoreWrite, App& app, std::string_view t) {
         // The toggle is called only when another page or none is shown, so a page that an earlier
         // word has already opened stays open.
         if (app.shell.settings_page != kExportImportPage) toggle_settings_page(app, kExportImportPage);
         // The callback holds the application by reference, so it may only be called while the
         // application lives.
         stage_transfer_page(
             app.export_page, app.workspace.dir, [&app] { return app.workspace_writer->mark(); }, t);
         return true;
     }},
};
}  // namespace

// Carries out what the scene words left in app.still. A request that depends on the chart waits
// for its number of bars and is cleared as it is carried out, so it happens once; an agent request
// stays and is tried again on the next call until its function returns true.
void still_content_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    const std::size_t n = app.active_slot.chart.bars.size();
    if (n > 100 && app.still.prompt) {
        std::string prompt = std::move(*app.still.prompt);
        // Moving the text out leaves the optional filled, so it has to be emptied as well;
        // otherwise the next call would send a prompt again.
        app.still.prompt.reset();
        stage_agent_prompt(app, std::move(prompt));
    }
    if (n > 100 && !app.still.scripts.empty()) {
        // The list is swapped for an empty one before the first script is added, so the loop runs
        // over its own copy and the next call finds nothing to add.
        const std::vector<std::string> paths = std::exchange(app.still.scripts, {});
        for (const std::string& path : paths) add_chart_script(app, path);
    }
    // The switch is tried before the model, the sample chat and the lists, so these requests find
    // the chosen agent in place when it succeeds at once.
    if (app.still.agent_codex &&
        stage_agent_switch(can_write, agent_context(app),
                           *app.still.agent_codex ? agent::AgentKind::Codex : agent::AgentKind::Claude))
        app.still.agent_codex.reset();
    if (app.still.agent_model && stage_agent_model(agent_context(app), *app.still.agent_model))
        app.still.agent_model.reset();
    if (app.still.agent_chat && stage_agent_sample_chat(agent_context(app))) app.still.agent_chat = false;
    if (app.still.agent_new && stage_agent_new_chat(agent_context(app))) app.still.agent_new = false;
    if (app.still.agent_history && stage_agent_history_chats(agent_context(app))) app.still.agent_history = false;
    if (app.still.agent_list && stage_agent_history(agent_context(app))) app.still.agent_list = false;
    // The replay starts 1160 bars before the last one. With exactly 1201 bars that is bar 40, so
    // at least 40 bars lie before the start. The replay must be switched on before its start is
    // set.
    if (app.still.replay && n >= 1201) {
        app.still.replay = false;
        toggle_chart_replay(app);
        start_chart_replay_at(app.active_slot.chart, n - 1161);
    }
    if (app.still.paper && n > 100) {
        app.still.paper = false;
        stage_paper_trades(can_write, paper_context(app), app.arrangement);
    }
    if (app.still.snapshot && n > 100) {
        app.still.snapshot = false;
        request_window_screenshot(app, SnapshotTarget::File);
    }
    // The overlay reaches back only 40 bars, so 81 leaves as many again, and one more, to its
    // left.
    if (app.still.measure && n >= 81) {
        app.still.measure = false;
        stage_measure_overlay(app, n - 40, n - 8);
    }
    // The deepest anchor lies 110 bars back, so 120 keeps every index in stage_drawings inside the
    // chart. The block stands before the selection, which can then find the new drawings in the
    // same call.
    if (app.still.drawings && n >= 120) {
        app.still.drawings = false;
        stage_drawings(app);
    }
    // Waits while drawings are still requested, and while the chart has none at all, since there
    // would be nothing to select yet.
    if (app.still.select_drawing && !app.still.drawings && !app.active_slot.chart.drawings.empty()) {
        app.still.select_drawing = false;
        // The loop runs to the end, so with several trend lines the last one is selected. Without
        // any, the request is used up and the selection stays as it was.
        for (const Drawing& d : app.active_slot.chart.drawings)
            if (d.tool == DrawTool::TrendLine) app.active_slot.ui.selected_drawing = d.id;
    }
    if (app.still.menu && n > 100) {
        // The menu goes to the frame's interface, which the scene words could not reach when they
        // were applied; the name is kept in app.still until then.
        stage_menu(frame.ui, std::move(*app.still.menu));
        app.still.menu.reset();
    }
}

// Lists the words as the table spells them, prefixes with their colon, in table order.
std::vector<std::string_view> still_scene_words() {
    std::vector<std::string_view> out;
    for (const SceneWord& w : kSceneWords) out.push_back(w.word);
    return out;
}

std::string_view still_scene_word_of(std::string_view word) {
    // The first row that fits wins, by the same test as in apply_still_scene, so the two agree on
    // which row a word belongs to. "tab:log" gives "tab:". The handler is not asked, so a word is
    // found here even if its handler would refuse the tail.
    const auto row = std::ranges::find_if(
        kSceneWords, [&](const SceneWord& w) { return w.prefix ? word.starts_with(w.word) : word == w.word; });
    // An empty view means that no row fits. Otherwise the view points into the table and not into
    // the word passed in, so it outlives that word.
    return row == std::end(kSceneWords) ? std::string_view() : row->word;
}

// The words are views into the text given, which must stay in place while they are used. Null
// gives no words, while an empty text gives one empty word; "a,,b" gives "a", an empty word and
// "b".
std::vector<std::string_view> still_words(const char* still) {
    std::vector<std::string_view> out;
    if (!still) return out;
    std::string_view rest = still;
    while (true) {
        const auto comma = rest.find(',');
        // On the last word the comma's position is npos, and substr then takes all the rest, so
        // the word is stored before the loop ends.
        out.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// The scene words of a still picture (ORVANTIS_STILL), comma-separated and
// applied in order to the new application, so later words see earlier ones.
// The words no row takes, joined again, name one dialog.
void apply_still_scene(core::StoreWrite can_write, App& app, const char* still) {
    // Null means that no still was asked for. Text that is not valid UTF-8 is given up as a whole,
    // before any word is applied and without a message.
    if (!still || !base::is_valid_utf8(still)) return;
    std::vector<std::string_view> left;
    for (std::string_view word : still_words(still)) {
        const auto row = std::ranges::find_if(
            kSceneWords, [&](const SceneWord& w) { return w.prefix ? word.starts_with(w.word) : word == w.word; });
        // The end test must come first, because the row may be read only if there is one. An exact
        // word is cut at its full length, which gives an empty tail: "tf:1h" hands over "1h" and
        // "ext" nothing.
        if (row == std::end(kSceneWords) ||
            !row->apply(can_write, app, word.substr(row->prefix ? row->word.size() : word.size())))
            left.push_back(word);
    }
    std::string dialog;
    // The commas are put back, so of "ext,foo,bar" the text "foo,bar" is left and tried as one
    // dialog name. A single empty word, as after a trailing comma, joins to empty text, which
    // opens nothing and prints nothing.
    for (std::size_t i = 0; i < left.size(); ++i) dialog.append(i ? "," : "").append(left[i]);
    if (!dialog.empty() && !open_still_dialog(app, dialog))
        std::fprintf(stderr, "ORVANTIS_STILL: no scene is called \"%s\"; starting as usual\n", dialog.c_str());
}

}  // namespace orv::app
