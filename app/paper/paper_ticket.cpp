// The order ticket: side, type, quantity, the type's prices, the bracket and
// the order button, with the paper notice under it.
#include "app/widgets/dialog_ui.hpp"
#include "core/symbol_text.hpp"
#include "core/tick.hpp"
#include "app/format.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_panel.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/widget_ui.hpp"
#include "core/symbol.hpp"
#include "engine/paper/account.hpp"
#include "engine/trade_text.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace orv::app {
namespace {

constexpr FontSpec kTicketTickerFont{FontFamily::Semibold, 14.0f};
constexpr FontSpec kTicketLabelFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kTicketSideFont{FontFamily::Semibold, 13.0f};
constexpr FontSpec kTicketButtonFont{FontFamily::Semibold, 13.5f};
constexpr FontSpec kTicketStatusFont{FontFamily::Proportional, 12.0f};
constexpr std::array<std::string_view, 5> kTicketTypes = {"Market", "Limit", "Stop", "Stop limit", "Trailing stop"};
constexpr float kTicketRow = 24.0f;
// Where every field of the ticket starts, past its label or its bracket's check box.
constexpr float kTicketFieldsAt = 94.0f;
constexpr float kTicketGap = 6.0f;
constexpr Rgba kTicketWhite{255, 255, 255, 255};
// Quantities, prices and the trail are held between 0 and this.
constexpr double kTicketMaxValue = 1e12;

struct TicketPriceRow {
    std::string_view label;
    double* value;
    bool trail;
};

std::vector<TicketPriceRow> ticket_price_rows(PaperTicket& t) {
    switch (static_cast<engine::KindTag>(t.kind)) {
        case engine::KindTag::Market: return {};
        case engine::KindTag::Limit: return {{"Limit price", &t.price, false}};
        case engine::KindTag::Stop: return {{"Stop price", &t.price, false}};
        case engine::KindTag::StopLimit: return {{"Stop price", &t.price, false}, {"Limit price", &t.limit, false}};
        case engine::KindTag::Trailing: return {{"Trail by", &t.trail, true}};
    }
    return {};
}

// A drag value of the toolkit placed on `box`: whether the user changed it. A
// text it refuses says why under the order button, with the ticket's other
// notices, so that no row of the ticket moves while the user types.
struct TicketDrag {
    bool changed = false;
};
TicketDrag ticket_drag(PanelEnv& env, std::string_view id, Rect box, double& value, double speed, double min,
                       double max, int decimals) {
    ImGui::SetCursorScreenPos({box.min.x, box.min.y});
    DialogEnv dialog{env.ui, env.fonts, env.palette};
    dialog.refusal_line = false;
    return {drag_double(dialog, id, value, speed, min, max, decimals, {}, box.width())};
}

Rect ticket_label(Painter& p, const ThemePalette& palette, Vec2 at, std::string_view label) {
    const Rect box{at, {at.x + kTicketFieldsAt, at.y + kTicketRow}};
    const Vec2 size = p.text_size(kTicketLabelFont, label);
    p.text({box.min.x, box.center().y - size.y * 0.5f}, kTicketLabelFont, palette[kWeakText], label);
    return box;
}

// The notice in lines no wider than `width`, broken between words.
std::vector<std::string> wrap_ticket_status(const Painter& p, std::string_view text, float width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && p.text_size(kTicketStatusFont, candidate).x > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

void ticket_type_defaults(PaperTicket& t, double price, double tick) {
    t.price = core::round_to_tick(price, tick);
    t.limit = core::round_to_tick(price, tick);
    t.trail = core::round_to_tick(price * 0.01, tick);
}

void ticket_follow_symbol(PaperTicket& t, std::string_view symbol, std::optional<double> last, double tick) {
    if (t.symbol == symbol) return;
    if (t.symbol.empty()) {
        t.symbol = std::string(symbol);
        return;
    }
    t.symbol = std::string(symbol);
    t.prices_typed = t.take_profit_typed = t.stop_loss_typed = false;
    t.refusal.clear();
    if (!last) {
        // Nothing to start from: empty, so what the user types next stays.
        t.price = t.limit = t.trail = t.take_profit = t.stop_loss = 0.0;
        t.take_profit_on = t.stop_loss_on = false;
        return;
    }
    ticket_type_defaults(t, *last, tick);
    if (t.take_profit_on) {
        const auto v = ticket_bracket_default(t, true, last, tick);
        t.take_profit = v.value_or(0.0);
        t.take_profit_on = v.has_value();
    }
    if (t.stop_loss_on) {
        const auto v = ticket_bracket_default(t, false, last, tick);
        t.stop_loss = v.value_or(0.0);
        t.stop_loss_on = v.has_value();
    }
}

void ticket_follow_market(PaperTicket& t, std::optional<double> last, double tick) {
    if (!last) return;
    if (!t.prices_typed) ticket_type_defaults(t, *last, tick);
    if (t.take_profit_on && !t.take_profit_typed)
        if (const auto v = ticket_bracket_default(t, true, last, tick)) t.take_profit = *v;
    if (t.stop_loss_on && !t.stop_loss_typed)
        if (const auto v = ticket_bracket_default(t, false, last, tick)) t.stop_loss = *v;
}

std::optional<double> ticket_bracket_default(const PaperTicket& t, bool take_profit, std::optional<double> last,
                                             double tick) {
    std::optional<double> ref;
    switch (static_cast<engine::KindTag>(t.kind)) {
        case engine::KindTag::Limit:
        case engine::KindTag::Stop: ref = t.price; break;
        case engine::KindTag::StopLimit: ref = t.limit; break;
        default: ref = last; break;
    }
    if (!ref) return std::nullopt;
    const double d = t.buy ? 1.0 : -1.0;
    return core::round_to_tick(take_profit ? *ref * (1.0 + 0.02 * d) : *ref * (1.0 - 0.01 * d), tick);
}

namespace {

// Where the next row of the ticket goes: the column's left, the width its
// fields take and the top of the next row.
struct TicketPen {
    float x = 0.0f, w = 0.0f, y = 0.0f;
};

// The lines' height under the ticket's fields, with their gap.
float ticket_lines_height(const Painter& p, const std::vector<std::string>& lines) {
    float h = 0.0f;
    for (const std::string& line : lines) h += p.text_size(kTicketStatusFont, line).y + 2.0f;
    return lines.empty() ? 0.0f : h + 6.0f;
}

void paint_ticket_lines(Painter& p, TicketPen& pen, const std::vector<std::string>& lines, Rgba colour) {
    for (const std::string& line : lines) {
        p.text({pen.x, pen.y}, kTicketStatusFont, colour, line);
        pen.y += p.text_size(kTicketStatusFont, line).y + 2.0f;
    }
}

// The ticker and its last price.
void ticket_header(PanelEnv& env, TicketPen& pen, std::string_view ticker, const core::Symbol& symbol,
                   std::optional<double> last) {
    Painter& p = env.painter;
    p.text({pen.x, pen.y}, kTicketTickerFont, env.palette[kStrongText], ticker);
    const std::string price_text = last ? format_price(*last, symbol.tick_size) : std::string(kMissing);
    const Vec2 ps = p.text_size(kTicketLabelFont, price_text);
    p.text({pen.x + pen.w - ps.x, pen.y + 2.0f}, kTicketLabelFont, env.palette[kWeakText], price_text);
    pen.y += 20.0f + 6.0f;
}

void ticket_sides(PaperTicket& t, PanelEnv& env, TicketPen& pen, std::optional<double> last, double tick) {
    Painter& p = env.painter;
    const ThemePalette& pal = env.palette;
    // Two halves of the fields' width, 6 apart: clear of the handle while the fields scroll.
    const float side_w = std::floor((pen.w - 6.0f) * 0.5f);
    for (int i = 0; i < 2; ++i) {
        const bool is_buy = i == 0;
        const float x = pen.x + float(i) * (side_w + 6.0f);
        const Rect r{{x, pen.y}, {x + side_w, pen.y + 30.0f}};
        const Response resp = interact(r, widget_id(is_buy ? "paper-buy" : "paper-sell"), Sense::Click);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        if (resp.clicked && t.buy != is_buy) {
            t.buy = is_buy;
            // A bracket set for the other side is on the wrong side of the entry now.
            t.take_profit_typed = t.stop_loss_typed = false;
            ticket_follow_market(t, last, tick);
        }
        const bool chosen = t.buy == is_buy;
        const Rgba side = pal[is_buy ? kUp : kDown];
        p.rect_filled(r, chosen ? side : pal[kRaised], 7.0f);
        p.rect_stroke(r, chosen ? side : pal[kBorder], 7.0f, 1.0f);
        const std::string_view label = is_buy ? "Buy" : "Sell";
        p.text(centred_text_pos(r, p.text_size(kTicketSideFont, label)), kTicketSideFont,
               chosen ? kTicketWhite : pal[kWeakText], label);
    }
    pen.y += 30.0f + 8.0f;
}

// The type, the quantity and the type's prices.
void ticket_fields(PaperTicket& t, PanelEnv& env, TicketPen& pen, std::optional<double> last, double tick,
                   double step) {
    Painter& p = env.painter;
    const ThemePalette& pal = env.palette;
    const float x = pen.x, w = pen.w;
    ticket_label(p, pal, {x, pen.y}, "Type");
    const Rect box{{x + kTicketFieldsAt, pen.y}, {x + w, pen.y + kTicketRow}};
    std::uint8_t kind = t.kind;
    if (drop_down_choice(env, box, widget_id("paper-type"), kTicketTypes, kind) && kind != t.kind) {
        t.kind = kind;
        // The new type's prices start again from the market, and the brackets from the new entry.
        t.prices_typed = t.take_profit_typed = t.stop_loss_typed = false;
        if (last) ticket_type_defaults(t, *last, tick);
        ticket_follow_market(t, last, tick);
    }
    pen.y += kTicketRow + kTicketGap;

    ticket_label(p, pal, {x, pen.y}, "Quantity");
    (void)ticket_drag(env, "paper-qty", {{x + kTicketFieldsAt, pen.y}, {x + w, pen.y + kTicketRow}}, t.qty, 0.1, 0.0,
                      kTicketMaxValue, 6);
    pen.y += kTicketRow + kTicketGap;
    for (const TicketPriceRow& row : ticket_price_rows(t)) {
        ticket_label(p, pal, {x, pen.y}, row.label);
        const TicketDrag drag = ticket_drag(env,
                                            row.trail               ? "paper-trail"
                                            : row.value == &t.limit ? "paper-limit"
                                                                    : "paper-price",
                                            {{x + kTicketFieldsAt, pen.y}, {x + w, pen.y + kTicketRow}}, *row.value,
                                            step, 0.0, kTicketMaxValue, 8);
        if (drag.changed) t.prices_typed = true;
        pen.y += kTicketRow + kTicketGap;
    }
}

// Take profit and stop loss.
void ticket_brackets(PaperTicket& t, PanelEnv& env, TicketPen& pen, std::optional<double> last, double tick,
                     double step) {
    for (int i = 0; i < 2; ++i) {
        const bool tp = i == 0;
        bool& on = tp ? t.take_profit_on : t.stop_loss_on;
        double& value = tp ? t.take_profit : t.stop_loss;
        bool& typed = tp ? t.take_profit_typed : t.stop_loss_typed;
        WidgetUi line(env.ui, env.painter, {{pen.x, pen.y}, {pen.x + 150.0f, pen.y + kTicketRow}},
                      widget_id(tp ? "paper-tp" : "paper-sl"));
        const ChangeResponse c = check_box(line, env.palette, on, tp ? "Take profit" : "Stop loss");
        if (c.changed && on) {
            typed = false;
            if (const auto v = ticket_bracket_default(t, tp, last, tick)) value = *v;
            else on = false;
        }
        if (on) {
            const TicketDrag drag = ticket_drag(env, tp ? "paper-tp-value" : "paper-sl-value",
                                                {{pen.x + kTicketFieldsAt, pen.y}, {pen.x + pen.w, pen.y + kTicketRow}},
                                                value, step, 0.0, kTicketMaxValue, 8);
            if (drag.changed) typed = true;
        }
        pen.y += kTicketRow + kTicketGap;
    }
}

// What the order button would ask for: a change to any of it mends a refusal.
auto ticket_order_fields(const PaperTicket& t) {
    return std::tuple{t.qty,         t.buy,          t.kind,     t.price, t.limit, t.trail, t.take_profit_on,
                      t.take_profit, t.stop_loss_on, t.stop_loss};
}

// The order button; true when clicked.
bool ticket_order_button(const PaperTicket& t, PanelEnv& env, TicketPen& pen, std::string_view ticker) {
    Painter& p = env.painter;
    const Rect button{{pen.x, pen.y}, {pen.x + pen.w, pen.y + 34.0f}};
    const Response br = interact(button, widget_id("paper-place"), Sense::Click);
    if (br.hovered) set_cursor(Cursor::PointingHand);
    Rgba fill = env.palette[t.buy ? kUp : kDown];
    if (br.hovered)
        fill = {std::uint8_t(fill.r * 0.85f), std::uint8_t(fill.g * 0.85f), std::uint8_t(fill.b * 0.85f), fill.a};
    p.rect_filled(button, fill, 8.0f);
    const std::string label = fmt::format("{} {} {}", t.buy ? "Buy" : "Sell", engine::format_qty(t.qty), ticker);
    p.text(centred_text_pos(button, p.text_size(kTicketButtonFont, label)), kTicketButtonFont, kTicketWhite, label);
    pen.y += 34.0f;
    return br.clicked;
}

}  // namespace

bool draw_paper_ticket(const PaperTicketContext& cx, PanelEnv& env, Rect column) {
    PaperTicket& t = cx.ticket;
    Painter& p = env.painter;
    const core::Symbol& symbol = cx.symbol;
    const double tick = symbol.tick_size > 0.0 ? symbol.tick_size : 0.0;
    const double step = std::max(tick, 1e-8);
    const std::optional<double> last = cx.last;
    const std::string_view ticker = core::symbol_ticker(symbol.id);
    ticket_follow_symbol(t, symbol.id, last, tick);
    ticket_follow_market(t, last, tick);

    // Wrapped to the narrower width the column has when it scrolls, so the
    // lines fit whether it does or not.
    const float wrap_w = column.width() - 10.0f;
    // Every notice stands in a room of two lines kept just above the order
    // button, where the user looks after a click, a refusal of the ticket's
    // own order or of a field's text in the falling colour. The room is there
    // whether a notice is or not, so nothing moves when one comes or goes.
    const bool refused = !t.refusal.empty() && cx.status == t.refusal;
    const bool field_refused = number_refused(env.ui);
    const std::vector<std::string> status_lines =
        field_refused       ? wrap_ticket_status(p, refused_number_text(NumberKind::Decimal), wrap_w)
        : cx.status.empty() ? std::vector<std::string>{}
                            : wrap_ticket_status(p, cx.status, wrap_w);
    const std::size_t price_rows = ticket_price_rows(t).size();
    const float answer_room = 6.0f + 2.0f * (p.text_size(kTicketStatusFont, "Ag").y + 2.0f);
    const float answer = std::max(answer_room, ticket_lines_height(p, status_lines));
    const float fields =
        20.0f + 6.0f + 30.0f + 8.0f + (2.0f + float(price_rows) + 2.0f) * (kTicketRow + kTicketGap) + 8.0f - kTicketGap;
    // The foot, the notices' room and the order button, follows the fields
    // while they fit and otherwise stays at the column's foot, in view
    // however many rows the order needs; only the fields scroll, above it.
    const float foot = answer + 34.0f;
    const Rect fields_view{column.min, {column.max.x, std::max(column.min.y, column.max.y - foot)}};
    ScrollView sv = scroll_area(env.ui, widget_id("paper-ticket"), fields_view, fields, ScrollAxis::Vertical);
    // Clear of the handle while the fields scroll.
    const float pen_w = column.width() - (sv.max_offset > 0.0f ? 10.0f : 6.0f);
    TicketPen pen{column.min.x, pen_w, column.min.y - sv.offset};

    const auto asked = ticket_order_fields(t);
    {
        ClipScope clip_fields(p, fields_view);
        ticket_header(env, pen, ticker, symbol, last);
        ticket_sides(t, env, pen, last, tick);
        ticket_fields(t, env, pen, last, tick, step);
        ticket_brackets(t, env, pen, last, tick, step);
        scroll_handle_drag(env.ui, sv);
        paint_scroll_handle(p, env.palette, sv);
    }
    if (refused && ticket_order_fields(t) != asked) {
        // The order it refused is no longer the one the ticket would place.
        cx.status.clear();
        t.refusal.clear();
    }
    pen.y = std::min(column.min.y + fields - sv.offset, fields_view.max.y);
    ClipScope clip_foot(p, {{column.min.x, pen.y}, column.max});
    const float button_y = pen.y + answer;
    if (!status_lines.empty())
        paint_ticket_lines(p, pen, status_lines, env.palette[refused || field_refused ? kDown : kFaintText]);
    pen.y = button_y;
    const bool clicked = ticket_order_button(t, env, pen, ticker);
    clip_foot.end();
    // A field that refuses its text places nothing.
    return clicked && !number_refused(env.ui);
}

}  // namespace orv::app
