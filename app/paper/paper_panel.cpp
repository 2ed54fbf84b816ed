// The Paper tab: the ticket, the account bar with its switcher and reset,
// the four figures, and the positions, orders and history tables.
#include "app/paper/paper_panel.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/live_prices.hpp"
#include "app/open_requests.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_table.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_ui.hpp"
#include "engine/paper/orders.hpp"
#include "engine/trade_text.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

namespace orv::app {
namespace {

constexpr FontSpec kFigureLabelFont{FontFamily::Proportional, 11.5f};
constexpr FontSpec kFigureValueFont{FontFamily::Semibold, 14.0f};
constexpr FontSpec kConfirmFont{FontFamily::Proportional, 12.5f};
constexpr std::string_view kNoPositions = "No open positions.";
constexpr std::string_view kNoOrders = "No working orders.";
constexpr std::string_view kNothingTraded = "Nothing traded yet";
constexpr std::string_view kMakeAnotherFirst = "Make another account first";

// Every section fills a cells array of seven in this same order, and paper_rows_table copies at
// most seven columns, so a column moved or added here has to be matched there. The untitled last
// column is the place of the row's button.
constexpr std::array<PaperColumn, 7> kPositionColumns = {
    {{"Symbol", 150}, {"Side", 70}, {"Qty", 90}, {"Avg price", 110}, {"Last", 110}, {"P&L", 150}, {"", 80}}};
// orders_section swaps the title at index 5 for one that names the time zone, so that index has to
// follow the Placed column if it moves.
constexpr std::array<PaperColumn, 7> kOrderColumns = {
    {{"Symbol", 150}, {"Side", 70}, {"Type", 110}, {"Qty", 90}, {"Price", 110}, {"Placed", 140}, {"", 80}}};
// No button column here: history_section passes false for action_column. Its time column is found
// by index 0 when the zone is put in the title.
constexpr std::array<PaperColumn, 7> kHistoryColumns = {{{"Time", 140},
                                                         {"Symbol", 150},
                                                         {"Side", 70},
                                                         {"Qty", 90},
                                                         {"Price", 110},
                                                         {"Realized", 140},
                                                         {"Commission", 110}}};

// The colour follows the sign the amount is shown with, so a result that rounds to zero stays neutral.
Rgba by_sign(const ThemePalette& pal, double x) {
    // Only the start of the text is tested, so this relies on format_signed_amount putting '+' or
    // base::kMinusSign first; text that starts with neither gets the neutral colour.
    const std::string shown = engine::format_signed_amount(x);
    return shown.starts_with('+') ? pal[kUp] : shown.starts_with(base::kMinusSign) ? pal[kDown] : pal[kStrongText];
}

// The space belongs to the suffix, so an account without a currency shows its bare number with
// nothing trailing.
std::string currency_suffix(const engine::Account& a) { return a.currency.empty() ? std::string() : " " + a.currency; }

// What a click in the panel asks for, carried out after the rows are drawn.
struct PaperPanelAction {
    // The Ask kinds only raise a question; Delete and Reset come from the pills shown while that
    // question stands. One action object serves the whole frame, so a later click written to it
    // replaces an earlier one.
    enum class Kind : std::uint8_t {
        None,
        Close,
        Cancel,
        Switch,
        Settings,
        NewAccount,
        AskDelete,
        Delete,
        AskReset,
        Reset,
        KeepAccount
    } kind = Kind::None;
    // Only the field that the kind needs is filled: symbol for Close, id for Cancel, index for
    // Switch. The index is a position in PaperState::others, so it means something only while that
    // list is unchanged; carry_out uses it in the same frame.
    std::string symbol{};
    std::uint64_t id = 0;
    std::size_t index = 0;
};

// Reads ps but changes nothing in it: clicks go into act, and carry_out raises or lowers the
// confirmation flags after drawing. The bar is therefore drawn from one consistent state, and a
// question appears the next time the panel is drawn.
void paper_account_bar(PaperState& ps, PanelEnv& env, Rect row, bool enabled, PaperPanelAction& act) {
    WidgetEnv w = env.widgets(enabled);
    const ThemePalette& pal = env.palette;
    // The reset (or delete) confirmation at the right end, from right to left.
    RowCursor right(row, true, 6.0f);
    // Each call takes its space from the shared cursor, so the order of calls is the layout:
    // Cancel lands furthest right, the Yes pill to its left, and the question left of both.
    auto pill = [&](std::string_view label, bool selected, std::string_view name) {
        const Vec2 s = pill_button_size(env.painter, label);
        return pill_button(w, right.take(s.x, s.y), widget_id(name), label, selected).clicked;
    };
    auto question = [&](std::string_view text) {
        const Vec2 s = env.painter.text_size(kConfirmFont, text);
        const Rect r = right.take(s.x, s.y);
        env.painter.text(r.min, kConfirmFont, pal[kWeakText], text);
    };
    // A pending delete wins over a pending reset, and the Reset account pill is drawn only when
    // neither question stands. carry_out lowers one flag whenever it raises the other.
    if (ps.delete_confirm) {
        if (pill("Cancel", false, "paper-delete-no")) act.kind = PaperPanelAction::Kind::KeepAccount;
        if (pill("Yes, delete", true, "paper-delete-yes")) act.kind = PaperPanelAction::Kind::Delete;
        question(fmt::format("Delete {} and all its trades?", ps.active.name));
    } else if (ps.reset_confirm) {
        if (pill("Cancel", false, "paper-reset-no")) act.kind = PaperPanelAction::Kind::KeepAccount;
        if (pill("Yes, reset", true, "paper-reset-yes")) act.kind = PaperPanelAction::Kind::Reset;
        question("Clear everything?");
    } else if (pill("Reset account", false, "paper-reset")) {
        act.kind = PaperPanelAction::Kind::AskReset;
    }

    // The switcher and its list.
    const std::string label = ps.active.name + "  " + icon::text(icon::kCaretDown);
    // The icon and label are measured together as one text, which gives the bar its rectangle: the
    // text's width plus 24, and 28 high, centred on the row.
    const std::string text = button_text(icon::text(icon::kWallet), label);
    const Vec2 ts = env.painter.text_size(kButtonFont, text);
    const Rect button{{row.min.x, row.center().y - 14.0f}, {row.min.x + ts.x + 24.0f, row.center().y + 14.0f}};
    WidgetUi bar(env.ui, env.painter, button, widget_id("paper-account-bar"));
    // paper_panel asks for the menu under this same name to learn whether it is open, so the two
    // names have to change together.
    const WidgetId menu_id = widget_id("paper-accounts");
    // The menu hangs from the button as drawn (the action button's own
    // height), not from the row's slot for it, so it stands as other menus do.
    const Response pressed =
        action_button(bar, pal, "account", ActionKind::Secondary, enabled, icon::text(icon::kWallet), label);
    if (pressed.clicked) toggle_menu(env.ui, menu_id, pressed.rect);
    click_staged_menu(env.ui, "paper-account", pressed.rect);
    // The list is at least 260 wide and grows with the button, so a long account name does not
    // leave it narrower than the button it hangs from.
    menu_popup(env.ui, env.fonts, pal, menu_id, std::max(260.0f, pressed.rect.width()), false, [&](MenuBody& m) {
        const Rect heading = m.row(22.0f);
        m.env.painter.text({heading.min.x + 8.0f, heading.min.y + 4.0f}, {FontFamily::Medium, 11.0f}, pal[kFaintText],
                           "ACCOUNTS");
        const std::string wallet = icon::text(icon::kWallet);
        (void)menu_item(m.env, m.row(kMenuRowHeight), widget_id("paper-acct-active"), wallet, ps.active.name, "in use",
                        true);
        // The rows are told apart by index rather than by name, so two accounts with the same name
        // still get separate widget ids, and Switch carries that index.
        for (std::size_t i = 0; i < ps.others.size(); ++i) {
            if (menu_item(m.env, m.row(kMenuRowHeight), widget_id("paper-acct", int(i)), wallet, ps.others[i].name, {},
                          false)
                    .clicked) {
                act = {.kind = PaperPanelAction::Kind::Switch, .index = i};
                m.close = true;
            }
        }
        const Rect sep = m.row(9.0f);
        m.env.painter.line({sep.min.x + 4.0f, sep.center().y}, {sep.max.x - 4.0f, sep.center().y}, pal[kBorder], 1.0f);
        if (menu_item(m.env, m.row(kMenuRowHeight), widget_id("paper-acct-settings"), icon::text(icon::kGear),
                      "Account settings", {}, false)
                .clicked) {
            act.kind = PaperPanelAction::Kind::Settings;
            m.close = true;
        }
        if (menu_item(m.env, m.row(kMenuRowHeight), widget_id("paper-acct-new"), icon::text(icon::kPlusCircle),
                      "New account", {}, false)
                .clicked) {
            act.kind = PaperPanelAction::Kind::NewAccount;
            m.close = true;
        }
        // A copy of the menu's environment, so that disabling it greys this one row and leaves the
        // others as they are.
        WidgetEnv del = m.env;
        // The active account can be deleted only while another one exists to take its place; with
        // others empty the row is disabled and its hover text says why.
        del.enabled = !ps.others.empty();
        const Response d = menu_item(del, m.row(kMenuRowHeight), widget_id("paper-acct-delete"),
                                     icon::text(icon::kTrash), "Delete this account", {}, false);
        if (!del.enabled) hover_text(d, kMakeAnotherFirst);
        if (d.clicked && del.enabled) {
            act.kind = PaperPanelAction::Kind::AskDelete;
            m.close = true;
        }
    });
}

// Draws four label and value pairs in a grid of the given number of columns, then makes the whole
// block one hover area for margin and buying power. The columns argument is a divisor here, so it
// has to be at least 1; paper_panel passes 4 or 2.
void paper_figures(const engine::Account& a, PanelEnv& env, Rect block, int columns, double unrealized) {
    const ThemePalette& pal = env.palette;
    const std::string suffix = currency_suffix(a);
    // With an initial 100000, a balance of 100250 and an unrealized -50, Equity is 100200 and
    // Realized is +250: realized is simply how far the balance has moved from its starting amount.
    const std::array<std::pair<std::string_view, std::pair<std::string, Rgba>>, 4> figures = {{
        {"Balance", {engine::format_price_auto(a.balance) + suffix, pal[kStrongText]}},
        {"Equity", {engine::format_price_auto(a.balance + unrealized) + suffix, pal[kStrongText]}},
        {"Unrealized", {engine::format_signed_amount(unrealized), by_sign(pal, unrealized)}},
        {"Realized", {engine::format_signed_amount(a.balance - a.initial), by_sign(pal, a.balance - a.initial)}},
    }};
    const float c = block.width() / float(columns);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        // The remainder picks the column and the quotient the row. In two columns, figure 2 goes
        // to column 0 of the second row, 40 lower; in four columns all stay in the first row.
        // paper_panel reserves height with the same 40.
        const Vec2 at{block.min.x + float(i % std::size_t(columns)) * c,
                      block.min.y + float(i / std::size_t(columns)) * 40.0f};
        env.painter.text(at, kFigureLabelFont, pal[kFaintText], figures[i].first);
        env.painter.text({at.x, at.y + 17.0f}, kFigureValueFont, figures[i].second.second, figures[i].second.first);
    }
    const Response hover = interact(block, widget_id("paper-figures"), Sense::Hover);
    const double margin = engine::paper_margin_used(a);
    // Leverage times the equity not yet tied up as margin. At leverage 2 with equity 1000 and
    // margin 300 this is 1400; with margin 1200 the product is -400 and 0 is shown.
    const double power = std::max(0.0, engine::effective_leverage(a) * (engine::paper_equity(a) - margin));
    hover_text(hover, fmt::format("Margin in use {}{} \u00b7 Buying power {}{}", engine::format_price_auto(margin),
                                  suffix, engine::format_price_auto(power), suffix));
}

// The frame's last prices of the account's symbols, and the unrealized
// result they give.
struct PaperPrices {
    // A symbol without a known price is absent rather than stored as zero, which lets the
    // positions table show a dash for it.
    std::map<std::string, double, std::less<>> last;
    double unrealized = 0.0;
};

PaperPrices paper_prices(const PaperContext& cx, const engine::Account& a) {
    PaperPrices out;
    for (const std::string& s : engine::watched_symbols(a))
        if (const auto p = latest_price(cx.chart, cx.hub_state, s)) out.last.emplace(s, *p);
    for (const engine::Position& p : a.positions) {
        const auto it = out.last.find(p.symbol);
        const auto rate = engine::fx_rate(a, p.currency);
        // A position counts only when both its last price and its currency's rate are known;
        // otherwise it adds nothing to the sum. The quantity is signed, so shorts need no case of
        // their own: sold at 50, now 48, quantity -10 gives (-2) * -10 = +20, and at a rate of 1.5
        // adds 30.
        if (it != out.last.end() && rate) out.unrealized += *rate * (it->second - p.avg) * p.qty;
    }
    return out;
}

// A section's table: its header, then only the rows in view (the history can
// hold any number of fills), in a scrolling view down to the panel's bottom.
// Columns wider than the panel scroll sideways, and a row's button stays at
// the view's right edge, in reach at every size.
template <class RowCells>
void paper_rows_table(WidgetUi& ui, PanelEnv& env, Rect area, std::span<const PaperColumn> cols,
                      std::string_view scroll_name, std::size_t rows, bool action_column, RowCells&& row_cells) {
    const ThemePalette& pal = env.palette;
    // Kept at 1 or more, so a panel squeezed to nothing still gives the column fitting a positive
    // width.
    const float view_w = std::max(1.0f, area.max.x - ui.cursor().x);
    // The fitting changes widths in place while the callers' columns are constant, so it works on
    // this local copy. The table view handed to the rows points into it and is good only during
    // this call.
    std::array<PaperColumn, 7> fitted{};
    const std::size_t n = std::min(cols.size(), fitted.size());
    std::copy_n(cols.begin(), n, fitted.begin());
    const std::span<PaperColumn> laid(fitted.data(), n);
    fit_paper_columns(laid, view_w, action_column);
    cols = laid;
    const float columns_w = paper_columns_width(cols);
    // Half a pixel of slack keeps rounding in the summed widths from turning on sideways scrolling
    // for a table that really fits.
    const bool fits = columns_w <= view_w + 0.5f;
    PaperTableView table{fits ? columns_w : view_w, 0.0f, !fits && action_column, cols};
    // When the columns do not fit, the button column is left out of the scrolled part. With a view
    // of 500 and columns still 700 wide, the last being 80, the scroll area is 420 wide over a
    // content of 620, so it can move by 200. When they fit, nothing is kept back.
    const float kept = table.action_column ? cols.back().width : 0.0f;
    const Rect across{{ui.cursor().x, ui.cursor().y}, {ui.cursor().x + table.width - kept, area.max.y}};
    const std::string sideways_name = std::string(scroll_name) + "-x";
    ScrollView sideways =
        scroll_area(env.ui, widget_id(sideways_name), across, columns_w - kept, ScrollAxis::Horizontal);
    // Set before the header and the rows are drawn, since both take the table and have to shift
    // sideways by the same amount.
    table.scroll_x = sideways.offset;
    paper_table_header(ui, pal[kBorder], pal[kFaintText], cols, table);
    // Read after the header has been laid out, so only the rows below it scroll up and down and
    // the titles stay put.
    const Vec2 top = ui.cursor();
    const Rect view{top, {area.max.x, std::max(top.y + 1.0f, area.max.y)}};
    // The content's height comes from the row count alone, which holds only as long as every row
    // is exactly kPaperRowHeight high.
    const float content = float(rows) * kPaperRowHeight;
    ScrollView sv = scroll_area(env.ui, widget_id(scroll_name), view, content, ScrollAxis::Vertical);
    // Scrolled down by 2.5 rows, the first row drawn is 2, the one partly cut off at the top.
    const std::size_t first = std::size_t(sv.offset / kPaperRowHeight);
    // The 2 extra rows cover the partly visible ones at both edges. For a view 10.4 rows high
    // scrolled by 2.5, the end is 2 + 10 + 2 = 14, so rows 2 to 13 are drawn, or fewer if the
    // table ends sooner.
    const std::size_t last = std::min(rows, first + std::size_t(view.height() / kPaperRowHeight) + 2);
    ClipScope clip_view(env.painter, view);
    // The list starts where its first drawn row would stand if all the rows before it had been
    // drawn: scrolled by 2.5 rows, that is half a row above the view. The far bottom edge leaves
    // it room for the rows that overhang the view.
    WidgetUi list(
        env.ui, env.painter,
        {{view.min.x, view.min.y - sv.offset + float(first) * kPaperRowHeight}, {view.max.x, view.max.y + 1e6f}},
        widget_id(scroll_name));
    // Any gap between rows would put them out of step with the row height used for the offset, the
    // first row and the content.
    list.spacing = 0.0f;
    list.set_clip(view);
    for (std::size_t i = first; i < last; ++i) row_cells(list, i, table);
    // The clip ends before the handles are painted, and they come after the rows so that no row
    // covers them.
    clip_view.end();
    scroll_handle_drag(env.ui, sv);
    scroll_handle_drag(env.ui, sideways);
    paint_scroll_handle(env.painter, pal, sv);
    paint_scroll_handle(env.painter, pal, sideways);
}

void positions_section(WidgetUi& ui, PanelEnv& env, Rect area, const engine::Account& a, const PaperPrices& prices,
                       bool enabled, PaperPanelAction& act) {
    const ThemePalette& pal = env.palette;
    const Rgba strong = pal[kStrongText];
    if (a.positions.empty()) {
        paper_empty_text(ui, pal, kNoPositions);
        return;
    }
    // The rows are drawn from this copy, which lives until the table is done.
    const std::vector<engine::Position> positions = a.positions;
    paper_rows_table(
        ui, env, area, kPositionColumns, "paper-pos", positions.size(), true,
        [&](WidgetUi& list, std::size_t i, const PaperTableView& table) {
            const engine::Position& p = positions[i];
            const auto it = prices.last.find(p.symbol);
            const double* lp = it != prices.last.end() ? &it->second : nullptr;  // the last price, when known
            // In the position's own currency, without the rate that paper_prices applies to the
            // total. When no price is known the 0 is never shown: both the Last and P&L cells turn
            // into dashes.
            const double pnl = lp ? (*lp - p.avg) * p.qty : 0.0;
            const PaperCell cells[7] = {
                {std::string(core::symbol_ticker(p.symbol)), strong},
                {p.qty > 0 ? "Long" : "Short", pal[p.qty > 0 ? kUp : kDown]},
                {engine::format_qty(p.qty), strong},
                {engine::format_price_auto(p.avg), strong},
                {lp ? engine::format_price_auto(*lp) : std::string("\u2014"), strong},
                {lp ? engine::format_signed_amount(pnl) : std::string("\u2014"), lp ? by_sign(pal, pnl) : strong},
                {{}, strong},
            };
            // The click is only noted here. The action holds its own copy of the symbol, since the
            // positions copied above are gone by the time carry_out runs.
            if (paper_table_row(list, pal, table.columns, cells, std::string_view("Close"), i, table, enabled))
                act = {.kind = PaperPanelAction::Kind::Close, .symbol = p.symbol};
        });
}

void orders_section(WidgetUi& ui, PanelEnv& env, Rect area, const PaperContext& cx, const engine::Account& a,
                    bool enabled, PaperPanelAction& act) {
    const ThemePalette& pal = env.palette;
    const Rgba strong = pal[kStrongText];
    const Rgba weak = pal[kWeakText];
    if (a.orders.empty()) {
        paper_empty_text(ui, pal, kNoOrders);
        return;
    }
    const std::vector<engine::PaperOrder> orders = a.orders;
    // order_list_rows decides the rows and marks which are legs, so the table's row count is taken
    // from its result and not from a.orders, whose size the section's tab shows.
    const std::vector<engine::OrderListRow> order_rows = engine::order_list_rows(orders);
    // The times are in the chart's zone, which the column's title names.
    const std::string_view zone = chart_zone_name(cx.chart);
    // A named string, so the text is still there while the table that shows it as a title is
    // drawn.
    const std::string placed = title_in_zone(kOrderColumns[5].title, zone_place_name(cx.chart.display_zone));
    std::array<PaperColumn, 7> columns = kOrderColumns;
    columns[5].title = placed;
    paper_rows_table(ui, env, area, columns, "paper-ord", order_rows.size(), true,
                     [&](WidgetUi& list, std::size_t i, const PaperTableView& table) {
                         const engine::PaperOrder& o = order_rows[i].order;
                         const bool leg = order_rows[i].leg;
                         // An order without a level has no price to show and gets a dash.
                         const auto level = engine::order_level(o);
                         const PaperCell cells[7] = {
                             {std::string(core::symbol_ticker(o.symbol)), strong},
                             {o.buy ? "Buy" : "Sell", pal[o.buy ? kUp : kDown]},
                             {std::string(engine::order_type_label(o)), weak},
                             {engine::format_qty(o.qty), strong},
                             {level ? engine::format_price_auto(*level) : std::string("\u2014"), strong},
                             {engine::format_trade_time(o.placed, zone), weak},
                             {{}, strong},
                         };
                         // A leg goes with its order, so it has no button of its own; its key only has to differ from
                         // ids.
                         const std::uint64_t key = leg ? ~std::uint64_t{0} - i : o.id;
                         // The leg keys above count down from the largest 64-bit value by row, so
                         // the leg in row 3 gets that value less 3 and no two legs share a key.
                         const auto button = leg ? std::nullopt : std::optional<std::string_view>("Cancel");
                         if (paper_table_row(list, pal, table.columns, cells, button, key, table, enabled) && !leg)
                             act = {.kind = PaperPanelAction::Kind::Cancel, .id = o.id};
                     });
}

void history_section(WidgetUi& ui, PanelEnv& env, Rect area, const PaperContext& cx, const engine::Account& a,
                     bool enabled) {
    const ThemePalette& pal = env.palette;
    const Rgba strong = pal[kStrongText];
    const Rgba weak = pal[kWeakText];
    if (a.fills.empty()) {
        empty_state(ui, pal, icon::text(0xE3EC), kNothingTraded);
        return;
    }
    const std::string_view zone = chart_zone_name(cx.chart);
    const std::string time = title_in_zone(kHistoryColumns[0].title, zone_place_name(cx.chart.display_zone));
    std::array<PaperColumn, 7> columns = kHistoryColumns;
    columns[0].title = time;
    paper_rows_table(ui, env, area, columns, "paper-hist", a.fills.size(), false,
                     [&](WidgetUi& list, std::size_t i, const PaperTableView& table) {
                         // Read from the back, so the fill stored last is on top: with 5 fills,
                         // row 0 shows index 4 and row 4 shows index 0. Only the rows in view are
                         // looked up.
                         const engine::PaperFill& f = a.fills[a.fills.size() - 1 - i];
                         const PaperCell cells[7] = {
                             {engine::format_trade_time(f.time, zone), weak},
                             {std::string(core::symbol_ticker(f.symbol)), strong},
                             {f.buy ? "Buy" : "Sell", pal[f.buy ? kUp : kDown]},
                             {engine::format_qty(f.qty), strong},
                             {engine::format_price_auto(f.price), strong},
                             {engine::format_signed_amount(f.realized), by_sign(pal, f.realized)},
                             {engine::format_price_auto(f.commission), weak},
                         };
                         (void)paper_table_row(list, pal, table.columns, cells, std::nullopt, i, table, enabled);
                     });
}

// What the click of the frame asked for, carried out once the panel is drawn.
std::optional<OpenRequest> carry_out(core::StoreWrite can_write, const PaperContext& cx, const PaperPanelAction& act) {
    // The context is const, but its paper member refers to the application's own state, so the
    // flags set below last into the next frames.
    PaperState& ps = cx.paper;
    using K = PaperPanelAction::Kind;
    switch (act.kind) {
        case K::None: break;
        case K::Close: paper_close_position(can_write, cx, act.symbol); break;
        case K::Cancel: paper_cancel_order(can_write, cx, act.id); break;
        case K::Switch: switch_paper_account(can_write, cx, act.index); break;
        // The account dialog is not opened here: the request goes back through paper_panel and
        // paper_tab to their caller. The flag tells a new account (true) from the active one's
        // settings (false).
        case K::Settings: return OpenRequest::paper_account(false);
        case K::NewAccount: return OpenRequest::paper_account(true);
        case K::AskDelete:
            ps.delete_confirm = true;
            ps.reset_confirm = false;
            break;
        case K::Delete: delete_paper_account(can_write, cx); break;
        case K::AskReset:
            ps.reset_confirm = true;
            ps.delete_confirm = false;
            break;
        case K::Reset: reset_active_paper_account(can_write, cx); break;
        case K::KeepAccount:
            ps.reset_confirm = false;
            ps.delete_confirm = false;
            break;
    }
    return std::nullopt;
}

}  // namespace

