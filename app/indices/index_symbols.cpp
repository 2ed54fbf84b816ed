// The quote watch's custom-index symbols.
#include "app/indices/index_symbols.hpp"

#include "app/indices/index_store.hpp"
#include "app/widgets/list_helpers.hpp"

namespace orv::app {

std::vector<core::Symbol> custom_index_quote_symbols(std::span<const engine::indices::IndexDef> defs) {
    std::vector<core::Symbol> out;
    std::vector<IndexMemberLists> lists;
    for (const auto& d : defs) {
        // An index without segments gets no symbol of its own, but its members are still listed
        // below.
        if (!d.segments.empty()) out.push_back(custom_index_symbol(d));
        // Calling back() on an empty vector is undefined, hence the empty span.
        lists.push_back({d.members, d.segments.empty() ? std::span<const std::string>{}
                                                       : std::span<const std::string>(d.segments.back().members)});
    }
    // One cursor serves the whole loop, since it carries the position between steps.
    NestedCursor at;
    while (auto s = index_member_symbols_step(lists, at)) out.push_back(std::move(*s));
    return out;
}

}  // namespace orv::app
