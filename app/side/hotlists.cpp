/*
 * Shows a ranked list of symbols for the chosen market and list, and returns the one clicked. On
 * each frame hotlists_widget takes in a waiting reply, handles the tabs, asks the hub if
 * hotlists_due says so, and then draws the rows. HotlistsState is shared by all these steps: its
 * tag decides between rows and a message, and its last request, kept with the selection it was
 * made for, decides when to ask again. Live prices reach the rows through update_quote_row, which
 * take_movers_reply also applies to a new list.
 */
#include "app/side/hotlists.hpp"

#include "app/format.hpp"
#include "app/hub_events_state.hpp"
#include "app/side/kept_answer.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/held_order.hpp"
#include "app/widgets/side_list.hpp"
#include "app/widgets/side_text.hpp"
#include "app/widgets/colour_rules.hpp"
#include "core/symbol_text.hpp"
#include "data/hub_messages.hpp"
#include "data/overview/movers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

// A position here is the value held in the state and sent to the hub, and the code tests for
// markets 0 and 2, so the order matters. The same goes for the positions in kHotLists.
constexpr std::array<std::string_view, 3> kHotMarkets = {"Crypto", "US Markets", "Indian Markets"};
constexpr std::array<std::string_view, 3> kHotLists = {"Gainers", "Losers", "Volume leaders"};
constexpr std::string_view kHotLoading = "Loading…";
constexpr std::string_view kHotDash = "—";
constexpr float kHotRowHeight = 28.0f;

double hot_interval_s(const HotlistsState& s) { return s.tag == ResultTag::Error ? 15.0 : 60.0; }

}  // namespace

// Due at the first frame, after a change of market or list, or once the interval has passed.
// hotlists_mark_requested must follow a request, or it would be due again on the next frame.
bool hotlists_due(const HotlistsState& s, SideInstant now) {
    if (!s.last_request) return true;
    if (s.last_request->first != std::pair{s.market, s.list}) return true;
    return std::chrono::duration<double>(now - s.last_request->second).count() > hot_interval_s(s);
}

void hotlists_mark_requested(HotlistsState& s, SideInstant now) {
    // Compares with the previous selection, so it has to run before last_request is overwritten.
    // Rows of another selection are dropped, since they would otherwise stand under the wrong tab.
    if (s.last_request && s.last_request->first != std::pair{s.market, s.list}) {
        s.tag = ResultTag::Loading;
        s.rows.clear();
        s.error.clear();
    }
    s.last_request = {{s.market, s.list}, now};
}

void hotlists_choose_market(HotlistsState& s, std::uint8_t market) {
    s.market = market;
    // Market 2 offers only the first two lists, so a selected third one falls back to the first.
    if (market == 2 && s.list == 2) s.list = 0;
}

std::string quote_change_text(double change) { return format_signed_percent(change); }

std::string quote_last_text(double last) {
    if (!std::isfinite(last)) return std::string(kHotDash);
    // 0.5 reads "0.50000" and 12.5 reads "12.50".
    return fmt::format("{:.{}f}", last, last < 1.0 ? 5 : 2);
}

// Does nothing for a price that is not finite and positive, or while no rows are shown. A last
// price of 110 against a previous close of 100 gives a change of 10 percent. Without a usable
// previous close only the price moves and the old change stays.
void update_quote_row(HotlistsState& s, std::string_view symbol_id, double last, double prev_close) {
    if (!(std::isfinite(last) && last > 0.0) || s.tag != ResultTag::Rows) return;
    const bool valid_prev = std::isfinite(prev_close) && prev_close > 0.0;
    const double change = valid_prev ? (last / prev_close - 1.0) * 100.0 : 0.0;
    for (QuoteRow& row : s.rows) {
        if (row.symbol.id != symbol_id) continue;
        row.last = last;
        // These symbols keep the change the list brought, as the crypto column shows a 24-hour
        // change and not one from the previous close.
        if (valid_prev && !symbol_id.starts_with("BINANCE:")) row.change = change;
    }
}

// Replaces the rows, or on an error drops them and keeps its message. The tag must be set to Rows
// before the live prices are applied, because update_quote_row ignores any other state.
void take_movers_reply(HotlistsState& s, const data::ev::Movers& reply,
                       const std::unordered_map<std::string, LiveQuote>& live) {
    if (reply.error) {
        s.tag = ResultTag::Error;
        s.error = *reply.error;
        s.rows.clear();
        return;
    }
    s.tag = ResultTag::Rows;
    s.error.clear();
    s.rows.clear();
    if (reply.rows)
        for (const data::MoverRow& m : reply.rows->rows) s.rows.push_back({m.symbol, m.price, m.change_pct, m.volume});
    // Goes through a copy, since update_quote_row writes to s.rows during the loop.
    for (const QuoteRow& row : std::vector<QuoteRow>(s.rows))
        if (auto it = live.find(row.symbol.id); it != live.end())
            update_quote_row(s, row.symbol.id, it->second.last, it->second.prev_close);
}

