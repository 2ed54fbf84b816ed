#include "app/watchlists/symbol_match.hpp"

#include "agent/tools/args.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"

#include <algorithm>

namespace orv::app {

bool keep_unlisted_item(std::span<const std::string> upper_names, const WatchlistItem& item) {
    const auto* s = std::get_if<core::Symbol>(&item);
    if (!s) return true;
    const std::string id = base::to_upper(s->id);
    const std::string ticker = base::to_upper(core::symbol_ticker(s->id));
    return std::ranges::none_of(upper_names, [&](const std::string& n) { return n == id || n == ticker; });
}

bool symbol_key_differs(std::string_view key, std::string_view member_id) {
    return agent::loose_key(member_id) != key && agent::loose_key(core::symbol_ticker(member_id)) != key;
}

}  // namespace orv::app
