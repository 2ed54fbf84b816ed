/*
 * Turns special search texts into ready symbols without scoring the catalogue. A tastytrade query
 * passes through strip_tastytrade_prefix, or is recognised by its leading slash, and the text then
 * goes to tastytrade_symbol, which tries the index futures before a U.S. equity. The other two
 * entry points stand alone: one tells whether a text is an expression, the other builds a row for
 * a broker ticker. Nothing here keeps state between calls.
 */
#include "data/search_forms.hpp"
#include "core/markets.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/index_futures.hpp"
#include "core/symbol_text.hpp"
#include "data/expr.hpp"

namespace orv::data {

namespace {

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Only the first colon splits, so later ones stay in the result. "tastytrade:" alone gives an
// empty string rather than nothing, which still marks the query as a tastytrade one.
std::optional<std::string> strip_tastytrade_prefix(std::string_view text) {
    std::string_view t = base::trim(text);
    auto colon = t.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view head = base::trim(t.substr(0, colon));
    if (head.size() != 10 || base::ascii_upper(head) != "TASTYTRADE") return std::nullopt;
    return std::string(base::trim(t.substr(colon + 1)));
}

bool is_tastytrade_futures_text(std::string_view trimmed) {
    if (!trimmed.starts_with('/')) return false;
    return std::all_of(trimmed.begin() + 1, trimmed.end(), [](char c) {
        return is_upper_letter(c) || (c >= 'a' && c <= 'z') || is_digit(c) || c == '!' || c == ':' || c == '=';
    });
}

std::optional<core::Symbol> tastytrade_symbol(std::string_view text) {
    std::string_view t = base::trim(text);
    if (t.empty()) return std::nullopt;
    const std::string s = base::ascii_upper(t);
    if (const core::IndexFuture* f = core::index_future_searched(s)) {
        core::Symbol sym = core::default_symbol_info(f->ids[0]);
        sym.description = "Tastytrade \u00b7 " + std::string(f->name) + " active contract";
        sym.kind = core::AssetClass::Futures;
        sym.currency = "USD";
        sym.tick_size = 0.25;
        sym.timezone = std::string(core::exchange_time_zone(sym.id));
        return sym;
    }
    // A slash text that named no index future ends here, because the first character must be a
    // letter. "brk.b" passes as "BRK.B".
    if (s.size() > 16 || !is_upper_letter(s.front())) return std::nullopt;
    bool plain = std::all_of(s.begin(), s.end(), [](char c) {
        return is_upper_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '/';
    });
    if (!plain) return std::nullopt;
    core::Symbol sym = core::default_symbol_info("TASTYTRADE:" + s);
    sym.description = "Tastytrade \u00b7 U.S. equities";
    sym.currency = "USD";
    sym.timezone = std::string(core::exchange_time_zone(sym.id));
    return sym;
}

bool is_expression_query(std::string_view text) {
    auto tokens = tokenize_expression(text);
    if (!tokens) return false;
    return std::any_of(tokens->begin(), tokens->end(), [](const ExpressionToken& t) {
        return t.kind == ExpressionToken::Kind::Operator || t.kind == ExpressionToken::Kind::OpenParen;
    });
}

// A spot commodity with this ticker is returned unchanged whatever the prefix, so the id need not
// begin with it.
core::Symbol broker_symbol(std::string_view prefix, std::string_view text) {
    for (auto& spot : core::spot_commodities())
        if (core::symbol_ticker(spot.id) == text) return spot;
    core::Symbol s;
    s.id = std::string(prefix) + ":" + std::string(text);
    s.min_qty = 0;
    if (prefix == "OANDA") {
        s.description = "OANDA";
        s.kind = core::AssetClass::Forex;
        // The quote currency is what follows the first three bytes: "EURUSD" gives "USD", "EUR"
        // gives none. The bit test keeps the cut from falling inside a UTF-8 character.
        if (text.size() == 3) s.currency.clear();
        else if (text.size() < 3 || (static_cast<unsigned char>(text[3]) & 0xC0) == 0x80) s.currency = "USD";
        else s.currency = std::string(text.substr(3));
        s.tick_size = 0.00001;
    } else {
        s.description = "Interactive Brokers";
        s.kind = core::AssetClass::Stock;
        s.currency = "USD";
        s.tick_size = 0.01;
    }
    s.timezone = std::string(core::exchange_time_zone(s.id));
    return s;
}

}  // namespace orv::data
