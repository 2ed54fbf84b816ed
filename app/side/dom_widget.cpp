/*
 * Draws the order book as a price ladder and turns a click on it into a paper order. On each frame
 * dom_widget first takes in a waiting reply through take_order_book, then asks the hub for a new
 * book when one is due, and then draws from DomState. DomLadder lives for a single frame:
 * dom_widget fills in its scale, markers and columns, calls row from top to bottom, and reads the
 * recorded click after the last row. DomState carries the book, the quantity, the time of the last
 * request and the ladder's rectangle from one frame to the next.
 */
#include "app/side/dom_widget.hpp"

#include "app/chart_slot.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/side/kept_answer.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/ui/input.hpp"
#include "app/live_prices.hpp"
#include "app/format.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/item_log.hpp"
#include "app/widgets/colour_rules.hpp"
#include "base/clock.hpp"
#include "core/symbol_text.hpp"
#include "core/tick.hpp"
#include "data/providers/crypto/depth.hpp"
#include "engine/paper/orders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kDomLoading = "Loading…";
constexpr std::string_view kDomPlaced = "{} placed.";
// Height of a ladder row. dom_levels_per_side counts rows with it and dom_widget lays them out
// with it, so both must use the same value.
constexpr float kDomRow = 22.0f;
// Shares of the width, in the order of kDomColumnNames. They add up to 1, so the ladder fills the
// area: at a width of 300 the columns are 48, 66, 72, 66 and 48 wide.
constexpr std::array<float, 5> kDomColumnShare = {0.16f, 0.22f, 0.24f, 0.22f, 0.16f};
constexpr std::array<std::string_view, 5> kDomColumnNames = {"Buy", "Bid", "Price", "Ask", "Sell"};

// Side of the book a row belongs to. The Middle row carries the reference price and has neither a
// size bar nor clickable cells.
enum class DomRowKind : std::uint8_t { Ask, Middle, Bid };

// An open paper order to show on the ladder, at the price dom_marker_price gives for it.
struct DomMarker {
    double price;
    bool buy;
    double qty;
};

// A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
// unsigned number.
std::string dom_price_text(double price, int decimals) {
    return format_decimals(price, std::uint64_t(std::max(decimals, 0)));
}

// Six decimals are enough for the smallest quantity the field allows, 0.000001; the zeros left at
// the end are cut.
std::string dom_qty_text(double qty) { return trim_trailing_zeros(fmt::format("{:.6f}", qty)); }

struct DomLadder {
    PanelEnv& env;
    // Only the x range of these is used; row takes the y range from its own rectangle.
    std::array<Rect, 5> columns{};
    int decimals = 0;
    double tick = 0.0;
    // Largest size among the levels shown, the full length of a bar. It starts just above zero so
    // that the division in row has a non-zero divisor even when the sizes are all 0.
    double max_size = 1e-12;
    double qty = 1.0;
    std::vector<DomMarker> markers{};
    // Set by row and acted on by dom_widget once the ladder is drawn, so placing an order does not
    // change the data in the middle of drawing.
    std::optional<std::pair<bool, double>> clicked{};  // (buy, price)

