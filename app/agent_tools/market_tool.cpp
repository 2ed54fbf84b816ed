// The agent's market-overview tool: opens and closes the market map and
// answers with its sectors, largest members and movers from the overview's
// loaded data, waiting while a market's data loads.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/overview/heatmap.hpp"
#include "app/overview/overview_settings.hpp"
#include "base/clock.hpp"
#include "core/sessions.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// The longest a "get" waits for a market still loading. When it runs out, the poll is called with
// timed_out set and answers with whatever it then has: the data, the load's error or the
// still-loading message.
constexpr auto kOverviewLimit = std::chrono::seconds(90);
// Both arrays are indexed by the MarketScope value, so they must follow the enum's order, and a
// new market needs an entry in each.
constexpr std::string_view kMarketLabels[] = {"US Markets", "Indian Markets", "Crypto"};
constexpr std::string_view kUniverses[] = {"S&P 500", "NIFTY 500", "Top 150"};

// Null both when the market has no entry and when its entry holds an empty pointer, so callers
// have one thing to test. The pointer is borrowed from the hub state; the poll looks it up again
// on every call and never keeps it.
const data::OverviewData* market_data(const AgentToolContext& cx, data::MarketScope m) {
    const auto it = cx.hub_state.overview_data.find(m);
    return it == cx.hub_state.overview_data.end() || !it->second ? nullptr : it->second.get();
}

// Gives the sector in the data's own spelling, which later lookups need. The first item whose
// loose key equals the text's or begins with it wins, so "tech" finds "Technology". Nothing comes
// back both for data not loaded and for no match. Empty text would be a prefix of every sector, so
// both callers test for it first.
std::optional<std::string> find_sector(const AgentToolContext& cx, data::MarketScope m, std::string_view text) {
    const auto* d = market_data(cx, m);
    if (!d) return std::nullopt;
    const auto key = agent::loose_key(text);
    for (const auto& item : d->items) {
        const auto s = agent::loose_key(item.sector);
        if (s == key || s.starts_with(key)) return item.sector;
    }
    return std::nullopt;
}

// The weighted change of (member, weight) pairs; a cap weight is taken back
// to the period's start.
json weighted_change(std::span<const std::pair<const data::OverviewItem*, double>> pairs, data::SizeBasis basis,
                     std::size_t period) {
    double sum = 0, weights = 0;
    for (const auto& [item, weight] : pairs) {
        const double c = item->returns[period];
        // A member without a return for this period is left out of both sums, so it doesn't pull
        // the average toward zero. A return of -100% or less is dropped too, since the division
        // below would be by zero or a negative number.
        if (!std::isfinite(c) || c <= -100.0) continue;
        // Today's cap already contains the move, so winners would weigh too much. Take caps of 110
        // after +10% and 90 after -10%: both go back to 100 and the average is 0%, where the caps
        // as they stand would give 1%. Other bases are used unchanged.
        const double w = basis == data::SizeBasis::MarketCap ? weight / (1.0 + c / 100.0) : weight;
        sum += c * w;
        weights += w;
    }
    // No counted weight gives null rather than a division by zero, as when no member has a return
    // for the period.
    return weights > 0 ? agent::json_cents(sum / weights) : json();
}

