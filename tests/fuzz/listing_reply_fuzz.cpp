// libFuzzer target: any bytes as a reply that lists or describes symbols, the
// first byte picking the reader and the rest being the reply: a company's
// fundamentals, the exchanges' instrument lists and 24-hour tickers, the
// remote symbol search's replies, and the index constituents' CSV files.
// Each reads what it holds or nothing, never crashes or runs away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/json.hpp"

#include "data/constituents.hpp"
#include "data/exchange_lists.hpp"
#include "data/providers/fundamentals.hpp"
#include "data/remote_search.hpp"
#include "data/reply_json.hpp"

namespace {

using namespace orv::data;
using nlohmann::json;

void exchange_lists(const json& reply) {
    using Row = ListRow (*)(const json&);
    static constexpr Row rows[] = {binance_spot_row, binance_perpetual_row, bybit_spot_row, bybit_linear_row,
                                   okx_spot_row,     okx_swap_row,          coinbase_row,   kraken_pair_row};
    // The lists as the services nest them, and the reply itself.
    const json* lists[] = {&reply, nullptr, nullptr};
    if (reply.is_object()) {
        if (auto it = reply.find("symbols"); it != reply.end()) lists[1] = &*it;
        if (auto it = reply.find("result"); it != reply.end()) lists[2] = &*it;
    }
    for (const json* list : lists) {
        if (!list) continue;
        for (Row row : rows) {
            (void)parse_list(*list, ListShape::Array, row);
            (void)parse_list(*list, ListShape::Object, row);
        }
        if (list->is_array())
            for (const json& e : *list) {
                (void)parse_binance_exchange_info(e);
                (void)parse_binance_filters(e);
            }
    }
    (void)parse_binance_tickers(reply);
}

void remote_search(const json& reply) {
    (void)parse_yahoo_search(reply);
    (void)parse_yahoo_quote(reply);
}

void constituents(std::string_view text) {
    (void)parse_constituents_csv(text, {"Symbol", "Security", "GICS Sector", ""});
    (void)sp500_constituents(text);
    (void)nifty500_constituents(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned kind = data[0] % 4;
    if (kind == 3) {
        constituents(body);
        return 0;
    }
    auto reply = parse_reply_json(body);
    if (!reply) return 0;
    if (kind == 0) (void)read_quote_summary(*reply);
    else if (kind == 1) exchange_lists(*reply);
    else remote_search(*reply);
    return 0;
}
