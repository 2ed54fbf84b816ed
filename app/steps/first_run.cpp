// The frame while the first-run screen is up.
#include "app/steps/first_run.hpp"

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/widgets/list_helpers.hpp"
#include "app/notes/save_notice.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "core/settings.hpp"

#include <imgui.h>

#include <algorithm>

namespace orv::app {

bool first_run_route(const App& app, double now) {
    const OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done) return false;
    return !o.closing || now - o.closing_at < kOnboardingFadeSeconds;
}

std::string_view market_watchlist_name(MarketChoice m) {
    switch (m) {
        case MarketChoice::Crypto: return "Crypto";
        case MarketChoice::UsMarkets: return "US Markets";
        case MarketChoice::IndianMarkets: return "Indian Markets";
        case MarketChoice::Forex: return "Forex";
        case MarketChoice::Commodities: return "Commodities";
    }
    return "";
}

std::vector<core::Symbol> starter_symbols(MarketChoice m) {
    std::vector<core::Symbol> out;
    for (auto& s : core::popular_symbols()) {
        const core::Market market = core::market_of_symbol(s);
        const bool fits = (m == MarketChoice::Crypto && s.kind == core::AssetClass::Crypto) ||
                          (m == MarketChoice::UsMarkets && market == core::Market::UnitedStates) ||
                          (m == MarketChoice::IndianMarkets && market == core::Market::India) ||
                          (m == MarketChoice::Forex && s.kind == core::AssetClass::Forex) ||
                          (m == MarketChoice::Commodities && s.kind == core::AssetClass::Commodity);
        if (fits) out.push_back(std::move(s));
    }
    return out;
}

namespace {

bool is_starter(const std::vector<MarketChoice>& markets, const std::string& id) {
    for (MarketChoice m : markets)
        for (const auto& s : starter_symbols(m))
            if (s.id == id) return true;
    return false;
}

void send(App& app, data::HubRequest r) {
    if (app.hub) data::send_hub_request(app.hub->requests, std::move(r));
}

}  // namespace

void onboarding_move_to(App& app, int step) {
    OnboardingState& o = app.onboarding;
    o.step = step;
    if (step != 2) return;
    if (o.symbol && is_starter(o.markets, o.symbol->id)) return;
    o.symbol.reset();
    if (!o.markets.empty())
        if (auto first = starter_symbols(o.markets.front()); !first.empty()) o.symbol = first.front();
}

void request_starter_cards(App& app) {
    std::vector<core::Symbol> all = market_starter_symbols(app.onboarding.markets);
    const core::Timeframe day = *core::parse_timeframe_text("1D");
    for (std::size_t i = 0; i < all.size(); ++i)
        send(app, data::req::LoadHistory{all[i], day, kStarterHistoryIdBase + i, 60});
    send(app, data::req::WatchQuotes{std::move(all), 0});
}

void finish_onboarding(App& app, double now) {
    OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done || !o.symbol) return;
    if (auto saved = core::put_setting(app.workspace, "onboarded", "1"); !saved) {
        o.error = "Couldn't save your choices: " + saved.error().text();
        return;
    }
    o.error.clear();
    const core::Symbol picked = *o.symbol;
    o.closing = true;
    o.closing_at = now;
    // The market lists join the lists the workspace has stored (a staged still
    // picture runs onboarding over them): nothing the user made is deleted,
    // and new ids follow the largest one in use. A list never stored (the
    // default a new workspace shows) gives way.
    WatchlistsState lists = std::move(app.watchlists);
    if (app.workspace.watchlists.empty()) {
        lists.lists.clear();
        lists.active = 0;
    }
    std::int64_t next_id = 1;
    for (const auto& w : lists.lists) next_id = std::max(next_id, w.id + 1);
    const std::size_t first_new = lists.lists.size();
    for (std::size_t i = 0; i < o.markets.size(); ++i) {
        Watchlist w{next_id++, std::string(market_watchlist_name(o.markets[i])), {}};
        for (auto& s : starter_symbols(o.markets[i])) w.items.emplace_back(std::move(s));
        lists.lists.push_back(std::move(w));
    }
    if (lists.lists.size() > first_new) lists.active = first_new;
    for (std::size_t i = first_new; i < lists.lists.size(); ++i) {
        const auto& items = lists.lists[i].items;
        if (std::any_of(items.begin(), items.end(), [&](const WatchlistItem& it) {
                const auto* s = std::get_if<core::Symbol>(&it);
                return s && s->id == picked.id;
            })) {
            lists.active = i;
            break;
        }
    }
    app.watchlists = std::move(lists);
    store_watchlists(app);
    if (app.active_slot.chart.symbol.id != picked.id) set_chart_symbol(app, picked);
}

namespace {

// A plain first-run screen: the markets, then the starter symbol, then in.
void first_run_screen(App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    const ThemePalette& p = app.theme.theme;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(p[kBackground]));
    ImGui::Begin("##first-run", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorPos({vp->WorkSize.x * 0.5f - 200.0f, vp->WorkSize.y * 0.3f});
    ImGui::BeginGroup();
    ImGui::PushFont(frame.fonts.get("semibold", 24.0f));
    ImGui::TextUnformatted("Welcome to Orvantis");
    ImGui::PopFont();
    ImGui::Spacing();
    if (o.step < 2) {
        ImGui::TextUnformatted("Which markets do you trade?");
        for (MarketChoice m : {MarketChoice::Crypto, MarketChoice::UsMarkets, MarketChoice::IndianMarkets,
                               MarketChoice::Forex, MarketChoice::Commodities}) {
            bool on = std::find(o.markets.begin(), o.markets.end(), m) != o.markets.end();
            if (ImGui::Checkbox(std::string(market_watchlist_name(m)).c_str(), &on)) {
                if (on) o.markets.push_back(m);
                else std::erase(o.markets, m);
            }
        }
        if (ImGui::Button("Continue")) onboarding_move_to(app, 2);
    } else {
        ImGui::TextUnformatted("Pick a symbol to start with");
        for (MarketChoice m : o.markets)
            for (const auto& s : starter_symbols(m))
                if (ImGui::RadioButton(s.id.c_str(), o.symbol && o.symbol->id == s.id)) o.symbol = s;
        if (ImGui::Button("Back")) onboarding_move_to(app, 0);
        ImGui::SameLine();
        if (ImGui::Button("Start")) finish_onboarding(app, frame.ui.now());
        if (!o.error.empty()) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(to_imgui_colour(p[kDown])), "%s", o.error.c_str());
    }
    ImGui::EndGroup();
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace

void first_run_step(App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    const double now = frame.ui.now();
    if (o.phase == OnboardingPhase::NotShown) {
        o.phase = OnboardingPhase::Shown;
        o.shown_at = now;
    }
    if (o.step == 2 && !o.requested) {
        o.requested = true;
        request_starter_cards(app);
    }
    if (o.closing) frame.ui.request_repaint();
    first_run_screen(app, frame);
}

}  // namespace orv::app
