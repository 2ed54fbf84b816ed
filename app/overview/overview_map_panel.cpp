/*
 * Draws one frame of the market map: a header of market tabs, period buttons, sector chip and
 * status marks, then below it tiles, an explanation, an error with a retry button, or a spinner.
 * Market and period clicks land in the choices struct and change state only in the apply step, so
 * the whole frame is drawn with one market and one period. Sector and Escape changes act on the
 * view at once, because they are not saved. The apply step belongs after the drawing; it also
 * requests a newly chosen market that has no entry yet.
 */
#include "app/overview/overview_map_panel.hpp"

#include "app/hub_events_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/overview/heatmap.hpp"
#include "app/overview/hover_card.hpp"
#include "app/overview/overview_settings.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/spinner.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

// Indexed by the numeric value of MarketScope, as are the captions below, so the order of both
// must follow that enum.
constexpr std::array<std::string_view, 3> kMapTabLabels = {"US Markets", "Indian Markets", "Crypto"};
constexpr std::array<std::string_view, 3> kMapCaptions = {"S&P 500", "NIFTY 500", "Top 150"};
constexpr std::string_view kAllSectors = "All sectors (Esc)";
constexpr std::string_view kTryAgain = "Try again";
// Filled through fmt::runtime, which skips the compile-time check: a wrong placeholder here would
// throw while drawing.
constexpr std::string_view kNoSectorTiles = "No symbols of this market in {}";
constexpr std::string_view kNoTiles = "No symbols to show yet";
constexpr std::string_view kAllSectorsButton = "Show all sectors";
constexpr std::string_view kNoNewPrices = "No new prices for {}";
// Limits the size of the asked set, not the requests of one frame, so it bounds the total for as
// long as that set is kept.
constexpr std::size_t kMaxFundamentalsAsked = 100;
constexpr std::string_view kExtendedNote = "Tiles show the regular session. Hover one for its extended-hours price.";

// Crypto leaves the switch and shares the final return, so a value outside the enum also gets the
// crypto calendar.
core::Market map_calendar_market(data::MarketScope m) {
    switch (m) {
        case data::MarketScope::Us: return core::Market::UnitedStates;
        case data::MarketScope::India: return core::Market::India;
        case data::MarketScope::Crypto: break;
    }
    return core::Market::Crypto;
}

// US pre-market and after-hours count as open here, so the stale-price warning can also appear
// outside the regular session.
bool map_market_open_now(data::MarketScope m, std::int64_t now_ms) {
    if (m == data::MarketScope::Us && core::us_extended_phase(now_ms) != core::ExtendedPhase::Outside) return true;
    return core::is_market_open_at(map_calendar_market(m), now_ms);
}

OverviewSettingsContext map_settings(const OverviewMapContext& cx) {
    return {cx.refresh, cx.view, cx.workspace, cx.notes};
}

