// The quote watch's custom-index symbols.
#include "app/indices/index_symbols.hpp"

#include "app/indices/index_store.hpp"

namespace orv::app {

std::vector<core::Symbol> custom_index_quote_symbols(std::span<const engine::indices::IndexDef> defs) {
    std::vector<core::Symbol> out;
    for (const auto& d : defs)
        if (!d.segments.empty()) out.push_back(custom_index_symbol(d));
    for (const auto& d : defs)
        for (const core::Symbol& m : d.members) out.push_back(m);
    return out;
}

}  // namespace orv::app
