// The map of every index.
#include "app/indices/every_index_map.hpp"

#include <cmath>

#include "app/indices/custom_indices_state.hpp"
#include "app/indices/index_store.hpp"
#include "app/overview/heatmap.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/spinner.hpp"
#include "base/clock.hpp"
#include "data/scopes.hpp"
#include "data/overview/period_returns.hpp"

namespace orv::app {

namespace {

using engine::indices::IndexDef;
using engine::indices::PriceState;

// 400 x 86,400,000 ms, the milliseconds in a day.
constexpr std::int64_t kReturnsWindowMs = 34'560'000'000;  // 400 days
constexpr std::string_view kEveryIndex = "Every index (Esc)";

// Integer division cuts towards zero, so a negative time with a remainder needs one more taken
// off: -1500 ms gives -2, while -2000 stays -2 and 1500 gives 1.
std::int64_t floor_seconds(std::int64_t ms) { return ms / 1000 - ((ms % 1000 != 0) && ms < 0); }

bool indian_symbol(std::string_view id) { return id.size() >= 4 && (id.starts_with("NSE:") || id.starts_with("BSE:")); }

// Gives null for a member that is unknown, not loaded or without bars, so a non-null result has at
// least one bar. The pointer is borrowed from the member's record and must not outlive its bars.
const std::vector<series::Bar>* loaded_bars(const std::unordered_map<std::string, MemberRecord>& members,
                                            const std::string& id) {
    const auto it = members.find(id);
    if (it == members.end() || it->second.data.prices != PriceState::Loaded || !it->second.data.bars ||
        it->second.data.bars->empty())
        return nullptr;
    return it->second.data.bars.get();
}

// The model, rebuilt only when a pass's results were taken in since the last build.
const IndexMapModel& current_model(const EveryIndexMapContext& ctx) {
    CustomIndicesState& st = ctx.indices;
    // Live ids are asked for only inside this branch, so a quote that turns live between two
    // passes shows at the next rebuild.
    if (!st.map_model || st.map_model->generation != st.store.results_generation) {
        const std::set<std::string> live = ctx.live_ids();
        st.map_model =
            build_index_map_model(st.defs, st.store.cache, st.store.members, live, base::system_clock().now_ms());
        // build_index_map_model leaves the generation to its caller. Without this stamp the test
        // above could not tell that the model is up to date.
        st.map_model->generation = st.store.results_generation;
    }
    return *st.map_model;
}

}  // namespace

data::PeriodReturns index_period_returns(std::int64_t now_ms, std::span<const series::Bar> bars, bool live,
                                         double live_change) {
    const std::int64_t from = now_ms - kReturnsWindowMs;
    // The binary search needs the bars in ascending time; it finds the first one at or after the
    // start of the window.
    auto first = std::lower_bound(bars.begin(), bars.end(), from,
                                  [](const series::Bar& b, std::int64_t t) { return b.time < t; });
    // The bar before the window supplies a close to measure from when the window starts between
    // two bars. If every bar is older than the window, this step back leaves just the last one;
    // with no bars, nothing moves.
    if (first != bars.begin()) --first;
    std::vector<std::int64_t> times;
    std::vector<double> closes;
    times.reserve(std::size_t(bars.end() - first));
    closes.reserve(times.capacity());
    for (auto it = first; it != bars.end(); ++it) {
        // Times and now_ms are both brought to whole seconds by the same rounding, so
        // period_returns compares like with like.
        times.push_back(floor_seconds(it->time));
        closes.push_back(it->close);
    }
    // NaN stands for no last price when the series is empty, where back() would be undefined.
    const double last = bars.empty() ? std::numeric_limits<double>::quiet_NaN() : bars.back().close;
    return data::period_returns(times, closes, last, live ? std::optional(live_change) : std::nullopt,
                                floor_seconds(now_ms));
}

IndexMapModel build_index_map_model(std::span<const IndexDef> defs, const engine::indices::IndexCache& cache,
                                    const std::unordered_map<std::string, MemberRecord>& members,
                                    const std::set<std::string>& live, std::int64_t now_ms) {
    IndexMapModel model;
    model.map.fetched_at = floor_seconds(now_ms) * 1000;
    model.map.size_basis = data::SizeBasis::MarketCap;
    struct Listed {
        std::string name;
        // Points into the cache, which this function only reads, so it holds until the function
        // returns.
        const engine::indices::IndexSummary* summary;
    };
    std::vector<Listed> listed;
    std::set<std::string> names;
    for (const IndexDef& def : defs) {
        const auto it = cache.results.find(def.ticker);
        // A definition without a result yet gets no group, and its pending flag isn't looked at
        // either.
        if (it == cache.results.end() || !it->second) continue;
        const engine::indices::IndexResult& result = *it->second;
        model.any_pending = model.any_pending || result.summary.loading != 0 || def.pending;
        std::string name = def.name;
        // The name is the key that ties tiles, index returns and the zoomed index together, so it
        // must be unique. A second "Auto" with ticker AUTO2 is listed as "Auto (AUTO2)".
        if (names.contains(name)) name += " (" + def.ticker + ")";
        names.insert(name);
        if (!def.segments.empty() && !result.series.empty())
            model.index_returns[name] = index_period_returns(now_ms, result.series, false, 0.0);
        listed.push_back({std::move(name), &result.summary});
    }
    // Sizes go by market cap only when every listed index has one. If a single total is zero or
    // NaN, all indices get the size 1, since caps and ones on one map could not be compared.
    const bool by_cap =
        std::all_of(listed.begin(), listed.end(), [](const Listed& l) { return l.summary->total_market_cap > 0.0; });
    std::size_t indian = 0;
    for (const Listed& l : listed) {
        const double index_size = by_cap ? l.summary->total_market_cap : 1.0;
        for (const engine::indices::MemberSummary& m : l.summary->rows) {
            // Written as a negated test so that a NaN weight is dropped along with zero, negative
            // and infinite ones.
            if (!m.counts || !(std::isfinite(m.weight) && m.weight > 0.0)) continue;
            const std::vector<series::Bar>* bars = loaded_bars(members, m.symbol.id);
            if (!bars) continue;
            // Counted per tile, not per symbol: a stock in two indices makes two tiles and counts
            // twice, as it does in the total it is compared with below.
            if (indian_symbol(m.symbol.id)) ++indian;
            // A live quote without a finite change is treated as not live, so the 1D return comes
            // from the bars instead.
            const bool is_live = live.contains(m.symbol.id) && std::isfinite(m.change);
            data::OverviewItem item;
            item.symbol = std::make_shared<const core::Symbol>(m.symbol);
            item.name = m.symbol.description;
            item.sector = l.name;
            std::vector<double> closes;
            // The sparkline takes the last 66 closes at most. The same minimum bounds the loop's
            // start, so a member with 40 bars starts at its first one and not before it.
            closes.reserve(std::min<std::size_t>(bars->size(), 66));
            for (auto it = bars->end() - std::ptrdiff_t(std::min<std::size_t>(bars->size(), 66)); it != bars->end();
                 ++it)
                closes.push_back(it->close);
            item.sparkline = data::sparkline_points(closes);
            // The weight is a percentage of its index: a cap of 2,000 and a weight of 25 give 500,
            // and without caps 1 x 25 / 100 gives 0.25.
            item.size = index_size * m.weight / 100.0;
            item.price = m.last;
            item.returns = index_period_returns(now_ms, *bars, is_live, m.change);
            model.map.items.push_back(std::move(item));
            // Weights run parallel to map.items, so nothing may skip one of these two pushes
            // without the other.
            model.weights.push_back(m.weight);
        }
    }
    // More than half of the tiles must be Indian: 6 of 10 gives 12 > 10 and rupees, while 5 of 10
    // or an empty map gives dollars and the US market.
    model.indian_numbers = 2 * indian > model.map.items.size();
    model.map.currency = model.indian_numbers ? "INR" : "USD";
    model.map.market = model.indian_numbers ? data::MarketScope::India : data::MarketScope::Us;
    return model;
}

void index_map_header(PanelEnv& env, Rect row, data::PerfPeriod& period, std::optional<std::string>& focused,
                      bool pending) {
    WidgetEnv w = env.widgets();
    const float cy = row.center().y;
    float x = row.min.x;
    for (int i = 0; i < 7; ++i) {
        // The loop relies on the seven periods having the values 0 to 6 in the order the buttons
        // are shown.
        const data::PerfPeriod each = data::PerfPeriod(i);
        const std::string_view label = data::period_label(each);
        const Vec2 size = toolbar_button_size(env.painter, {}, label);
        const Rect r{{x, cy - size.y * 0.5f}, {x + size.x, cy + size.y * 0.5f}};
        x += size.x + 4.0f;
        if (toolbar_button(w, r, widget_id("indices-map-period", i), {}, label, {}, period == each).clicked)
            period = each;
    }
    if (focused) {
        x += 8.0f;
        const std::string glyph = icon::text(icon::kArrowLeft);
        const Vec2 size = toolbar_button_size(env.painter, glyph, kEveryIndex);
        const Rect r{{x, cy - size.y * 0.5f}, {x + size.x, cy + size.y * 0.5f}};
        x += size.x + 4.0f;
        if (toolbar_button(w, r, widget_id("indices-map-every"), glyph, kEveryIndex, {}, false).clicked)
            focused.reset();
    }
    // The spinner is left out when the buttons have used up the row, so it never lands on top of
    // them.
    if (pending && row.max.x - x > 24.0f) {
        paint_spinner(env.painter, {row.max.x - 10.0f, cy}, 13.0f, env.palette[kFaintText], env.now);
        // Asks for the next frame while results are pending, so that the spinner turns without any
        // input.
        env.ui.request_repaint_after(0.03);
    }
}

std::optional<core::Symbol> every_index_map(const EveryIndexMapContext& ctx, PanelEnv& env, Rect rect) {
    const IndexMapModel& model = current_model(ctx);
    IndicesView& view = ctx.indices.view;
    // The zoomed index is remembered by name. When it was renamed, deleted or has no tiles left,
    // the filter would match nothing, so it is dropped before the header decides whether to show
    // the way back.
    if (view.focused_map_index) {
        const auto& items = model.map.items;
        const bool known = std::any_of(items.begin(), items.end(), [&](const data::OverviewItem& item) {
            return item.sector == *view.focused_map_index;
        });
        if (!known) view.focused_map_index.reset();
    }
    const Rect head{rect.min, {rect.max.x, rect.min.y + 32.0f}};
    // The header may change the period or clear the zoom, and both are read into the map's
    // parameters below, so its clicks take effect in this same frame.
    index_map_header(env, head, view.index_map_period, view.focused_map_index, model.any_pending);
    const Rect content{{rect.min.x, head.max.y + 8.0f}, rect.max};
    if (content.width() < 40.0f || content.height() < 40.0f) return std::nullopt;
    if (model.map.items.empty()) {
        if (model.any_pending) {
            paint_spinner(env.painter, content.center(), 22.0f, env.palette[kFaintText], env.now);
            env.ui.request_repaint_after(0.03);
        }
        return std::nullopt;
    }
    MapParams params;
    params.id = "indices-map";
    params.sector_filter = view.focused_map_index;
    params.period = view.index_map_period;
    params.logos = &ctx.logos;
    // These pointers borrow from the model kept in the state, which isn't rebuilt again before the
    // layout call below is done.
    params.sector_changes = &model.index_returns;
    params.member_weights = &model.weights;
    const Rect screen{{0.0f, 0.0f}, {rect.max.x + 10000.0f, rect.max.y + 8.0f}};
    const MapOutcome out =
        overview_tiles_layout(env.painter, env.ui, env.palette, model.map, content, params, "indices", screen);
    std::optional<core::Symbol> opened;
    // A click on a group zooms into it, while a click on a member is handed to the caller. The
    // header is already drawn by now, so its back button appears in the next frame.
    if (const auto* group = std::get_if<MapSector>(&out)) view.focused_map_index = group->name;
    else if (const auto* symbol = std::get_if<core::Symbol>(&out)) opened = *symbol;
    if (!ctx.dialog_open && key_pressed(env.ui, Key::Escape)) view.focused_map_index.reset();
    return opened;
}

}  // namespace orv::app
