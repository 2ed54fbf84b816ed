// Every family's rows in one list, by name. Above the families, which share
// their averages among themselves, so none of them looks up to the list.
#include "series/builtins/catalog.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/text_case.hpp"
#include "series/builtins/bands.hpp"
#include "series/builtins/drawn.hpp"
#include "series/builtins/ma.hpp"
#include "series/builtins/osc.hpp"
#include "series/builtins/profile_rows.hpp"
#include "series/builtins/trend.hpp"
#include "series/builtins/volume.hpp"
#include "series/builtins/wave2.hpp"

namespace orv::series {

const std::vector<BuiltinEntry>& builtin_catalog() {
    // A function-local static is built by exactly one thread; others wait.
    static const std::vector<BuiltinEntry> catalog = [] {
        std::vector<BuiltinEntry> list;
        list.reserve(110);
        add_ma_rows(list);
        add_bands_rows(list);
        add_trend_rows(list);
        add_osc_rows(list);
        add_volume_rows(list);
        add_wave2_rows(list);
        add_drawn_rows(list);
        add_profile_rows(list);
        std::stable_sort(list.begin(), list.end(), [](const BuiltinEntry& a, const BuiltinEntry& b) {
            return base::cmp_ignore_case(a.name, b.name);
        });
        return list;
    }();
    return catalog;
}

const BuiltinEntry* find_builtin(std::string_view id) {
    for (const auto& e : builtin_catalog()) {
        if (e.id.size() == id.size() && e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace orv::series
