// libFuzzer target: any bytes as one message of a broker's live side, the
// first byte picking the service and the rest being the message: Alpaca's
// trades stream, OANDA's pricing stream line, the IBKR gateway's snapshot and
// history rows, Upstox's market quote and candles, and tastytrade's DXLink
// feed messages (the layout a FEED_CONFIG sets, FEED_DATA candles in both
// forms folded into snapshots, quote events, channel errors) and futures
// list. Each reads what it holds or nothing, never crashes or runs away.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/json.hpp"

#include "core/markets.hpp"
#include "data/providers/alpaca/bars.hpp"
#include "data/providers/ibkr/ibkr.hpp"
#include "data/providers/oanda/oanda.hpp"
#include "data/providers/upstox/upstox.hpp"
#include "data/reply_json.hpp"
#include "data/tastytrade/dxlink.hpp"
#include "data/tastytrade/feed.hpp"
#include "data/tastytrade/lookups.hpp"

namespace {

using namespace orv::data;
using nlohmann::json;

const json* stream_field(const json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

void ibkr(const json& reply) {
    static const auto* zone = orv::core::find_zone("America/New_York");
    (void)read_ibkr_snapshot(reply);
    if (const json* data = stream_field(reply, "data"); data && data->is_array())
        for (const json& row : *data) {
            (void)ibkr_history_row(row, false, zone);
            (void)ibkr_history_row(row, true, zone);
        }
}

void upstox(const json& reply) {
    (void)read_upstox_quote(reply);
    (void)parse_upstox_candles(reply, false);
    (void)parse_upstox_candles(reply, true);
}

// The DXLink messages of one input, one a line, in the order a candle
// subscription reads them: the layout of a FEED_CONFIG holds for the
// FEED_DATA after it, and the candle events fold into one snapshot.
struct DxlinkState {
    tastytrade::CandleLayout layout;
    tastytrade::CandleSnapshot snapshot;
};

void dxlink_message(DxlinkState& st, std::string_view text) {
    namespace tt = tastytrade;
    const json m = reply_json_or_discarded(text);
    if (!m.is_object()) return;
    (void)tt::dxlink_channel_error(m);
    const json* type = stream_field(m, "type");
    if (type && *type == "FEED_CONFIG") {
        if (auto l = tt::read_feed_config(m, st.layout)) st.layout = *l;
        return;
    }
    const json* data = stream_field(m, "data");
    if (data && data->is_array())
        for (const json& e : *data) (void)tt::read_quote_event(e);
    if (data)
        if (const json* items = stream_field(*data, "items"))
            (void)tt::parse_futures_contracts(*items, "ES", "/ES",
                                              date::year_month_day{date::year{2025}, date::month{6}, date::day{1}});
    if (st.layout.kind == tt::CandleLayout::Kind::Unset) return;
    std::vector<tt::CandleEvent> from_text;
    (void)tt::parse_feed_data_text(st.layout, text, "AAPL{=5m}", from_text);
    std::vector<tt::CandleEvent> events;
    if (!tt::parse_feed_data(st.layout, data ? *data : json(), "AAPL{=5m}", events)) return;
    for (const auto& e : events)
        if (!tt::apply_candle_event(st.snapshot, e, 0)) st.snapshot = {};
}

void dxlink(std::string_view text) {
    DxlinkState st;
    while (!text.empty()) {
        const auto end = text.find('\n');
        dxlink_message(st, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: {
            std::vector<AlpacaTrade> trades;
            (void)read_alpaca_stream_message(body, trades);
            break;
        }
        case 1:
            if (body.size() <= kOandaMaxLine) (void)read_oanda_price_line(body);
            break;
        case 2:
            if (auto reply = parse_reply_json(body)) ibkr(*reply);
            break;
        case 3:
            if (auto reply = parse_reply_json(body)) upstox(*reply);
            break;
        default: dxlink(body); break;
    }
    return 0;
}
