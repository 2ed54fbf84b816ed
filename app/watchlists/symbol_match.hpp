// How the agent's removals find the symbols it names: with or without the
// exchange prefix, in any letter case.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"

#include <span>
#include <string>
#include <string_view>

namespace orv::app {

// False when the item is a symbol whose id or ticker, upper-cased, is one of
// `upper_names` (already upper-cased); section rows are always kept.
bool keep_unlisted_item(std::span<const std::string> upper_names, const WatchlistItem& item);
// False when `key` (a name through agent::loose_key) equals the loose key of
// the member's id or of its ticker.
bool symbol_key_differs(std::string_view key, std::string_view member_id);

}  // namespace orv::app