// The segmented market tabs; returns the strip's width.
float map_market_tabs(const OverviewMapContext& cx, PanelEnv& env, Vec2 at, float cy, OverviewMapChoices& choices) {
    Painter& painter = env.painter;
    const ThemePalette& p = env.palette;
    const FontSpec f{FontFamily::Medium, 12.5f};
    std::array<float, 3> widths{};
    float total = 0.0f;
    // Each tab is its label plus 24, and the strip adds 3 at either end. Labels of 76, 96 and 40
    // give tabs of 100, 120 and 64, and a strip 290 wide.
    for (std::size_t i = 0; i < 3; ++i) total += widths[i] = painter.text_size(f, kMapTabLabels[i]).x + 24.0f;
    const Rect strip{{at.x, cy - 16.0f}, {at.x + total + 6.0f, cy + 16.0f}};
    painter.rect_filled(strip, p.dark ? p[kBackground] : p[kPanel], 9.0f);
    painter.rect_stroke(strip, fade(p[kBorder], 0.7f), 9.0f, 1.0f);
    // Taken from the current market, not from `choices`, so the highlight starts moving only once
    // a click has been applied.
    const std::size_t selected = static_cast<std::size_t>(cx.refresh.market);
    std::array<Rect, 3> tabs{};
    float x = strip.min.x + 3.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        tabs[i] = Rect{{x, strip.min.y + 3.0f}, {x + widths[i], strip.max.y - 3.0f}};
        x += widths[i];
    }
    // The two edges are animated separately because the tabs differ in width; the pill grows or
    // shrinks on its way to the next tab.
    const float l = animate_value(env.ui, widget_id("ov-pill-l"), tabs[selected].min.x, 0.22f);
    const float r = animate_value(env.ui, widget_id("ov-pill-r"), tabs[selected].max.x, 0.22f);
    const Rect pill{{l, tabs[0].min.y}, {r, tabs[0].max.y}};
    painter.rect_filled(pill.translated({0.0f, 1.0f}), Rgba{0, 0, 0, std::uint8_t(p.dark ? 50 : 14)}, 7.0f);
    painter.rect_filled(pill, p.dark ? mix(p[kFloating], p[kStrongText], 0.1f) : p[kRaised], 7.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        const Response resp = interact(tabs[i], widget_id("ov-tab", int(i)), Sense::Click);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        const Rgba colour = i == selected  ? p[kStrongText]
                            : resp.hovered ? mix(p[kWeakText], p[kStrongText], 0.6f)
                                           : p[kWeakText];
        text_at(painter, TextAnchor::Centre, tabs[i].center().x, cy, f, colour, kMapTabLabels[i]);
        // Clicking the selected tab is recorded too; applying it does nothing because the market
        // is compared first.
        if (resp.clicked) choices.market = data::MarketScope(i);
    }
    return strip.width();
}

// Stocks the overview couldn't size ask for their company figures, a few at a
// time; each answer sizes its tile from the next frame on.
void ask_missing_fundamentals(const OverviewMapContext& cx, const data::OverviewData& data) {
    // Leaving before anything is inserted keeps symbols unmarked, so they can still be asked for
    // once a hub exists.
    if (!cx.hub) return;
    std::set<std::string>& asked = cx.view.fundamentals_asked;
    if (asked.size() >= kMaxFundamentalsAsked) return;
    for (const core::Symbol& symbol : items_missing_size(data, cx.hub_state.fundamentals, 500)) {
        // Checked again for each symbol because every insert below grows the set. With 98 already
        // asked and five new ones missing, two are sent and the loop ends.
        if (asked.size() >= kMaxFundamentalsAsked) break;
        // This runs on each frame that has data, so the insert result is what stops a symbol from
        // being requested again while its answer is pending or after it failed.
        if (!asked.insert(symbol.id).second) continue;
        data::send_hub_request(cx.hub->requests, data::req::LoadFundamentals{symbol, 0});
    }
}

// Escape, while no dialog is open: back to all sectors, then the map closes.
void map_escape_key(const OverviewMapContext& cx, PanelEnv& env) {
    // One press does one step: with a sector chosen the first Escape clears it, and the map closes
    // on the next.
    if (cx.dialog_open || !key_pressed(env.ui, Key::Escape)) return;
    if (cx.view.sector_filter) cx.view.sector_filter.reset();
    else cx.map_open = false;
}

