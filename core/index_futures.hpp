// The two equity-index futures that have routing of their own: their roots,
// the symbol ids that name them, the texts a search takes for them, and their
// names.
#pragma once

#include <string_view>

namespace orv::core {

struct IndexFuture {
    std::string_view root;             // "ES"
    std::string_view name;             // "E-mini S&P 500"
    std::string_view ids[3];           // every symbol id that names it, tastytrade's first
    std::string_view search_texts[4];  // what a search for it may type, in upper case
};

inline constexpr IndexFuture kIndexFutures[] = {
    {"ES", "E-mini S&P 500", {"TASTYTRADE:/ES", "YAHOO:ES=F", "CME:ES1!"}, {"/ES", "ES1!", "ES=F", "/CME:ES1!"}},
    {"NQ", "E-mini Nasdaq-100", {"TASTYTRADE:/NQ", "YAHOO:NQ=F", "CME:NQ1!"}, {"/NQ", "NQ1!", "NQ=F", "/CME:NQ1!"}},
};

// The future a symbol id names, by exact comparison of the whole id (case
// counts); none for every other id.
const IndexFuture* index_future_of(std::string_view symbol_id);
// The future a search text names (already trimmed and in upper case).
const IndexFuture* index_future_searched(std::string_view upper_text);

}  // namespace orv::core
