#include "app/venue_label.hpp"

#include "core/symbol_text.hpp"

#include <array>
#include <string_view>

namespace orv::app {

std::pair<std::string, std::string> venue_label(const core::Symbol& symbol) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVenueNames{{
        {"KRAKEN", "Kraken"},
        {"BYBIT", "Bybit"},
        {"COINBASE", "Coinbase"},
        {"BINANCE", "Binance"},
    }};
    const std::string_view code = core::symbol_exchange(symbol.id);
    std::string venue(code);
    for (const auto& [c, name] : kVenueNames)
        if (c == code) venue = name;
    return {std::move(venue), symbol.description};
}

}  // namespace orv::app