// A map without a tile says why: a sector that holds none of this market's
// symbols (an agent may ask for any name), or a market whose items have no size.
void map_nothing_to_show(const OverviewMapContext& cx, PanelEnv& env, Rect body) {
    OverviewViewState& view = cx.view;
    // Starts 35% down the body, with the offset rounded to 1/32 of a unit. A height of 501 gives
    // 175.35, which becomes 175.34375.
    const Rect lower{{body.min.x, body.min.y + std::round(body.height() * 0.35f * 32.0f) / 32.0f}, body.max};
    WidgetUi ui(env.ui, env.painter, lower, widget_id("ov-none"));
    const std::string message =
        view.sector_filter ? fmt::format(fmt::runtime(kNoSectorTiles), *view.sector_filter) : std::string(kNoTiles);
    empty_state(ui, env.palette, icon::text(icon::kMagnifier), message);
    if (view.sector_filter) {
        const Vec2 c = ui.cursor();
        const float bw = action_button_width(env.painter, {}, kAllSectorsButton);
        // The row begins half a button width left of the middle, which centres the button, and 8
        // below where the message ended.
        WidgetUi row(env.ui, env.painter, Rect{{lower.center().x - bw * 0.5f, c.y + 8.0f}, lower.max},
                     widget_id("ov-all-sectors"));
        if (action_button(row, env.palette, "all-sectors", ActionKind::Secondary, true, {}, kAllSectorsButton).clicked)
            view.sector_filter.reset();
    }
    // The panel returns right after this function, before its own Escape handling, so the key has
    // to be handled here as well.
    map_escape_key(cx, env);
}

}  // namespace

