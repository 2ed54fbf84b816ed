/*
 * Keeps the map's market and period across runs as a small JSON object in the workspace settings.
 * Loading copies the stored values into the refresh and view state, and saving reads them back
 * from there, so state must be changed before it is saved. The sector filter is not stored.
 */
#include "app/overview/overview_settings.hpp"

#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"

#include "data/json.hpp"

namespace orv::app {

namespace {
constexpr std::string_view kOverviewKey = "overview";
}  // namespace

OverviewSettings parse_overview_settings(const std::optional<std::string>& stored) {
    OverviewSettings s;
    if (!stored) return s;
    // Exceptions are off, so broken text gives a discarded value, which is not an object and leads
    // to the defaults.
    const nlohmann::json v = nlohmann::json::parse(*stored, nullptr, false);
    if (!v.is_object()) return s;
    // The type is checked first because get would throw on a number. Each field falls back by
    // itself, so a bad market doesn't lose a good period.
    if (auto m = v.find("market"); m != v.end() && m->is_string())
        s.market = data::parse_market_scope(m->get<std::string>()).value_or(data::MarketScope::Us);
    if (auto p = v.find("period"); p != v.end() && p->is_string())
        s.period = data::parse_perf_period(p->get<std::string>()).value_or(data::PerfPeriod::D1);
    return s;
}

std::string overview_settings_text(const OverviewSettings& s) {
    nlohmann::ordered_json v;
    v["market"] = data::market_key(s.market);
    // The button label doubles as the stored value, so renaming one affects settings already
    // saved.
    v["period"] = data::period_label(s.period);
    return v.dump();
}

void save_overview_settings(core::StoreWrite can_write, const OverviewSettingsContext& cx) {
    const OverviewSettings s{cx.refresh.market, cx.view.period};
    note_save(cx.notes, "market overview choice",
              core::put_setting(can_write, cx.workspace, kOverviewKey, overview_settings_text(s)));
}

void choose_market_map(core::StoreWrite can_write, const OverviewSettingsContext& cx, data::MarketScope market,
                       data::PerfPeriod period, std::optional<std::string> sector) {
    cx.refresh.market = market;
    cx.view.period = period;
    // The name is taken unchecked; one that matches no item makes the map show its message for an
    // empty sector.
    cx.view.sector_filter = std::move(sector);
    save_overview_settings(can_write, cx);
}

void load_market_overview(const OverviewSettingsContext& cx) {
    const auto stored = core::get_setting(cx.workspace, "overview");
    // A failed read and a missing setting both end in the defaults.
    const OverviewSettings s = parse_overview_settings(stored ? *stored : std::nullopt);
    cx.refresh.market = s.market;
    cx.view.period = s.period;
}

}  // namespace orv::app
