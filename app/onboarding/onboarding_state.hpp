// The first-run screen's state as the application keeps it: where the screen
// stands, what the user picked, and the card data asked for once.
#pragma once

#include "core/symbol.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

enum class MarketChoice : std::uint8_t { Crypto = 0, UsMarkets = 1, IndianMarkets = 2, Forex = 3, Commodities = 4 };

enum class OnboardingPhase : std::uint8_t { NotShown = 0, Shown = 1, Done = 2 };

// Seconds of fade-out after the user finishes the screen.
inline constexpr double kOnboardingFadeSeconds = 0.45;

struct OnboardingState {
    OnboardingPhase phase = OnboardingPhase::Done;
    double shown_at = 0.0;
    bool closing = false;
    double closing_at = 0.0;
    std::vector<MarketChoice> markets;
    std::optional<core::Symbol> symbol;
    int step = 0;
    bool requested = false;
    std::map<std::string, std::vector<double>> sparklines;  // symbol id -> daily closes, at most 45
    // When the chart behind the picked card became ready (seconds), during the exit.
    std::optional<double> ready_at;
    // Why finishing failed; shown on the screen.
    std::string error;
    struct Card {
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        bool valid = false;
    } card;
};

}  // namespace orv::app