    // Draws one level and tests its two outer cells for a click. The index must differ between the
    // rows of a frame, because the cells' widget ids are made from it.
    void row(Rect r, DomRowKind kind, double price, double size, int index) {
        const ThemePalette& p = env.palette;
        Painter& painter = env.painter;
        const float cy = r.center().y;
        auto col = [&](int c) { return Rect{{columns[c].min.x, r.min.y}, {columns[c].max.x, r.max.y}}; };
        if (kind == DomRowKind::Middle) painter.rect_filled(r, hover_wash(p, 1.0f), 4.0f);
        const FontSpec small{FontFamily::Proportional, 11.5f};
        if (kind != DomRowKind::Middle) {
            const Rect c = col(kind == DomRowKind::Bid ? 1 : 3);
            // Bar length relative to the largest level shown: a size of 5 against a maximum of 20
            // fills a quarter of the column. The bid bar grows leftwards and the ask bar
            // rightwards, both away from the price column.
            const float w = float(std::clamp(size / max_size, 0.0, 1.0)) * c.width();
            const Rect bar = kind == DomRowKind::Bid ? Rect{{c.max.x - w, r.min.y + 3.0f}, {c.max.x, r.max.y - 3.0f}}
                                                     : Rect{{c.min.x, r.min.y + 3.0f}, {c.min.x + w, r.max.y - 3.0f}};
            painter.rect_filled(bar, fade(p[kind == DomRowKind::Bid ? kUp : kDown], 0.22f), 2.0f);
            if (kind == DomRowKind::Bid)
                text_at(painter, TextAnchor::Right, c.max.x - 4.0f, cy, small, p[kStrongText], format_compact(size));
            else text_at(painter, TextAnchor::Left, c.min.x + 4.0f, cy, small, p[kStrongText], format_compact(size));
        }
        const FontSpec pf = kind == DomRowKind::Middle ? FontSpec{FontFamily::Semibold, 12.5f}
                                                       : FontSpec{FontFamily::Proportional, 12.0f};
        const Rgba pc = kind == DomRowKind::Middle ? p[kStrongText] : kind == DomRowKind::Ask ? p[kDown] : p[kUp];
        text_at(painter, TextAnchor::Centre, col(2).center().x, cy, pf, pc, dom_price_text(price, decimals));
        // An order marks a row when it lies less than half a tick away. With a tick of 0.25, an
        // order at 101.25 marks the 101.25 row but not 101.50, since 0.25 is not under 0.125.
        // Without a positive tick the limit is 0.005.
        const double tolerance = tick > 0.0 ? tick * 0.5 : 0.005;
        for (const DomMarker& m : markers) {
            // Written as a negated comparison so that a NaN on either side skips the marker.
            if (!(std::abs(m.price - price) < tolerance)) continue;
            const Rect c = col(m.buy ? 0 : 4);
            const Rect box{{c.center().x - (c.width() - 6.0f) * 0.5f, cy - 8.0f},
                           {c.center().x + (c.width() - 6.0f) * 0.5f, cy + 8.0f}};
            painter.rect_filled(box, m.buy ? p[kAccent] : p[kDown], 3.0f);
            text_at(painter, TextAnchor::Centre, box.center().x, cy, {FontFamily::Medium, 11.0f},
                    Rgba{255, 255, 255, 255}, format_compact(m.qty));
        }
        // Markers are drawn on the middle row too, so this return has to stay below their loop.
        if (kind == DomRowKind::Middle) return;
        for (const bool buy : {true, false}) {
            const Rect cell = col(buy ? 0 : 4);
            // The id follows the row's position, not its price. dom_widget therefore holds back
            // new books while the pointer is over the rows, so the price in a cell does not change
            // under a press.
            const Response resp = interact(cell, widget_id(buy ? "dom-buy" : "dom-sell", index), Sense::Click);
            const auto what = [&] {
                return fmt::format("{} {} at {}", buy ? "Buy" : "Sell", dom_qty_text(qty),
                                   dom_price_text(price, decimals));
            };
            // The cell reads what its click places, as whoever looks for it finds it.
            if (item_log_on()) note_item_label(resp.id, what());
            if (resp.hovered) {
                painter.rect_stroke(cell.expanded(-2.0f), buy ? p[kAccent] : p[kDown], 3.0f, 1.0f);
                set_cursor(Cursor::PointingHand);
                hover_text(resp, what());
            }
            if (resp.clicked) clicked = std::pair{buy, price};
        }
    }
};

// The price at which an order is marked. A stop-limit shows its stop until it is armed and its
// limit afterwards. A trailing order follows its best price: with best 100 and offset 2, a buy is
// marked at 102 and a sell at 98. A market order has no price and gives NaN.
double dom_marker_price(const engine::PaperOrder& o) {
    switch (o.kind.tag) {
        case engine::KindTag::Limit: return o.kind.limit;
        case engine::KindTag::Stop: return o.kind.stop;
        case engine::KindTag::StopLimit: return o.kind.armed ? o.kind.limit : o.kind.stop;
        case engine::KindTag::Trailing: return o.buy ? o.kind.best + o.kind.offset : o.kind.best - o.kind.offset;
        case engine::KindTag::Market: break;
    }
    return std::nan("");
}

}  // namespace

int dom_decimals(double tick) { return core::tick_decimals(tick); }

// The 44 taken off equals two rows, the room for the column names and the middle row. A height of
// 300 leaves 256, which is 11 whole rows and so 5 levels a side. The minimum applies even where
// the area is too short for it, and a height that is not finite gets it too, as such a value must
// not be cast to int.
int dom_levels_per_side(float height) {
    const float rows = std::floor((height - 44.0f) / kDomRow);
    const int n = std::isfinite(rows) ? std::max(4, int(rows)) : 4;
    return n / 2;
}

// With a last price of 100, a Buy at 99 is a limit and a Buy at 101 a stop; at exactly 100 both
// sides are limits. A NaN last price would make everything a stop, so callers check it first.
bool dom_is_limit(bool buy, double price, double last) { return buy ? price <= last : price >= last; }

std::string dom_order_text(bool buy, bool limit, double qty, double price, int decimals) {
    return fmt::format("{} {} {} at {}", buy ? "Buy" : "Sell", limit ? "Limit" : "Stop", dom_qty_text(qty),
                       dom_price_text(price, decimals));
}

