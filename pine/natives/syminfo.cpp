#include "pine/natives/syminfo.hpp"

#include <cmath>
#include <limits>

namespace orv::pine {

std::string syminfo_ticker(std::string_view id) {
    const auto colon = id.rfind(':');
    return std::string(colon == std::string_view::npos ? id : id.substr(colon + 1));
}

std::string syminfo_prefix(std::string_view id) {
    const auto colon = id.find(':');
    return std::string(colon == std::string_view::npos ? std::string_view() : id.substr(0, colon));
}

std::string syminfo_basecurrency(std::string_view id, std::string_view currency) {
    const std::string ticker = syminfo_ticker(id);
    if (!std::string_view(ticker).ends_with(currency)) return {};
    return ticker.substr(0, ticker.size() - currency.size());
}

double syminfo_mincontract(double min_contract, std::string_view type) {
    if (min_contract > 0) return min_contract;
    return type == "forex" || type == "crypto" ? 0.00000001 : 1.0;
}

std::int64_t syminfo_pricescale(double mintick) {
    double r = std::round(1.0 / mintick);
    if (!(r >= 1.0)) r = 1.0;  // NaN too
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(r);
}

Value ticker_new(const Value& prefix, const Value& ticker) {
    std::string out(prefix.tag == ValueTag::String ? prefix.text() : std::string_view());
    out += ':';
    out += ticker.tag == ValueTag::String ? ticker.text() : std::string_view();
    return Value::string(std::move(out));
}

Value ticker_standard(const Value& symbol, std::string_view id) {
    return symbol.tag == ValueTag::String ? symbol : Value::string(std::string(id));
}

PineError ticker_heikinashi_error() {
    return PineError{"Heikin Ashi tickers in request.security aren't supported yet.", 0};
}

Value bar_state_value(std::string_view name, const BarState& s) {
    const bool last = s.forming || s.index + 1 == s.count;
    if (name == "barstate.isfirst") return Value::boolean(s.index == 0);
    if (name == "barstate.islast") return Value::boolean(last);
    if (name == "barstate.ishistory" || name == "barstate.isconfirmed") return Value::boolean(!s.forming);
    if (name == "barstate.isrealtime") return Value::boolean(s.forming);
    if (name == "barstate.isnew" || name == "session.ismarket") return Value::boolean(true);
    if (name == "barstate.islastconfirmedhistory")
        return Value::boolean(!s.forming && s.index + 1 + (s.replay ? 0 : 1) == s.count);
    if (name == "last_bar_index") return Value::integer(std::int64_t(s.count) - 1);
    if (name == "last_bar_time") return last ? Value::integer(s.bar_time) : Value::na();
    if (name == "session.isfirstbar" || name == "session.isfirstbar_regular") return Value::boolean(s.new_session);
    if (name == "session.islastbar" || name == "session.islastbar_regular" || name == "session.ispremarket" ||
        name == "session.ispostmarket")
        return Value::boolean(false);
    return Value::na();
}

}  // namespace orv::pine