// The tabs come before the request, so a newly chosen list is asked for in the same frame. The
// result is empty unless a row was clicked.
std::optional<core::Symbol> hotlists_widget(HotlistsContext cx, PanelEnv& env, Rect area) {
    HotlistsState& s = cx.hotlists;
    take_kept_answer(cx.hub_state.movers, [&](const auto& reply) {
        take_movers_reply(s, reply, cx.hub_state.live_quotes);
        // A row nobody watches joins the quote watch, so its price moves with
        // the symbol's charts and search instead of waiting for the next list.
        const auto& watched = cx.watched_quote_ids;
        for (const QuoteRow& row : s.rows)
            if (std::ranges::find(watched, row.symbol.id) == watched.end()) cx.rebuild_quote_watch = true;
    });
    WidgetEnv w = env.widgets();
    const ThemePalette& p = env.palette;
    float y = area.min.y;
    // Draws one line of tabs and moves y below it. The count can be smaller than the number of
    // labels, which hides the last ones.
    auto tabs = [&](auto& labels, std::size_t count, std::uint8_t selected, std::string_view salt) {
        RowCursor row(Rect{{area.min.x, y}, {area.max.x, y + 26.0f}}, false, 2.0f);
        std::optional<std::uint8_t> clicked;
        for (std::size_t i = 0; i < count; ++i) {
            const Vec2 size = pill_button_size(env.painter, labels[i]);
            if (pill_button(w, row.take(size.x, size.y), widget_id(salt, int(i)), labels[i], selected == i).clicked)
                clicked = std::uint8_t(i);
        }
        y += 28.0f;
        return clicked;
    };
    // Runs before the list tabs are drawn, so their count and selection already fit the new
    // market.
    if (auto m = tabs(kHotMarkets, 3, s.market, "hot-market")) hotlists_choose_market(s, *m);
    if (auto l = tabs(kHotLists, s.market == 2 ? 2 : 3, s.list, "hot-list")) s.list = *l;

    const SideInstant now = std::chrono::steady_clock::now();
    if (hotlists_due(s, now)) {
        hotlists_mark_requested(s, now);
        const std::uint64_t id = ++cx.hub_state.movers_request_id;
        if (cx.hub) data::send_hub_request(cx.hub->requests, data::req::LoadMovers{id, s.market, s.list});
    }
    // Wakes the window for the next refresh even without input; after an error that is the shorter
    // wait.
    env.ui.request_repaint_after(hot_interval_s(s));
    y += 6.0f;

    const FontSpec label{FontFamily::Proportional, 12.5f};
    if (s.tag != ResultTag::Rows) {
        text_at(env.painter, TextAnchor::Left, area.min.x, y + 10.0f, label, p[kFaintText],
                s.tag == ResultTag::Loading ? kHotLoading : std::string_view(s.error));
        return std::nullopt;
    }
    const Rect header{{area.min.x, y}, {area.max.x, y + 24.0f}};
    const FontSpec head{FontFamily::Medium, 11.5f};
    const float cy = header.center().y;
    text_at(env.painter, TextAnchor::Left, header.min.x + 6.0f, cy, head, p[kFaintText], "Symbol");
    text_at(env.painter, TextAnchor::Right, header.max.x - 82.0f, cy, head, p[kFaintText], "Last");
    const Rect chg = text_at(env.painter, TextAnchor::Right, header.max.x - 6.0f, cy, head, p[kFaintText],
                             s.market == 0 ? "Chg% 24h" : "Chg% today");
    hover_text(interact(chg, widget_id("hot-chg"), Sense::Hover),
               s.market == 0 ? "Change over the last 24 hours" : "Change since the previous close");
    y = header.max.y;

    std::optional<core::Symbol> clicked;
    {
        const Rect rows_area{{area.min.x, y}, area.max};
        // A fresher list keeps the rows' places while the pointer is over them.
        std::vector<QuoteRow> rows = s.rows;
        // The key differs for each market and list: market 1 with list 2 gives 258. An order held
        // for one selection is thus told apart from another's. Only the copy is rearranged, so
        // s.rows stays as the reply gave it.
        keep_row_order(env.ui, widget_id("hot-order"), rows_area, (std::uint64_t(s.market) << 8) | s.list, rows,
                       [](const QuoteRow& r) { return r.symbol.id; });
        SideList list(env, widget_id("hot"), rows_area, kHotRowHeight * float(rows.size()));
        const FontSpec tick{FontFamily::Medium, 12.5f};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Taken before the visibility test, so that hidden rows still use up their height and
            // later ones land in the right place.
            const Rect r = list.next(kHotRowHeight);
            if (!list.visible(r)) continue;
            const QuoteRow& row = rows[i];
            const Response resp = interact(r, widget_id("hot-row", int(i)), Sense::Click);
            if (resp.hovered) env.painter.rect_filled(r, hover_wash(p, 1.0f), 6.0f);
            const float rcy = r.center().y;
            text_at(env.painter, TextAnchor::Left, r.min.x + 6.0f, rcy, tick, p[kStrongText],
                    core::symbol_ticker(row.symbol.id));
            const bool finite = std::isfinite(row.change);
            text_at(env.painter, TextAnchor::Right, r.max.x - 6.0f, rcy, label,
                    finite ? sign_colour(p, row.change) : p[kDown], quote_change_text(row.change));
            text_at(env.painter, TextAnchor::Right, r.max.x - 82.0f, rcy, label, p[kWeakText],
                    quote_last_text(row.last));
            if (!row.symbol.description.empty()) hover_text(resp, row.symbol.description);
            if (resp.clicked) clicked = row.symbol;
        }
    }
    return clicked;
}

}  // namespace orv::app
