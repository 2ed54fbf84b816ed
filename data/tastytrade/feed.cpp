#include "data/tastytrade/feed.hpp"

#include "data/providers/crypto/crypto_common.hpp"

#include <charconv>
#include <cmath>

namespace orv::data::tastytrade {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 9> kCandleFields = {"eventSymbol", "eventFlags", "index", "time", "open",
                                                           "high",        "low",        "close", "volume"};
constexpr std::int64_t kMinTime = -2'208'988'800'000;
constexpr std::int64_t kMaxTime = 7'258'118'400'000;

std::unexpected<FetchError> unexpected() { return std::unexpected(unexpected_message()); }

std::optional<std::int64_t> signed_integer(const json* v) {
    if (!v) return std::nullopt;
    return crypto::json_i64(*v);
}

}  // namespace

Fetched<CandleLayout> read_feed_config(const json& message, const CandleLayout& previous) {
    if (!message.is_object()) return unexpected();
    auto format = message.find("dataFormat");
    if (format == message.end() || !format->is_string()) return unexpected();
    const auto& f = format->get_ref<const std::string&>();
    if (f == "FULL") return CandleLayout{CandleLayout::Kind::Full, 0, {}};
    if (f != "COMPACT") return unexpected();
    auto fields = message.find("eventFields");
    const json* candle = nullptr;
    if (fields != message.end() && fields->is_object())
        if (auto c = fields->find("Candle"); c != fields->end()) candle = &*c;
    if (!candle) return previous.kind == CandleLayout::Kind::Compact ? previous : CandleLayout{};
    if (!candle->is_array()) return unexpected();
    CandleLayout layout{CandleLayout::Kind::Compact, candle->size(), {}};
    for (std::size_t k = 0; k < kCandleFields.size(); ++k) {
        bool found = false;
        for (std::size_t i = 0; i < candle->size() && !found; ++i) {
            const json& name = (*candle)[i];
            if (name.is_string() && name.get_ref<const std::string&>() == kCandleFields[k]) {
                layout.at[k] = i;
                found = true;
            }
        }
        if (!found) return unexpected();
    }
    return layout;
}

bool candle_is_sane(double open, double high, double low, double close, double volume) {
    return low > 0 && low <= std::min(open, close) && high >= std::max(open, close) && volume >= 0;
}

std::optional<CandleEvent> read_candle_event(const std::array<const json*, 9>& v, std::string_view candle_symbol) {
    if (!v[0] || !v[0]->is_string() || v[0]->get_ref<const std::string&>() != candle_symbol) return std::nullopt;
    if (!v[1] || !v[1]->is_number_integer()) return std::nullopt;
    if (!v[1]->is_number_unsigned() && v[1]->get<std::int64_t>() < 0) return std::nullopt;
    const std::uint64_t eflags = v[1]->is_number_unsigned() ? v[1]->get<std::uint64_t>()
                                                           : static_cast<std::uint64_t>(v[1]->get<std::int64_t>());
    auto index = signed_integer(v[2]);
    auto time = signed_integer(v[3]);
    if (!index || !time || *time < kMinTime || *time > kMaxTime) return std::nullopt;
    CandleEvent e{std::nullopt, *index, *time, eflags};
    double p[5];
    for (int i = 0; i < 5; ++i) {
        const json* x = v[static_cast<std::size_t>(4 + i)];
        if (!x || !x->is_number()) return e;
        p[i] = x->get<double>();
    }
    if (candle_is_sane(p[0], p[1], p[2], p[3], p[4])) e.bar = Bar{*time, p[0], p[1], p[2], p[3], p[4]};
    return e;
}

Fetched<void> parse_feed_data(const CandleLayout& layout, const json& data, std::string_view candle_symbol,
                              std::vector<CandleEvent>& out) {
    if (!data.is_array()) return unexpected();
    const std::size_t start = out.size();
    std::array<const json*, 9> values{};
    if (layout.kind == CandleLayout::Kind::Compact) {
        const std::size_t n = layout.count;
        for (std::size_t p = 0; p + 1 < data.size(); p += 2) {
            const json& type = data[p];
            if (!type.is_string() || type.get_ref<const std::string&>() != "Candle") continue;
            const json& list = data[p + 1];
            if (!list.is_array() || n == 0 || list.size() % n != 0) return out.resize(start), unexpected();
            for (std::size_t base = 0; base + n <= list.size(); base += n) {
                for (std::size_t k = 0; k < 9; ++k) values[k] = &list[base + layout.at[k]];
                if (auto e = read_candle_event(values, candle_symbol)) out.push_back(*e);
            }
            if (out.size() - start > kMaxEvents) return out.resize(start), unexpected();
        }
        if (data.size() % 2 != 0) return out.resize(start), unexpected();
    } else {
        for (const json& ev : data) {
            if (!ev.is_object()) continue;
            auto type = ev.find("eventType");
            if (type == ev.end() || !type->is_string() || type->get_ref<const std::string&>() != "Candle") continue;
            for (std::size_t k = 0; k < 9; ++k) {
                auto it = ev.find(kCandleFields[k]);
                values[k] = it == ev.end() ? nullptr : &*it;
            }
            if (auto e = read_candle_event(values, candle_symbol)) out.push_back(*e);
        }
    }
    if (out.size() - start > kMaxEvents) return out.resize(start), unexpected();
    return {};
}

