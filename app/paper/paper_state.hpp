// The paper-trading state the application keeps: the active account and the
// others (most recently used first), the one-line paper notice, what the
// per-frame step remembers, and the ticket's and panel's own values.
#pragma once

#include "app/chart/ui/price_lines.hpp"
#include "base/unreadable.hpp"
#include "engine/paper/account.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

enum class PaperSection : std::uint8_t { Positions = 0, Orders = 1, History = 2 };

// The order ticket's values; they stay as they are after placing.
struct PaperTicket {
    double qty = 1.0;
    bool buy = true;
    std::uint8_t kind = 0;  // the order of `engine::KindTag`
    double price = 0.0;     // a limit's price, a stop's or stop limit's stop
    double limit = 0.0;     // a stop limit's limit
    double trail = 0.0;
    bool take_profit_on = false;
    double take_profit = 0.0;
    bool stop_loss_on = false;
    double stop_loss = 0.0;
    // Until the user sets them by hand, the type's prices follow the last
    // price and a bracket follows its reference, so what the ticket offers is
    // never a price the market has since moved away from.
    bool prices_typed = false;
    bool take_profit_typed = false;
    bool stop_loss_typed = false;
    // The symbol the prices above were set for; empty until the ticket first shows one.
    std::string symbol;
    // Why the ticket's last order was refused; shown beside the order button
    // while it is still the latest paper notice.
    std::string refusal;
};

struct PaperState {
    engine::Account active = engine::new_paper_account("Paper account", 100000.0);
    std::vector<engine::Account> others;
    std::string status;  // the last fill, engine message, order or account notice or refusal
    std::map<std::string, double, std::less<>> last_prices;
    std::vector<std::string> quote_symbols;  // sorted, unique: what paper trading needs quoted
    // The active chart's lines (its position, then its working orders), rebuilt after every step.
    std::vector<PriceLine> marks;
    std::string marks_symbol;

    PaperSection section = PaperSection::Positions;
    PaperTicket ticket;
    bool reset_confirm = false;
    bool delete_confirm = false;
    bool accounts_open = false;
    // A stored document that did not read, to be set aside before the first save.
    std::optional<base::Unreadable> unreadable;
    // Why the newest save that came back was refused (empty when it was
    // written), and when the accounts are handed over again.
    std::string save_error;
    std::optional<std::chrono::steady_clock::time_point> save_retry_at;
};

}  // namespace orv::app
