// The frame's paper-trading step: every account against the newest prices.
#include "app/chart/mod/chart.hpp"
#include "app/live_prices.hpp"
#include "app/notes/notes.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/ui/icons.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "engine/paper/step.hpp"

#include <fmt/format.h>

#include <chrono>

namespace orv::app {
namespace {

// Runs the engine once over the active account and the others together, then hands on what came
// out: texts to the status and the notes, changes to the store. The caller learns from the result
// whether the quotes changed.
constexpr std::string_view kPaperNoteTitle = "Paper trading";

}  // namespace

bool paper_trading_step(core::StoreWrite can_write, const PaperContext& cx) {
    PaperState& p = cx.paper;
    // These point into the paper state itself, so `others` must not grow or shrink before the step
    // returns.
    std::vector<engine::Account*> accounts;
    accounts.reserve(1 + p.others.size());
    accounts.push_back(&p.active);
    for (engine::Account& a : p.others) accounts.push_back(&a);
    const std::string chart_currency = symbol_currency(cx.chart, cx.watchlists, cx.chart.symbol.id);
    const engine::PriceLookup lookup = [&cx](std::string_view s) { return latest_price(cx.chart, cx.hub_state, s); };
    const std::int64_t now = base::system_clock().now_ms();
    engine::PaperStepOutcome out =
        engine::run_paper_step(accounts, chart_currency, lookup, p.last_prices, p.quote_symbols, now);
    // `filled_orders` is read at the same index as `fill_texts`. Each text replaces the status, so
    // the last fill stays, unless a notice below replaces it in turn.
    for (std::size_t i = 0; i < out.fill_texts.size(); ++i) {
        p.status = std::move(out.fill_texts[i]);
        base::note_action(fmt::format("paper fill: order {}", out.filled_orders[i]));
    }
    for (engine::PaperNotice& n : out.notices) {
        p.status = n.text;
        post_note(cx.notes, icon::kWallet, kPaperNoteTitle, n.text, std::nullopt, n.popup);
    }
    if (out.changed) (void)paper_store_json(can_write, cx);
    else paper_store_retry(can_write, cx, std::chrono::steady_clock::now());
    paper_trade_marks(cx);
    return out.quotes_changed;
}

}  // namespace orv::app
