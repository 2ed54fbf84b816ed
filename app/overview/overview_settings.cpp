#include "app/overview/overview_settings.hpp"

#include "app/app.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace orv::app {

namespace {
constexpr std::string_view kOverviewKey = "overview";
constexpr std::array<std::string_view, 3> kMarketKeys = {"us", "india", "crypto"};
constexpr std::array<std::string_view, 7> kOverviewPeriods = {"1D", "1W", "1M", "3M", "6M", "YTD", "1Y"};
}  // namespace

std::string_view market_key(data::MarketScope m) { return kMarketKeys[static_cast<std::size_t>(m)]; }
std::string_view period_label(data::PerfPeriod p) { return kOverviewPeriods[static_cast<std::size_t>(p)]; }

OverviewSettings parse_overview_settings(const std::optional<std::string>& stored) {
    OverviewSettings s;
    if (!stored) return s;
    const nlohmann::json v = nlohmann::json::parse(*stored, nullptr, false);
    if (!v.is_object()) return s;
    if (auto m = v.find("market"); m != v.end() && m->is_string())
        s.market = data::parse_market_scope(m->get<std::string>()).value_or(data::MarketScope::Us);
    if (auto p = v.find("period"); p != v.end() && p->is_string())
        s.period = data::parse_perf_period(p->get<std::string>()).value_or(data::PerfPeriod::D1);
    return s;
}

std::string overview_settings_text(const OverviewSettings& s) {
    nlohmann::ordered_json v;
    v["market"] = market_key(s.market);
    v["period"] = period_label(s.period);
    return v.dump();
}

void save_overview_settings(App& app) {
    const OverviewSettings s{app.overview_refresh.market, app.overview_view.period};
    note_save(app.notes, "market overview choice",
              core::put_setting(app.workspace, kOverviewKey, overview_settings_text(s)));
}

void choose_market_map(App& app, data::MarketScope market, data::PerfPeriod period, std::optional<std::string> sector) {
    app.overview_refresh.market = market;
    app.overview_view.period = period;
    app.overview_view.sector_filter = std::move(sector);
    save_overview_settings(app);
}

void load_market_overview(App& app) {
    const auto stored = core::get_setting(app.workspace, "overview");
    const OverviewSettings s = parse_overview_settings(stored ? *stored : std::nullopt);
    app.overview_refresh.market = s.market;
    app.overview_view.period = s.period;
}

}  // namespace orv::app
