#include "data/providers/json_walk.hpp"
#include "data/providers/crypto/depth.hpp"
#include "data/providers/json_walk.hpp"

#include "core/symbol_text.hpp"
#include "data/demo.hpp"
#include "data/http.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/providers/crypto/coinbase.hpp"
#include "data/providers/crypto/kraken.hpp"
#include "data/providers/crypto/okx.hpp"
#include "data/rotating_hosts.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <cmath>

namespace orv::data::crypto {

using nlohmann::json;

namespace {

constexpr double kDemoSizes[33] = {
    0,
    3.488900263062243,
    2.6355736728281567,
    2.6020566277929147,
    4.003759016094459,
    1.475453361385428,
    4.1579855769940295,
    3.558709286589803,
    3.1591960665613987,
    4.802195015244928,
    2.449631628988857,
    4.811472586077054,
    4.4704842681327275,
    3.7080827482196943,
    5.583934321633514,
    3.4212669205603894,
    5.449907137637984,
    5.369983668698662,
    4.249854106870006,
    6.348797427658409,
    4.3891057361281565,
    6.073920211000955,
    6.25636196638053,
    4.785687818658671,
    7.096700272235064,
    5.3519160474025735,
    6.684224348865623,
    7.128847848130238,
    5.316795141207825,
    7.827654716219418,
    6.308494265743475,
    7.281609627388248,
    7.98674857206431,
};

using json_walk::member;

std::optional<double> book_number(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return lenient_number(v);
    return std::nullopt;
}

using BookResult = std::expected<OrderBookData, std::string>;

BookResult failure(const FetchError& e) { return std::unexpected(fetch_error_text(e)); }

// A reply that carries the exchange's own error instead of a book.
std::optional<std::string> error_text(std::string_view exchange, const json& v, const char* text_key) {
    const json* t = member(v, text_key);
    return fmt::format("{}: {}", exchange,
                       t && t->is_string() ? t->get<std::string>() : std::string("unexpected reply"));
}

}  // namespace

std::optional<BookLevel> read_book_row(const json& row) {
    if (!row.is_array() || row.size() < 2) return std::nullopt;
    auto price = book_number(row[0]);
    auto size = book_number(row[1]);
    if (!price || !size || !(*price > 0)) return std::nullopt;
    return BookLevel{*price, *size};
}

std::vector<BookLevel> parse_book_levels(const json& rows) {
    std::vector<BookLevel> out;
    if (!rows.is_array()) return out;
    for (const json& row : rows)
        if (auto level = read_book_row(row)) out.push_back(*level);
    return out;
}

OrderBookData parse_book_sides(const json& v) {
    OrderBookData book;
    if (const json* b = member(v, "bids")) book.bids = parse_book_levels(*b);
    if (const json* a = member(v, "asks")) book.asks = parse_book_levels(*a);
    return book;
}

std::optional<OrderBookData> demo_book(double reference_price, double tick_size) {
    if (!std::isfinite(reference_price)) return std::nullopt;
    const double tick = tick_size > 0 ? tick_size : 0.01;
    double steps = std::round(0.0002 * reference_price / tick);
    if (!(steps >= 1)) steps = 1;
    const double step = tick * steps;
    OrderBookData book;
    for (int i = 1; i <= 25; ++i) {
        book.bids.push_back({reference_price - i * step, kDemoSizes[i]});
        book.asks.push_back({reference_price + i * step, kDemoSizes[i + 7]});
    }
    return book;
}

BookResult fetch_order_book(const core::Symbol& symbol, const CryptoConfig& config) {
    const std::string_view ticker = core::symbol_ticker(symbol.id);
    const bool perpetual = core::is_perpetual_ticker(symbol.id);
    std::string_view bare_view = ticker;
    while (bare_view.size() >= 2 && bare_view.ends_with(".P")) bare_view.remove_suffix(2);
    const std::string bare = url_escape(bare_view);
    const std::string_view exchange = core::symbol_exchange(symbol.id);
    const HttpAgent& agent = config.agent;

    BookResult book = std::unexpected(std::string());
    if (exchange == "BINANCE") {
        auto reply = perpetual ? get_rotating_hosts(agent, config.rest.binance_futures, binance_futures_index(),
                                                    "/fapi/v1/depth?symbol=" + bare + "&limit=50")
                               : get_rotating_hosts(agent, config.rest.binance_spot, binance_spot_index(),
                                                    "/api/v3/depth?symbol=" + bare + "&limit=50");
        if (!reply) return failure(reply.error());
        // An error object instead of a book is a failure, not an empty ladder.
        if (!member(*reply, "bids") && member(*reply, "msg"))
            return std::unexpected(*error_text("Binance", *reply, "msg"));
        book = parse_book_sides(*reply);
    } else if (exchange == "BYBIT") {
        auto reply = data_http_get(agent, fmt::format("{}/v5/market/orderbook?category={}&symbol={}&limit=50",
                                                      config.rest.bybit, perpetual ? "linear" : "spot", bare));
        if (!reply) return failure(reply.error());
        const json* code = member(*reply, "retCode");
        if (!code || !code->is_number_integer() || code->get<std::int64_t>() != 0)
            return std::unexpected(*error_text("Bybit", *reply, "retMsg"));
        OrderBookData sides;
        if (const json* result = member(*reply, "result")) {
            if (const json* b = member(*result, "b")) sides.bids = parse_book_levels(*b);
            if (const json* a = member(*result, "a")) sides.asks = parse_book_levels(*a);
        }
        book = std::move(sides);
    } else if (exchange == "OKX") {
        if (perpetual)
            return std::unexpected(
                std::string("OKX's perpetual order book counts contracts, so it isn't shown. Binance and Bybit "
                            "perpetuals have one."));
        auto reply = okx_get(agent, config.rest.okx,
                             "/api/v5/market/books?instId=" + url_escape(okx_inst_id(symbol.id)) + "&sz=50");
        if (!reply) return failure(reply.error());
        const json* code = member(*reply, "code");
        if (!code || !code->is_string() || code->get_ref<const std::string&>() != "0")
            return std::unexpected(*error_text("OKX", *reply, "msg"));
        const json* data = member(*reply, "data");
        book = data && data->is_array() && !data->empty() ? parse_book_sides(data->front()) : OrderBookData{};
    } else if (exchange == "COINBASE") {
        auto reply = data_http_get(agent, fmt::format("{}/products/{}/book?level=2", config.rest.coinbase,
                                                      url_escape(coinbase_product_id(symbol.id))));
        if (!reply) return failure(reply.error());
        if (!member(*reply, "bids") && member(*reply, "message"))
            return std::unexpected(*error_text("Coinbase", *reply, "message"));
        book = parse_book_sides(*reply);
    } else if (exchange == "KRAKEN") {
        auto reply = data_http_get(agent, fmt::format("{}/0/public/Depth?pair={}&count=50", config.rest.kraken,
                                                      url_escape(kraken_pair_names(symbol.id).rest)));
        if (!reply) return failure(reply.error());
        const json* error = member(*reply, "error");
        if (error && error->is_array() && !error->empty()) {
            const json& first = error->front();
            return std::unexpected("Kraken: " + (first.is_string() ? first.get<std::string>() : std::string("error")));
        }
        const json* result = member(*reply, "result");
        if (!result || !result->is_object() || result->empty())
            return std::unexpected(std::string("Kraken: unexpected reply"));
        book = parse_book_sides(result->begin().value());
    } else {
        return std::unexpected(
            std::string("There's no free order book for this market. The DOM works for crypto exchanges."));
    }
    if (book->bids.size() > kBookLevels) book->bids.resize(kBookLevels);
    if (book->asks.size() > kBookLevels) book->asks.resize(kBookLevels);
    return book;
}

}  // namespace orv::data::crypto

namespace orv::data {

void depth_job(const req::LoadOrderBook& request, bool demo, const HubEventSink& sink,
               const crypto::CryptoConfig& config) {
    ev::OrderBook event;
    event.request_id = request.request_id;
    if (demo) {
        // The book sits around the symbol's one made-up price, whatever the window last saw.
        if (auto book = crypto::demo_book(demo_live_price(request.symbol, demo_now_ms(*config.clock)),
                                          request.symbol.tick_size))
            event.book = std::make_shared<const OrderBookData>(std::move(*book));
        else event.error = std::string(crypto::kNoDemoBookText);
    } else if (auto book = crypto::fetch_order_book(request.symbol, config)) {
        event.book = std::make_shared<const OrderBookData>(std::move(*book));
    } else {
        event.error = std::move(book.error());
    }
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data
