// Reading and saving the paper accounts and carrying out paper requests.
#include "app/paper/paper_ops.hpp"
#include "core/symbol_text.hpp"
#include "app/paper/paper_panel.hpp"

#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/live_prices.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"
#include "app/theme.hpp"
#include "app/ui/icons.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "base/text.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/paper/paper_doc.hpp"
#include "engine/trade_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <variant>

namespace orv::app {
namespace {

// Carries the paper accounts between the stored settings and memory, and runs the requests that
// change them. A request typically changes the active account through the engine, sets the notice
// text and then hands all accounts to the workspace writer as one JSON text; a refused request
// only sets the notice and saves nothing. The writer's outcome comes back later through a separate
// call, which records an error and a retry time that later saves and the retry step read. A stored
// text that could not be read blocks every save until a copy of it is kept. Loading therefore has
// to come before the first save.
constexpr std::string_view kUnreadableTitle = "Paper accounts couldn't be read";
constexpr std::string_view kSaveFailed = "Couldn't save the paper account: {}";
// Added to a steady_clock time, so a change of the system clock does not shift the retry.
constexpr auto kPaperSaveRetry = std::chrono::seconds(5);
constexpr std::string_view kOrderCancelled = "Order cancelled.";
constexpr std::string_view kOrderMoved = "Order moved to {}.";
constexpr std::string_view kClosed = "Closed {}.";
constexpr std::string_view kUsing = "Using {}.";
constexpr std::string_view kDeleted = "Deleted {}.";
constexpr std::string_view kWasReset = "The account was reset.";
constexpr std::string_view kOrderPlaced = "Order placed.";
constexpr std::string_view kMarketFilled = "{} order filled.";
constexpr std::string_view kNoSuchCurrency = "\"{}\" isn't an account currency: {} or none (each symbol's own).";
// The dialog shows these words under its field and the agent gets them for its "capital".
constexpr std::string_view kCapitalAboveZero = "Capital has to be above zero.";
constexpr std::string_view kCapitalAtMost = "Capital has to be at most {:.0f}.";

std::int64_t paper_now_ms() { return base::system_clock().now_ms(); }

// Keeps an unreadable stored text under "<key>.bad" before anything can
// overwrite it; false when it couldn't be kept.
bool set_paper_text_aside(core::StoreWrite can_write, const PaperContext& cx) {
    // No unreadable text is the normal case, and it counts as success so that saves go ahead.
    if (!cx.paper.unreadable) return true;
    const std::string key = base::set_aside_key(kPaperAccountsKey);
    const base::Unreadable& u = *cx.paper.unreadable;
    // The same text may already be there from an earlier start; then nothing is written and it
    // counts as kept.
    bool kept = read_setting(cx.workspace, key) == std::optional<std::string>(u.text);
    if (!kept) kept = core::put_setting(can_write, cx.workspace, key, u.text).has_value();
    if (!kept) return false;
    base::log_unreadable("PAPER", kPaperAccountsKey, u);
    // Clearing this is what lets later saves through. On the failure path above it stays set, so
    // each save tries to keep the text again first.
    cx.paper.unreadable.reset();
    return true;
}

}  // namespace

void load_paper_accounts(core::StoreWrite can_write, const PaperContext& cx) {
    // A text still waiting in the writer is newer than the stored row, so it wins; reading the row
    // alone would bring back older accounts.
    const std::string* handed = cx.writer->pending(StoredRow::Setting, kPaperAccountsKey);
    const auto stored = handed ? std::optional<std::string>(*handed) : read_setting(cx.workspace, kPaperAccountsKey);
    std::optional<base::Result<engine::PaperSaved>> saved;
    if (stored) saved = engine::read_paper_saved(*stored);
    std::optional<base::Result<engine::Account>> single;
    // The single-account setting is read only when the list is absent, does not read or holds no
    // account. The three tests run in this order because each one needs the one before it to look
    // inside the result.
    if (!saved || !*saved || (*saved)->accounts.empty()) {
        if (const auto legacy = read_setting(cx.workspace, kPaperAccountKey))
            single = engine::read_paper_account(*legacy);
    }
    engine::LoadedPaper loaded = engine::choose_paper_accounts(saved ? &*saved : nullptr, single ? &*single : nullptr);
    cx.paper.active = std::move(loaded.active);
    cx.paper.others = std::move(loaded.others);
    // Only a text that exists and fails to read gets here. A missing setting is an ordinary first
    // start and raises no notice.
    if (stored && saved && !*saved) {
        // The first save would write the fallback over the user's accounts:
        // their text is kept aside now, and the user hears of it.
        cx.paper.unreadable = base::Unreadable{*stored, (*saved).error().message};
        const std::string why = (*saved).error().message;
        const bool kept = set_paper_text_aside(can_write, cx);
        post_note(cx.notes, icon::kWarningCircle, kUnreadableTitle,
                  kept ? "Their text is kept in the workspace settings as " + base::set_aside_key(kPaperAccountsKey) +
                             " (" + why + ")."
                       : "Their text couldn't be kept aside, so nothing is saved over it (" + why + ").",
                  std::nullopt, true);
    }
}

bool paper_store_json(core::StoreWrite can_write, const PaperContext& cx) {
    PaperState& p = cx.paper;
    // This must come before the put below, which writes to the same key the unreadable text came
    // from.
    if (!set_paper_text_aside(can_write, cx)) {
        p.status = fmt::format(kSaveFailed, "the unreadable accounts couldn't be kept aside");
        return false;
    }
    std::size_t dropped = 0;
    std::string text = engine::paper_accounts_json(p.active, p.others, &dropped);
    if (dropped > 0)
        base::write_log_line(
            "PAPER", fmt::format("{} paper records held a number that is not finite and were left out", dropped));
    // This only hands the text over. Whether it was written is learned in paper_accounts_written,
    // so the return value below speaks of an earlier save, not this one.
    cx.writer->put(can_write, StoredRow::Setting, std::string(kPaperAccountsKey),
                   std::make_shared<const std::string>(std::move(text)));
    // A new save takes the place of the planned retry. Without the reset, the retry step would
    // hand the accounts over again on every call once the time had passed.
    p.save_retry_at.reset();
    if (p.save_error.empty()) return true;
    // save_error stays until a newest save succeeds, so after a refusal even an accepted request
    // shows the failure in place of its own message.
    p.status = fmt::format(kSaveFailed, p.save_error);
    return false;
}

void paper_accounts_written(const PaperContext& cx, const RowWritten& written,
                            std::chrono::steady_clock::time_point now) {
    PaperState& p = cx.paper;
    if (!written.result) {
        const std::string why = written.result.error().text();
        base::note_action(fmt::format("couldn't save the paper account: {}", why));
        // When a newer save is already on its way, this refusal is only logged and noted: the
        // newer text holds all accounts and its own outcome decides whether a retry is needed.
        if (written.newest) {
            p.save_error = why;
            p.status = fmt::format(kSaveFailed, why);
            p.save_retry_at = now + kPaperSaveRetry;
        }
    } else if (written.newest && !p.save_error.empty()) {
        // The notice line stops saying the accounts aren't saved.
        if (p.status == fmt::format(kSaveFailed, p.save_error)) p.status.clear();
        p.save_error.clear();
    }
    (void)note_save(cx.notes, "paper accounts", written.result);
}

void paper_store_retry(core::StoreWrite can_write, const PaperContext& cx, std::chrono::steady_clock::time_point now) {
    // With a refusal at 100 s the retry time is 105 s, and the first call at or after that saves
    // once.
    if (cx.paper.save_retry_at && now >= *cx.paper.save_retry_at) (void)paper_store_json(can_write, cx);
}

void paper_notice_and_save(core::StoreWrite can_write, const PaperContext& cx, std::string text) {
    // The text is set before saving because a failed save replaces it; the other way round, the
    // success message would hide the failure.
    cx.paper.status = std::move(text);
    (void)paper_store_json(can_write, cx);
}

std::string symbol_currency(const Chart& active, const WatchlistsState& watchlists, std::string_view symbol) {
    const core::Symbol& chart = active.symbol;
    // An empty currency counts as unknown here and in the lists, so the search goes on to the next
    // source instead of returning nothing.
    if (chart.id == symbol && !chart.currency.empty()) return chart.currency;
    for (const Watchlist& list : watchlists.lists)
        for (const WatchlistItem& item : list.items)
            if (const auto* s = std::get_if<core::Symbol>(&item); s && s->id == symbol && !s->currency.empty())
                return s->currency;
    return engine::currency_by_exchange(symbol);
}

std::vector<PriceLine> paper_marks_for(const engine::Account& a, const Chart& chart, std::optional<double> price) {
    std::vector<PriceLine> marks;
    if (chart.replay) return marks;
    const std::string& s = chart.symbol.id;
    if (const engine::Position* p = engine::find_position(a, s)) {
        // The quantity is signed, so one formula serves both sides: a short of -10 at 100 with the
        // price at 95 gives (95 - 100) * -10 = +50. Without a price the label shows zero.
        const double pnl = price ? (*price - p->avg) * p->qty : 0.0;
        marks.push_back({.price = p->avg,
                         .colour = p->qty > 0 ? kUp : kDown,
                         .label = fmt::format("{} {}  {}", p->qty > 0 ? "Long" : "Short", engine::format_qty(p->qty),
                                              engine::format_signed_amount(pnl)),
                         .close = {PaneActionKind::ClosePaperPosition, 0},
                         .on_percent_scale = false});
    }
    for (const engine::PaperOrder& o : a.orders) {
        if (o.symbol != s || o.kind.tag == engine::KindTag::Market) continue;
        // A reduce-only order is labelled by its role as an exit: a limit is TP and every other
        // kind is SL. Other orders show the name of their kind.
        const std::string_view tag = !o.reduce_only                         ? engine::kind_label(o.kind.tag)
                                     : o.kind.tag == engine::KindTag::Limit ? std::string_view("TP")
                                                                            : std::string_view("SL");
        // Working orders are dashed, unlike the position's solid line.
        marks.push_back({.id = o.id,
                         .price = engine::order_level(o).value_or(0.0),
                         .colour = o.buy ? kUp : kDown,
                         .stroke = PriceLineStroke::ShortDashed,
                         .label = fmt::format("{} {} {}", tag, o.buy ? "buy" : "sell", engine::format_qty(o.qty)),
                         .close = {PaneActionKind::CancelPaperOrder, o.id},
                         .drop = PaneActionKind::MovePaperOrder,
                         .on_percent_scale = false});
    }
    return marks;
}

void paper_trade_marks(const PaperContext& cx) {
    const Chart& chart = cx.chart;
    cx.paper.marks = paper_marks_for(cx.paper.active, chart, latest_price(cx.chart, cx.hub_state, chart.symbol.id));
    // Stored together with the marks, so a reader can tell which symbol they were made for after
    // the chart has changed.
    cx.paper.marks_symbol = chart.symbol.id;
}

void paper_move_order(core::StoreWrite can_write, const PaperContext& cx, std::uint64_t id, double price) {
    // A refused move leaves by the notice alone; saving here would write accounts that did not
    // change.
    if (auto moved = engine::modify_paper_order(cx.paper.active.orders, id, price); !moved) {
        cx.paper.status = moved.error();
        return;
    }
    paper_notice_and_save(can_write, cx, fmt::format(kOrderMoved, engine::format_price_auto(price)));
}

void paper_cancel_order(core::StoreWrite can_write, const PaperContext& cx, std::uint64_t id) {
    // An order that filled or went with its partner in the meantime is reported as gone.
    if (!engine::cancel_paper_order(cx.paper.active, id)) {
        cx.paper.status = std::string(engine::kOrderGone);
        return;
    }
    paper_notice_and_save(can_write, cx, std::string(kOrderCancelled));
}

void paper_close_position(core::StoreWrite can_write, const PaperContext& cx, std::string_view symbol_in) {
    // The view may point into the account itself, for example at the position being closed, so a
    // copy is used for the closing and for the message after it.
    const std::string symbol(symbol_in);
    const auto price = latest_price(cx.chart, cx.hub_state, symbol);
    if (!price) {
        cx.paper.status = std::string(engine::kNoPriceYet);
        return;
    }
    if (auto closed = engine::close_position(cx.paper.active, symbol, *price, paper_now_ms()); !closed) {
        cx.paper.status = closed.error();
        return;
    }
    paper_notice_and_save(can_write, cx, fmt::format(kClosed, core::symbol_ticker(symbol)));
}

engine::OrderRequest ticket_request(const PaperTicket& t, std::string symbol, std::string currency) {
    engine::Kind kind;
    // Only the prices that belong to the chosen kind are taken from the ticket; what was typed for
    // another kind is ignored. A kind value that matches no case leaves the default Kind.
    switch (static_cast<engine::KindTag>(t.kind)) {
        case engine::KindTag::Market: kind = engine::Kind::market(); break;
        case engine::KindTag::Limit: kind = engine::Kind::limit_at(t.price); break;
        case engine::KindTag::Stop: kind = engine::Kind::stop_at(t.price); break;
        case engine::KindTag::StopLimit: kind = engine::Kind::stop_limit(t.price, t.limit); break;
        case engine::KindTag::Trailing: kind = engine::Kind::trailing(t.trail, 0.0); break;
    }
    return engine::OrderRequest{.take_profit = t.take_profit_on ? std::optional<double>(t.take_profit) : std::nullopt,
                                .stop_loss = t.stop_loss_on ? std::optional<double>(t.stop_loss) : std::nullopt,
                                .symbol = std::move(symbol),
                                .currency = std::move(currency),
                                .kind = kind,
                                .qty = t.qty,
                                .buy = t.buy};
}

namespace {

// The cheap looks at the charts come first and the account last. Counting held and ordered symbols
// means a position can still be traded after its symbol has left every chart and watchlist.
bool paper_symbol_known(const PaperContext& cx, std::string_view symbol) {
    if (cx.chart.symbol.id == symbol) return true;
    for (const auto& slot : cx.chart_slots)
        if (slot && slot->chart.symbol.id == symbol) return true;
    for (const auto& list : cx.watchlists.lists)
        for (const auto& item : list.items)
            if (const auto* s = std::get_if<core::Symbol>(&item); s && s->id == symbol) return true;
    const engine::Account& a = cx.paper.active;
    return engine::find_position(a, symbol) ||
           std::ranges::any_of(a.orders, [&](const engine::PaperOrder& o) { return o.symbol == symbol; });
}

}  // namespace

std::expected<std::uint64_t, std::string> place_paper_order_checked(const PaperContext& cx,
                                                                    const engine::OrderRequest& r) {
    if (!paper_symbol_known(cx, r.symbol))
        return std::unexpected(fmt::format(
            "{} isn't on a chart, in a watchlist or in the account; open it on the chart first, then order.",
            r.symbol.empty() ? std::string("That symbol") : r.symbol.substr(0, 64)));
    // The order goes into the active account in memory only. The caller has to save afterwards, as
    // the ticket path does. The latest price may be absent and is passed on as such.
    return engine::place_paper_order(cx.paper.active, r, latest_price(cx.chart, cx.hub_state, r.symbol),
                                     paper_now_ms());
}

void paper_place_ticket_order(core::StoreWrite can_write, const PaperContext& cx) {
    const core::Symbol& chart_symbol = cx.chart.symbol;
    const std::string symbol = chart_symbol.id;
    // This runs before the request is built because the request copies the ticket's fields; a
    // later change to the ticket would not reach the order. A tick size that is not positive is
    // passed as 0.
    ticket_follow_symbol(cx.paper.ticket, symbol, latest_price(cx.chart, cx.hub_state, symbol),
                         chart_symbol.tick_size > 0.0 ? chart_symbol.tick_size : 0.0);
    const engine::OrderRequest r =
        ticket_request(cx.paper.ticket, symbol, symbol_currency(cx.chart, cx.watchlists, symbol));
    const auto placed = place_paper_order_checked(cx, r);
    if (!placed) {
        cx.paper.status = placed.error();
        // The refusal is kept on the ticket as well as in the notice, and stays there until an
        // order is accepted.
        cx.paper.ticket.refusal = placed.error();
        return;
    }
    cx.paper.ticket.refusal.clear();
    paper_notice_and_save(can_write, cx,
                          r.kind.tag == engine::KindTag::Market ? fmt::format(kMarketFilled, r.buy ? "Buy" : "Sell")
                                                                : std::string(kOrderPlaced));
}

void stage_paper_trades(core::StoreWrite can_write, const PaperContext& cx, Arrangement& arrangement) {
    arrangement.tab = BottomTab::Paper;
    const auto price = latest_price(cx.chart, cx.hub_state, cx.chart.symbol.id);
    if (!price) return;
    PaperTicket& t = cx.paper.ticket;
    t = PaperTicket{};
    // About a fifth of a fresh account, so the buy passes on any symbol.
    t.qty = *price > 2000.0 ? std::floor(20000.0 / *price * 100.0) / 100.0 : std::floor(20000.0 / *price);
    paper_place_ticket_order(can_write, cx);
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    // The limit sits 3% below the price and the take-profit 5% above it, both rounded to cents: a
    // price of 200 gives 194 and 210. The quantity and side stay as they were for the market
    // order.
    t.price = std::round(*price * 0.97 * 100.0) / 100.0;
    t.take_profit_on = true;
    t.take_profit = std::round(*price * 1.05 * 100.0) / 100.0;
    t.prices_typed = t.take_profit_typed = true;
    paper_place_ticket_order(can_write, cx);
}

bool paper_currency_locked(const engine::Account& a) {
    return !a.fills.empty() || !a.positions.empty() || !a.orders.empty();
}

PaperAccountForm paper_account_form(const PaperState& paper, bool is_new) {
    const engine::Account& a = paper.active;
    PaperAccountForm f;
    f.is_new = is_new;
    f.account.initial = a.initial;
    f.account.currency = a.currency;
    f.account.commission_pct = a.commission_pct;
    f.account.slippage_pct = a.slippage_pct;
    // This is the engine's effective leverage, not the stored field as with the other settings.
    f.account.leverage = engine::effective_leverage(a);
    if (is_new) {
        auto taken = [&](const std::string& n) {
            if (n == a.name) return true;
            for (const engine::Account& o : paper.others)
                if (o.name == n) return true;
            return false;
        };
        // Counts up from 2 to the first free name: if "Paper account 2" is in use, the form offers
        // "Paper account 3". The account list is finite, so a free number is always found.
        for (int n = 2;; ++n) {
            f.name = fmt::format("Paper account {}", n);
            if (!taken(f.name)) break;
        }
    } else {
        f.name = a.name;
        f.currency_locked = paper_currency_locked(a);
    }
    f.account.name = f.name;
    return f;
}

std::expected<PaperAccountChecked, PaperAccountRefusal> check_paper_account(const PaperAccountValues& v) {
    // The match is exact, so "usd" is refused while "USD" and the empty currency pass. The message
    // skips the empty first entry, which it words as "none".
    if (std::ranges::find(kPaperCurrencies, std::string_view(v.currency)) == std::end(kPaperCurrencies))
        return std::unexpected(PaperAccountRefusal{
            PaperAccountField::Currency, fmt::format(kNoSuchCurrency, v.currency.substr(0, 16),
                                                     fmt::join(std::span(kPaperCurrencies).subspan(1), ", "))});
    // Written as a negated comparison so that NaN is refused too, since any comparison with NaN is
    // false. The second test catches infinity.
    if (!(v.initial > 0.0) || !std::isfinite(v.initial))
        return std::unexpected(PaperAccountRefusal{PaperAccountField::Capital, std::string(kCapitalAboveZero)});
    if (v.initial > kPaperCapitalBounds.max)
        return std::unexpected(
            PaperAccountRefusal{PaperAccountField::Capital, fmt::format(kCapitalAtMost, kPaperCapitalBounds.max)});
    PaperAccountChecked out{v, {}};
    auto limit = [&](std::string_view field, double& x, PaperBounds b) {
        // std::clamp would hand NaN back unchanged, so NaN takes the lower bound. A commission of
        // 150 becomes 100 and is listed as asked 150, taken 100; a value already in range is not
        // listed.
        const double held = std::isnan(x) ? b.min : std::clamp(x, b.min, b.max);
        if (held == x) return;
        out.limited.push_back({field, x, held});
        x = held;
    };
    limit("commission", out.values.commission_pct, kPaperCommissionBounds);
    limit("slippage", out.values.slippage_pct, kPaperSlippageBounds);
    limit("leverage", out.values.leverage, kPaperLeverageBounds);
    return out;
}

std::expected<std::vector<PaperLimited>, std::string> apply_paper_account_dialog(core::StoreWrite can_write,
                                                                                 const PaperContext& cx,
                                                                                 const PaperAccountForm& form) {
    // The check comes before any change, so a refusal leaves the accounts as they were.
    auto checked = check_paper_account(form.account);
    if (!checked) return std::unexpected(std::move(checked.error().text));
    PaperState& p = cx.paper;
    const std::string name(base::trim(form.name));
    const PaperAccountValues& v = checked->values;
    if (form.is_new) {
        engine::Account made = engine::new_paper_account(name, v.initial);
        made.commission_pct = v.commission_pct;
        made.slippage_pct = v.slippage_pct;
        made.leverage = v.leverage;
        made.currency = v.currency;
        // The account in use moves to the front of the others before the new one takes its place,
        // so it is not lost and the list keeps the last used first.
        p.others.insert(p.others.begin(), std::move(p.active));
        p.active = std::move(made);
        paper_notice_and_save(can_write, cx, fmt::format("Made {}.", name));
        return std::move(checked->limited);
    }
    engine::Account& a = p.active;
    a.name = name;
    // Shifts the balance by the change in capital, so profit and loss so far are kept: raising
    // 100000 to 150000 turns a balance of 98000 into 148000. It has to run before initial is
    // overwritten.
    a.balance += v.initial - a.initial;
    a.initial = v.initial;
    a.commission_pct = v.commission_pct;
    a.slippage_pct = v.slippage_pct;
    a.leverage = v.leverage;
    // The lock is taken again now: an order may have filled while the dialog was open.
    if (!form.currency_locked && !paper_currency_locked(a) && a.currency != v.currency) {
        a.currency = v.currency;
        // The rates go with the old currency, so none of them is carried over to the new one.
        a.rates.clear();
    }
    (void)paper_store_json(can_write, cx);
    return std::move(checked->limited);
}

void switch_paper_account(core::StoreWrite can_write, const PaperContext& cx, std::size_t i) {
    PaperState& p = cx.paper;
    if (i >= p.others.size()) return;
    std::swap(p.active, p.others[i]);
    // Puts the account just left at the front and keeps the order of the rest. With A active and
    // others B, C, D, choosing index 2 swaps to B, C, A with D active, and the rotation gives A,
    // B, C.
    std::rotate(p.others.begin(), p.others.begin() + std::ptrdiff_t(i), p.others.begin() + std::ptrdiff_t(i) + 1);
    p.delete_confirm = false;
    p.reset_confirm = false;
    paper_notice_and_save(can_write, cx, fmt::format(kUsing, p.active.name));
}

void delete_paper_account(core::StoreWrite can_write, const PaperContext& cx) {
    PaperState& p = cx.paper;
    p.delete_confirm = false;
    // The last account cannot be deleted, since nothing would be left to become active. The
    // confirmation is cleared even then.
    if (p.others.empty()) return;
    // Copied first because the next line replaces the active account, and the message needs the
    // deleted one's name.
    const std::string name = p.active.name;
    p.active = std::move(p.others.front());
    p.others.erase(p.others.begin());
    paper_notice_and_save(can_write, cx, fmt::format(kDeleted, name));
}

void reset_active_paper_account(core::StoreWrite can_write, const PaperContext& cx) {
    engine::reset_paper_account(cx.paper.active);
    cx.paper.reset_confirm = false;
    paper_notice_and_save(can_write, cx, std::string(kWasReset));
}

}  // namespace orv::app