// Replaces the whole book. Both sides are cleared first, so a failed reply leaves no old levels
// behind its message. Levels keep the order they came in, and dom_widget relies on the best price
// being at the front of each side.
void take_order_book(DomState& s, const data::ev::OrderBook& reply) {
    s.bids.clear();
    s.asks.clear();
    if (reply.error || !reply.book) {
        s.tag = ResultTag::Error;
        s.error = reply.error.value_or(std::string(data::crypto::kNoDemoBookText));
        return;
    }
    s.tag = ResultTag::Rows;
    s.error.clear();
    for (const data::BookLevel& l : reply.book->bids) s.bids.push_back({l.price, l.size});
    for (const data::BookLevel& l : reply.book->asks) s.asks.push_back({l.price, l.size});
}

void dom_widget(const DomContext& cx, PanelEnv& env, Rect area) {
    DomState& s = cx.dom;
    const ThemePalette& p = env.palette;
    const core::Symbol& symbol = cx.chart.symbol;
    // Uses the rectangle left by the previous frame, and only if the last request was for the
    // symbol now active; after a change of symbol, a waiting answer is taken without regard to the
    // pointer.
    const bool pointer_on_rows = s.ladder_rows && s.last_request && s.last_request->first == symbol.id &&
                                 pointer_known() && s.ladder_rows->contains(pointer_position());
    if (!pointer_on_rows)
        take_kept_answer(cx.hub_state.order_book, [&](const auto& reply) { take_order_book(s, reply); });
    // Cleared after the test above has read it and set again only when the ladder is drawn, so a
    // frame that shows a message leaves no rectangle behind.
    s.ladder_rows.reset();
    const std::optional<double> quoted = latest_price(cx.chart, cx.hub_state, symbol.id);
    const double* last = quoted && std::isfinite(*quoted) ? &*quoted : nullptr;  // only a finite price counts
    const SideInstant now = std::chrono::steady_clock::now();
    bool request = !s.last_request;
    // Levels of the previous symbol must not stay clickable under the new one, so they are dropped
    // at once. The refresh each second keeps the rows on screen instead.
    if (s.last_request && s.last_request->first != symbol.id) {
        s.tag = ResultTag::Loading;
        s.bids.clear();
        s.asks.clear();
        request = true;
    } else if (s.last_request && now - s.last_request->second >= std::chrono::seconds(1)) {
        request = true;
    }
    if (request) {
        const std::uint64_t id = ++cx.hub_state.dom_request_id;
        // Recorded even when there is no hub to send to, which keeps the attempts to one a second.
        s.last_request = {symbol.id, now};
        data::req::LoadOrderBook book{symbol, id, 100.0};
        if (last) book.ref_price = *last;
        if (cx.hub) data::send_hub_request(cx.hub->requests, std::move(book));
    }
    // Wakes the window without any input, so that the next request falls due.
    env.ui.request_repaint_after(1.0);

    // Header: the ticker, and the quantity field at the right.
    const Rect header{area.min, {area.max.x, area.min.y + 26.0f}};
    text_at(env.painter, TextAnchor::Left, header.min.x, header.center().y, {FontFamily::Semibold, 13.0f},
            p[kStrongText], core::symbol_ticker(symbol.id));
    const Rect field{{header.max.x - 90.0f, header.min.y + 1.0f}, {header.max.x, header.max.y - 1.0f}};
    const Response drag = interact(field, widget_id("dom-qty"), Sense::Drag);
    // Each unit dragged changes the quantity by 0.1: 25 to the right adds 2.5. The lower bound
    // keeps it above zero.
    if (drag.dragged) s.quantity = std::clamp(s.quantity + double(drag.drag_delta.x) * 0.1, 0.000001, 1e9);
    env.painter.rect_filled(field, p[kSubtle], 5.0f);
    if (drag.hovered) set_cursor(Cursor::ResizeHorizontal);
    text_at(env.painter, TextAnchor::Centre, field.center().x, field.center().y, {FontFamily::Proportional, 12.5f},
            p[kStrongText], dom_qty_text(s.quantity));
    text_at(env.painter, TextAnchor::Right, field.min.x - 6.0f, header.center().y, {FontFamily::Proportional, 12.0f},
            p[kFaintText], "Qty");
    float y = header.max.y + 4.0f;
    const FontSpec faint{FontFamily::Proportional, 12.5f};
    if (s.tag != ResultTag::Rows) {
        text_at(env.painter, TextAnchor::Left, area.min.x, y + 10.0f, faint, p[kFaintText],
                s.tag == ResultTag::Loading ? kDomLoading : std::string_view(s.error));
        return;
    }
    DomLadder ladder{env};
    ladder.tick = symbol.tick_size;
    ladder.decimals = dom_decimals(symbol.tick_size);
    ladder.qty = s.quantity;
    float x = area.min.x;
    for (int c = 0; c < 5; ++c) {
        const float w = area.width() * kDomColumnShare[c];
        ladder.columns[c] = Rect{{x, 0.0f}, {x + w, 0.0f}};
        x += w;
    }
    const int per_side = dom_levels_per_side(area.max.y - y);
    const std::size_t asks = std::min<std::size_t>(per_side, s.asks.size());
    const std::size_t bids = std::min<std::size_t>(per_side, s.bids.size());
    // Only levels that will be shown set the scale. An infinite size is left out, as it would
    // shrink the other bars to nothing.
    for (std::size_t i = 0; i < asks; ++i)
        if (std::isfinite(s.asks[i].size)) ladder.max_size = std::max(ladder.max_size, s.asks[i].size);
    for (std::size_t i = 0; i < bids; ++i)
        if (std::isfinite(s.bids[i].size)) ladder.max_size = std::max(ladder.max_size, s.bids[i].size);
    for (const engine::PaperOrder& o : cx.paper_account.orders)
        if (o.symbol == symbol.id && o.kind.tag != engine::KindTag::Market)
            ladder.markers.push_back({dom_marker_price(o), o.buy, o.qty});

    const Rect head{{area.min.x, y}, {area.max.x, y + kDomRow}};
    for (int c = 0; c < 5; ++c)
        text_at(env.painter, TextAnchor::Centre, ladder.columns[c].center().x, head.center().y,
                {FontFamily::Medium, 11.5f}, p[kFaintText], kDomColumnNames[c]);
    env.painter.line({head.min.x, head.max.y}, head.max, p[kBorder], 1.0f);
    y = head.max.y;
    // Hands out the next row and moves y down, so it must be called exactly once per row.
    auto next = [&] {
        const Rect r{{area.min.x, y}, {area.max.x, y + kDomRow}};
        y += kDomRow;
        return r;
    };
    int index = 0;
    // Asks run from the farthest to the best, which puts the best ask right above the middle row.
    // The loop form also copes with zero asks, where an unsigned counter could not go below 0.
    for (std::size_t i = asks; i-- > 0;) ladder.row(next(), DomRowKind::Ask, s.asks[i].price, s.asks[i].size, index++);
    // The last price, or else the midpoint of the best bid and ask: 100 and 101 give 100.5. It
    // stays NaN when there is no last price and a side is empty.
    double middle = std::nan("");
    if (last) middle = *last;
    else if (!s.bids.empty() && !s.asks.empty()) middle = (s.bids.front().price + s.asks.front().price) * 0.5;
    ladder.row(next(), DomRowKind::Middle, middle, 0.0, index++);
    for (std::size_t i = 0; i < bids; ++i)
        ladder.row(next(), DomRowKind::Bid, s.bids[i].price, s.bids[i].size, index++);
    s.ladder_rows = Rect{{area.min.x, head.max.y}, {area.max.x, y}};

    if (ladder.clicked) {
        const auto [buy, price] = *ladder.clicked;
        // The price is read again because it decides between limit and stop. Without a finite one
        // no order is placed and the status line says why.
        std::optional<double> now_last = latest_price(cx.chart, cx.hub_state, symbol.id);
        if (!now_last || !std::isfinite(*now_last)) {
            cx.paper_status = std::string(engine::kNoPriceYet);
        } else {
            const bool limit = dom_is_limit(buy, price, *now_last);
            const std::string text = dom_order_text(buy, limit, s.quantity, price, ladder.decimals);
            engine::OrderRequest r;
            r.symbol = symbol.id;
            r.currency = cx.symbol_currency(symbol.id);
            r.kind = limit ? engine::Kind::limit_at(price) : engine::Kind::stop_at(price);
            r.qty = s.quantity;
            r.buy = buy;
            // The accounts are saved only after the order was accepted; a refusal just puts its
            // error in the status line.
            const auto placed = engine::place_paper_order(cx.paper_account, r, now_last, base::system_clock().now_ms());
            if (!placed) {
                cx.paper_status = placed.error();
            } else {
                cx.paper_status = fmt::format(fmt::runtime(kDomPlaced), text);
                cx.save_paper();
            }
        }
    }
    // Drawn after the click is handled, so the outcome shows in the same frame.
    if (!cx.paper_status.empty())
        text_at(env.painter, TextAnchor::Left, area.min.x, y + 4.0f + 8.0f, {FontFamily::Proportional, 11.5f},
                p[kFaintText], cx.paper_status);
}

}  // namespace orv::app
