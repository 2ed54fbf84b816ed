// OANDA's pricing stream: one JSON object per line over a long-lived HTTP
// body; every price's mid is folded into the bar being formed.
#include "data/providers/oanda/oanda.hpp"
#include "data/reply_json.hpp"

#include "base/text.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/request.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

namespace orv::data {

using nlohmann::json;

namespace {

constexpr std::string_view kRefusedToken = "OANDA refused the token. Check it in Settings \u2192 Data providers.";

std::optional<double> first_price(const json& o, const char* side) {
    auto it = o.find(side);
    if (it == o.end() || !it->is_array() || it->empty() || !(*it)[0].is_object()) return std::nullopt;
    auto p = (*it)[0].find("price");
    if (p == (*it)[0].end()) return std::nullopt;
    return json_f64_lenient(*p);
}

}  // namespace

std::optional<OandaPrice> read_oanda_price_line(std::string_view line) {
    json o = reply_json_or_discarded(line);
    if (!o.is_object()) return std::nullopt;
    auto type = o.find("type");
    if (type == o.end() || !type->is_string() || type->get_ref<const std::string&>() != "PRICE") return std::nullopt;
    auto bid = first_price(o, "bids");
    auto ask = first_price(o, "asks");
    auto time = o.find("time");
    if (!bid || !ask || time == o.end() || !time->is_string()) return std::nullopt;
    auto t = rfc3339_to_ms(time->get_ref<const std::string&>());
    if (!t) return std::nullopt;
    return OandaPrice{(*bid + *ask) * 0.5, *t};
}

Fetched<void> OandaSource::stream(const core::Symbol& symbol, core::Timeframe tf, const StreamSink& sink) const {
    auto seed = candles(symbol, tf, "&count=1");
    if (!seed) return std::unexpected(std::move(seed.error()));
    std::optional<Bar> bar;
    if (!seed->empty()) bar = seed->back();
    const BarBuilder grid = bar_builder_new(tf.count, tf.unit, nullptr, bar);  // OANDA buckets are reckoned in UTC

    HttpAgentConfig c = agent_.config();
    c.request_timeout = std::chrono::milliseconds(0);
    c.stall_timeout = config_.stall_timeout;
    const HttpAgent agent(std::move(c));
    HttpRequest req;
    req.url = fmt::format("{}/v3/accounts/{}/pricing/stream?instruments={}", config_.stream_base,
                          percent_encode(config_.account), percent_encode(oanda_instrument(symbol.id)));
    req.headers = {"Authorization: Bearer " + config_.token};

    std::string pending;
    bool declined = false;  // the sink asked to stop
    bool broken = false;    // a line too long or not UTF-8
    auto hand = [&](StreamItem item) {
        if (!sink(item)) declined = true;
        return !declined;
    };
    auto on_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!base::is_valid_utf8(line)) {
            broken = true;
            return false;
        }
        auto price = read_oanda_price_line(line);
        if (!price) return hand(StreamItem::idle());
        fold_live_price(bar, bar_bucket_start(grid, price->time), price->mid, 1.0);
        if (!bar) return hand(StreamItem::idle());
        return hand(StreamItem::update(*bar));
    };
    HttpStreamHooks hooks;
    hooks.on_data = [&](std::string_view chunk) {
        for (;;) {
            auto nl = chunk.find('\n');
            if (nl == std::string_view::npos) {
                pending.append(chunk);
                if (pending.size() > kOandaMaxLine) {
                    broken = true;
                    return false;
                }
                return true;
            }
            if (pending.size() + nl > kOandaMaxLine) {
                broken = true;
                return false;
            }
            pending.append(chunk.substr(0, nl));
            chunk.remove_prefix(nl + 1);
            std::string line = std::move(pending);
            pending.clear();
            if (!on_line(line)) return false;
        }
    };
    // A quiet line still lets the chart stop the stream within a quarter second.
    hooks.on_tick = [&] { return hand(StreamItem::idle()); };

    auto result = http_stream(agent, req, hooks);
    if (declined) return {};
    if (!result) {
        const ReplyError& e = result.error();
        if (e.kind == ReplyError::Kind::HttpStatus && (e.status == 401 || e.status == 403))
            return std::unexpected(FetchError::failed(std::string(kRefusedToken)));
    }
    (void)broken;
    return std::unexpected(FetchError::unreachable());  // the body ended, broke off or stalled
}

}  // namespace orv::data