Fetched<std::optional<CandleBatch>> apply_candle_event(CandleSnapshot& s, const CandleEvent& e, std::int64_t from) {
    bool completion = s.in_snapshot;
    if (e.flags & flags::kSnapshotBegin) {
        s.held.clear();
        s.batch_kind = CandleBatch::Kind::Update;
        s.in_snapshot = true;
        completion = true;
    }
    if (completion && ((e.flags & (flags::kSnapshotEnd | flags::kSnapshotSnip)) || e.time < from)) {
        s.in_snapshot = false;
        s.batch_kind = (e.flags & flags::kSnapshotSnip) ? CandleBatch::Kind::Snipped : CandleBatch::Kind::Snapshot;
    }
    if (e.flags & flags::kRemove) s.held.erase(e.index);
    else if (e.bar) s.held[e.index] = e;
    if (s.held.size() > kMaxEvents) return unexpected();
    if ((e.flags & flags::kTxPending) || s.in_snapshot) return std::optional<CandleBatch>{};
    std::map<std::int64_t, Bar> by_time;
    for (const auto& [index, held] : s.held)
        if (held.bar->time >= from) by_time[held.bar->time] = *held.bar;
    s.held.clear();
    CandleBatch batch{s.batch_kind, {}};
    batch.bars.reserve(by_time.size());
    for (const auto& [t, b] : by_time) batch.bars.push_back(b);
    s.batch_kind = CandleBatch::Kind::Update;
    return std::optional<CandleBatch>{std::move(batch)};
}

Fetched<void> feed_setup_message(DxlinkConnection& c, std::int64_t channel, std::string_view candle_symbol, std::int64_t from) {
    json fields = json::array();
    for (auto f : kCandleFields) fields.push_back(f);
    json setup = {{"acceptAggregationPeriod", 0.1},
                  {"acceptDataFormat", "COMPACT"},
                  {"acceptEventFields", {{"Candle", fields}}},
                  {"channel", channel},
                  {"type", "FEED_SETUP"}};
    if (auto s = dxlink_send(c, setup); !s) return s;
    json sub = {{"add", json::array({json{{"fromTime", from}, {"symbol", candle_symbol}, {"type", "Candle"}}})},
                {"channel", channel},
                {"type", "FEED_SUBSCRIPTION"}};
    return dxlink_send(c, sub);
}

json quote_feed_setup() {
    return {{"acceptAggregationPeriod", 0.5},
            {"acceptDataFormat", "FULL"},
            {"acceptEventFields",
             {{"Summary", {"eventType", "eventSymbol", "dayId", "prevDayClosePrice"}},
              {"Trade", {"eventType", "eventSymbol", "dayId", "price"}}}},
            {"channel", 3},
            {"type", "FEED_SETUP"}};
}

json quote_subscription(const std::vector<std::string>& sorted_symbols) {
    json add = json::array();
    for (const auto& s : sorted_symbols) {
        add.push_back({{"symbol", s}, {"type", "Trade"}});
        add.push_back({{"symbol", s}, {"type", "Summary"}});
    }
    return {{"add", add}, {"channel", 3}, {"type", "FEED_SUBSCRIPTION"}};
}

std::optional<QuoteEvent> read_quote_event(const json& ev) {
    if (!ev.is_object()) return std::nullopt;
    auto sym = ev.find("eventSymbol");
    auto day = ev.find("dayId");
    auto type = ev.find("eventType");
    if (sym == ev.end() || !sym->is_string() || day == ev.end() || type == ev.end() || !type->is_string()) return std::nullopt;
    auto day_id = crypto::json_i64(*day);
    if (!day_id || *day_id < 1) return std::nullopt;
    const auto& t = type->get_ref<const std::string&>();
    const bool trade = t == "Trade";
    if (!trade && t != "Summary") return std::nullopt;
    auto value_it = ev.find(trade ? "price" : "prevDayClosePrice");
    std::optional<double> value;
    if (value_it != ev.end()) {
        if (value_it->is_number()) value = value_it->get<double>();
        else if (value_it->is_string()) value = crypto::lenient_number(*value_it);
    }
    const bool usable = value && std::isfinite(*value) && *value > 0;
    if (trade && !usable) return std::nullopt;
    return QuoteEvent{sym->get_ref<const std::string&>(), trade, *day_id, usable ? *value : 0.0};
}

}  // namespace orv::data::tastytrade
