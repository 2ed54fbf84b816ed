#include "app/favorites.hpp"

#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "base/diag.hpp"
#include "base/json_write.hpp"
#include "series/inputs_doc.hpp"
#include "core/settings.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {}  // namespace

core::StorageResult<void> toggle_favorite(core::StoreWrite can_write, core::Workspace& ws, std::string_view kind,
                                          std::string_view key) {
    std::vector<std::string> keys = core::favorites_of(ws, kind);
    if (auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) keys.erase(it);
    else keys.emplace_back(key);
    return core::replace_favorites(can_write, ws, kind, keys);
}

std::vector<core::Timeframe> favorite_intervals(const core::Workspace& ws) {
    std::vector<core::Timeframe> out;
    for (const std::string& key : core::favorites_of(ws, "interval"))
        if (auto tf = core::parse_timeframe_text(key)) out.push_back(*tf);
    // The test is on the stored list, not on `out`: stored keys that all fail to parse give an
    // empty result, not the defaults.
    if (core::favorites_of(ws, "interval").empty())
        for (std::string_view d : {"1m", "5m", "15m", "1h", "4h", "1D"}) out.push_back(*core::parse_timeframe_text(d));
    std::stable_sort(out.begin(), out.end(), [](core::Timeframe a, core::Timeframe b) {
        const bool am = a.unit == core::TimeUnit::Month, bm = b.unit == core::TimeUnit::Month;
        // A month sorts after everything else and is never compared by length. Two months compare
        // equal, and the stable sort then leaves them in stored order.
        if (am || bm) return !am && bm;
        return a.length_ms() < b.length_ms();
    });
    return out;
}

core::StorageResult<void> toggle_favorite_interval(core::StoreWrite can_write, core::Workspace& ws,
                                                   core::Timeframe tf) {
    std::vector<std::string> keys;
    // With nothing stored, unstarring 5m therefore writes the other five defaults. Stored keys
    // that do not parse are dropped by this rewrite, and the rest are saved in sorted order.
    for (core::Timeframe f : favorite_intervals(ws)) keys.push_back(core::format_timeframe(f));
    const std::string key = core::format_timeframe(tf);
    if (auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) keys.erase(it);
    else keys.push_back(key);
    return core::replace_favorites(can_write, ws, "interval", keys);
}

core::StorageResult<void> save_study_defaults(core::StoreWrite can_write, core::Workspace& ws,
                                              std::string_view study_id, const series::Inputs& inputs,
                                              const StudyLook& look) {
    return core::put_indicator_default(can_write, ws, study_id, study_default_to_json(StudyDefault{inputs, look}));
}

}  // namespace orv::app