// Each frame: work out the prices, draw the account bar, the figures and the
// chosen section, then carry out what a click asked for.
std::optional<OpenRequest> paper_panel(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect area) {
    PaperState& ps = cx.paper;
    // A reference to the live account, not a copy. Everything below that reads it, or the prices
    // worked out from it, has to come before carry_out, which may change or replace the active
    // account.
    const engine::Account& a = ps.active;
    // While the account list is open the widgets beneath it are disabled, so a click meant for the
    // list does not also close a position or cancel an order.
    const bool enabled = !menu_open(env.ui, widget_id("paper-accounts"));
    PaperPanelAction act;
    // Worked out once, so the Unrealized figure and the positions table show the same prices
    // within a frame.
    const PaperPrices prices = paper_prices(cx, a);

    float y = area.min.y;
    paper_account_bar(ps, env, {{area.min.x, y}, {area.max.x, y + 30.0f}}, enabled, act);
    y += 30.0f + 8.0f;
    // Each figure needs at least 120 of width: a panel 480 wide gets four columns and one row 40
    // high, one 479 wide gets two columns and two rows, 80 high.
    const int columns = area.width() / 4.0f >= 120.0f ? 4 : 2;
    const float figures_h = 40.0f * float(4 / columns);
    paper_figures(a, env, {{area.min.x, y}, {area.max.x, y + figures_h}}, columns, prices.unrealized);
    y += figures_h + 8.0f;

    WidgetUi ui(env.ui, env.painter, {{area.min.x, y}, area.max}, widget_id("paper-panel"));
    ui.spacing = 0.0f;
    // The counts are part of the labels, and the strings are kept in a named array so that they
    // last until the control is drawn.
    const std::string seg_labels[3] = {fmt::format("Positions {}", a.positions.size()),
                                       fmt::format("Orders {}", a.orders.size()),
                                       fmt::format("History {}", a.fills.size())};
    const SegmentOption options[3] = {{0, seg_labels[0]}, {1, seg_labels[1]}, {2, seg_labels[2]}};
    // The control writes its choice into this plain number, which is cast back afterwards. That
    // works because the option values 0, 1 and 2 equal those of PaperSection, so the two have to
    // stay in step.
    std::uint8_t section = static_cast<std::uint8_t>(ps.section);
    if (segmented_control(ui, env.palette, section, options, "paper-section"))
        ps.section = static_cast<PaperSection>(section);
    ui.add_space(4.0f);

    // Chosen after the control has run, so a click on a tab shows its section in the same frame.
    switch (ps.section) {
        case PaperSection::Positions: positions_section(ui, env, area, a, prices, enabled, act); break;
        case PaperSection::Orders: orders_section(ui, env, area, cx, a, enabled, act); break;
        case PaperSection::History: history_section(ui, env, area, cx, a, enabled); break;
    }
    return carry_out(can_write, cx, act);
}

