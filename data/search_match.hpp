// How well an instrument matches a symbol-search query, and the order in
// which matches are shown. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"

namespace orv::data {

// A score (lower is better) and the instrument it belongs to.
struct ScoredMatch {
    std::uint32_t score = 0;
    core::Symbol symbol;
};

// `query` is trimmed, upper-cased, not empty and without an exchange prefix.
std::optional<std::uint32_t> match_score(const core::Symbol& symbol, std::string_view query);

// Stable order by score, exchange rank and id length; the first 60.
std::vector<core::Symbol> rank_matches(std::vector<ScoredMatch> matches);

// A match found in a catalogue, by its position there: scoring a whole
// catalogue copies only the entries that are shown.
struct CatalogueHit {
    std::uint32_t score = 0;
    std::uint32_t index = 0;
};
// `rank_matches` of the hits, copying the shown entries out of `catalogue`.
std::vector<core::Symbol> rank_catalogue_hits(std::span<const CatalogueHit> hits,
                                              std::span<const core::Symbol> catalogue);
inline constexpr std::size_t kMaxSearchResults = 60;

// 0 for Binance up to 9 for an exchange the search does not prefer.
std::uint8_t exchange_rank(std::string_view exchange);

// Only the letters and digits (Unicode alphabetic and numeric characters).
std::string alnum_only(std::string_view text);
// The query's pieces between runs of white space, each through `alnum_only`;
// pieces that come out empty are skipped.
std::vector<std::string> query_words(std::string_view query);

// Whether `word` is within `limit` typing mistakes of the query, also as the
// start of a longer word.
bool is_near_word(std::string_view word, std::string_view query, unsigned limit);
// Optimal string alignment distance over characters; `limit` + 1 once it is
// known to exceed `limit`.
unsigned osa_distance(std::string_view a, std::string_view b, unsigned limit);

}  // namespace orv::data
