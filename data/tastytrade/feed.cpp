#include "data/tastytrade/feed.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"

#include "data/providers/crypto/crypto_common.hpp"

#include <charconv>
#include <cmath>

namespace orv::data::tastytrade {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 9> kCandleFields = {"eventSymbol", "eventFlags", "index", "time",  "open",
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

namespace {

// The four questions a candle event asks of each of its values, for values
// held as parsed JSON and for values scanned straight from the text.
bool text_equals(const json* v, std::string_view want) {
    return v && v->is_string() && v->get_ref<const std::string&>() == want;
}
std::optional<std::uint64_t> flags_of(const json* v) {
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    const auto i = v->get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}
std::optional<std::int64_t> int_of(const json* v) { return signed_integer(v); }
std::optional<double> number_of(const json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

template <class V>
std::optional<CandleEvent> candle_from(const std::array<V, 9>& v, std::string_view candle_symbol) {
    if (!text_equals(v[0], candle_symbol)) return std::nullopt;
    auto eflags = flags_of(v[1]);
    auto index = int_of(v[2]);
    auto time = int_of(v[3]);
    if (!eflags || !index || !time || *time < kMinTime || *time > kMaxTime) return std::nullopt;
    CandleEvent e{std::nullopt, *index, *time, *eflags};
    double p[5];
    for (int i = 0; i < 5; ++i) {
        auto x = number_of(v[static_cast<std::size_t>(4 + i)]);
        if (!x) return e;
        p[i] = *x;
    }
    if (candle_is_sane(p[0], p[1], p[2], p[3], p[4])) e.bar = history_bar(*time, p[0], p[1], p[2], p[3], p[4]);
    return e;
}

}  // namespace

namespace {

// One value scanned from the text: enough of it to answer a candle's questions.
struct Scanned {
    enum class Kind : std::uint8_t { Text, Signed, Unsigned, Float, Other };
    Kind kind = Kind::Other;
    std::string_view raw;  // Text: between the quotes, escapes as written
    bool escaped = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
};

bool text_equals(const Scanned* v, std::string_view want) {
    if (!v || v->kind != Scanned::Kind::Text) return false;
    if (!v->escaped) return v->raw == want;
    json decoded = json::parse("\"" + std::string(v->raw) + "\"", nullptr, false);
    return decoded.is_string() && decoded.get_ref<const std::string&>() == want;
}
std::optional<std::uint64_t> flags_of(const Scanned* v) {
    if (v && v->kind == Scanned::Kind::Unsigned) return v->u;
    if (v && v->kind == Scanned::Kind::Signed && v->i >= 0) return static_cast<std::uint64_t>(v->i);
    return std::nullopt;
}
std::optional<std::int64_t> int_of(const Scanned* v) {
    if (v && v->kind == Scanned::Kind::Signed) return v->i;
    if (v && v->kind == Scanned::Kind::Unsigned && v->u <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v->u);
    return std::nullopt;
}
std::optional<double> number_of(const Scanned* v) {
    if (!v) return std::nullopt;
    switch (v->kind) {
        case Scanned::Kind::Signed: return static_cast<double>(v->i);
        case Scanned::Kind::Unsigned: return static_cast<double>(v->u);
        case Scanned::Kind::Float: return v->d;
        default: return std::nullopt;
    }
}

// A forward scanner over JSON text; any malformed input makes it fail.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}
    bool ok() const { return ok_; }
    bool fail() { return ok_ = false; }
    int peek() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
        return p_ < s_.size() ? static_cast<unsigned char>(s_[p_]) : -1;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    bool at_end() { return peek() == -1; }

    bool text(std::string_view& raw, bool& escaped) {
        if (!take('"')) return fail();
        const std::size_t start = p_;
        escaped = false;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '"') {
                raw = s_.substr(start, p_ - start);
                ++p_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail();
            if (c == '\\') {
                escaped = true;
                p_ += 2;
                continue;
            }
            ++p_;
        }
        return fail();
    }

    // One value; arrays and objects are skipped whole and count as Other.
    bool value(Scanned& v) {
        v = Scanned{};
        const int c = peek();
        if (c == '"') {
            v.kind = Scanned::Kind::Text;
            return text(v.raw, v.escaped);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        if (c == '[' || c == '{') return skip_nested();
        for (std::string_view lit : {"true", "false", "null"})
            if (s_.substr(p_, lit.size()) == lit) {
                p_ += lit.size();
                return true;
            }
        return fail();
    }

private:
    bool number(Scanned& v) {
        const std::size_t start = p_;
        if (s_[p_] == '-') ++p_;
        if (p_ >= s_.size() || s_[p_] < '0' || s_[p_] > '9') return fail();
        if (s_[p_] == '0' && p_ + 1 < s_.size() && s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9') return fail();
        bool integral = true;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c >= '0' && c <= '9') {
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && p_ > start)) {
                integral = false;
            } else {
                break;
            }
            ++p_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + p_;
        if (integral) {
            if (*first != '-') {
                auto [ptr, ec] = std::from_chars(first, last, v.u);
                if (ec == std::errc() && ptr == last) {
                    if (v.u <= static_cast<std::uint64_t>(INT64_MAX)) {
                        v.kind = Scanned::Kind::Signed;
                        v.i = static_cast<std::int64_t>(v.u);
                    } else {
                        v.kind = Scanned::Kind::Unsigned;
                    }
                    return true;
                }
            } else {
                auto [ptr, ec] = std::from_chars(first, last, v.i);
                if (ec == std::errc() && ptr == last) {
                    v.kind = Scanned::Kind::Signed;
                    return true;
                }
            }
        }
        auto [ptr, ec] = std::from_chars(first, last, v.d);
        if (ec != std::errc() || ptr != last) return fail();
        v.kind = Scanned::Kind::Float;
        return true;
    }

