/*
 * Answers a script's reads of its symbol and of the current bar's flags, and builds ticker
 * strings. The plain functions at the top hold the rules and work only on the values passed in.
 * The handlers below them take the symbol, tick size or bar position out of the SymbolContext and
 * hand it to those functions. The table at the end ties each script name to a handler, and names
 * with the same answer share one. Nothing here carries over from one bar to the next.
 */
#include "pine/natives/syminfo.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/core.hpp"
#include "pine/natives/handler_support.hpp"

#include "core/symbol_text.hpp"

#include <cmath>
#include <limits>

namespace orv::pine {

std::string syminfo_ticker(std::string_view id) { return std::string(core::symbol_ticker(id)); }

std::string syminfo_prefix(std::string_view id) { return std::string(core::symbol_exchange(id)); }

// Cuts the quote currency off the end of the ticker: "EURUSD" with currency "USD" leaves "EUR". A
// ticker that ends otherwise has no base currency to read, so the result is empty.
std::string syminfo_basecurrency(std::string_view id, std::string_view currency) {
    const std::string ticker = syminfo_ticker(id);
    if (!std::string_view(ticker).ends_with(currency)) return {};
    return ticker.substr(0, ticker.size() - currency.size());
}

// A positive minimum from the symbol wins. Zero, a negative number and NaN all fail the test and
// fall back by type: 0.00000001 for forex and crypto, one whole unit for the rest.
double syminfo_mincontract(double min_contract, std::string_view type) {
    if (min_contract > 0) return min_contract;
    return type == "forex" || type == "crypto" ? 0.00000001 : 1.0;
}

// Ticks per unit of price: a mintick of 0.25 gives 4, and 0.01 gives 100. Rounding absorbs the
// error of the binary division, since 0.01 has no exact double.
std::int64_t syminfo_pricescale(double mintick) {
    double r = std::round(1.0 / mintick);
    // Written as a negated comparison so that NaN is caught as well. A mintick of 5 also lands
    // here: 0.2 rounds to 0 and is raised to 1, so the scale is at least 1.
    if (!(r >= 1.0)) r = 1.0;  // NaN too
    // The bound is 2^63, the first double past the int64 range, and casting it or more would be
    // undefined. A mintick of 0 divides to infinity and ends here too.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(r);
}

// Joins the two with a colon, "X" and "Y" giving "X:Y". An argument that isn't a string counts as
// empty, but the colon is still written.
Value ticker_new(const Value& prefix, const Value& ticker) {
    std::string out(prefix.tag == ValueTag::String ? prefix.text() : std::string_view());
    out += ':';
    out += ticker.tag == ValueTag::String ? ticker.text() : std::string_view();
    return Value::string(std::move(out));
}

// A string symbol comes back unchanged; without one, the script's own ticker id stands in.
Value ticker_standard(const Value& symbol, std::string_view id) {
    return symbol.tag == ValueTag::String ? symbol : Value::string(std::string(id));
}

PineError ticker_heikinashi_error() {
    return PineError{"Heikin Ashi tickers in request.security aren't supported yet.", 0};
}

// Positions are zero-based, so with a count of 100 the last bar has index 99. A name that reaches
// the end unmatched yields na, so a new flag needs both a branch here and a row in the table.
Value bar_state_value(std::string_view name, const BarState& s) {
    // A forming bar is the last one whatever its index says.
    const bool last = s.forming || s.index + 1 == s.count;
    if (name == "barstate.isfirst") return Value::boolean(s.index == 0);
    if (name == "barstate.islast") return Value::boolean(last);
    if (name == "barstate.ishistory" || name == "barstate.isconfirmed") return Value::boolean(!s.forming);
    if (name == "barstate.isrealtime") return Value::boolean(s.forming);
    if (name == "barstate.isnew" || name == "session.ismarket") return Value::boolean(true);
    // Outside replay the confirmed history ends one bar before the count: with 100 bars that is
    // index 98. In replay the final bar is itself confirmed, so it is index 99. A forming bar
    // never qualifies.
    if (name == "barstate.islastconfirmedhistory")
        return Value::boolean(!s.forming && s.index + 1 + (s.replay ? 0 : 1) == s.count);
    // Cast to signed before subtracting, so a count of 0 gives -1 and not a huge unsigned number.
    if (name == "last_bar_index") return Value::integer(std::int64_t(s.count) - 1);
    // BarState holds the time of the current bar only, so the last bar's time can be given just
    // when the run stands on it.
    if (name == "last_bar_time") return last ? Value::integer(s.bar_time) : Value::na();
    if (name == "session.isfirstbar" || name == "session.isfirstbar_regular") return Value::boolean(s.new_session);
    if (name == "session.islastbar" || name == "session.islastbar_regular" || name == "session.ispremarket" ||
        name == "session.ispostmarket")
        return Value::boolean(false);
    return Value::na();
}

namespace {

using namespace handler_support;

// The name is a template argument, so each table row picks its own instance and the handler needs
// no name at run time. The arguments are ignored because these are variables.
template <BuiltinName N>
Out h_syminfo(SymbolContext& c, const Args&, Value&) {
    constexpr std::string_view name = N.view();
    const ScriptSymbol& s = script_symbol(c);
    // Takes its string by value: symbol fields are copied into the new Value and the script symbol
    // keeps its own, while the temporaries from the helpers are moved.
    auto text = [](std::string t) { return Value::string(std::move(t)); };
    if (name == "syminfo.ticker") return text(syminfo_ticker(s.ticker_id));
    if (name == "syminfo.tickerid") return text(s.ticker_id);
    if (name == "syminfo.prefix") return text(syminfo_prefix(s.ticker_id));
    if (name == "syminfo.description") return text(s.description);
    if (name == "syminfo.currency") return text(s.currency);
    if (name == "syminfo.basecurrency") return text(syminfo_basecurrency(s.ticker_id, s.currency));
    if (name == "syminfo.mintick") return Value::floating(script_mintick(c));
    if (name == "syminfo.mincontract") return Value::floating(syminfo_mincontract(s.min_qty, s.type));
    if (name == "syminfo.pointvalue") return Value::floating(1.0);
    if (name == "syminfo.timezone") return text(s.timezone);
    if (name == "syminfo.type") return text(s.type);
    if (name == "syminfo.session") return text("regular");
    if (name == "syminfo.volumetype") return text("base");
    if (name == "syminfo.minmove") return Value::integer(1);
    // Derived from the same tick size that syminfo.mintick reports; with minmove fixed at 1, the
    // two stay consistent.
    if (name == "syminfo.pricescale") return Value::integer(syminfo_pricescale(script_mintick(c)));
    return text("");  // country, sector, industry
}

template <BuiltinName N>
Out h_bar_state(SymbolContext& c, const Args&, Value&) {
    // Filled by position, so the order must follow the fields of BarState: index, count, forming,
    // replay, new_session, bar_time. Several are bools, and swapping two of them would still
    // compile.
    const BarState s{std::uint64_t(c.bar_index), c.bar_count, c.forming, c.replay, c.new_session, current_bar_time(c)};
    return bar_state_value(N.view(), s);
}

// The size is worked out first, so that the room check comes before the string is built. The 1 is
// for the colon, and an argument without text counts as no bytes, in step with ticker_new. The
// session and adjustment parameters are accepted but not read.
Out h_ticker_new(SymbolContext& c, const Args& a, Value&) {
    const std::uint64_t bytes = arg_text_or(arg(a, 0), {}).size() + 1 + arg_text_or(arg(a, 1), {}).size();
    return text_after_room(c, bytes, [&] { return ticker_new(arg(a, 0), arg(a, 1)); });
}
Out h_ticker_standard(SymbolContext& c, const Args& a, Value&) {
    return ticker_standard(arg(a, 0), script_symbol(c).ticker_id);
}
Out h_ticker_heikinashi(SymbolContext&, const Args&, Value&) { return pine_fail(ticker_heikinashi_error()); }

}  // namespace

BuiltinRows syminfo_builtins() {
    static const BuiltinRow rows[] = {
        {"syminfo.ticker", "", kVariable, h_syminfo<"syminfo.ticker">},
        {"syminfo.root", "", kVariable, h_syminfo<"syminfo.ticker">},
        {"syminfo.tickerid", "", kVariable, h_syminfo<"syminfo.tickerid">},
        {"syminfo.prefix", "", kVariable, h_syminfo<"syminfo.prefix">},
        {"syminfo.description", "", kVariable, h_syminfo<"syminfo.description">},
        {"syminfo.currency", "", kVariable, h_syminfo<"syminfo.currency">},
        {"syminfo.basecurrency", "", kVariable, h_syminfo<"syminfo.basecurrency">},
        {"syminfo.mintick", "", kVariable, h_syminfo<"syminfo.mintick">},
        {"syminfo.mincontract", "", kVariable, h_syminfo<"syminfo.mincontract">},
        {"syminfo.pointvalue", "", kVariable, h_syminfo<"syminfo.pointvalue">},
        {"syminfo.timezone", "", kVariable, h_syminfo<"syminfo.timezone">},
        {"syminfo.type", "", kVariable, h_syminfo<"syminfo.type">},
        {"syminfo.session", "", kVariable, h_syminfo<"syminfo.session">},
        {"syminfo.volumetype", "", kVariable, h_syminfo<"syminfo.volumetype">},
        {"syminfo.country", "", kVariable, h_syminfo<"syminfo.country">},
        {"syminfo.sector", "", kVariable, h_syminfo<"syminfo.country">},
        {"syminfo.industry", "", kVariable, h_syminfo<"syminfo.country">},
        {"syminfo.minmove", "", kVariable, h_syminfo<"syminfo.minmove">},
        {"syminfo.pricescale", "", kVariable, h_syminfo<"syminfo.pricescale">},
        {"strategy.account_currency", "", kVariable, h_syminfo<"syminfo.currency">},
        {"ticker.new", "prefix,ticker,session,adjustment", kPure, h_ticker_new},
        {"ticker.standard", "symbol", kNoFlags, h_ticker_standard},
        {"ticker.modify", "tickerid,session,adjustment", kPure, builtin_first_argument},
        {"ticker.heikinashi", "symbol", kNoFlags, h_ticker_heikinashi},
        {"barstate.isfirst", "", kVariable, h_bar_state<"barstate.isfirst">},
        {"barstate.islast", "", kVariable, h_bar_state<"barstate.islast">},
        {"barstate.ishistory", "", kVariable, h_bar_state<"barstate.ishistory">},
        {"barstate.isrealtime", "", kVariable, h_bar_state<"barstate.isrealtime">},
        {"barstate.isnew", "", kVariable, h_bar_state<"barstate.isnew">},
        {"barstate.isconfirmed", "", kVariable, h_bar_state<"barstate.ishistory">},
        {"barstate.islastconfirmedhistory", "", kVariable, h_bar_state<"barstate.islastconfirmedhistory">},
        {"last_bar_index", "", kVariable, h_bar_state<"last_bar_index">},
        {"last_bar_time", "", kVariable, h_bar_state<"last_bar_time">},
        {"session.isfirstbar", "", kVariable, h_bar_state<"session.isfirstbar">},
        {"session.isfirstbar_regular", "", kVariable, h_bar_state<"session.isfirstbar">},
        {"session.islastbar", "", kVariable, h_bar_state<"session.islastbar">},
        {"session.islastbar_regular", "", kVariable, h_bar_state<"session.islastbar">},
        {"session.ismarket", "", kVariable, h_bar_state<"barstate.isnew">},
        {"session.ispremarket", "", kVariable, h_bar_state<"session.islastbar">},
        {"session.ispostmarket", "", kVariable, h_bar_state<"session.islastbar">},
    };
    return rows;
}

}  // namespace orv::pine
