#include "data/builder.hpp"

#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"
#include "data/credentials.hpp"
#include "data/demo.hpp"
#include "data/expr.hpp"
#include "data/expr_source.hpp"
#include "data/providers/crypto/crypto_sources.hpp"
#include "data/providers/sources.hpp"

#include <algorithm>
#include <set>
#include <mutex>
#include <limits>

namespace orv::data {

namespace {

// Providers whose sources are not part of this build yet answer with this.
SourcePtr not_available(std::string_view provider) {
    return std::make_shared<UnavailableSource>(std::string(provider) + " data isn't available in this version.");
}

// The "CUSTOM:" ids that the formulas of `id` name.
std::vector<std::string> index_members(std::string_view id) {
    std::vector<std::string> out;
    auto segments = lookup_index_formulas(id);
    if (!segments) return out;
    for (const auto& seg : *segments) {
        auto parsed = parse_expression(seg.formula);
        if (!parsed) continue;
        for (auto& s : parsed->symbols)
            if (s.size() >= 7 && s.starts_with("CUSTOM:")) out.push_back(s);
    }
    return out;
}

// Depth-first search for a cycle among the indices reachable from `id`.
bool index_reaches_a_loop(std::string_view id) {
    std::vector<std::string> path;
    std::set<std::string, std::less<>> done;
    auto visit = [&](auto&& self, const std::string& at) -> bool {
        if (std::find(path.begin(), path.end(), at) != path.end()) return true;
        if (done.contains(at)) return false;
        path.push_back(at);
        for (const auto& m : index_members(at))
            if (self(self, m)) return true;
        path.pop_back();
        done.insert(at);
        return false;
    };
    return visit(visit, std::string(id));
}

}  // namespace

std::shared_ptr<ExpressionSource> build_expression_source(const std::vector<IndexSegment>& registry_segments,
                                                          bool demo) {
    if (registry_segments.empty()) return nullptr;
    std::vector<std::string> texts;
    std::vector<ExpressionSegment> segments;
    segments.reserve(registry_segments.size());
    for (const auto& rs : registry_segments) {
        auto parsed = parse_expression(rs.formula);
        if (!parsed) return nullptr;
        std::vector<std::size_t> mapping;
        for (const auto& s : parsed->symbols) {
            auto it = std::find(texts.begin(), texts.end(), s);
            mapping.push_back(static_cast<std::size_t>(it - texts.begin()));
            if (it == texts.end()) texts.push_back(s);
        }
        ExpressionSegment seg;
        seg.tree = std::move(parsed->root);
        remap_expression_symbols(seg.tree, mapping);
        seg.used = mapping;
        std::sort(seg.used.begin(), seg.used.end());
        seg.used.erase(std::unique(seg.used.begin(), seg.used.end()), seg.used.end());
        seg.start = rs.start;
        segments.push_back(std::move(seg));
    }
    std::stable_sort(segments.begin(), segments.end(), [](auto& a, auto& b) { return a.start < b.start; });

    std::vector<ExpressionComponent> components;
    components.reserve(texts.size());
    for (const auto& t : texts) {
        core::Symbol s = core::default_symbol_info(t);
        s.timezone = std::string(core::exchange_time_zone(t));
        SourcePtr src = data_source_for(s, demo);
        components.push_back({std::move(s), std::move(src)});
    }
    return std::make_shared<ExpressionSource>(std::move(segments), std::move(components), demo, data_source_for);
}

SourcePtr source_from(const SourceFactory& sources, const core::Symbol& symbol, bool demo) {
    return sources ? sources(symbol, demo) : data_source_for(symbol, demo);
}

SourcePtr data_source_for(const core::Symbol& symbol, bool demo) {
    const std::string_view id = symbol.id;
    const std::string_view exchange = core::symbol_exchange(id);

    if (exchange == "TASTYTRADE") {
        if (demo) return std::make_shared<DemoSource>();
        return std::make_shared<UnavailableSource>("Tastytrade data is currently available on intraday charts only.");
    }
    if (id.size() >= 7 && id.starts_with("CUSTOM:")) {
        // Building an index builds its members' sources, and fetching it fetches
        // theirs: an index that leads back into a loop of indices would never end.
        if (index_reaches_a_loop(id))
            return std::make_shared<UnavailableSource>(
                "This index refers back to itself through its members, so it can't be calculated.");
        auto segments = lookup_index_formulas(id);
        if (segments && !segments->empty()) {
            if (auto built = build_expression_source(*segments, demo)) return built;
        }
        return std::make_shared<UnavailableSource>("This index no longer exists.");
    }
    if (is_symbol_expression(id)) {
        std::vector<IndexSegment> one{{std::numeric_limits<std::int64_t>::min(), std::string(id)}};
        if (auto built = build_expression_source(one, demo)) return built;
    }
    if (demo) return std::make_shared<DemoSource>();

    if (auto source = crypto_source_for(symbol)) return source;
    const ProviderCredentials creds = current_credentials();
    if (exchange == "OKX") return not_available("OKX");
    if (exchange == "BYBIT") return not_available("Bybit");
    if (exchange == "OANDA") {
        if (!creds.oanda)
            return std::make_shared<UnavailableSource>(
                "Add your OANDA API token in Settings \u2192 Data providers to see OANDA prices.");
    }
    if (exchange == "KRAKEN") return not_available("Kraken");
    if (exchange == "BINANCE") return not_available("Binance");
    if (exchange == "COINBASE") return not_available("Coinbase");
    if (auto source = stock_provider_source(exchange, creds)) return source;
    return not_available("Yahoo");
}

}  // namespace orv::data
