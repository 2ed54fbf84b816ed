// Finding the broker inside a study state.
#include "engine/strategy_study.hpp"

namespace orv::engine {

const Broker* study_broker(series::Study* state) {
    if (!state) return nullptr;
    series::Study* concrete = state->as_any();
    if (!concrete) return nullptr;
    const auto* holder = dynamic_cast<const StrategyStudy*>(concrete);
    return holder ? holder->strategy_broker() : nullptr;
}

std::optional<Broker> broker_snapshot(const series::StudyInstance& study, std::span<const Bar> bars,
                                      std::size_t bar_count, bool process_last) {
    const Broker* committed = study_broker(study.state.get());
    const Broker* forming = study_broker(study.forming_state.get());
    return broker_snapshot(committed, forming, bars, bar_count, process_last);
}

}  // namespace orv::engine
