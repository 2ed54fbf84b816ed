// Changes to the list of custom indices.
#include "engine/indices/index_ops.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace orv::engine::indices {
namespace {

bool same_symbol(const core::Symbol& a, const core::Symbol& b) {
    return a.id == b.id && a.description == b.description && a.kind == b.kind && a.currency == b.currency &&
           a.tick_size == b.tick_size && a.min_qty == b.min_qty && a.timezone == b.timezone;
}

bool contains(std::span<const std::string> list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::string new_index_ticker(std::string_view name, std::span<const std::string> taken) {
    std::string base;
    for (char c : name) {
        if (base.size() == 20) break;
        if (c >= 'a' && c <= 'z') base += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) base += c;
    }
    if (base.empty()) base = "INDEX";
    std::string ticker = base;
    for (std::uint64_t n = 2; contains(taken, ticker); ++n) ticker = base + std::to_string(n);
    return ticker;
}

std::string upsert_index(std::vector<IndexDef>& defs, const std::optional<std::string>& edited, std::string_view name,
                         std::vector<core::Symbol> members, Weighting weighting) {
    std::vector<std::string> taken;
    for (const IndexDef& d : defs)
        if (!edited || d.ticker != *edited) taken.push_back(d.ticker);
    auto at = edited ? std::find_if(defs.begin(), defs.end(), [&](const IndexDef& d) { return d.ticker == *edited; })
                     : defs.end();
    IndexDef def;
    def.chain = 1;
    const bool existing = at != defs.end();
    if (existing) def = *at;
    const bool unchanged = existing
                               ? members.size() == def.members.size() &&
                                     std::equal(members.begin(), members.end(), def.members.begin(), same_symbol) &&
                                     weighting == def.weighting
                               : members.empty() && weighting == Weighting::FreeFloat;
    def.name = std::string(base::trim(name));
    if (!existing) def.ticker = new_index_ticker(def.name, taken);
    if (!unchanged) {
        std::erase_if(def.off, [&](const std::string& id) {
            return std::none_of(members.begin(), members.end(), [&](const core::Symbol& m) { return m.id == id; });
        });
        def.members = std::move(members);
        def.weighting = weighting;
        def.pending = !def.segments.empty();
    }
    const std::string ticker = def.ticker;
    if (existing) *at = std::move(def);
    else defs.push_back(std::move(def));
    return ticker;
}

void delete_index(std::vector<IndexDef>& defs, std::string_view ticker) {
    std::erase_if(defs, [&](const IndexDef& d) { return d.ticker == ticker; });
}

bool toggle_index_member(std::vector<IndexDef>& defs, std::string_view ticker, std::string_view id) {
    auto it = std::find_if(defs.begin(), defs.end(), [&](const IndexDef& d) { return d.ticker == ticker; });
    if (it == defs.end()) return false;
    IndexDef& d = *it;
    if (std::none_of(d.members.begin(), d.members.end(), [&](const core::Symbol& m) { return m.id == id; }))
        return false;
    if (contains(d.off, id)) {
        std::erase(d.off, id);
    } else {
        const auto counted = std::count_if(d.members.begin(), d.members.end(),
                                           [&](const core::Symbol& m) { return !contains(d.off, m.id); });
        if (counted < 2) return false;
        d.off.emplace_back(id);
    }
    d.segments.clear();
    d.pending = false;
    d.equal_fallback = false;
    d.chain = 1;
    return true;
}

}  // namespace orv::engine::indices
