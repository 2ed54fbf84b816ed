// Instrument metadata, as every component and every saved document holds it.
#pragma once

#include <cstdint>
#include <string>

namespace orv::core {

enum class AssetClass : std::uint8_t { Crypto, Stock, Fund, Index, Forex, Futures, Commodity };

struct Symbol {
    std::string id;  // "NASDAQ:AAPL": exchange code, colon, ticker
    std::string description{};
    AssetClass kind = AssetClass::Stock;
    std::string currency{};
    double tick_size = 0.01;
    double min_qty = 0.0;
    std::string timezone = "UTC";

    friend bool operator==(const Symbol&, const Symbol&) = default;
};

}  // namespace orv::core
