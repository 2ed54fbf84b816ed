#include "data/search_catalog.hpp"

#include <algorithm>
#include <iterator>

#include "core/catalogues.hpp"
#include "data/constituents.hpp"
#include "data/symbol_dir.hpp"

namespace orv::data {

std::vector<core::Symbol> builtin_search_symbols() {
    std::vector<core::Symbol> out = core::popular_symbols();
    auto append = [&out](std::vector<core::Symbol> more) {
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(core::commodity_futures());
    append(core::equity_index_futures());
    append(core::spot_commodities());
    append(core::world_index_symbols());
    std::vector<core::Symbol> stocks;
    for (const auto& c : sp500_constituents(builtin_sp500_csv())) stocks.push_back(constituent_symbol(c, c.exchange));
    for (const auto& c : nifty500_constituents(builtin_nifty500_csv())) stocks.push_back(nse_constituent_symbol(c));
    append(std::move(stocks));
    return out;
}

std::vector<core::Symbol> search_catalog(const std::optional<BarCacheHandle>& cache) {
    std::vector<core::Symbol> out = builtin_search_symbols();
    if (cache) {
        if (auto rows = load_symbol_directory(*cache))
            out.insert(out.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
    }
    // The crypto majors the screener and the lab list are found before any
    // exchange list was downloaded (and in the demo, which downloads none);
    // a downloaded row of the same pair comes first and is the one kept.
    std::vector<core::Symbol> majors = core::crypto_major_pairs();
    out.insert(out.end(), std::make_move_iterator(majors.begin()), std::make_move_iterator(majors.end()));
    std::stable_sort(out.begin(), out.end(), [](const core::Symbol& a, const core::Symbol& b) { return a.id < b.id; });
    auto last =
        std::unique(out.begin(), out.end(), [](const core::Symbol& a, const core::Symbol& b) { return a.id == b.id; });
    out.erase(last, out.end());
    return out;
}

}  // namespace orv::data
