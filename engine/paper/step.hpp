// The per-price work of paper trading over every account: exchange rates,
// triggering at each new price, fills, the margin call and the texts that
// tell the user. The frame runs it once; it needs no window.
#pragma once

#include "engine/paper/account.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

inline constexpr std::string_view kMarginCall =
    "Margin call: equity fell below half the margin in use, so every position was closed.";

// Whether the order triggers at `p`; arms a stop limit and moves a trailing
// stop's best as it tests, whether it triggers or not.
bool order_triggers(PaperOrder& order, double p);

// One account at one new price of `symbol` (a frame where only that symbol
// moved): mark, trigger and fill until nothing triggers, then the margin
// call. The fills it made are appended to `fills`. Every finite price is a
// price, zero and below included (spreads and some futures trade there); one
// that is not finite changes nothing.
void account_price_step(Account& account, std::string_view symbol, double p, std::int64_t now,
                        std::vector<PaperFill>& fills);

// The pair symbol whose price turns `currency` into the account currency:
// "FX:" + currency + account currency, stable coins read as "USD".
std::string fx_pair_symbol(std::string_view currency, std::string_view account_currency);

struct PaperNotice {
    std::string text;
    bool popup = false;
};

struct PaperStepOutcome {
    bool changed = false;                      // something to save
    std::vector<std::string> fill_texts;       // "Bought 10 AAPL at 187.25", in order
    std::vector<std::uint64_t> filled_orders;  // the order id of each fill text
    std::vector<PaperNotice> notices;          // engine messages, after the fills
    bool quotes_changed = false;               // `quote_symbols` was replaced
};

using PriceLookup = std::function<std::optional<double>(std::string_view symbol)>;

// One frame's step over `accounts` (the active account first): every new
// price is marked first, then each symbol's orders trigger in sorted order,
// then each account's margin test runs once at this frame's marks. `last_prices`
// remembers the price each symbol was last processed at; only a different
// price is processed again. `chart_currency` is the active chart symbol's.
// `quote_symbols` (the paper symbols and exchange-rate pairs, sorted and
// unique) is replaced only when it changed.
PaperStepOutcome run_paper_step(std::span<Account* const> accounts, std::string_view chart_currency,
                                const PriceLookup& latest_price,
                                std::map<std::string, double, std::less<>>& last_prices,
                                std::vector<std::string>& quote_symbols, std::int64_t now);

// "Bought" or "Sold", quantity, ticker, " at ", price; prefixed by the
// account's name when there is more than one account.
std::string fill_notice_text(const PaperFill& fill, std::string_view account_prefix);

}  // namespace orv::engine
