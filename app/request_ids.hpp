// Plain history replies carry the id their requester drew from its own range;
// the range alone says whose a reply is.
#pragma once

#include <cstdint>

namespace orv::app {

enum class HistoryRequester : std::uint8_t {
    Screener,
    LabPortfolio,
    ChartScripts,
    Onboarding,
    Seasonality,
    IndexMembers
};

inline constexpr std::uint64_t kLabHistoryIdBase = std::uint64_t(1) << 41;
inline constexpr std::uint64_t kScriptHistoryIdBase = std::uint64_t(1) << 42;
inline constexpr std::uint64_t kOnboardingHistoryIdBase = std::uint64_t(1) << 44;
inline constexpr std::uint64_t kSeasonalityHistoryIdBase = std::uint64_t(1) << 45;
inline constexpr std::uint64_t kIndexHistoryIdBase = std::uint64_t(1) << 46;

// Tested from the top range down; everything below the lab's is the screener's.
constexpr HistoryRequester history_requester(std::uint64_t id) {
    if (id >= kIndexHistoryIdBase) return HistoryRequester::IndexMembers;
    if (id >= kSeasonalityHistoryIdBase) return HistoryRequester::Seasonality;
    if (id >= kOnboardingHistoryIdBase) return HistoryRequester::Onboarding;
    if (id >= kScriptHistoryIdBase) return HistoryRequester::ChartScripts;
    if (id >= kLabHistoryIdBase) return HistoryRequester::LabPortfolio;
    return HistoryRequester::Screener;
}

constexpr std::uint64_t history_range_start(HistoryRequester who) {
    switch (who) {
        case HistoryRequester::Screener: return 0;
        case HistoryRequester::LabPortfolio: return kLabHistoryIdBase;
        case HistoryRequester::ChartScripts: return kScriptHistoryIdBase;
        case HistoryRequester::Onboarding: return kOnboardingHistoryIdBase;
        case HistoryRequester::Seasonality: return kSeasonalityHistoryIdBase;
        case HistoryRequester::IndexMembers: return kIndexHistoryIdBase;
    }
    return 0;
}

// Hands each waiting reply of `who`'s range, oldest id first, to `on_reply`
// and removes it from `replies` (a map ordered by request id).
template <class Replies, class OnReply>
void take_history_replies(Replies& replies, HistoryRequester who, OnReply&& on_reply) {
    for (auto it = replies.lower_bound(history_range_start(who));
         it != replies.end() && history_requester(it->first) == who;) {
        on_reply(std::move(it->second));
        it = replies.erase(it);
    }
}

}  // namespace orv::app
