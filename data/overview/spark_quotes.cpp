#include "data/overview/spark_quotes.hpp"

#include "base/percent_encoding.hpp"

#include "data/json.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace orv::data {

namespace {

using nlohmann::json;

constexpr std::size_t kSparkChunk = 20;
constexpr int kSparkWorkers = 4;
constexpr auto kSparkFresh = std::chrono::seconds(15);

struct SparkEntry {
    QuoteRow row;
    std::chrono::steady_clock::time_point stored;
    bool long_range = false;
};

struct SparkCache {
    std::mutex m;
    std::map<std::string, SparkEntry, std::less<>> entries;
};

SparkCache& spark_cache() {
    static SparkCache cache;
    return cache;
}

bool spark_fresh(const SparkEntry& e, std::chrono::steady_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - e.stored) < kSparkFresh;
}

double spark_number(const json& v) {
    return v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

std::int64_t spark_time(const json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= std::uint64_t(INT64_MAX) ? std::int64_t(u) : 0;
    }
    return 0;
}

std::optional<QuoteRow> spark_row(const json& v) {
    if (!v.is_object()) return std::nullopt;
    const auto ts = v.find("timestamp");
    const auto cs = v.find("close");
    if (ts == v.end() || cs == v.end() || !ts->is_array() || !cs->is_array()) return std::nullopt;
    QuoteRow row;
    row.times.reserve(ts->size());
    for (const json& t : *ts) row.times.push_back(spark_time(t));
    row.closes.reserve(cs->size());
    for (const json& c : *cs) row.closes.push_back(spark_number(c));
    double last_finite = std::numeric_limits<double>::quiet_NaN();
    for (auto it = row.closes.rbegin(); it != row.closes.rend(); ++it)
        if (std::isfinite(*it)) {
            last_finite = *it;
            break;
        }
    if (auto p = v.find("fulldayPrice"); p != v.end() && p->is_number()) row.price = p->get<double>();
    else if (std::isfinite(last_finite)) row.price = last_finite;
    else return std::nullopt;
    if (auto d = v.find("fulldayChangePercent"); d != v.end() && d->is_number() && std::isfinite(d->get<double>()))
        row.day_change_pct = d->get<double>();
    row.last_close = !row.closes.empty() && std::isfinite(row.closes.back()) ? row.closes.back() : row.price;
    if (auto vol = v.find("regularMarketVolume"); vol != v.end() && vol->is_number()) {
        row.volume = vol->get<double>();
    } else if (auto vols = v.find("volume"); vols != v.end() && vols->is_array()) {
        for (auto it = vols->rbegin(); it != vols->rend(); ++it)
            if (it->is_number() && std::isfinite(it->get<double>())) {
                row.volume = it->get<double>();
                break;
            }
    }
    if (!(std::isfinite(row.volume) && row.volume >= 0.0)) row.volume = std::numeric_limits<double>::quiet_NaN();
    return row;
}

struct SparkRun {
    SparkRun(std::span<const std::vector<std::string>> c, std::string_view r, const HttpAgent& a)
        : chunks(c), range(r), agent(a) {}
    std::span<const std::vector<std::string>> chunks;
    std::string_view range;
    const HttpAgent& agent;
    std::atomic<std::size_t> next{0};
    std::mutex m;
    QuoteMap rows;
};

void yahoo_spark(SparkRun& run) {
    for (;;) {
        const std::size_t i = run.next.fetch_add(1);
        if (i >= run.chunks.size()) return;
        std::string joined;
        for (const std::string& s : run.chunks[i]) {
            if (!joined.empty()) joined += ',';
            joined += base::percent_encode(s);
        }
        const std::string url = yahoo_bases()[yahoo_host_index() % 2] + "/v8/finance/spark?symbols=" + joined +
                                "&range=" + base::percent_encode(run.range) + "&interval=1d";
        auto reply = data_http_get(run.agent, url);
        if (!reply) continue;  // the chunk's symbols stay absent and are asked again next time
        QuoteMap got = parse_spark_reply(*reply);
        std::lock_guard lock(run.m);
        for (auto& [k, v] : got) run.rows.insert_or_assign(k, std::move(v));
    }
}

}  // namespace