std::optional<core::Symbol> overview_map_panel(const OverviewMapContext& cx, PanelEnv& env, Rect area,
                                               OverviewMapChoices& choices) {
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    HubEventsState& hub = cx.hub_state;
    OverviewViewState& view = cx.view;
    const data::MarketScope market = cx.refresh.market;
    const auto data_it = hub.overview_data.find(market);
    // An entry may hold a null pointer; that counts as no data and leads to the error or spinner
    // branch.
    const data::OverviewData* data =
        data_it != hub.overview_data.end() && data_it->second ? data_it->second.get() : nullptr;
    // Wall-clock milliseconds serve the market calendars, while the steady clock measures ages, so
    // a change of system time can't distort them.
    const std::int64_t now_ms = base::system_clock().now_ms();
    const Instant now = std::chrono::steady_clock::now();

    // Header.
    const Rect header{{area.min.x + 10.0f, area.min.y}, {area.max.x - 10.0f, area.min.y + 44.0f}};
    const float cy = header.center().y;
    float x = header.min.x + map_market_tabs(cx, env, header.min, cy, choices) + 4.0f + 6.0f;
    // The caption is the first thing dropped when space is short: it needs a header of 640, which
    // is an area of 660.
    if (header.width() >= 640.0f) {
        const Rect c = text_at(painter, TextAnchor::Left, x, cy, {FontFamily::Medium, 12.5f}, p[kFaintText],
                               kMapCaptions[static_cast<std::size_t>(market)]);
        x = c.max.x + 2.0f + 4.0f;
    }
    WidgetEnv w = env.widgets();
    auto separator = [&] {
        paint_bar_separator(painter, p, Rect{{x, cy - 11.0f}, {x + 9.0f, cy + 11.0f}});
        x += 9.0f + 4.0f;
    };
    separator();
    // Relies on the periods having the values 0 to 6 without gaps.
    for (int i = 0; i < 7; ++i) {
        const data::PerfPeriod period = data::PerfPeriod(i);
        const std::string_view label = data::period_label(period);
        const Vec2 size = toolbar_button_size(painter, {}, label);
        const Rect r{{x, cy - size.y * 0.5f}, {x + size.x, cy + size.y * 0.5f}};
        x += size.x + 4.0f;
        // The button call must stay on the left of the `&&`, since it also draws the button;
        // tested second, the selected period would vanish from the bar.
        if (toolbar_button(w, r, widget_id("ov-period", i), {}, label, {}, view.period == period).clicked &&
            view.period != period)
            choices.period = period;
    }
    // Clearing the filter here takes effect within the same frame, so the body below already shows
    // all sectors.
    if (view.sector_filter) {
        separator();
        const std::string glyph = icon::text(icon::kX);
        const std::string label = *view.sector_filter + "  " + glyph;
        const Vec2 size = toolbar_button_size(painter, {}, label);
        const Rect r{{x, cy - size.y * 0.5f}, {x + size.x, cy + size.y * 0.5f}};
        x += size.x + 4.0f;
        if (toolbar_button(w, r, widget_id("ov-sector"), {}, label, kAllSectors, false).clicked)
            view.sector_filter.reset();
    }
    // Status area, from the right.
    float right = header.max.x;
    // Measured once, before the legend takes its part, and both width checks use this value. With
    // 250 left the legend is drawn but the extended-hours mark is not, as that needs more than
    // 330.
    const float room = right - x;
    if (room > 150.0f) {
        const Rect legend = overview_colour_legend(painter, p, right, cy, view.period, data);
        if (data) hover_text(interact(legend, widget_id("ov-legend"), Sense::Hover), sizing_note(*data));
        // Each item moves `right` to its own left edge, so the next one is placed beside it and a
        // skipped one leaves no gap.
        right = legend.min.x - 6.0f;
    }
    if (market == data::MarketScope::Us && room > 330.0f) {
        const core::ExtendedPhase phase = core::us_extended_phase(now_ms);
        if (phase != core::ExtendedPhase::Outside) {
            const bool pre = phase == core::ExtendedPhase::PreMarket;
            const std::string text =
                icon::text(pre ? icon::kSun : icon::kMoon) + (pre ? " Pre-market" : " After hours");
            const Rect r = text_at(painter, TextAnchor::Right, right - 6.0f, cy, {FontFamily::Proportional, 12.0f},
                                   pre ? p[kWarning] : rgb(0x4C8DF6), text);
            hover_text(interact(r, widget_id("ov-ext"), Sense::Hover), kExtendedNote);
            right = r.min.x - 6.0f;
        }
    }
    const bool in_flight = hub.overview_in_flight.contains(market);
    if (data) {
        std::string status;
        // The last error and the age warning can both apply; they are then joined on two lines of
        // one hover text.
        if (auto e = hub.overview_errors.find(market); e != hub.overview_errors.end()) status = e->second;
        if (auto t = hub.overview_answered_at.find(market); t != hub.overview_answered_at.end()) {
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - t->second).count();
            // Old prices are normal while a market is closed, so age counts only while it is open.
            // An answer 420 s old adds the warning during trading and nothing at night.
            if (age >= 300 && map_market_open_now(market, now_ms)) {
                if (!status.empty()) status += "\n";
                status += fmt::format(fmt::runtime(kNoNewPrices), format_duration_short(std::uint64_t(age)));
            }
        }
        // A running request hides the warning, since its answer may settle it.
        if (in_flight) {
            paint_spinner(painter, {right - 7.0f, cy}, 13.0f, p[kFaintText], env.now);
            // The spinner moves only when frames are drawn, so it has to ask for the next one
            // itself.
            env.ui.request_repaint_after(0.03);
        } else if (!status.empty()) {
            const Rect r = text_at(painter, TextAnchor::Right, right, cy, {FontFamily::Proportional, 14.0f},
                                   p[kWarning], icon::text(icon::kWarningCircle));
            hover_text(interact(r, widget_id("ov-status"), Sense::Hover), status);
        }
    }

    // Body.
    const Rect body{{area.min.x + 8.0f, area.min.y + 44.0f}, {area.max.x - 8.0f, area.max.y - 8.0f}};
    // The body is 16 narrower and 52 lower than the area, so an area 55 wide leaves 39 and only
    // the header is drawn.
    if (body.width() < 40.0f || body.height() < 40.0f) return std::nullopt;
    if (data) {
        MapParams params;
        params.sector_filter = view.sector_filter;
        params.pinned_hover = view.pinned_hover;
        params.period = view.period;
        // Logos, fundamentals and hits are passed as pointers to state owned elsewhere, which must
        // outlive the layout call; `hits` is writable through its pointer.
        params.logos = &cx.logos;
        params.fundamentals = &hub.fundamentals;
        params.hits = &view.hits;
        // Must come before the test for tiles: a market whose items all lack a size would
        // otherwise return early each frame and never ask for the figures that could give it
        // tiles.
        ask_missing_fundamentals(cx, *data);
        // Uses the same sector filter and fundamentals that are handed to the layout, so both
        // judge the items on the same inputs.
        if (std::ranges::none_of(data->items, [&](const data::OverviewItem& item) {
                return item_has_tile(item, data->size_basis, view.sector_filter, &hub.fundamentals);
            })) {
            map_nothing_to_show(cx, env, body);
            return std::nullopt;
        }
        // The right edge lies 10000 beyond the area, so in practice this rectangle sets no limit
        // on that side.
        const Rect screen{{0.0f, 0.0f}, {area.max.x + 10000.0f, area.max.y + 8.0f}};
        const MapOutcome out =
            overview_tiles_layout(painter, env.ui, p, *data, body, params, data::market_key(market), screen);
        std::optional<core::Symbol> chosen;
        // A sector click stays inside the map and becomes the filter, while a symbol click is
        // handed to the caller. Any other outcome leaves both unchanged.
        if (const auto* sector = std::get_if<MapSector>(&out)) view.sector_filter = sector->name;
        else if (const auto* symbol = std::get_if<core::Symbol>(&out)) chosen = *symbol;
        map_escape_key(cx, env);
        return chosen;
    }
    const Rect lower{{body.min.x, body.min.y + std::round(body.height() * 0.35f * 32.0f) / 32.0f}, body.max};
    const auto error = hub.overview_errors.find(market);
    // The error shows only while nothing is in flight, so a retry replaces it with the spinner.
    if (error != hub.overview_errors.end() && !in_flight) {
        WidgetUi ui(env.ui, painter, lower, widget_id("ov-empty"));
        empty_state(ui, p, icon::text(icon::kWarningCircle), error->second);
        const Vec2 c = ui.cursor();
        const float bw = painter.text_size({FontFamily::Medium, 13.0f}, kTryAgain).x + 32.0f;
        WidgetUi row(env.ui, painter, Rect{{lower.center().x - bw * 0.5f, c.y + 8.0f}, lower.max},
                     widget_id("ov-retry"));
        if (action_button(row, p, "try-again", ActionKind::Primary, true, {}, kTryAgain).clicked) {
            // The error goes so that the spinner can show, and the failure time goes so that the
            // 30 s pause after a failure no longer applies to this market.
            hub.overview_errors.erase(market);
            hub.overview_failed_at.erase(market);
            request_market_overview(cx.refresh, hub, cx.hub, market, now);
        }
        return std::nullopt;
    }
    paint_spinner(painter, {lower.center().x, lower.min.y + 11.0f}, 22.0f, p[kFaintText], env.now);
    env.ui.request_repaint_after(0.03);
    return std::nullopt;
}

void apply_overview_map_choices(core::StoreWrite can_write, const OverviewMapContext& cx,
                                const OverviewMapChoices& choices) {
    bool changed = false;
    // Comparing with the current value keeps a repeated pick from causing a write to the store.
    if (choices.period && cx.view.period != *choices.period) {
        cx.view.period = *choices.period;
        changed = true;
    }
    if (const auto m = choices.market; m && cx.refresh.market != *m) {
        cx.refresh.market = *m;
        // Sector names belong to one market's items, so a filter carried over could leave the new
        // market without a tile.
        cx.view.sector_filter.reset();
        changed = true;
        // A market that already has an entry is shown from it at once; whether it is due again is
        // left to the regular refresh plan.
        if (!cx.hub_state.overview_data.contains(*m))
            request_market_overview(cx.refresh, cx.hub_state, cx.hub, *m, std::chrono::steady_clock::now());
    }
    // Saved once, after both fields are set, so picking a market and a period in one frame makes a
    // single write.
    if (changed) save_overview_settings(can_write, map_settings(cx));
}

}  // namespace orv::app
