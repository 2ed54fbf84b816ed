// The frame while the first-run screen is up.
#include "app/steps/first_run.hpp"

#include "app/request_ids.hpp"

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/onboarding/onboarding_screen.hpp"
#include "app/onboarding/widgets.hpp"
#include "app/onboarding/symbol_card.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/notes/save_notice.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "core/settings.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

// Runs the first-run screen frame by frame, from picking markets and a symbol to the fade after
// the user finishes. first_run_step takes in history answers, requests the card data on the symbol
// step and draws the screen, whose reported action is applied after drawing. The functions share
// app.onboarding: finish_onboarding sets closing and closing_at, which drive the fade and make
// first_run_route return false once kOnboardingFadeSeconds have passed. The phase is not yet Done
// at that point; the end-of-frame step sets it when the card's flight is over.
bool first_run_route(const App& app, double now) {
    const OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done) return false;
    return !o.closing || now - o.closing_at < kOnboardingFadeSeconds;
}

namespace {

// With no hub the request is dropped without an error, so callers need no check of their own.
void send(App& app, data::HubRequest r) {
    if (app.hub) data::send_hub_request(app.hub->requests, std::move(r));
}

}  // namespace

void onboarding_move_to(App& app, int step) {
    OnboardingState& o = app.onboarding;
    o.step = step;
    if (step != 2) return;
    if (o.symbol && !not_in_starter_symbols(o.markets, o.symbol->id)) return;
    // With no market picked the symbol stays empty, and finish_onboarding then returns without
    // doing anything.
    o.symbol.reset();
    if (!o.markets.empty()) o.symbol = first_starter_symbol(o.markets.front());
}

void request_starter_cards(App& app) {
    std::vector<core::Symbol> all = market_starter_symbols(app.onboarding.markets);
    const core::Timeframe day = *core::parse_timeframe_text("1D");
    // The index sets the request id, so starter 3 asks under kOnboardingHistoryIdBase + 3. The
    // symbols are copied here because the quote watch below takes the whole vector by move; it has
    // to come last.
    for (std::size_t i = 0; i < all.size(); ++i)
        send(app, data::req::LoadHistory{all[i], day, kOnboardingHistoryIdBase + i, 60});
    send(app, data::req::WatchQuotes{std::move(all), 0});
}

void finish_onboarding(core::StoreWrite can_write, App& app, double now) {
    OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done || !o.symbol) return;
    // This write comes before any change to the state or the lists, so a failure can return with
    // the screen still open and the user free to try again.
    if (auto saved = core::put_setting(can_write, app.workspace, core::setting_key::onboarded, "1"); !saved) {
        o.error = "Couldn't save your choices: " + saved.error().text();
        return;
    }
    o.error.clear();
    const core::Symbol picked = *o.symbol;
    // From here the fade runs on closing_at. The phase is left alone, as the exit transition still
    // needs the card and symbol kept in this state.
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
    // Index of the first list added below. With 2 stored lists and 3 markets the new ones sit at
    // 2, 3 and 4.
    const std::size_t first_new = lists.lists.size();
    for (std::size_t i = 0; i < o.markets.size(); ++i) {
        // The id is worked out from the lists as they stand, so each new list must be pushed
        // before the next id is asked for.
        Watchlist w{
            next_watchlist(lists.lists, lists.unreadable).id, std::string(market_display_name(o.markets[i])), {}};
        for (auto& s : starter_symbols(o.markets[i])) w.items.emplace_back(std::move(s));
        lists.lists.push_back(std::move(w));
    }
    if (lists.lists.size() > first_new) lists.active = first_new;
    // The first new list holding the picked symbol becomes the active one; if none holds it, the
    // first new list stays active. Items that are not symbols give a null pointer and are passed
    // over.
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
    // The lists were moved out above, so they must be back in the app before store_watchlists
    // works from its context.
    app.watchlists = std::move(lists);
    store_watchlists(can_write, watchlists_context(app));
    if (app.active_slot.chart.symbol.id != picked.id) set_chart_symbol(can_write, app, picked);
}

void take_starter_histories(App& app) {
    OnboardingState& o = app.onboarding;
    take_history_replies(app.hub_state.history_results, HistoryRequester::Onboarding, [&](const data::ev::History& h) {
        // The phase is tested inside the callback, so answers arriving after the first run are
        // still taken from the results and then ignored. An error leaves an earlier sparkline as
        // it was.
        if (o.phase != OnboardingPhase::Done && !h.is_error()) {
            std::vector<double>& closes = o.sparklines[h.symbol_id];
            closes.clear();
            // Keeps the newest closes: 60 bars start at index 15 and leave 45, while 30 bars start
            // at 0 and are all kept.
            const std::size_t from = h.bars.size() > kStarterCloses ? h.bars.size() - kStarterCloses : 0;
            for (std::size_t i = from; i < h.bars.size(); ++i) closes.push_back(h.bars[i].close);
        }
    });
}

