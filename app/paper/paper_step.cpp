// The frame's paper-trading step: every account against the newest prices.
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/notes/notes.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/ui/icons.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "engine/paper/step.hpp"

#include <fmt/format.h>

#include <chrono>

namespace orv::app {
namespace {

constexpr std::string_view kPaperNoteTitle = "Paper trading";

}  // namespace

void paper_trading_step(App& app, WindowFrame&) {
    PaperState& p = app.paper;
    std::vector<engine::Account*> accounts;
    accounts.reserve(1 + p.others.size());
    accounts.push_back(&p.active);
    for (engine::Account& a : p.others) accounts.push_back(&a);
    const std::string chart_currency = symbol_currency(app, app.active_slot.chart.symbol.id);
    const engine::PriceLookup lookup = [&app](std::string_view s) { return latest_price(app, s); };
    const std::int64_t now = base::system_clock().now_ms();
    engine::PaperStepOutcome out =
        engine::run_paper_step(accounts, chart_currency, lookup, p.last_prices, p.quote_symbols, now);
    for (std::size_t i = 0; i < out.fill_texts.size(); ++i) {
        p.status = std::move(out.fill_texts[i]);
        base::note_action(fmt::format("paper fill: order {}", out.filled_orders[i]));
    }
    for (engine::PaperNotice& n : out.notices) {
        p.status = n.text;
        post_note(app.notes, icon::kWallet, kPaperNoteTitle, n.text, std::nullopt, n.popup);
    }
    if (out.changed) (void)paper_store_json(app);
    else paper_store_retry(app, std::chrono::steady_clock::now());
    if (out.quotes_changed) refresh_watchlist_quotes(app);
    paper_trade_marks(app);
}

}  // namespace orv::app