void paper_order_ticket(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect column) {
    const core::Symbol& symbol = cx.chart.symbol;
    // The ticket's fields and the status line are passed by reference, so what the user edits goes
    // straight into the application's state. The last price is empty when none is known.
    const PaperTicketContext ticket{cx.paper.ticket, cx.paper.status, symbol,
                                    latest_price(cx.chart, cx.hub_state, symbol.id)};
    // The order is placed only after the ticket is drawn, so it uses the values as the user left
    // them in this frame.
    if (draw_paper_ticket(ticket, env, column)) paper_place_ticket_order(can_write, cx);
}

std::optional<OpenRequest> paper_tab(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect region) {
    // From a region starting at 0, the ticket takes 0 to 250, the divider stands at 258.5, the
    // middle of a gap of 17, and the panel starts at 267.
    const Rect ticket{region.min, {region.min.x + kPaperTicketWidth, region.max.y}};
    // The ticket comes first, so the panel drawn after it reads the account as the ticket's order
    // has left it.
    paper_order_ticket(can_write, cx, env, ticket);
    const float x = region.min.x + kPaperTicketWidth + 8.5f;
    env.painter.line({x, region.min.y}, {x, region.max.y}, env.palette[kBorder], 1.0f);
    return paper_panel(can_write, cx, env, {{region.min.x + kPaperTicketWidth + 17.0f, region.min.y}, region.max});
}

}  // namespace orv::app
