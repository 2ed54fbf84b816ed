#include "data/overview/job_slots.hpp"

namespace orv::data {

JobSlots::JobSlots(Starter starter) : starter_(std::move(starter)) {}

void JobSlots::submit(std::uint32_t kind, std::string thread_name, Job job, Job refused) {
    Waiting w{std::move(thread_name), std::move(job), std::move(refused)};
    {
        std::lock_guard lock(m_);
        Kind& k = kinds_[kind];
        if (k.running) {
            k.next = std::move(w);  // a waiting request it replaces is superseded
            return;
        }
        k.running = true;
    }
    start(kind, std::move(w));
}

int JobSlots::pending(std::uint32_t kind) const {
    std::lock_guard lock(m_);
    const auto it = kinds_.find(kind);
    if (it == kinds_.end()) return 0;
    return int(it->second.running) + int(it->second.next.has_value());
}

void JobSlots::start(std::uint32_t kind, Waiting w) {
    auto self = shared_from_this();
    auto body = [self, kind, job = w.job]() {
        struct Done {
            std::shared_ptr<JobSlots> slots;
            std::uint32_t kind;
            ~Done() { slots->finished(kind); }
        } done{self, kind};
        job();
    };
    if (starter_(w.name, std::move(body))) return;
    if (w.refused) w.refused();
    finished(kind);
}

void JobSlots::finished(std::uint32_t kind) {
    std::optional<Waiting> next;
    {
        std::lock_guard lock(m_);
        Kind& k = kinds_[kind];
        if (!k.next) {
            k.running = false;
            return;
        }
        next = std::move(k.next);
        k.next.reset();
    }
    start(kind, std::move(*next));
}

}  // namespace orv::data
