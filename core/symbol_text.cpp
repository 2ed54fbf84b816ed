/*
 * Splits ids at the first colon and classifies them from that split, without looking anything up.
 * The split views point into the caller's text, which must outlive them.
 */
#include "core/symbol_text.hpp"

#include <string>

namespace orv::core {

std::string_view symbol_exchange(std::string_view id) {
    const auto colon = id.find(':');
    return colon == std::string_view::npos ? std::string_view{} : id.substr(0, colon);
}

std::string_view symbol_ticker(std::string_view id) {
    const auto colon = id.find(':');
    return colon == std::string_view::npos ? id : id.substr(colon + 1);
}

bool is_perpetual_ticker(std::string_view id) {
    const std::string_view ticker = symbol_ticker(id);
    return ticker.size() >= 2 && ticker.ends_with(".P");
}

// An id without a colon has an empty exchange, so it counts as having volume.
bool symbol_has_volume(std::string_view id) { return symbol_exchange(id) != "CUSTOM"; }

std::string_view default_timezone() { return "UTC"; }

Symbol default_symbol_info(std::string_view id) {
    Symbol s;
    s.id = std::string(id);
    s.description.clear();
    // The colon is part of the prefix: a bare "BINANCE" becomes a Stock.
    s.kind = id.starts_with("BINANCE:") ? AssetClass::Crypto : AssetClass::Stock;
    s.currency.clear();
    s.tick_size = 0.01;
    s.min_qty = 0.0;
    s.timezone = std::string(default_timezone());
    return s;
}

}  // namespace orv::core
