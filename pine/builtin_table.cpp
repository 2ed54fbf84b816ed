// The built-in table is the union of the built-in families' own tables
// (each family declares its names, parameters, flags and handlers side by
// side), indexed by name once per process. The compiler and the interpreter
// look it up.
#include "pine/builtin_table.hpp"

#include <unordered_map>

namespace orv::pine {

namespace {

struct Table {
    std::vector<NativeEntry> entries;
    std::unordered_map<std::string_view, const NativeEntry*> by_name;
};

NativeEntry entry_of(const BuiltinRow& row) {
    NativeEntry e;
    e.name = row.name;
    std::string_view p = row.params;
    while (!p.empty()) {
        auto comma = p.find(',');
        e.params.push_back(p.substr(0, comma));
        if (comma == std::string_view::npos) break;
        p.remove_prefix(comma + 1);
    }
    e.handler = row.handler;
    e.has_state = row.flags.has(BuiltinFlag::State);
    e.is_pure = row.flags.has(BuiltinFlag::Pure);
    e.is_variable = row.flags.has(BuiltinFlag::Variable);
    e.numeric = row.numeric;
    e.pure_numeric = row.pure_numeric;
    e.one_arg = row.one_arg;
    return e;
}

const Table& table() {
    static const Table t = [] {
        Table t;
        for (BuiltinRows family : builtin_families())
            for (const BuiltinRow& row : family) t.entries.push_back(entry_of(row));
        for (const auto& e : t.entries) t.by_name[e.name] = &e;
        return t;
    }();
    return t;
}

}  // namespace

const NativeEntry* native_lookup(std::string_view name) {
    const auto& t = table();
    auto it = t.by_name.find(name);
    return it == t.by_name.end() ? nullptr : it->second;
}

std::size_t native_table_size() { return table().by_name.size(); }

const std::vector<NativeEntry>& native_entries() { return table().entries; }

}  // namespace orv::pine