namespace {

// Eased progress of the fade, 0 before closing and 1 at its end. A quarter of the way through
// gives 4 * 0.25^3 = 0.0625, halfway gives 0.5.
float exit_fade(const OnboardingState& o, double now) {
    if (!o.closing) return 0.0f;
    const float x = std::clamp(float((now - o.closing_at) / kOnboardingFadeSeconds), 0.0f, 1.0f);
    return x < 0.5f ? 4.0f * x * x * x : 1.0f - std::pow(2.0f - 2.0f * x, 3.0f) / 2.0f;
}

// While the screen fades, the picked card stays solid above it, growing a little.
void paint_leaving_card(App& app, WindowFrame& frame, float f) {
    const OnboardingState& o = app.onboarding;
    if (!o.card.valid || !o.symbol) return;
    const Rect kept{{o.card.min_x, o.card.min_y}, {o.card.max_x, o.card.max_y}};
    const Vec2 c = kept.center();
    // At f = 1 the half width is 0.5 * 1.06 = 0.53 of the card's width and the card has risen 6
    // pixels. paint_flying_card starts from that same rectangle, so changing one without the other
    // makes the card jump at the handover.
    const float hw = kept.width() * 0.5f * (1.0f + 0.06f * f), hh = kept.height() * 0.5f * (1.0f + 0.06f * f);
    const Rect card{{c.x - hw, c.y - 6.0f * f - hh}, {c.x + hw, c.y - 6.0f * f + hh}};
    ImGuiPainter painter(Layer::Foreground, frame.fonts);
    const ThemePalette& p = app.theme.theme;
    paint_choice_card_frame(painter, p, card, 0.0f, 1.0f);
    SymbolCardFrame sf;
    sf.rect = card;
    sf.logo_x = card.min.x + 22.0f;
    sf.logo_y = card.min.y + 22.0f;
    sf.offline = app.hub_state.no_connection;
    // A view into the stored closes, not a copy; it stays unset until a history has arrived.
    std::optional<std::span<const double>> closes;
    if (const auto it = o.sparklines.find(o.symbol->id); it != o.sparklines.end()) closes = it->second;
    std::optional<std::pair<double, double>> prices;
    if (const auto it = app.hub_state.live_quotes.find(o.symbol->id); it != app.hub_state.live_quotes.end())
        prices = std::pair{it->second.last, it->second.prev_close};
    paint_symbol_card_content(sf, painter, p, app.logos, *o.symbol, closes, prices);
}

void first_run_screen(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    const ThemePalette& p = app.theme.theme;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(p[kBackground]));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::Begin("##first-run", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollWithMouse);
    const Rect panel{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y}};
    ImGuiPainter painter(ImGui::GetWindowDrawList(), frame.fonts);
    // The false argument turns key repeat off, so holding Enter down counts as one press.
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    // Read before the outcome is handled, so a finish in this frame begins to show in the next
    // one.
    const float f = exit_fade(o, frame.ui.now());
    OnboardingOutcome outcome;
    onboarding_screen(
        frame.ui, painter, panel, o,
        OnboardingInputs{p, app.logos, app.hub_state.live_quotes, f, enter && !o.closing, app.hub_state.no_connection},
        outcome);
    if (!o.error.empty()) {
        const Vec2 size = painter.text_size({FontFamily::Proportional, 13.0f}, o.error);
        painter.text({panel.center().x - size.x * 0.5f, panel.max.y - 24.0f}, {FontFamily::Proportional, 13.0f},
                     p[kDown], o.error);
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (o.closing) paint_leaving_card(app, frame, f);
    // Handled after the window is ended and the styles are popped, so a step change or finish
    // cannot alter the state halfway through drawing.
    switch (outcome.kind) {
        case OnboardingOutcome::Kind::SetStep: onboarding_move_to(app, outcome.step); break;
        case OnboardingOutcome::Kind::Finish:
            // A second finish during the fade would add the market lists again and restart the
            // timer.
            if (!o.closing) finish_onboarding(can_write, app, frame.ui.now());
            break;
        case OnboardingOutcome::Kind::None: break;
    }
}

}  // namespace

void first_run_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    const double now = frame.ui.now();
    if (o.phase == OnboardingPhase::NotShown) {
        o.phase = OnboardingPhase::Shown;
        o.shown_at = now;
    }
    // Taken before drawing, so closes that arrived for this frame already show on the cards.
    take_starter_histories(app);
    if (o.step == 2 && !o.requested) {
        // Set before sending, so later frames on this step do not repeat the requests.
        o.requested = true;
        request_starter_cards(app);
    }
    // Keeps frames coming during the fade even when there is no input.
    if (o.closing) frame.ui.request_repaint();
    first_run_screen(can_write, app, frame);
}

}  // namespace orv::app
