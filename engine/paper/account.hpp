// The paper-trading model: simulated accounts with cash, positions, working
// orders and fills, and the measures every paper feature reads from them
// (margin in use, equity, conversion into the account currency).
//
// Prices, position averages and fill prices are in the symbol's currency;
// balance, realized results and commissions in the account's currency.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

enum class KindTag : std::uint8_t { Market = 0, Limit = 1, Stop = 2, StopLimit = 3, Trailing = 4 };

// An order type with its data: Limit uses `limit`, Stop uses `stop`, StopLimit
// both and `armed`, Trailing `offset` and `best`.
struct Kind {
    KindTag tag = KindTag::Market;
    double stop = 0.0;
    double limit = 0.0;
    bool armed = false;  // the stop was touched: from then on a limit order
    double offset = 0.0;
    double best = 0.0;  // best price since placement: lowest for a buy, highest for a sell

    static Kind market() { return {}; }
    static Kind limit_at(double price) { return {.tag = KindTag::Limit, .limit = price}; }
    static Kind stop_at(double price) { return {.tag = KindTag::Stop, .stop = price}; }
    static Kind stop_limit(double stop, double limit, bool armed = false) {
        return {.tag = KindTag::StopLimit, .stop = stop, .limit = limit, .armed = armed};
    }
    static Kind trailing(double offset, double best) {
        return {.tag = KindTag::Trailing, .offset = offset, .best = best};
    }
    friend bool operator==(const Kind&, const Kind&) = default;
};

// "Market", "Limit", "Stop", "Stop limit", "Trailing stop".
std::string_view kind_label(KindTag tag);

struct Position {
    std::string symbol;
    double qty = 0.0;  // signed: above 0 long, below 0 short
    double avg = 0.0;  // average entry, after slippage
    std::int64_t opened = 0;
    std::string currency{};
    friend bool operator==(const Position&, const Position&) = default;
};

struct PaperOrder {
    std::uint64_t id = 0;
    std::string symbol{};
    bool buy = true;
    double qty = 0.0;
    Kind kind{};
    std::optional<double> take_profit{};
    std::optional<double> stop_loss{};
    std::optional<std::uint64_t> oco{};  // filling any order of the group removes the others
    bool reduce_only = false;
    std::int64_t placed = 0;
    std::string currency{};
    friend bool operator==(const PaperOrder&, const PaperOrder&) = default;
};

struct PaperFill {
    std::uint64_t order = 0;
    std::string symbol;
    bool buy = true;
    double qty = 0.0;
    double price = 0.0;
    std::int64_t time = 0;
    double realized = 0.0;  // the balance change of this fill, commission taken off
    double commission = 0.0;
    friend bool operator==(const PaperFill&, const PaperFill&) = default;
};

// Built empty it is the fresh "Paper account" of 100,000 that a stored
// account's missing fields fall back to.
struct Account {
    std::string name = "Paper account";
    double initial = 100000.0;
    double balance = 100000.0;
    double commission_pct = 0.0;
    double slippage_pct = 0.0;
    double leverage = 1.0;  // every computation uses max(leverage, 1)
    std::string currency;   // empty: each symbol's own, nothing converted
    std::vector<Position> positions;
    std::vector<PaperOrder> orders;
    std::vector<PaperFill> fills;
    std::uint64_t next_id = 1;
    // Not saved: texts of the per-price step still to show, last prices, and
    // rates from an upper-case currency code into the account currency.
    std::vector<std::string> messages;
    std::map<std::string, double, std::less<>> marks;
    std::map<std::string, double, std::less<>> rates;
};

Account new_paper_account(std::string name, double initial);

// Stable coins count as "USD"; other codes unchanged (callers upper-case first).
std::string_view normalize_currency(std::string_view code);
bool same_currency(std::string_view a, std::string_view b);
// The factor that turns an amount in `currency` into the account currency.
std::optional<double> fx_rate(const Account& account, std::string_view currency);

// max(leverage, 1), with NaN as 1.
double effective_leverage(const Account& account);
void set_mark_price(Account& account, std::string_view symbol, double price);
double paper_margin_used(const Account& account);
double paper_equity(const Account& account);

std::vector<std::string> watched_symbols(const Account& account);
// The currencies (upper-cased) of the positions, then of the orders, that are
// set and are not the account's own; none for an account without a currency.
// Repeats stay: the caller sorts and removes them.
std::vector<std::string> foreign_currencies(const Account& account);

// The next order or group id (a stored 0 counts as 1).
std::uint64_t take_paper_id(Account& account);

Position* find_position(Account& account, std::string_view symbol);
const Position* find_position(const Account& account, std::string_view symbol);

// Currency of a symbol id told by its exchange prefix alone; empty when it can't be told.
std::string currency_by_exchange(std::string_view symbol);

}  // namespace orv::engine
