// Looking the two index futures up by symbol id and by search text.
#include "core/index_futures.hpp"

#include <algorithm>

namespace orv::core {

const IndexFuture* index_future_of(std::string_view symbol_id) {
    for (const IndexFuture& f : kIndexFutures)
        if (std::find(std::begin(f.ids), std::end(f.ids), symbol_id) != std::end(f.ids)) return &f;
    return nullptr;
}

const IndexFuture* index_future_searched(std::string_view upper_text) {
    for (const IndexFuture& f : kIndexFutures)
        if (std::find(std::begin(f.search_texts), std::end(f.search_texts), upper_text) != std::end(f.search_texts))
            return &f;
    return nullptr;
}

}  // namespace orv::core