    bool skip_nested() {
        const bool object = s_[p_] == '{';
        ++p_;
        const char close = object ? '}' : ']';
        if (take(close)) return true;
        Scanned inner;
        for (;;) {
            if (object) {
                std::string_view key;
                bool esc = false;
                if (!text(key, esc) || !take(':')) return fail();
            }
            if (!value(inner)) return false;
            if (take(close)) return true;
            if (!take(',')) return fail();
        }
    }

    std::string_view s_;
    std::size_t p_ = 0;
    bool ok_ = true;
};

// The pairs of a COMPACT "data" array.
Fetched<void> scan_compact(Scanner& sc, const CandleLayout& layout, std::string_view candle_symbol,
                           std::vector<CandleEvent>& out) {
    if (!sc.take('[')) return unexpected();
    std::vector<Scanned> group(std::max<std::size_t>(layout.count, 1));
    std::array<const Scanned*, 9> picked{};
    std::size_t elements = 0;
    if (sc.take(']')) return {};
    for (;;) {
        Scanned type;
        if (!sc.value(type)) return unexpected();
        ++elements;
        if (sc.take(']')) break;  // an odd count: checked below
        if (!sc.take(',')) return unexpected();
        const bool candle = type.kind == Scanned::Kind::Text && text_equals(&type, "Candle");
        if (!candle) {
            Scanned skipped;
            if (!sc.value(skipped)) return unexpected();
        } else {
            if (!sc.take('[')) return unexpected();
            std::size_t filled = 0;
            if (!sc.take(']')) {
                for (;;) {
                    if (!sc.value(group[filled])) return unexpected();
                    if (++filled == layout.count) {
                        for (std::size_t k = 0; k < 9; ++k) picked[k] = &group[layout.at[k]];
                        if (auto e = candle_from(picked, candle_symbol)) out.push_back(*e);
                        filled = 0;
                    }
                    if (sc.take(']')) break;
                    if (!sc.take(',')) return unexpected();
                }
            }
            if (filled != 0) return unexpected();
        }
        ++elements;
        if (sc.take(']')) break;
        if (!sc.take(',')) return unexpected();
    }
    if (elements % 2 != 0) return unexpected();
    return {};
}

}  // namespace

Fetched<void> parse_feed_data_text(const CandleLayout& layout, std::string_view message, std::string_view candle_symbol,
                                   std::vector<CandleEvent>& out) {
    if (layout.kind != CandleLayout::Kind::Compact || layout.count == 0) {
        json m = reply_json_or_discarded(message);
        if (!m.is_object()) return unexpected();
        auto data = m.find("data");
        return parse_feed_data(layout, data == m.end() ? json() : *data, candle_symbol, out);
    }
    const std::size_t start = out.size();
    Scanner sc(message);
    bool seen = false;
    auto failed = [&] {
        out.resize(start);
        return unexpected();
    };
    if (!sc.take('{')) return failed();
    if (!sc.take('}')) {
        for (;;) {
            std::string_view key;
            bool esc = false;
            if (!sc.text(key, esc) || !sc.take(':')) return failed();
            if (key == "data" && !esc && !seen) {
                seen = true;
                if (!scan_compact(sc, layout, candle_symbol, out)) return failed();
                if (out.size() - start > kMaxEvents) return failed();
            } else {
                Scanned skipped;
                if (!sc.value(skipped)) return failed();
            }
            if (sc.take('}')) break;
            if (!sc.take(',')) return failed();
        }
    }
    if (!sc.ok() || !sc.at_end() || !seen) return failed();
    return {};
}

std::optional<CandleEvent> read_candle_event(const std::array<const json*, 9>& v, std::string_view candle_symbol) {
    return candle_from(v, candle_symbol);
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

Fetched<void> feed_setup_message(DxlinkConnection& c, std::int64_t channel, std::string_view candle_symbol,
                                 std::int64_t from) {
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
    if (sym == ev.end() || !sym->is_string() || day == ev.end() || type == ev.end() || !type->is_string())
        return std::nullopt;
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