// Describes one member for the largest, gainers and losers lists alike. The period picks which
// return is shown, and now decides whether the extended-hours price is still current.
json member_json(const data::OverviewItem& item, std::size_t period, std::int64_t now) {
    json ext;
    // The extended price is shown only if it was taken in the phase that is running now and is
    // under 600,000 ms (ten minutes) old; otherwise ext stays null. A pre-market price thus
    // doesn't linger into the after-hours session. A price of 102 on a base of 100 reads as 2%.
    if (item.ext_phase != core::ExtendedPhase::Outside && item.ext_phase == core::us_extended_phase(now) &&
        now - item.ext_time < 600'000)
        ext = {{"change_pct", agent::json_cents((item.ext_price / item.ext_base - 1.0) * 100.0)},
               {"price", agent::json_price(item.ext_price, item.symbol->tick_size)},
               {"session", item.ext_phase == core::ExtendedPhase::PreMarket ? "Pre-market" : "After hours"}};
    // Rounded to a whole number; a size that isn't finite is answered as null.
    const double cap = std::round(item.size);
    return {{"change_pct", agent::json_cents(item.returns[period])},          {"extended_hours", std::move(ext)},
            {"market_cap", std::isfinite(cap) ? json(cap) : json()},          {"name", item.name},
            {"price", agent::json_price(item.price, item.symbol->tick_size)}, {"sector", item.sector},
            {"symbol", item.symbol ? item.symbol->id : std::string()}};
}

// Builds the whole answer from loaded data, or an error when there is none, which is why the poll
// can also call it after a failure or a timeout. Its args come from market_overview_tool with the
// market and period already resolved, so the fallbacks to US and one day are only a backstop.
json tool_market_overview(const AgentToolContext& cx, const json& args) {
    const auto market = data::parse_market_scope(agent::arg_str(args, "market")).value_or(data::MarketScope::Us);
    const auto period = data::parse_perf_period(agent::arg_str(args, "period")).value_or(data::PerfPeriod::D1);
    const auto m = std::size_t(market);
    const auto p = std::size_t(period);
    const auto* d = market_data(cx, market);
    if (!d) {
        // A recorded load error says more than "still loading", so it is looked for first.
        if (auto e = cx.hub_state.overview_errors.find(market); e != cx.hub_state.overview_errors.end())
            return agent::tool_error_result(e->second);
        return agent::tool_error_result(std::string(kMarketLabels[m]) + " is still loading. Try again in a moment.");
    }
    std::optional<std::string> sector;
    if (const std::string text = agent::arg_string(args, "sector"); !text.empty()) {
        sector = find_sector(cx, market, text);
        if (!sector) {
            std::vector<std::string> names;
            // The refusal names the sectors of the whole map, so the agent can choose a valid one
            // on its next call.
            for (const auto& g : overview_tile_weights(*d, std::nullopt)) names.push_back(g.sector);
            return agent::tool_error_result("No sector called \"" + text + "\". Sectors: " + comma_list(names) + ".");
        }
    }
    // Only whole, non-negative numbers are taken and held to 1 to 50: 0 becomes 1 and 200 becomes
    // 50, while -1, 2.5 or "5" leave the 10. The sign is tested before the unsigned read because
    // -1 would wrap to a huge number and come out as 50.
    std::size_t top = 10;
    if (const auto it = args.find("top");
        it != args.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
        top = std::clamp<std::size_t>(it->get<std::uint64_t>(), 1, 50);
    // Everything below is built from these groups: the total, the lists, the sector rows and the
    // market change. A chosen sector therefore narrows them all together.
    const auto groups = overview_tile_weights(*d, sector);
    double total = 0;
    std::vector<std::pair<const data::OverviewItem*, double>> all;
    for (const auto& g : groups) {
        total += g.total;
        all.insert(all.end(), g.members.begin(), g.members.end());
    }
    std::vector<const data::OverviewItem*> largest;
    for (const auto& [item, w] : all) largest.push_back(item);
    // Ordered by the member's size, not by its tile weight. The sort is stable, so equal sizes
    // keep the order of the groups.
    std::ranges::stable_sort(largest, [](auto* a, auto* b) { return a->size > b->size; });
    std::vector<const data::OverviewItem*> movers;
    // Members without a return stay in the largest list but can't be movers: a NaN in the
    // comparison would break the ordering the sort relies on. Starting from the size order means
    // equal returns put the larger member first.
    for (auto* item : largest)
        if (std::isfinite(item->returns[p])) movers.push_back(item);
    std::ranges::stable_sort(movers, [&](auto* a, auto* b) { return a->returns[p] > b->returns[p]; });
    const std::int64_t now = base::system_clock().now_ms();
    json big = json::array(), gainers = json::array(), losers = json::array(), sectors = json::array();
    for (std::size_t i = 0; i < largest.size() && i < top; ++i) big.push_back(member_json(*largest[i], p, now));
    for (std::size_t i = 0; i < movers.size() && i < top; ++i) gainers.push_back(member_json(*movers[i], p, now));
    // Reads the same list from its end, so the worst comes first. With few movers the two lists
    // overlap: 12 movers and a top of 10 put 8 members in both.
    for (std::size_t i = 0; i < movers.size() && i < top; ++i)
        losers.push_back(member_json(*movers[movers.size() - 1 - i], p, now));
    for (const auto& g : groups)
        sectors.push_back({{"change_pct", weighted_change(g.members, d->size_basis, p)},
                           {"members", g.members.size()},
                           {"sector", g.sector},
                           {"share_pct", total > 0 ? agent::json_cents(g.total / total * 100.0) : json()}});
    const std::string_view sized = d->size_basis == data::SizeBasis::MarketCap ? "market cap"
                                   : d->size_basis == data::SizeBasis::Volume24h
                                       ? "24h volume (market caps didn't load)"
                                       : "equal (market caps didn't load)";
    return agent::tool_text_result(agent::json_pretty(
        {{"currency", d->currency},
         {"gainers", std::move(gainers)},
         {"largest", std::move(big)},
         {"losers", std::move(losers)},
         {"market", kMarketLabels[m]},
         {"market_change_pct", weighted_change(all, d->size_basis, p)},
         {"members", all.size()},
         {"period", data::period_label(period)},
         {"sector", sector ? json(*sector) : json()},
         {"sectors", std::move(sectors)},
         {"sized_by", sized},
         {"unit",
          "change_pct is a percentage (1.5 means 1.5%); share_pct is the sector's share of the map's total size."},
         {"universe", kUniverses[m]}}));
}

// Checks the arguments and then opens, closes or reads the map. A result is the answer now;
// nullopt means that a wait was added to state.pending and its poll will answer later.
ToolOutcome market_overview_tool(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                                 const agent::ReplyAddress& to, const json& args) {
    auto market = cx.overview_refresh.market;
    // A missing, empty or non-string market means the one the overview is on. Only text that names
    // no market is refused.
    if (const auto it = args.find("market");
        it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        std::string key = agent::loose_key(it->get_ref<const std::string&>());
        // Removes every "stocks" from the key, so "US Stocks" goes from "usstocks" to "us". Each
        // pass shortens the key, so the loop ends.
        for (std::size_t at; (at = key.find("stocks")) != std::string::npos;) key.erase(at, 6);
        // "Indian Stocks" leaves "indian", which names India as "india" does.
        const auto parsed = data::parse_market_scope(key == "indian" ? "india" : key);
        if (!parsed) return agent::tool_error_result("market is us, india or crypto.");
        market = *parsed;
    }
    // The period follows the same rule: what the map shows unless the call names another.
    auto period = cx.overview_view.period;
    if (const auto it = args.find("period");
        it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        const auto parsed = data::parse_perf_period(it->get_ref<const std::string&>());
        if (!parsed) return agent::tool_error_result("period is 1D, 1W, 1M, 3M, 6M, YTD or 1Y.");
        period = *parsed;
    }
    // A copy with the resolved market and period written in. A delayed answer then keeps to what
    // was asked, even if the user moves the map to another market while the data loads. The sector
    // and top arguments go along unchanged.
    json normal = args;
    normal["market"] = data::market_key(market);
    normal["period"] = data::period_label(period);
    const auto action = agent::loose_key(agent::arg_str(args, "action"));
    if (action == "close") {
        cx.open_market_overview(false);
        return agent::tool_text_result("The charts are showing again.");
    }
    if (action == "open") {
        // Opening doesn't wait for data. If the sector can't be looked up, the text is passed on
        // as the agent wrote it.
        std::optional<std::string> sector;
        if (const std::string text = agent::arg_string(args, "sector"); !text.empty())
            sector = find_sector(cx, market, text).value_or(text);
        // The market, period and sector are set before the overview is shown, so it opens on the
        // right map.
        cx.choose_market_map(can_write, market, period, sector);
        cx.open_market_overview(true);
        const auto m = std::size_t(market);
        return agent::tool_text_result("The overview shows " + std::string(kMarketLabels[m]) + " (" +
                                       std::string(kUniverses[m]) + "), " + std::string(data::period_label(period)) +
                                       (sector ? ", zoomed into " + *sector : std::string()) + ".");
    }
    if (action != "get") return agent::tool_error_result("action is open, close or get.");
    // Loaded data is answered at once; only a market without data goes on to the request and the
    // wait.
    if (market_data(cx, market)) return tool_market_overview(cx, normal);
    request_market_overview(cx.overview_refresh, cx.hub_state, cx.hub, market, std::chrono::steady_clock::now());
    // The poll outlives this call, so it copies the market and the arguments. It holds cx by
    // reference, which must therefore live as long as the pending entry.
    auto poll = [&cx, market, normal](core::StoreWrite, bool timed_out) -> std::optional<json> {
        // An error counts as a failure only when no load is in flight, since one left by an
        // earlier attempt may still be recorded while the new load runs.
        const bool failed =
            cx.hub_state.overview_errors.contains(market) && !cx.hub_state.overview_in_flight.contains(market);
        if (market_data(cx, market) || failed || timed_out) return tool_market_overview(cx, normal);
        return std::nullopt;
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kOverviewLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

void add_market_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // The table's entry keeps a reference to cx, so cx must outlive the table.
    t["market_overview"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                                 const json& a) { return market_overview_tool(can_write, cx, s, to, a); };
}

}  // namespace orv::app
