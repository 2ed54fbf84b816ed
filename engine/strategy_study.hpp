// How the tester reaches the broker of a strategy that runs inside a study
// (a Pine runtime or an in-process script): the study state implements
// `StrategyStudy`, and `Study::as_any` hands it out.
#pragma once

#include "engine/broker.hpp"
#include "series/study.hpp"

#include <optional>
#include <span>

namespace orv::engine {

class StrategyStudy {
public:
    virtual ~StrategyStudy() = default;
    // The broker of this study state; null when the script declares no strategy.
    virtual const Broker* strategy_broker() const = 0;
};

// The broker held by a study state, or null (no state, not a strategy study,
// or a script without a strategy).
const Broker* study_broker(series::Study* state);

// A copy of the study's broker for display: with `process_last`, the
// committed state's broker with the last bar processed on the copy;
// otherwise the forming state's (the committed one's when there is none).
// The study's own brokers are never changed.
std::optional<Broker> broker_snapshot(const series::StudyInstance& study, std::span<const Bar> bars,
                                      std::size_t bar_count, bool process_last);

}  // namespace orv::engine
