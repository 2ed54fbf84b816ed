// What the symbol search shows for a query: the term under the cursor and
// whether the query is a formula, the key that decides when to search, the
// ranking and filtering of results into rows, the highlighted parts of a row
// text, and the recent-symbols list.
#pragma once

#include "app/dialogs/symbol/symbol_state.hpp"
#include "core/symbol.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orv::app {

// The asset-class options in display and cycling order.
struct AssetFilterOption {
    std::uint8_t value;
    std::string_view label;
};
inline constexpr AssetFilterOption kAssetFilters[] = {
    {kFilterAll, "All"}, {0, "Crypto"}, {1, "Stocks"},  {2, "Funds"},
    {3, "Indices"},      {4, "Forex"},  {5, "Futures"}, {6, "Commodities"},
};
// Tab (+1) and Shift+Tab (-1) from the current filter, wrapping at both ends.
std::uint8_t cycle_asset_filter(std::uint8_t filter, int step);
bool filter_passes(std::uint8_t filter, const core::Symbol& s);

// The query split at the cursor.
struct QueryTerm {
    bool plain_slash = false;  // a futures root such as "/ES": never a formula
    bool formula = false;      // in formula context
    std::string term;          // the part under the cursor (formula context only)
    std::string prefix;        // the query before the term
    std::string suffix;        // the query after the term
};
// The query with a leading "tastytrade:" removed, else trimmed.
std::string effective_search_text(std::string_view query);
QueryTerm query_term(std::string_view query, std::size_t cursor);
// The query, a NUL and the term: a new search goes out whenever it changes.
std::string search_key(std::string_view query, const QueryTerm& t);
// What is sent: the term in formula context, else the whole query.
std::string search_text(std::string_view query, const QueryTerm& t);

// 0 the ticker is the query; 1 a known symbol (recent or in a watchlist)
// whose ticker or description starts with it; 2 everything else.
int result_rank(std::string_view upper_query, const std::unordered_set<std::string>& known_ids, const core::Symbol& s);

struct ResultRow {
    enum class Kind : std::uint8_t { Formula, Found };
    Kind kind = Kind::Found;
    core::Symbol symbol;
    bool insert = false;  // choosing completes the term instead of closing
};

// Builds the rows of one frame. `formula_symbol` is the whole query resolved
// as a formula (formula context only); `recent` the recent symbols.
std::vector<ResultRow> build_result_rows(const SymbolDialog& d, const QueryTerm& t,
                                         const std::optional<core::Symbol>& formula_symbol,
                                         std::span<const core::Symbol> recent,
                                         const std::unordered_set<std::string>& known_ids);

// Byte ranges of the row text to highlight for the search text, sorted.
std::vector<std::pair<std::size_t, std::size_t>> highlight_ranges(std::string_view text, std::string_view search);

// "crypto", "perpetual", "stock", ... as the row's right text shows it.
std::string_view symbol_kind_label(const core::Symbol& s);

inline constexpr std::size_t kRecentSymbolLimit = 40;
// The chosen symbol first, no two with one id, at most 40.
std::vector<core::Symbol> push_recent_symbol(std::vector<core::Symbol> list, const core::Symbol& chosen);
// The stored list: a JSON array of symbols; anything else reads as empty.
std::vector<core::Symbol> read_recent_symbols(std::string_view text);
std::string recent_symbols_json(std::span<const core::Symbol> list);

}  // namespace orv::app
