#include "data/hub_messages.hpp"

#include <atomic>

namespace orv::data {

void emit_hub_event(const HubEventSink& sink, HubEvent event) {
    if (sink.gate && !sink.gate->open()) return;
    if (!sink.events.send(std::move(event))) return;
    if (sink.repaint && *sink.repaint) (*sink.repaint)();
}

std::vector<HubEvent> drain_hub_events(base::Receiver<HubEvent>& events) {
    std::vector<HubEvent> out;
    out.reserve(4);
    while (auto e = events.try_recv()) out.push_back(std::move(*e));
    return out;
}

std::uint64_t next_session_id() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

}  // namespace orv::data
