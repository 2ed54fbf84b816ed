// One order-book snapshot for the depth-of-market ladder: up to 50 levels a
// side from the symbol's exchange, or a made-up book in demo mode.
#pragma once

#include "data/hub_messages.hpp"
#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data {

struct BookLevel {
    double price = 0;
    double size = 0;
    friend bool operator==(const BookLevel&, const BookLevel&) = default;
};

struct OrderBookData {
    std::vector<BookLevel> bids;  // in the exchange's order
    std::vector<BookLevel> asks;
};

namespace crypto {

inline constexpr std::size_t kBookLevels = 50;

std::optional<BookLevel> read_book_row(const nlohmann::json& row);
std::vector<BookLevel> parse_book_levels(const nlohmann::json& rows);
// "bids" and "asks" of an object; empty lists otherwise.
OrderBookData parse_book_sides(const nlohmann::json& v);

// 25 levels a side around `reference_price`, stepping by the tick multiple
// nearest to two basis points; none around a reference that is not finite.
std::optional<OrderBookData> demo_book(double reference_price, double tick_size);
// The reply's text when there is no demo book.
inline constexpr std::string_view kNoDemoBookText = "There's no price yet to build the order book around.";

// The book of the symbol's exchange, cut to 50 levels a side; a failure is the user's text.
std::expected<OrderBookData, std::string> fetch_order_book(const core::Symbol& symbol, const CryptoConfig& config);

}  // namespace crypto

// The body of a "data-depth" thread: one `OrderBook` event for the request.
void depth_job(const req::LoadOrderBook& request, bool demo, const HubEventSink& sink,
               const crypto::CryptoConfig& config = {});

}  // namespace orv::data