QuoteMap parse_spark_reply(const json& reply) {
    QuoteMap out;
    if (!reply.is_object()) return out;
    for (const auto& [name, value] : reply.items())
        if (auto row = spark_row(value)) out.insert_or_assign(name, std::move(*row));
    return out;
}

QuoteMap fetch_spark_quotes(std::span<const std::string> symbols, std::string_view range, const HttpAgent& agent) {
    const bool long_range = range != "5d";
    QuoteMap hits;
    std::vector<std::string> wanted;
    {
        SparkCache& cache = spark_cache();
        std::lock_guard lock(cache.m);
        const auto now = agent.clock().mono();
        std::erase_if(cache.entries, [&](const auto& e) { return !spark_fresh(e.second, now); });
        std::set<std::string_view> listed;
        for (const std::string& s : symbols) {
            const auto it = cache.entries.find(s);
            if (it != cache.entries.end() && (!long_range || it->second.long_range))
                hits.insert_or_assign(s, it->second.row);
            else if (listed.insert(s).second) wanted.push_back(s);
        }
    }
    if (wanted.empty()) return hits;

    std::vector<std::vector<std::string>> chunks;
    for (std::size_t at = 0; at < wanted.size(); at += kSparkChunk)
        chunks.emplace_back(wanted.begin() + at, wanted.begin() + std::min(wanted.size(), at + kSparkChunk));
    SparkRun run(chunks, range, agent);
    {
        std::vector<std::jthread> workers;
        try {
            for (int i = 0; i < kSparkWorkers; ++i) workers.emplace_back([&run] { yahoo_spark(run); });
        } catch (const std::system_error&) {
            // Fewer workers share the chunks; with none the caller's thread fetches them.
            if (workers.empty()) yahoo_spark(run);
        }
    }
    QuoteMap fetched = std::move(run.rows);
    {
        SparkCache& cache = spark_cache();
        std::lock_guard lock(cache.m);
        const auto now = agent.clock().mono();
        for (const auto& [k, row] : fetched) cache.entries.insert_or_assign(k, SparkEntry{row, now, long_range});
    }
    for (auto& [k, row] : hits) fetched.insert_or_assign(k, std::move(row));
    return fetched;
}

void clear_spark_cache() {
    SparkCache& cache = spark_cache();
    std::lock_guard lock(cache.m);
    cache.entries.clear();
}

std::optional<std::pair<double, double>> derive_prev_close(const QuoteRow& row, bool use_day_change) {
    auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (use_day_change && row.day_change_pct && row.price > 0.0) {
        const double implied = row.price / (*row.day_change_pct / 100.0 + 1.0);
        double prev = implied;
        const std::size_t n = row.closes.size();
        for (std::size_t k = 0; k < std::min<std::size_t>(3, n); ++k) {
            const double c = row.closes[n - 1 - k];
            if (std::isfinite(c) && std::fabs(c / implied - 1.0) < 0.0002) {
                prev = c;
                break;
            }
        }
        if (usable(prev)) return std::pair{row.price, prev};
    }
    std::vector<double> finite;
    for (double c : row.closes)
        if (std::isfinite(c)) finite.push_back(c);
    const bool today_present = !row.closes.empty() && std::isfinite(row.closes.back());
    double prev = 0.0;
    if (today_present) {
        if (finite.size() < 2) return std::nullopt;
        prev = finite[finite.size() - 2];
    } else {
        if (finite.empty()) return std::nullopt;
        prev = finite.back();
    }
    if (usable(prev) && usable(row.last_close)) return std::pair{row.last_close, prev};
    return std::nullopt;
}

}  // namespace orv::data
