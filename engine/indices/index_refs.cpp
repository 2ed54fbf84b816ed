// Refusing indices that contain themselves.
#include "engine/indices/index_refs.hpp"

#include <set>
#include <vector>

namespace orv::engine::indices {
namespace {

constexpr std::string_view kPrefix = "CUSTOM:";

std::optional<std::string_view> index_ticker_of(std::string_view id) {
    if (id.size() < kPrefix.size() || !id.starts_with(kPrefix)) return std::nullopt;
    return id.substr(kPrefix.size());
}

}  // namespace

std::optional<std::string> index_reference_error(std::span<const IndexDef> defs, std::string_view ticker,
                                                 std::span<const core::Symbol> members) {
    for (const core::Symbol& m : members)
        if (index_ticker_of(m.id) == ticker) return std::string("An index can't contain itself.");
    // The members of an index by ticker, with the edited one as it would be;
    // the later of two with one ticker is the one priced.
    auto members_of = [&](std::string_view t) -> std::span<const core::Symbol> {
        if (t == ticker) return members;
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            if (it->ticker == t) return it->members;
        return {};
    };
    for (const core::Symbol& m : members) {
        const auto start = index_ticker_of(m.id);
        if (!start) continue;
        // Walk everything `start` holds; reaching `ticker` closes a loop.
        std::vector<std::string> todo{std::string(*start)};
        std::set<std::string, std::less<>> seen{std::string(*start)};
        while (!todo.empty()) {
            const std::string at = std::move(todo.back());
            todo.pop_back();
            for (const core::Symbol& inner : members_of(at)) {
                const auto next = index_ticker_of(inner.id);
                if (!next) continue;
                if (*next == ticker)
                    return m.id + " already contains this index, so this index can't contain " + m.id + ".";
                if (seen.emplace(*next).second) todo.emplace_back(*next);
            }
        }
    }
    return std::nullopt;
}

}  // namespace orv::engine::indices
