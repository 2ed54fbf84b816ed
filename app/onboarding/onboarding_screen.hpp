// The first-run screen: a welcome with the application logo, "What do you
// trade?" with five market cards, and "Pick your first chart" with cards of
// the starter symbols. Draws one frame and says what the user asked for.
#pragma once

#include "app/hub_events_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <string>
#include <unordered_map>

namespace orv::app {

class UiContext;

struct OnboardingOutcome {
    enum class Kind : std::uint8_t { None, SetStep, Finish } kind = Kind::None;
    int step = 0;
};

struct OnboardingInputs {
    const ThemePalette& palette;
    const LogoState& logos;
    const std::unordered_map<std::string, LiveQuote>& quotes;
    float fade = 0.0f;           // the exit fade, 0 until the user finishes
    bool enter = false;          // Enter was pressed in this frame
    bool no_connection = false;  // the data connection is down: cards without prices say so
};

inline constexpr std::string_view kOnboardingTagline = "Charts, scripts and backtests. All on your own machine.";

void onboarding_screen(UiContext& ui, Painter& painter, Rect panel, OnboardingState& o, const OnboardingInputs& in,
                       OnboardingOutcome& out);

// The halo behind the pages: a soft green glow as one triangle mesh.
Mesh onboarding_halo(Rect panel, float strength);
// The leading space of the cards list for `markets` rows in a view `height` tall.
float onboarding_cards_lead(float height, std::size_t markets);

}  // namespace orv::app
