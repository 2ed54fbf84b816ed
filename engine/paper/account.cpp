// The account model's measures and currency rules.
#include "engine/paper/account.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/json_lenient.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv::engine {

std::string_view kind_label(KindTag tag) {
    // Indexed by the tag's numeric value, so the order here must follow KindTag: tag 3 gives "Stop
    // limit". A new tag needs its label at the same position, because the index is not
    // range-checked.
    static constexpr std::array<std::string_view, 5> labels = {"Market", "Limit", "Stop", "Stop limit",
                                                               "Trailing stop"};
    return labels[static_cast<std::size_t>(tag)];
}

Account new_paper_account(std::string name, double initial) {
    Account a;
    a.name = std::move(name);
    a.initial = initial;
    a.balance = initial;
    return a;
}

// The comparison is exact, so "usdt" comes back unchanged. An unmatched code is returned as the
// caller's own view, so its text must outlive the result.
std::string_view normalize_currency(std::string_view code) {
    static constexpr std::array<std::string_view, 6> stable = {"USDT", "USDC", "BUSD", "TUSD", "FDUSD", "DAI"};
    for (std::string_view s : stable)
        if (code == s) return "USD";
    return code;
}

namespace {

// Upper-cases a short ASCII code into `out`; false for anything else, which
// takes the full Unicode path. Every frame compares codes, so this one
// allocates nothing.
bool ascii_code_upper(std::string_view code, std::array<char, 16>& out, std::string_view& view) {
    // Anything that does not fit the 16-byte buffer goes to the allocating path rather than being
    // cut short, which could make two long codes look equal.
    if (code.size() > out.size()) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (c >= 0x80) return false;
        out[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
    }
    // The view points into the caller's buffer and is valid only as long as that buffer lives.
    view = std::string_view(out.data(), code.size());
    return true;
}

}  // namespace

// Ignores letter case and treats the listed stable coins as dollars, so "usdt" matches both "USD"
// and "DAI".
bool same_currency(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::array<char, 16> ba{}, bb{};
    std::string_view ua, ub;
    if (ascii_code_upper(a, ba, ua) && ascii_code_upper(b, bb, ub))
        return normalize_currency(ua) == normalize_currency(ub);
    // The upper-cased strings need names: normalize_currency may return views into them, and those
    // are read in the comparison below.
    const std::string fa = base::to_upper(a);
    const std::string fb = base::to_upper(b);
    return normalize_currency(fa) == normalize_currency(fb);
}

// An empty result means the rate is unknown, and callers differ in what they do then:
// paper_margin_used counts the amount at 1, paper_equity leaves the position out, and
// place_paper_order refuses.
std::optional<double> fx_rate(const Account& account, std::string_view currency) {
    if (currency.empty() || account.currency.empty() || same_currency(currency, account.currency)) return 1.0;
    const auto it = account.rates.find(base::to_upper(currency));
    // A zero, negative or non-finite rate counts as missing, so it never reaches the money sums.
    if (it == account.rates.end() || !std::isfinite(it->second) || it->second <= 0.0) return std::nullopt;
    return it->second;
}

// The lookup works on the view directly; a string is built only for a symbol's first price.
void set_mark_price(Account& account, std::string_view symbol, double price) {
    if (auto it = account.marks.find(symbol); it != account.marks.end()) it->second = price;
    else account.marks.emplace(std::string(symbol), price);
}

double effective_leverage(const Account& account) {
    return account.leverage > 1.0 ? account.leverage : 1.0;  // NaN and values below 1 act as 1
}

// Sums each position's value in account currency divided by the leverage: 10 units at 50 with a
// rate of 1 and leverage 5 tie up 100.
double paper_margin_used(const Account& account) {
    const double l = effective_leverage(account);
    double sum = 0.0;
    for (const Position& p : account.positions) {
        const auto mark = account.marks.find(p.symbol);
        // Before the first price arrives the average entry stands in, so a position always takes
        // up margin.
        const double m = mark != account.marks.end() ? mark->second : p.avg;
        const double f = fx_rate(account, p.currency).value_or(1.0);
        sum += std::abs(p.qty) * std::abs(m) * f / l;  // worth its price's magnitude, below zero too
    }
    return sum;
}

// Balance plus open results. The signed quantity makes shorts work without a branch: -5 units from
// 100, now at 90, give (90 - 100) * -5 = +50.
double paper_equity(const Account& account) {
    double equity = account.balance;
    for (const Position& p : account.positions) {
        const auto f = fx_rate(account, p.currency);
        const auto mark = account.marks.find(p.symbol);
        // Without a rate or a last price the open result is unknown, so the position adds nothing.
        if (!f || mark == account.marks.end()) continue;
        equity += *f * (mark->second - p.avg) * p.qty;
    }
    return equity;
}

std::vector<std::string> watched_symbols(const Account& account) {
    std::vector<std::string> out;
    out.reserve(account.positions.size() + account.orders.size());
    for (const Position& p : account.positions) out.push_back(p.symbol);
    for (const PaperOrder& o : account.orders) out.push_back(o.symbol);
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> foreign_currencies(const Account& account) {
    std::vector<std::string> out;
    if (account.currency.empty()) return out;
    auto take = [&](std::string_view c) {
        if (!c.empty() && !same_currency(c, account.currency)) out.push_back(base::to_upper(c));
    };
    for (const Position& p : account.positions) take(p.currency);
    for (const PaperOrder& o : account.orders) take(o.currency);
    return out;
}

std::uint64_t take_paper_id(Account& account) {
    const std::uint64_t id = std::max<std::uint64_t>(account.next_id, 1);
    // A stored counter at the very top stays there rather than wrapping to 0.
    account.next_id = id == std::numeric_limits<std::uint64_t>::max() ? id : id + 1;
    return id;
}

// The pointer goes into the positions vector: adding or erasing a position can invalidate it.
Position* find_position(Account& account, std::string_view symbol) {
    for (Position& p : account.positions)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

const Position* find_position(const Account& account, std::string_view symbol) {
    for (const Position& p : account.positions)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

std::string currency_by_exchange(std::string_view symbol) {
    const auto colon = symbol.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string_view prefix = symbol.substr(0, colon);
    const std::string_view ticker = symbol.substr(colon + 1);
    auto one_of = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), prefix) != names.end();
    };
    if (one_of({"FX", "OANDA"})) {
        // Both "FX:EURUSD" and "OANDA:EUR_USD" become "EURUSD", whose last three letters, "USD",
        // are the currency. Any other length gives an empty result.
        std::string t(ticker);
        std::erase(t, '_');
        return t.size() == 6 ? t.substr(3) : std::string();
    }
    if (core::is_indian_exchange(prefix)) return "INR";
    if (one_of({"CME", "AMEX", "NYSE", "ARCA", "BATS", "CBOE", "CBOT", "COMEX", "NYMEX", "NASDAQ"})) return "USD";
    if (one_of({"OKX", "BYBIT", "KRAKEN", "BINANCE", "COINBASE"})) {
        std::string t(ticker);
        // Separators go first, so "BTC-USDT", "BTC/USDT" and "BTCUSDT" are split from the same
        // text.
        std::erase(t, '-');
        std::erase(t, '/');
        if (auto split = data::split_quote_currency(t)) return std::string(split->second);
        return {};
    }
    return {};
}

}  // namespace orv::engine
